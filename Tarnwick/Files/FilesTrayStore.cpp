/*
 * Builds the tray store and answers lookups over its two lists, the pinned entries and the entries
 * of a browsed folder. Construction settles the configuration and reads stored folder sources, and
 * the shared store then loads its catalog before it resolves those sources. Whether a folder is
 * displayed decides which list is shown. Code that worked on a copy of an entry hands it back
 * through a compare-and-replace step, which refuses when the entry or the browsing context has
 * changed since.
 */
#include "Tarnwick/Files/FilesTrayStore.hpp"

#include <atomic>

#include <algorithm>
#include <mutex>

#include "Foundation/Paths.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/Files/FilesCatalogPersistence.hpp"
#include "Tarnwick/Files/FilesOperationRecords.hpp"
#include "Tarnwick/Files/FilesTrayReferences.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

constexpr const char* changedReference = "The selected reference changed. Select it again.";
constexpr const char* changedFolder = "The folder or selected file changed. Select it again.";

fs::path localFilesFolder() { return Paths::applicationSupport() / "Tarnwick/Files"; }

FilesTrayStore::Configuration localConfiguration() {
    FilesTrayStore::Configuration local;
    local.directory = localFilesFolder();
    return local;
}

// Holds the store only long enough to start each step and lets go before waiting, so a pending
// load does not keep it alive. The second lock fails if the store went away meanwhile, and the
// sources are then left unresolved.
Task<> loadAtStart(std::weak_ptr<FilesTrayStore> weak) {
    auto store = weak.lock();
    if (!store) co_return;
    auto loading = store->waitUntilLoaded();
    store.reset();
    co_await loading;
    store = weak.lock();
    if (!store) co_return;
    auto resolving = store->resolveSources();
    store.reset();
    co_await resolving;
}

}

FilesTrayStore::FilesTrayStore() : FilesTrayStore(localConfiguration()) {}

FilesTrayStore::FilesTrayStore(Configuration configuration)
    : FilesTrayStore(configuration,
                     std::make_shared<FilesCatalogPersistence>(configuration.directory, configuration.publishesToFinder)) {}

FilesTrayStore::FilesTrayStore(Configuration configuration, std::shared_ptr<FilesCatalogPersistence> persistence)
    : persistence(std::move(persistence)),
      sourceDefaults(configuration.sourceDefaults),
      watchesFolders(configuration.watchesFolders),
      sharesFinderCatalog(configuration.sharesFinderCatalog),
      listFolder(configuration.listFolder ? configuration.listFolder : ListFolder(&FilesTrayStore::defaultListFolder)) {
    // The folders are found again off the main thread (resolveSources): one on a volume that hangs must not
    // hold the island.
    if (sourceDefaults) {
        sources = FilesSourceList::loadStored(*sourceDefaults);
        // With no stored folders there is nothing to find again, so the flag stays false.
        isResolvingSources = !sources->folders.empty();
    }
}

FilesTrayStore::~FilesTrayStore() {
    folderSettleTask.cancel();
    if (folderListingTask) folderListingTask->cancel();
}

namespace {
std::atomic<FilesTrayStore*> g_sharedStore { nullptr };
}

std::shared_ptr<FilesTrayStore> FilesTrayStore::shared() {
    static std::once_flag once;
    static std::shared_ptr<FilesTrayStore> store;
    std::call_once(once, [] {
        store = std::make_shared<FilesTrayStore>(Configuration { localFilesFolder(), true, &UserDefaults::standard(), true, true, {} });
        // Set before loading starts, so code reached from the load can use sharedIfMade(); calling
        // shared() there would re-enter the same call_once and deadlock.
        g_sharedStore = store.get();
        loadAtStart(store);
    });
    return store;
}

FilesTrayStore* FilesTrayStore::sharedIfMade() { return g_sharedStore.load(); }

// Identity is tried on the whole list before any path. If entry A sits at /d/x and entry B at
// /d/y, a candidate with B's identity and the path /d/x yields B. Paths are compared as text, so
// /d/./x equals /d/x but symlinks are not followed.
std::optional<FilesTrayEntry> FilesTrayStore::existingEntry(const FilesTrayEntry& candidate) const {
    const auto& list = entries.get();
    for (const auto& e : list)
        if (e.identity.isSameItem(candidate.identity)) return e;
    const fs::path path = candidate.url.lexically_normal();
    for (const auto& e : list)
        if (e.url.lexically_normal() == path) return e;
    return std::nullopt;
}

// Gives one result per URL in the same order, failures included, so callers can match them by
// index. A repeated URL gets a second entry with its own id.
std::vector<Result<FilesTrayEntry>> FilesTrayStore::makeEntries(const std::vector<fs::path>& urls) {
    std::vector<Result<FilesTrayEntry>> made;
    made.reserve(urls.size());
    for (const auto& url : urls) made.push_back(makeTrayEntry(url, Uuid::random()));
    return made;
}

// An empty result makes replaceEntry look among the pinned entries.
std::optional<Uuid> FilesTrayStore::browsingContextOfEntry(const Uuid& id) const {
    for (const auto& e : browsedEntries.get())
        if (e.id == id) return browsingContext;
    return std::nullopt;
}

Result<bool> FilesTrayStore::replaceEntry(const FilesTrayEntry& snapshot, const FilesTrayEntry& updated,
                                          std::optional<Uuid> context) {
    if (context && *context != browsingContext) return FilesBackendError::message(changedFolder);
    const auto& list = context ? browsedEntries.get() : entries.get();
    const char* refusal = context ? changedFolder : changedReference;
    const auto at = std::find_if(list.begin(), list.end(), [&](const FilesTrayEntry& e) { return e.id == snapshot.id; });
    if (at == list.end()) return FilesBackendError::message(refusal);
    // Tested before the snapshot, so repeating a replacement that already took place succeeds
    // instead of being refused.
    if (*at == updated) return false;
    if (!(*at == snapshot)) return FilesBackendError::message(refusal);
    const auto index = static_cast<std::size_t>(at - list.begin());
    if (context) {
        ++browsingMetadataRevision;
        browsedEntries.modify([&](std::vector<FilesTrayEntry>& l) { l[index] = updated; });
        return false;
    }
    entries.modify([&](std::vector<FilesTrayEntry>& l) { l[index] = updated; });
    return true;
}

// The deepest browsed folder wins over the active source: with source /a and path [/a/b, /a/b/c]
// this is /a/b/c. Empty means the pinned entries are shown.
std::optional<fs::path> FilesTrayStore::displayedFolder() const {
    if (!browsePath->empty()) return browsePath->back();
    if (sources->active.isFolder()) return sources->active.url;
    return std::nullopt;
}

const std::vector<FilesTrayEntry>& FilesTrayStore::shownEntries() const {
    return isShowingFolder() ? browsedEntries.get() : entries.get();
}

// Pinned entries are searched first, so they win if an id is in both lists.
std::optional<FilesTrayEntry> FilesTrayStore::entry(const Uuid& id) const {
    for (const auto* list : { &entries.get(), &browsedEntries.get() })
        for (const auto& e : *list)
            if (e.id == id) return e;
    return std::nullopt;
}

}
