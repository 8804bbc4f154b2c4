/*
 * Manages which source the tray shows and how far the user has browsed into its folders. Changing
 * source goes through applySourceChange, which stores the list and empties the path; browseInto
 * and navigateBack change only the path. Each of these then calls resetBrowsingContext before
 * reloading, so the new listing starts without the old one's entries, errors or running task.
 * resolveSources repairs stored bookmarks once, off to the side, and gives way to a choice made
 * meanwhile.
 */
#include "Tarnwick/Files/FilesTrayStore.hpp"

#include "Tarnwick/Files/FileOperationQueues.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

// Works on its own copy, so the store's list stays usable while the bookmarks are being refreshed
// on the queue.
Task<FilesSourcesRepair> repairedSources(FilesSourceList list) {
    auto repairing = onQueue(filesSourcesQueue(), [list]() mutable {
        FilesSourcesRepair repair { std::move(list), false };
        repair.changed = repair.list.refreshBookmarks();
        return repair;
    });
    co_return co_await repairing;
}

Task<> FilesTrayStore::resolveSources() {
    if (!isResolvingSources.get() || sourcesResolutionStarted) co_return;
    sourcesResolutionStarted = true;
    // Only a weak reference is kept across the repair, so a slow one does not keep the store
    // alive.
    const std::weak_ptr<FilesTrayStore> weak = weak_from_this();
    auto repairing = repairedSources(sources.get());
    auto repair = co_await repairing;
    const auto self = weak.lock();
    // A source the user chose meanwhile stands.
    if (!self || !self->isResolvingSources.get()) co_return;
    self->isResolvingSources = false;
    if (repair.changed) {
        self->sources = std::move(repair.list);
        self->storeSources();
    }
    if (!self->displayedFolder() || !self->hasFolderViewers()) co_return;
    auto reloading = self->reloadFolderListing();
    co_await reloading;
}

Task<> FilesTrayStore::showSource(FilesSource source) {
    const auto keep = weak_from_this().lock();
    if (source.isFolder() && !sources->indexOfFolder(source.url)) co_return;
    // Choosing the active source again still has an effect inside a subfolder: it returns to the
    // top of that source.
    if (source == sources->active && browsePath->empty()) co_return;
    FilesSourceList copy = sources.get();
    if (!source.isFolder() || copy.indexOfFolder(source.url)) copy.active = source;
    auto applying = applySourceChange(std::move(copy));
    co_await applying;
}

Task<> FilesTrayStore::removeFolderSource(fs::path url) {
    const auto keep = weak_from_this().lock();
    FilesSourceList copy = sources.get();
    copy.removeFolder(url);
    if (copy.folders == sources->folders && copy.active == sources->active) co_return;
    auto applying = applySourceChange(std::move(copy));
    co_await applying;
}

Task<> FilesTrayStore::browseInto(fs::path url) {
    const auto keep = weak_from_this().lock();
    browsePath.modify([&](std::vector<fs::path>& path) { path.push_back(url.lexically_normal()); });
    resetBrowsingContext();
    auto reloading = reloadFolderListing();
    co_await reloading;
}

Task<> FilesTrayStore::navigateBack() {
    const auto keep = weak_from_this().lock();
    if (browsePath->empty()) co_return;
    browsePath.modify([](std::vector<fs::path>& path) { path.pop_back(); });
    resetBrowsingContext();
    auto reloading = reloadFolderListing();
    co_await reloading;
}

Task<> FilesTrayStore::applySourceChange(FilesSourceList list) {
    const auto keep = weak_from_this().lock();
    // Has to be cleared before the new list can be overwritten: resolveSources tests this flag
    // when its repair ends and drops its result if it is no longer set.
    isResolvingSources = false;
    sources = std::move(list);
    storeSources();
    browsePath = std::vector<fs::path> {};
    resetBrowsingContext();
    auto reloading = reloadFolderListing();
    co_await reloading;
}

void FilesTrayStore::storeSources() {
    if (sourceDefaults) FilesSourceList::store(*sourceDefaults, sources.get());
}

void FilesTrayStore::resetBrowsingContext() {
    // Work begun in the earlier view carries the old id, and resolveForOpening uses the difference
    // to keep its late errors from being shown.
    browsingContext = Uuid::random();
    folderLoadGeneration = Uuid::random();
    if (folderListingTask) folderListingTask->cancel();
    folderListingTask.reset();
    stopWatchingFolder();
    browsedEntries = std::vector<FilesTrayEntry> {};
    browsingError = std::nullopt;
    browsingNotice = std::nullopt;
    isBrowsing = false;
}

void FilesTrayStore::setFolderViewer(bool isViewing, const void* viewer) {
    const std::size_t before = folderViewers.size();
    if (isViewing) folderViewers.insert(viewer);
    else folderViewers.erase(viewer);
    // Only the step from some viewers to none goes on. With two viewers, the first to leave
    // changes nothing; removing one when there were none does nothing either.
    if (before == 0 || !folderViewers.empty()) return;
    // The last viewer left: nothing is listed or watched for no one; what was listed stays.
    folderLoadGeneration = Uuid::random();
    if (folderListingTask) folderListingTask->cancel();
    folderListingTask.reset();
    stopWatchingFolder();
    isBrowsing = false;
}

}
