/*
 * Lists the folder the store displays and lists it again when it changes on disk. A watch event
 * restarts a short wait, and the reload follows when that ends, so a burst of changes normally
 * leads to one listing. A reload takes a new generation and compares it with the store's after
 * waiting, so a superseded load leaves the newer one's results alone. When a listing fails, the
 * stored sources are repaired if possible before the error is shown.
 */
#include <algorithm>
#include <unordered_map>

#include "Platform/FolderWatch.hpp"
#include "Tarnwick/Files/FilesFailure.hpp"
#include "Tarnwick/Files/FilesOperationRecords.hpp"
#include "Tarnwick/Files/FilesPlatform.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

constexpr double settleDelay = 0.25;

Task<Result<FilesFolderListing>> listing(FilesTrayStore::ListFolder lister, fs::path folder) {
    auto reading = lister(folder);
    co_return co_await reading;
}

Task<> settle(std::weak_ptr<FilesTrayStore> weak) {
    auto slept = sleep(settleDelay);
    const bool waited = co_await slept;
    if (!waited || currentTaskIsCancelled()) co_return;
    auto store = weak.lock();
    if (!store || !store->displayedFolder() || !store->hasFolderViewers()) co_return;
    // Detaches this task first: the reload can call stopWatchingFolder, which cancels
    // folderSettleTask and would otherwise cancel the very task it is running in.
    store->folderSettleTask = {};
    auto reloading = store->reloadFolderListing();
    store.reset();
    co_await reloading;
}

}

Task<Result<FilesFolderListing>> FilesTrayStore::defaultListFolder(fs::path folder) {
    auto reading = background([folder](const CancellationToken& token) {
        return listFolderContents(folder, [token] { return token.isCancelled(); });
    });
    co_return co_await reading;
}

// An id is carried over only if both path and identity match, so a renamed item or a new file
// under an old name keeps the id from the fresh listing.
std::vector<FilesTrayEntry> FilesTrayStore::carryOverIDs(const std::vector<FilesTrayEntry>& old,
                                                         const std::vector<FilesTrayEntry>& fresh) {
    std::unordered_map<FilesFolderListing::Key, Uuid> ids;
    for (const auto& e : old) ids.emplace(FilesFolderListing::Key { e.url, e.identity }, e.id);
    std::vector<FilesTrayEntry> result = fresh;
    for (auto& e : result)
        if (auto it = ids.find(FilesFolderListing::Key { e.url, e.identity }); it != ids.end()) e.id = it->second;
    return result;
}

Task<> FilesTrayStore::reloadFolderListing() {
    // Keeps the store alive across the suspensions below, after which its members are used again.
    const auto keep = weak_from_this().lock();
    if (currentTaskIsCancelled()) co_return;
    const Uuid generation = Uuid::random();
    // Set before the early returns below, so a load already under way finds itself outdated even
    // when this one lists nothing.
    folderLoadGeneration = generation;
    if (folderListingTask) folderListingTask->cancel();
    folderListingTask.reset();
    const auto folder = displayedFolder();
    if (folder && isResolvingSources.get() && browsePath->empty()) {
        // The stored folder is still being looked for: listing or watching it now could hold the island.
        stopWatchingFolder();
        isBrowsing = true;
        resolveSources();
        co_return;
    }
    if (!folder) {
        stopWatchingFolder();
        browsedEntries = std::vector<FilesTrayEntry> {};
        isBrowsing = false;
        browsingError = std::nullopt;
        browsingNotice = std::nullopt;
        co_return;
    }
    isBrowsing = true;
    watchFolder(*folder);
    // Read before the listing starts: if the revision changes while it runs, the entries may be
    // stale and are read again below.
    const std::int64_t metadataRevision = browsingMetadataRevision;
    const auto task = listing(listFolder, *folder);
    folderListingTask = task;
    const auto result = co_await task;
    const bool current = folderLoadGeneration == generation && displayedFolder() == folder && !currentTaskIsCancelled();
    if (result) {
        if (!current) {
            finishFolderListing(generation);
            co_return;
        }
        if (browsingMetadataRevision != metadataRevision) {
            // The inner reload sets its own generation, so the finish after it does nothing; if it
            // returned at once because of cancellation, the generation still matches and
            // isBrowsing is cleared.
            auto again = reloadFolderListing();
            co_await again;
            finishFolderListing(generation);
            co_return;
        }
        auto carried = carryOverIDs(browsedEntries.get(), result->entries);
        // Compared after the ids are carried over, since operator== includes the id and new ids
        // alone would count as a change.
        if (carried != browsedEntries.get()) browsedEntries = std::move(carried);
        browsingError = std::nullopt;
        browsingNotice = result->unreadableCount >= 1
            ? std::optional<std::string>(std::to_string(result->unreadableCount) +
                                         " items couldn’t be read. Check folder access and try refreshing.")
            : std::nullopt;
        finishFolderListing(generation);
        co_return;
    }
    if (!current || filesdetail::isFilesCancellation(result.error())) {
        finishFolderListing(generation);
        co_return;
    }
    // This copy shows after the repair whether the sources were edited meanwhile; if so, the
    // repaired list is dropped instead of overwriting the edit.
    const FilesSourceList listed = sources.get();
    auto repairing = repairedSources(listed);
    auto repair = co_await repairing;
    if (folderLoadGeneration != generation || !(sources.get() == listed)) {
        finishFolderListing(generation);
        co_return;
    }
    FilesSourceList repaired = std::move(repair.list);
    if (repair.changed) {
        const std::optional<fs::path> before = sources->active.isFolder() ? std::optional<fs::path>(sources->active.url) : std::nullopt;
        sources = repaired;
        storeSources();
        if (before && sources->active.isFolder() && sources->active.url != *before) {
            const std::string oldPath = before->string();
            const fs::path moved = sources->active.url;
            std::vector<fs::path> path = browsePath.get();
            // With the source moved from /a/Docs to /b/Docs, /a/Docs/x/y becomes /b/Docs/x/y. The
            // slash in the prefix keeps a sibling such as /a/Docs2 from matching.
            for (auto& element : path) {
                const std::string text = element.string();
                if (text.starts_with(oldPath + "/")) element = moved / text.substr(oldPath.size() + 1);
            }
            browsePath = std::move(path);
        }
        if (displayedFolder() != folder) {
            browsingContext = Uuid::random();
            auto again = reloadFolderListing();
            co_await again;
            finishFolderListing(generation);
            co_return;
        }
    }
    browsingError = std::optional<std::string>("Couldn’t read " + folder->filename().string() + ". " +
                                               result.error().localizedDescription());
    browsingNotice = std::nullopt;
    finishFolderListing(generation);
}

void FilesTrayStore::finishFolderListing(const Uuid& generation) {
    if (folderLoadGeneration != generation) return;
    isBrowsing = false;
    folderListingTask.reset();
}

void FilesTrayStore::watchFolder(const fs::path& folder) {
    if (!watchesFolders || folderViewers.empty()) return;
    // Keeps a watch that already covers this path, as stopping it would also cancel a pending
    // settle.
    if (folderWatcher && folderWatcherDescriptor >= 0 && currentWatchedPath == folder.string()) return;
    stopWatchingFolder();
    auto* service = FilesPlatform::current().folderWatch;
    if (!service) return;
    // A number of the store's own, by which handleFolderChange drops late events from a watch that
    // has been replaced.
    const std::int32_t descriptor = m_nextWatch++;
    auto watch = service->watch(folder, [weak = weak_from_this(), descriptor](unsigned events) {
        handleFolderChange(weak, descriptor, events);
    });
    if (!watch) return;
    folderWatcher = watch;
    folderWatcherDescriptor = descriptor;
    currentWatchedPath = folder.string();
}

void FilesTrayStore::stopWatchingFolder() {
    folderSettleTask.cancel();
    folderSettleTask = {};
    if (folderWatcher) folderWatcher->cancel();
    folderWatcher.reset();
    folderWatcherDescriptor = -1;
    currentWatchedPath.reset();
}

void FilesTrayStore::handleFolderChange(std::weak_ptr<FilesTrayStore> weak, std::int32_t descriptor, unsigned events) {
    auto store = weak.lock();
    if (!store || descriptor != store->folderWatcherDescriptor) return;
    if (store->folderViewers.empty()) {
        store->stopWatchingFolder();
        return;
    }
    // The watched item has gone from its path, so the watch is dropped and the reload can set a
    // new one. This must precede the scheduling, because stopWatchingFolder cancels the settle
    // task.
    if (store->folderWatcher && (events & (platform::FolderWatch::remove | platform::FolderWatch::rename)))
        store->stopWatchingFolder();
    store->scheduleFolderSettle();
}

void FilesTrayStore::scheduleFolderSettle() {
    if (folderViewers.empty()) return;
    folderSettleTask.cancel();
    folderSettleTask = settle(weak_from_this());
}

}
