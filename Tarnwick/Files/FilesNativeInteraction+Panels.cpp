// The pane's one open panel: configured for its purpose, started on the next turn, its answer routed once.
#include "Foundation/RunLoop.hpp"
#include "Platform/OpenPanels.hpp"
#include "Platform/Panels.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Files/FilesActivitySession.hpp"
#include "Tarnwick/Files/FilesNativeAnchor.hpp"
#include "Tarnwick/Files/FilesNativeInteraction.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"

namespace tarnwick {

// Sets the defaults, lets configure change them, and starts the panel on a later turn. The
// completion gets the chosen paths only when the user confirms; cancelling never calls it.
void FilesNativeInteraction::presentOpenPanel(const std::string& title, bool foldersOnly, bool allowsMultiple,
                                              std::function<void(std::vector<std::filesystem::path>)> completion,
                                              std::function<void(platform::OpenPanel&)> configure) {
    if (isClosing) return;
    // Only one panel exists at a time. A waiting one is brought forward, and the new request is
    // dropped together with its completion.
    if (filePanel) {
        if (filePanel->isWaiting()) {
            filePanel->observeActivation();
            filePanel->bringForward();
        }
        return;
    }
    if (!platform::Services::isInstalled() || !platform::Services::current().openPanels) return;
    auto& services = platform::Services::current();
    auto panel = services.openPanels->makeOpenPanel();
    panel->title = title;
    panel->prompt = title == "Add Files" ? "Add" : "Choose";
    panel->canChooseDirectories = true;
    // foldersOnly turns off choosing files here and turns on creating folders below; folders can
    // be chosen in both cases unless configure says otherwise.
    panel->canChooseFiles = !foldersOnly;
    panel->treatsFilePackagesAsDirectories = false;
    panel->allowsMultipleSelection = allowsMultiple;
    panel->canCreateDirectories = foldersOnly;
    panel->resolvesAliases = false;
    const auto window = anchorWindow();
    panel->parentWindow = window;
    if (configure) configure(*panel);

    priorResponder.reset();
    std::weak_ptr<FilesNativeInteraction> weak = weak_from_this();
    auto presentation = std::make_shared<FilesOpenPanelPresentation>(
        filesOpenPanelWindow(panel), filesHostWindow(window), filesPanelApplication(services.workspace), nullptr);
    presentation->platformPanel = panel;
    // The completion is stored in the presentation, so it refers back to it weakly; a strong
    // reference would make the presentation keep itself alive.
    std::weak_ptr<FilesOpenPanelPresentation> weakPresentation = presentation;
    presentation->completion = [weak, weakPresentation, panel, completion = std::move(completion)](int response) {
        auto self = weak.lock();
        // The answer counts only while this presentation is the current one. Since it is reset
        // next, a second answer is ignored.
        if (!self || !self->filePanel || self->filePanel != weakPresentation.lock()) return;
        // Cleared before the completion runs, so that the completion is free to present another
        // panel.
        self->filePanel.reset();
        // Focus goes back only while the application is active, so it isn't pulled away from
        // another one the user has moved to.
        if (const auto app = filesPanelApplication(platform::Services::current().workspace); app->isActive()) self->restoreIslandFocus();
        if (response == platform::OpenPanel::okResponse && !self->isClosing && completion) completion(panel->urls);
        self->updateNativeFlag();
    };
    filePanel = presentation;
    updateNativeFlag();
    // Started after the presenting code has returned.
    RunLoop::main().post([weak, weakPresentation] {
        auto self = weak.lock();
        auto shown = weakPresentation.lock();
        // Between posting and this turn the panel may have been replaced or the interaction
        // closed, in which case it must not start.
        if (!self || !shown || self->filePanel != shown || self->isClosing) return;
        shown->begin();
    });
}

// Asks again whether a folder is showing, because the source may have changed while the panel was
// open.
void FilesNativeInteraction::addFilesFromPanel(std::vector<std::filesystem::path> urls, const std::shared_ptr<FilesTrayStore>& shown) {
    const auto owner = session.lock();
    if (!owner || !shown || shown->isShowingFolder()) return;
    owner->addFiles(std::move(urls), shown);
}

void FilesNativeInteraction::addFolderSource(std::vector<std::filesystem::path> urls, const std::shared_ptr<FilesTrayStore>& shown) {
    if (urls.empty() || !shown) return;
    // The list is a copy; the store sees the new folder only when applySourceChange receives it.
    auto list = shown->sources.get();
    list.addFolder(urls.front());
    shown->applySourceChange(std::move(list));
}

// An empty answer clears the destination. Cancelling the panel does not come here and leaves the
// earlier destination in place.
void FilesNativeInteraction::chooseDestination(std::vector<std::filesystem::path> urls) {
    const auto owner = session.lock();
    if (!owner) return;
    owner->destinationURL = urls.empty() ? std::nullopt : std::optional<std::filesystem::path>(urls.front());
}

// Starts the relink without waiting for it. Only the id and the first path go along, and the
// interaction is held weakly meanwhile.
void FilesNativeInteraction::relinkEntry(const FilesTrayEntry& entry, std::vector<std::filesystem::path> urls,
                                         const std::shared_ptr<FilesTrayStore>& shown) {
    if (urls.empty() || !shown) return;
    [](std::weak_ptr<FilesNativeInteraction> weak, std::shared_ptr<FilesTrayStore> shown, Uuid id, std::filesystem::path url) -> Task<> {
        auto relinking = shown->relink(id, std::move(url));
        const Status status = co_await relinking;
        // Success sets no message; a failure is shown if the session still exists.
        if (status) co_return;
        auto self = weak.lock();
        auto owner = self ? self->session.lock() : nullptr;
        if (owner) owner->errorMessage = status.error().message;
    }(weak_from_this(), shown, entry.id, urls.front());
}

void FilesNativeInteraction::locateMissing(const FilesTrayEntry& entry, const FilesTrayStore& shown) {
    if (shown.isShowingFolder()) return;
    closeMenus();
    std::weak_ptr<FilesNativeInteraction> weak = weak_from_this();
    // The store attached to the interaction is the one relinked, and the panel's callback keeps it
    // alive. If there is none, relinkEntry does nothing.
    const auto storeRef = store.lock();
    presentOpenPanel("Locate " + entry.name, false, false, [weak, entry, storeRef](std::vector<std::filesystem::path> urls) {
        if (auto self = weak.lock()) self->relinkEntry(entry, std::move(urls), storeRef);
    });
}

void FilesNativeInteraction::presentAddFiles(const std::shared_ptr<FilesTrayStore>& shown) {
    if (!shown || shown->isShowingFolder()) return;
    std::weak_ptr<FilesNativeInteraction> weak = weak_from_this();
    // presentOpenPanel compares this very title to choose the prompt "Add", so the two texts must
    // change together.
    presentOpenPanel("Add Files", false, true, [weak, shown](std::vector<std::filesystem::path> urls) {
        if (auto self = weak.lock()) self->addFilesFromPanel(std::move(urls), shown);
    });
}

void FilesNativeInteraction::presentShowFolder(const std::shared_ptr<FilesTrayStore>& shown) {
    std::weak_ptr<FilesNativeInteraction> weak = weak_from_this();
    // Folders only, and one at a time, because addFolderSource takes just the first path.
    presentOpenPanel("Show a Folder", true, false, [weak, shown](std::vector<std::filesystem::path> urls) {
        if (auto self = weak.lock()) self->addFolderSource(std::move(urls), shown);
    });
}

void FilesNativeInteraction::presentChooseDestination() {
    std::weak_ptr<FilesNativeInteraction> weak = weak_from_this();
    presentOpenPanel("Choose Destination", true, false, [weak](std::vector<std::filesystem::path> urls) {
        if (auto self = weak.lock()) self->chooseDestination(std::move(urls));
    });
}

}
