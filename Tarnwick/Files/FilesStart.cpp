/*
 * Fills the FilesHooks callbacks with functions that reach the shared store, the coordinator, the
 * Finder integration, the local drag and the preview panel. Most calls are simply forwarded, while
 * dropped files go through a coroutine that pins them and then reports a failure. The callbacks
 * look up shared objects when they are called, so installing them creates none of these.
 */
#include "Tarnwick/Files/FilesStart.hpp"

#include "Foundation/Task.hpp"
#include "Platform/PreviewPanel.hpp"
#include "Tarnwick/Files/FileOperationCoordinator.hpp"
#include "Tarnwick/Files/FilesActivitySession.hpp"
#include "Tarnwick/Files/FilesDropDelegate.hpp"
#include "Tarnwick/Files/FilesFinderIntegration.hpp"
#include "Tarnwick/Files/FilesLocalDrag.hpp"
#include "Tarnwick/Files/FilesPracticeSandbox.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "Tarnwick/Files/FilesHooks.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

// The files are taken by value because the coroutine outlives the call that started it, and the
// caller's vector may be gone after the first suspension.
Task<> addDroppedFiles(FilesActivitySession* session, std::vector<fs::path> files, std::function<void()> done) {
    auto store = FilesTrayStore::shared();
    std::size_t added = 0;
    if (session) {
        // Through the island's session, which selects what it pinned and tells the count.
        auto adding = addDroppedFiles(session->shared_from_this(), std::move(files), store);
        added = co_await adding;
    } else {
        // The old error is cleared first, so that an error found after the await does not stem
        // from an earlier add.
        store->lastError = std::nullopt;
        auto adding = store->addFiles(std::move(files));
        const auto ids = co_await adding;
        added = ids.size();
    }
    // A drop that pinned nothing says why instead of looking like success. The pane shows the store's own
    // error beside the session's, so only a drop without a session copies it over.
    std::optional<std::string> problem = session ? std::nullopt : store->lastError.get();
    // The general message is used only when nothing was added and the store gave no reason of its
    // own. A drop where some files were added does not get it.
    if (added == 0 && !store->lastError->has_value()) problem = "None of the dropped items could be added to the Files tray.";
    // The completion callback runs before the message is set, whether or not anything was pinned.
    if (done) done();
    if (problem && FilesHooks::setErrorMessage) FilesHooks::setErrorMessage(session, *problem);
}

}

void installFilesHooks() {
    FilesHooks::shownTrayEntryCount = [](const FilesPracticeSandbox* practice) {
        // A practice sandbox with its own store is counted instead of the shared tray.
        if (practice && practice->store) return practice->store->shownEntries().size();
        return FilesTrayStore::shared()->shownEntries().size();
    };
    FilesHooks::startFinderIntegration = [] { FilesFinderIntegration::shared().start(); };
    FilesHooks::scheduleRetentionSweep = [] { FileOperationCoordinator::shared().scheduleRetentionSweep(); };
    FilesHooks::addDroppedFiles = [](FilesActivitySession* session, const std::vector<fs::path>& files,
                                     std::function<void()> done) { addDroppedFiles(session, files, std::move(done)); };
    FilesHooks::sessionLayout = [](const FilesActivitySession* session) {
        // Without a session the caller gets a default layout, not a failure.
        if (!session) return FilesHooks::SessionLayout {};
        return FilesHooks::SessionLayout { session->isScrolledForMoreFiles.get(), session->fittedContentHeight.get() };
    };
    FilesHooks::setErrorMessage = [](FilesActivitySession* session, const std::string& message) {
        if (session) session->errorMessage = std::optional<std::string>(message);
    };
    FilesHooks::localDragInProgress = [] { return !FilesLocalDrag::current().isEmpty(); };
    FilesHooks::previewPanelIsVisible = [] {
        const auto panel = platform::PreviewPanel::installed();
        // No installed panel counts as not visible.
        return panel && panel->isVisible();
    };
}

}
