/*
 * Loads the saved catalog into the store and writes the entries back on request, both on the
 * persistence object's queue. Callers that wait at the same time share one load task. Each save
 * takes its own revision number and a copy of the entries, so entries can change while it is being
 * written.
 */
#include "Foundation/NotificationCenter.hpp"
#include "Tarnwick/Files/FilesCatalogPersistence.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"

namespace tarnwick {

namespace {

Task<Result<FilesCatalogLoad>> loadOnQueue(std::shared_ptr<FilesCatalogPersistence> persistence) {
    auto loading = onQueue(persistence->queue(), [persistence] { return persistence->loadForStore(); });
    co_return co_await loading;
}

std::vector<Uuid> idsOf(const std::vector<FilesTrayEntry>& entries) {
    std::vector<Uuid> ids;
    ids.reserve(entries.size());
    for (const auto& e : entries) ids.push_back(e.id);
    return ids;
}

}

Task<> FilesTrayStore::waitUntilLoaded() {
    const auto keep = weak_from_this().lock();
    if (loaded) co_return;
    if (!loadTask) loadTask = loadOnQueue(persistence);
    isLoading = true;
    const auto task = *loadTask;
    const auto result = co_await task;
    if (result) {
        // Several callers can resume from the same load; only the first takes the result, so the
        // others don't overwrite edits made since.
        if (!loaded) {
            entries = result->entries;
            lastError = result->notice;
            loaded = true;
            NotificationCenter::defaultCenter().post(filesCatalogDidChangeNotification, this);
        }
    } else {
        lastError = std::optional<std::string>(result.error().localizedDescription());
    }
    isLoading = false;
    // Dropped after a failure too, so the next call tries again; entries stay untouched then.
    loadTask.reset();
}

Task<Status> FilesTrayStore::persist(bool reportsFailure, std::optional<FilesFinderImport> finderImport) {
    const auto keep = weak_from_this().lock();
    const std::int64_t saving = ++revision;
    const std::vector<FilesTrayEntry> saved = entries.get();
    // The undo holds only while the ids and their order are still those recorded in
    // removalUndoOrder.
    if (canUndoRemoval && idsOf(saved) != removalUndoOrder) clearRemovalUndo();
    ++savesInFlight;
    auto p = persistence;
    auto writing = onQueue(p->queue(), [p, saved, saving, finderImport] { return p->saveCatalog(saved, saving, finderImport); });
    const Status status = co_await writing;
    if (status) {
        // If save 6 started while 5 was being written, the success of 5 leaves the flag for 6 to
        // clear.
        if (revision == saving && hasUnsavedChanges) hasUnsavedChanges = false;
        NotificationCenter::defaultCenter().post(filesCatalogDidChangeNotification, this);
        --savesInFlight;
        co_return status;
    }
    hasUnsavedChanges = true;
    if (reportsFailure)
        lastError = std::optional<std::string>("Changes to the Files tray are not saved. " + status.error().localizedDescription());
    --savesInFlight;
    co_return status;
}

}
