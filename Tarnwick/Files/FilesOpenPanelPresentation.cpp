/*
 * Runs an open panel without blocking, lowering the host window meanwhile and handing one response
 * to a completion callback. Small adapters hide the platform's panel, open panel and workspace
 * behind interfaces. The stored completion doubles as the state: while it is set an answer is
 * still owed, and finish or cancel takes it, restores the host's level and then calls it.
 * Presentations must be owned by a shared_ptr, because their callbacks hold weak references.
 */
#include "Tarnwick/Files/FilesOpenPanelPresentation.hpp"

#include "Platform/OpenPanels.hpp"
#include "Platform/Panels.hpp"
#include "Platform/Workspace.hpp"

namespace tarnwick {

namespace {

// Holds the panel weakly, so lowering a window doesn't prolong its life. Once it is gone, the
// level reads 0 and setting it does nothing.
class PanelHost final : public FilesNativeHostWindow {
public:
    explicit PanelHost(std::weak_ptr<platform::Panel> p) : m_panel(std::move(p)) {}
    bool isAlive() const override { return !m_panel.expired(); }
    int level() const override {
        auto p = m_panel.lock();
        return p ? p->level() : 0;
    }
    void setLevel(int level) override {
        if (auto p = m_panel.lock()) p->setLevel(level);
    }

private:
    std::weak_ptr<platform::Panel> m_panel;
};

// Owns its panel and uses it without a null test; the factory below returns null instead of
// wrapping a null panel.
class OpenPanelWindow final : public FilesOpenPanelWindow {
public:
    explicit OpenPanelWindow(std::shared_ptr<platform::OpenPanel> p) : m_panel(std::move(p)) {}
    int level() const override { return m_panel->level; }
    void setLevel(int level) override { m_panel->level = level; }
    std::uint64_t collectionBehavior() const override { return m_panel->collectionBehavior; }
    void setCollectionBehavior(std::uint64_t b) override { m_panel->collectionBehavior = b; }
    void beginWithCompletionHandler(std::function<void(int)> handler) override { m_panel->begin(std::move(handler)); }
    void makeKeyAndOrderFront() override { m_panel->makeKeyAndOrderFront(); }
    void cancel() override { m_panel->cancel(); }

private:
    std::shared_ptr<platform::OpenPanel> m_panel;
};

// Accepts a null workspace: the application then counts as inactive, activating does nothing and
// the observation is empty.
class WorkspaceApplication final : public FilesPanelApplication {
public:
    explicit WorkspaceApplication(std::shared_ptr<platform::Workspace> w) : m_workspace(std::move(w)) {}
    bool isActive() const override {
        const auto app = m_workspace ? m_workspace->currentApplication() : nullptr;
        return app && app->isActive();
    }
    void activate() override {
        if (const auto app = m_workspace ? m_workspace->currentApplication() : nullptr) app->activate();
    }
    Cancellable observeDidBecomeActive(std::function<void()> callback) override {
        if (!m_workspace) return {};
        return m_workspace->applicationDidBecomeActive.connect([callback] { callback(); });
    }

private:
    std::shared_ptr<platform::Workspace> m_workspace;
};

}

std::shared_ptr<FilesNativeHostWindow> filesHostWindow(const std::shared_ptr<platform::Panel>& panel) {
    return panel ? std::make_shared<PanelHost>(panel) : nullptr;
}

std::shared_ptr<FilesOpenPanelWindow> filesOpenPanelWindow(const std::shared_ptr<platform::OpenPanel>& panel) {
    return panel ? std::make_shared<OpenPanelWindow>(panel) : nullptr;
}

// Unlike the two factories above, returns an object even for null.
std::shared_ptr<FilesPanelApplication> filesPanelApplication(const std::shared_ptr<platform::Workspace>& workspace) {
    return std::make_shared<WorkspaceApplication>(workspace);
}

// Example: a window at 25 lowered to 3 remembers 25. Lowering it again restores 25 first, so 3 is
// never taken for the original. A window already at or below the level is left alone and nothing
// is remembered.
void FilesNativeWindowLevel::lower(const std::shared_ptr<FilesNativeHostWindow>& window, int level) {
    restore();
    if (!window || !window->isAlive() || window->level() <= level) return;
    host = window;
    originalLevel = window->level();
    loweredTo = level;
    window->setLevel(level);
}

// If the window was lowered to 3 and something else has since set it to 5, the 5 stays. The memory
// is cleared either way, so a repeated call has no effect.
void FilesNativeWindowLevel::restore() {
    if (host && host->isAlive() && originalLevel && host->level() == loweredTo) host->setLevel(*originalLevel);
    host.reset();
    originalLevel.reset();
}

FilesOpenPanelPresentation::FilesOpenPanelPresentation(std::shared_ptr<FilesOpenPanelWindow> p, std::shared_ptr<FilesNativeHostWindow> h,
                                                       std::shared_ptr<FilesPanelApplication> a, std::function<void(int)> c)
    : panel(std::move(p)), host(std::move(h)), application(std::move(a)), completion(std::move(c)) {}

// Does nothing when already begun or already answered.
void FilesOpenPanelPresentation::begin() {
    if (!completion || hasBegun) return;
    hostLevel.lower(host);
    panel->setLevel(FilesNativeWindowLevel::modalPanelLevel);
    panel->setCollectionBehavior(panel->collectionBehavior() | platform::OpenPanel::fullScreenAuxiliary);
    observeActivation();
    // Activating the application can run other code, which may cancel this presentation; the panel
    // must not open after that.
    if (!completion) return;
    std::weak_ptr<FilesOpenPanelPresentation> weak = weak_from_this();
    // Set before the panel starts, so an answer or cancel arriving during that call sees the true
    // state.
    hasBegun = true;
    // A strong capture would form a cycle, as the presentation owns the panel that receives this
    // handler. The caller must therefore keep the presentation until the answer comes.
    panel->beginWithCompletionHandler([weak](int response) {
        if (auto self = weak.lock()) self->finish(response);
    });
    // Covers an application that was already active, or became so before hasBegun was set, when
    // the observer's call had no effect.
    bringForward();
}

// Observes before activating, so an activation that happens at once isn't missed.
void FilesOpenPanelPresentation::observeActivation() {
    if (!activationObservation.isActive() && application) {
        std::weak_ptr<FilesOpenPanelPresentation> weak = weak_from_this();
        activationObservation = application->observeDidBecomeActive([weak] {
            if (auto self = weak.lock()) self->bringForward();
        });
    }
    if (application) application->activate();
}

void FilesOpenPanelPresentation::bringForward() {
    if (!completion || !hasBegun || !application || !application->isActive()) return;
    panel->makeKeyAndOrderFront();
    // Once in front, the panel is not raised again by later activations.
    activationObservation = Cancellable();
}

void FilesOpenPanelPresentation::finish(int response) {
    if (!completion) return;
    // The completion is taken out and cleared before anything else, so a nested finish or cancel
    // returns early. It runs last, when the host has its level back.
    auto done = std::move(completion);
    completion = nullptr;
    activationObservation = Cancellable();
    hostLevel.restore();
    done(response);
}

void FilesOpenPanelPresentation::cancel() {
    if (!completion) return;
    // The panel may answer during this call, and finish then delivers the response; the second
    // test prevents another. If it stays silent, the cancel response is sent below and a late
    // answer is ignored.
    if (hasBegun) panel->cancel();
    if (!completion) return;
    auto done = std::move(completion);
    completion = nullptr;
    activationObservation = Cancellable();
    hostLevel.restore();
    done(platform::OpenPanel::cancelResponse);
}

}
