#include "Tarnwick/Files/FilesStart.hpp"

#include "Foundation/Task.hpp"
#include "Tarnwick/Files/FileOperationCoordinator.hpp"
#include "Tarnwick/Files/FilesActivitySession.hpp"
#include "Tarnwick/Files/FilesLocalDrag.hpp"
#include "Tarnwick/Files/FilesPracticeSandbox.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "Tarnwick/Shell/FilesHooks.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

Task<> addDroppedFiles(FilesActivitySession* session, std::vector<fs::path> files, std::function<void()> done) {
    auto store = FilesTrayStore::shared();
    store->lastError = std::nullopt;
    auto adding = store->addFiles(std::move(files));
    const auto ids = co_await adding;
    // A drop that pinned nothing says why instead of looking like success.
    std::optional<std::string> problem = store->lastError.get();
    if (ids.empty() && !problem) problem = "None of the dropped items could be added to the Files tray.";
    if (done) done();
    if (problem && FilesHooks::setErrorMessage) FilesHooks::setErrorMessage(session, *problem);
}

}

void installFilesHooks() {
    FilesHooks::shownTrayEntryCount = [](const FilesPracticeSandbox* practice) {
        if (practice && practice->store) return practice->store->shownEntries().size();
        return FilesTrayStore::shared()->shownEntries().size();
    };
    FilesHooks::scheduleRetentionSweep = [] { FileOperationCoordinator::shared().scheduleRetentionSweep(); };
    FilesHooks::addDroppedFiles = [](FilesActivitySession* session, const std::vector<fs::path>& files,
                                     std::function<void()> done) { addDroppedFiles(session, files, std::move(done)); };
    FilesHooks::sessionLayout = [](const FilesActivitySession* session) {
        if (!session) return FilesHooks::SessionLayout {};
        return FilesHooks::SessionLayout { session->isScrolledForMoreFiles.get(), session->fittedContentHeight.get() };
    };
    FilesHooks::setErrorMessage = [](FilesActivitySession* session, const std::string& message) {
        if (session) session->errorMessage = std::optional<std::string>(message);
    };
    FilesHooks::localDragInProgress = [] { return !FilesLocalDrag::current().isEmpty(); };
}

}
