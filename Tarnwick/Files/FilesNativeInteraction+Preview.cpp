// Quick Look: the selection's files prepared one by one (downloaded when they are only in the cloud) under
// the generation token, shown in the preview window, kept on the selection while it is open, and the focus
// handed back when it closes.
#include "Foundation/RunLoop.hpp"
#include "Platform/Panels.hpp"
#include "Platform/PreviewPanel.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Files/FilesActivitySession.hpp"
#include "Tarnwick/Files/FilesDropDelegate.hpp"
#include "Tarnwick/Files/FilesFailure.hpp"
#include "Tarnwick/Files/FilesNativeAnchor.hpp"
#include "Tarnwick/Files/FilesNativeInteraction.hpp"
#include "Tarnwick/Files/FilesNativeTileView.hpp"
#include "Tarnwick/Files/FilesPreviewWindow.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "UI/Gestures.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

using platform::workspace;

std::shared_ptr<FilesTrayStore> sharedStore(const FilesTrayStore& store) {
    return std::const_pointer_cast<FilesTrayStore>(store.shared_from_this());
}

// Waits for one other application to become active and calls its completion once.
class ActivationWaiter {
public:
    std::function<void()> completion;
    Cancellable observer;
    WorkItem timeout;

    // Called by the activation or by the timeout, whichever comes first. The completion is emptied
    // before it is called, so a later or nested call does nothing.
    void finish() {
        observer.cancel();
        timeout.cancel();
        if (auto done = std::exchange(completion, nullptr)) done();
    }
};

// The longest wait for the other application to come forward before closing carries on without it.
constexpr double focusReturnWait = 0.75;

}

// The stored record alone proves nothing: an open or share run takes a new generation, and a
// leftover preview record then no longer matches. A task must be running too.
std::optional<FilesNativeInteraction::PreviewPreparation> FilesNativeInteraction::activePreviewPreparation() const {
    if (!previewPreparation || previewPreparation->token != generation || !preparationTask) return std::nullopt;
    return previewPreparation;
}

// Decides between cancelling, closing, following and opening, in that order of checks.
void FilesNativeInteraction::toggleQuickLook(const FilesTrayStore& shown) {
    const auto owner = session.lock();
    if (!owner) return;
    const auto ids = owner->selectedEntryIDs(shown);
    const auto active = activePreviewPreparation();
    // Choosing Quick Look again while the first preview is still being prepared cancels it, if the
    // selection is the same or empty.
    if (active && !active->follows && (ids.empty() || ids == active->ids)) return cancelPreparation();
    if (previewWindow && previewWindow->isOpen) {
        // Closes when the window already shows the selection or is about to. With A shown and A
        // and B now selected, it loads both into the open window instead.
        if (ids.empty() || ids == previewWindow->entryIDs || (active && active->ids == ids)) closePreview();
        else startPreview(ids, sharedStore(shown), true);
        return;
    }
    startPreview(ids, sharedStore(shown), false);
}

// Prepares each file and shows those that succeed. The follows flag means the run serves a window
// that is already open. Unlike runPreparation, it goes on after a file fails.
void FilesNativeInteraction::startPreview(std::vector<Uuid> ids, std::shared_ptr<FilesTrayStore> shown, bool follows) {
    const auto owner = session.lock();
    if (ids.empty() || !owner || !shown) return;
    cancelPreparation();
    const Uuid token = Uuid::random();
    generation = token;
    previewPreparation = PreviewPreparation { token, ids, follows, std::nullopt };
    // A preview the user asked for removes an old error; one that merely follows the selection
    // leaves it to be read.
    if (!follows) owner->errorMessage = std::nullopt;
    owner->preparationMessage = std::string("Preparing preview…");
    updateNativeFlag();
    preparationTask = [](std::weak_ptr<FilesNativeInteraction> weak, std::vector<Uuid> ids, std::shared_ptr<FilesTrayStore> shown,
                         Uuid token, bool follows) -> Task<> {
        std::vector<FilesPreviewItem> items;
        std::vector<std::string> failures;
        const auto current = [&] {
            auto self = weak.lock();
            return self && self->generation == token && !currentTaskIsCancelled() ? self : nullptr;
        };
        for (const auto& id : ids) {
            auto self = current();
            if (!self) co_return;
            const auto entry = shown->entry(id);
            // An id the store no longer knows is still tried, under the name "File", so its
            // failure has a name in the message.
            const std::string name = entry ? entry->name : "File";
            // Folders and symbolic links are resolved as for opening, and other entries get a
            // prepared preview. The first two are therefore never announced as downloading.
            const bool resolves = entry && (entry->kind == FilesEntryKind::folder || entry->kind == FilesEntryKind::symbolicLink);
            const bool downloading = entry && !resolves && entry->availability == FilesAvailability::cloudOnly;
            // selectionDidChange reads this name to say which download was stopped. It is reset
            // for each entry, so it names only the one being worked on.
            if (self->previewPreparation && self->previewPreparation->token == token)
                self->previewPreparation->downloading = downloading ? std::optional<std::string>(name) : std::nullopt;
            if (auto owner = self->session.lock())
                owner->preparationMessage = (downloading ? "Downloading " : "Preparing ") + name + "…";
            // The strong reference is given up before the wait, so a long download does not keep
            // the interaction alive. It is taken anew afterwards.
            self.reset();
            auto preparing = resolves ? shown->resolveForOpening(id, true) : shown->preparePreview(id);
            auto prepared = co_await preparing;
            if (prepared) {
                items.push_back({ id, std::move(prepared.value()) });
                continue;
            }
            self = current();
            if (!self) co_return;
            if (filesdetail::isFilesCancellation(prepared.error())) {
                // The store gave up on the run: nothing is shown and nothing waits any more.
                self->preparationTask.reset();
                self->previewPreparation.reset();
                if (auto owner = self->session.lock()) owner->preparationMessage = std::nullopt;
                self->updateNativeFlag();
                co_return;
            }
            // A single failure does not end the run: with three files and one failing, two are
            // shown and the message carries one line below its heading.
            failures.push_back(name + ": " + prepared.error().localizedDescription());
        }
        auto self = current();
        if (!self) co_return;
        self->preparationTask.reset();
        self->previewPreparation.reset();
        if (auto owner = self->session.lock()) {
            owner->preparationMessage = std::nullopt;
            if (!failures.empty()) {
                std::string message = "Couldn’t preview:";
                for (const auto& line : failures) message += "\n" + line;
                owner->errorMessage = message;
            }
        }
        // When nothing could be prepared no window opens, and one already open keeps its present
        // content.
        if (!items.empty()) self->presentPreviewItems(std::move(items), follows);
        self->updateNativeFlag();
    }(weak_from_this(), std::move(ids), std::move(shown), token, follows);
}

// Updates the open window, or opens one. If the window was closed while a following run was
// loading, it is not opened again.
void FilesNativeInteraction::presentPreviewItems(std::vector<FilesPreviewItem> items, bool follows) {
    const auto owner = session.lock();
    const std::optional<Uuid> selected = owner ? owner->focusedID.get() : std::nullopt;
    std::vector<fs::path> urls;
    for (const auto& item : items) urls.push_back(item.url);
    if (previewWindow && previewWindow->isOpen) {
        // Access to the new files starts before the old access ends, so a file in both lists is
        // not without access in between.
        auto started = startScopes(urls);
        endScopes(previewScopes);
        previewScopes = std::move(started);
        previewWindow->update(std::move(items), selected);
        return;
    }
    if (!follows) openPreviewWindow(std::move(items), selected);
}

// Starts the scopes, remembers where focus has to return, and then builds and opens the window.
// Without a window to belong to it sets an error and starts nothing.
void FilesNativeInteraction::openPreviewWindow(std::vector<FilesPreviewItem> items, std::optional<Uuid> selectedID) {
    const auto owner = session.lock();
    const auto view = anchor.lock();
    const auto window = view ? view->window() : nullptr;
    if (isClosing || !view || !window) {
        if (owner) owner->errorMessage = std::string("Open Files again, then choose Preview.");
        return;
    }
    std::vector<fs::path> urls;
    for (const auto& item : items) urls.push_back(item.url);
    previewScopes = startScopes(urls);
    if (view->isFirstResponder()) priorResponder = view;
    // A new token makes any focus return still pending from an earlier preview stale, so its
    // finishPreviewClose can't clear what is set up here.
    focusReturnToken = Uuid::random();
    if (auto* places = workspace()) {
        const auto self = places->currentApplication();
        if (self && !self->isActive()) {
            // An application remembered from an earlier preview is kept, and the application
            // itself is never taken as the place to return to.
            if (!focusReturnApp)
                if (const auto front = places->frontmostApplication(); front && front->processIdentifier() != self->processIdentifier())
                    focusReturnApp = front;
            self->activate();
        } else if (self && focusReturnApp) {
            // A return to the remembered application may still be under way, so activation is
            // asked for again.
            self->activate();
        }
    }
    std::weak_ptr<FilesNativeInteraction> weak = weak_from_this();
    auto preview = std::make_shared<FilesPreviewWindow>(window, [weak] {
        if (auto self = weak.lock()) self->previewDidClose();
    });
    preview->handleKey = [weak](std::uint16_t keyCode, std::uint64_t modifiers) {
        const auto self = weak.lock();
        const auto owner = self ? self->session.lock() : nullptr;
        const auto shown = self ? self->store.lock() : nullptr;
        if (!owner || !shown) return false;
        // Two of the keys move the focus by one entry and two by three. Other keys give false, as
        // does a session or store that has gone, so the window can tell they were not handled.
        int offset = 0;
        switch (keyCode) {
        case 123: offset = -1; break;
        case 124: offset = 1; break;
        case 125: offset = 3; break;
        case 126: offset = -3; break;
        default: return false;
        }
        owner->moveFocus(offset, modifiers & ui::modifierFlag::shift, *shown);
        return true;
    };
    preview->sourceFrame = [weak](const Uuid& id) {
        const auto self = weak.lock();
        return self ? self->previewSourceFrame(id) : Rect {};
    };
    // Stored before opening, so callbacks that arrive while the window opens already find it.
    previewWindow = preview;
    updateNativeFlag();
    preview->open(std::move(items), selectedID);
}

void FilesNativeInteraction::closePreview() {
    // A following run is stopped first, or it would go on preparing files for a window that is
    // closing.
    if (const auto active = activePreviewPreparation(); active && active->follows) cancelPreparation();
    // The local reference keeps the window alive through its own closing, which may empty the
    // member.
    const auto preview = previewWindow;
    if (!preview || !preview->isOpen) return;
    // Hiding the panel may close the preview already; the close that follows then does nothing.
    if (const auto panel = platform::PreviewPanel::installed(); panel && panel->isVisible()) panel->orderOut();
    preview->close(false);
}

// Finds where an entry's tile lies on the screen. The result is an empty rectangle when there is
// no session, window, matching tile or visible part.
Rect FilesNativeInteraction::previewSourceFrame(const Uuid& id) const {
    const auto owner = session.lock();
    const auto view = anchor.lock();
    const auto window = view ? view->window() : nullptr;
    if (!owner || !window) return {};
    for (const auto& tile : FilesNativeTileView::tilesIn(window)) {
        // The same window may hold tiles of other sessions, so the session has to match as well as
        // the entry.
        if (tile->entryID != id || tile->session.lock() != owner) continue;
        const Rect visible = tile->visibleRect();
        if (visible.isEmpty()) return {};
        // The tile's place in the content (top left, y down) on the screen (bottom left, y up).
        const Rect f = window->frame();
        // Say the window starts at x 100 with its top at y 800, and the tile at (20, 50) shows its
        // full 80 by 90. The result starts at x 120 and y 800 - 50 - 90 = 660, the tile's lower
        // edge on the screen.
        return { { f.minX() + tile->frame().minX() + visible.minX(), f.maxY() - tile->frame().minY() - visible.maxY() }, visible.size };
    }
    return {};
}

// Ends access at once, but leaves the window member in place until focus has been settled. The
// token set here ties the later finish to this particular close.
void FilesNativeInteraction::previewDidClose() {
    endScopes(previewScopes);
    const auto window = previewWindow;
    const Uuid token = Uuid::random();
    focusReturnToken = token;
    auto* places = workspace();
    const auto self = places ? places->currentApplication() : nullptr;
    const bool active = self && self->isActive();
    // Focus is handed back only if this application is still active; if the user has already gone
    // elsewhere, nothing is activated.
    if (active && focusReturnApp && !focusReturnApp->isTerminated()) {
        std::weak_ptr<FilesNativeInteraction> weak = weak_from_this();
        returnFocus(focusReturnApp, [weak, token, active, window] {
            if (auto me = weak.lock()) me->finishPreviewClose(token, active, window);
        });
        return;
    }
    finishPreviewClose(token, active, window);
}

void FilesNativeInteraction::finishPreviewClose(const Uuid& token, bool wasActive, const std::shared_ptr<FilesPreviewWindow>& window) {
    // A preview opened or closed since then has set another token, and its state must be left
    // alone.
    if (focusReturnToken != token) return;
    focusReturnApp.reset();
    if (wasActive) restoreIslandFocus();
    // Cleared only if it is still the window that closed, so a newer one is not lost.
    if (previewWindow == window) previewWindow.reset();
    updateNativeFlag();
}

// Activates the application and calls the completion once: at once if there is nothing to wait
// for, otherwise on activation or after the timeout.
void FilesNativeInteraction::returnFocus(const std::shared_ptr<platform::RunningApplication>& application, std::function<void()> completion) {
    auto waiter = std::make_shared<ActivationWaiter>();
    waiter->completion = std::move(completion);
    if (!application) return waiter->finish();
    const auto pid = application->processIdentifier();
    // The observer belongs to the waiter, so it refers to it weakly; a strong reference would keep
    // both alive.
    std::weak_ptr<ActivationWaiter> weak = waiter;
    // Connected before activation is requested, so a notice sent during that call is not missed.
    if (auto* places = workspace())
        waiter->observer = places->didActivateApplication.connect([weak, pid](const platform::RunningApplicationRef& activated) {
            if (const auto w = weak.lock(); w && activated && activated->processIdentifier() == pid) w->finish();
        });
    const bool asked = application->isActive() || application->activate();
    if (asked && !application->isActive()) {
        // The timeout holds the waiter until one of the two ends it.
        waiter->timeout = MainQueue::shared().after(focusReturnWait, [waiter] { waiter->finish(); });
        return;
    }
    // Reached when the application is already active or refused to activate; waiting would bring
    // nothing.
    waiter->finish();
}

// Keeps a running preparation while the selection still shares an entry with it. With A and B in
// preparation, selecting B and C lets it run on, while selecting C and D cancels it.
void FilesNativeInteraction::selectionDidChange(const std::set<Uuid>& selection) {
    const auto owner = session.lock();
    const auto shown = store.lock();
    if (!owner || !shown) return;
    if (const auto active = activePreviewPreparation()) {
        const bool overlaps = std::any_of(active->ids.begin(), active->ids.end(), [&](const Uuid& id) { return selection.count(id) > 0; });
        if (!overlaps) {
            cancelPreparation();
            // With the window open, the new selection is followed. Otherwise a message appears
            // only if a download was cut short.
            if (previewWindow && previewWindow->isOpen && !owner->selectedEntries(*shown).empty()) {
                followSelection(*shown);
            } else if (active->downloading) {
                const std::string message = "Stopped downloading " + *active->downloading + ".";
                owner->dropMessage = message;
                std::weak_ptr<FilesActivitySession> weak = owner;
                // Removes the message after its lifetime, holding the session only weakly while it
                // waits.
                [](std::weak_ptr<FilesActivitySession> weak, std::string message) -> Task<> {
                    co_await sleep(filesDropMessageLifetime);
                    // The text is compared first, so a different message that has replaced this
                    // one is not removed.
                    if (auto s = weak.lock(); s && s->dropMessage.get() == std::optional<std::string>(message)) s->dropMessage = std::nullopt;
                }(weak, message);
            }
            return;
        }
    }
    followSelection(*shown);
}

void FilesNativeInteraction::followSelection(const FilesTrayStore& shown) {
    const auto owner = session.lock();
    if (!owner || !previewWindow || !previewWindow->isOpen) return;
    const auto ids = owner->selectedEntryIDs(shown);
    // Clearing the selection leaves the window showing what it had.
    if (ids.empty()) return;
    // The same files need no new preparation. Only the panel's current item moves to the focused
    // entry, and only if it is not there already.
    if (ids == previewWindow->entryIDs) {
        const auto focused = owner->focusedID.get();
        const auto& shownIDs = previewWindow->entryIDs;
        const auto at = focused ? std::find(shownIDs.begin(), shownIDs.end(), *focused) : shownIDs.end();
        const auto panel = platform::PreviewPanel::installed();
        if (at != shownIDs.end() && panel && panel->currentItemIndex() != int(at - shownIDs.begin()))
            panel->setCurrentItemIndex(int(at - shownIDs.begin()));
        return;
    }
    // A run for exactly these files is already going; starting anew would throw away its progress.
    if (const auto active = activePreviewPreparation(); active && active->ids == ids) return;
    startPreview(ids, sharedStore(shown), true);
}

}
