/*
 * Adds, removes, restores, reorders and re-points the tray's entries, and takes in pins dragged
 * from Finder. Slow work, such as building an entry from a path, runs on a background task or
 * queue, and the list is read afterwards because it can change while a coroutine is suspended.
 * Changes go into `entries` in memory first and are then saved through persist. A removal leaves
 * its entries with their old positions in `removed`, which undoRemoval puts back. Finder imports
 * are saved with a receipt, which checkFinderImport consults before addFinderImport appends
 * anything.
 */
#include <algorithm>
#include <iterator>
#include <unordered_map>

#include "Foundation/SerialQueue.hpp"
#include "Tarnwick/Files/FilesCatalogPersistence.hpp"
#include "Tarnwick/Files/FilesOperationRecords.hpp"
#include "Tarnwick/Files/FilesTrayReferences.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

constexpr const char* notInTray = "That reference is no longer in the tray.";

// Created on first use and shared by every store in the process, so relocations from different
// stores go through the same queue.
SerialQueue& relocationQueue() {
    static SerialQueue queue("tarnwick.files.tray.relocation");
    return queue;
}

bool holds(const std::vector<FilesTrayEntry>& list, const Uuid& id) {
    return std::any_of(list.begin(), list.end(), [&](const FilesTrayEntry& e) { return e.id == id; });
}

// The tray's entries by item and by normal path, each keeping the first entry that has it.
struct TrayStoreLookup {
    struct IdentityHash {
        std::size_t operator()(const FilesIdentity& i) const { return i.hash(); }
    };
    std::unordered_map<FilesIdentity, Uuid, IdentityHash> byItem;
    std::unordered_map<std::string, Uuid> byPath;
    // emplace leaves an existing key alone, which is what makes the first entry win.
    // lexically_normal works on the text only: `/a/./b/../c` becomes `/a/c`, and symbolic links
    // are not followed.
    void add(const FilesTrayEntry& e) {
        byItem.emplace(e.identity, e.id);
        byPath.emplace(e.url.lexically_normal().native(), e.id);
    }
    std::optional<Uuid> find(const FilesTrayEntry& candidate) const {
        if (const auto it = byItem.find(candidate.identity); it != byItem.end()) return it->second;
        if (const auto it = byPath.find(candidate.url.lexically_normal().native()); it != byPath.end()) return it->second;
        return std::nullopt;
    }
};

// Holds the store weakly, so a pending timer does not keep it alive. The offer is compared after
// the sleep: if removal A is followed by removal B before A's time is up, A's timer finds B's
// offer and leaves it for B's own timer.
Task<> expireOffer(std::weak_ptr<FilesTrayStore> weak, double duration, Uuid offer) {
    auto slept = sleep(duration);
    co_await slept;
    auto store = weak.lock();
    if (store && store->removalUndoOffer == offer) store->clearRemovalUndo();
}

}

// Returns the ids of new and already present entries alike, in the order of the results. If the
// tray holds b and the results are a, b, a, the answer is a's new id, b's existing id, then a's
// new id again, and one entry is added. Failed results give no id; their messages are joined into
// `lastError`.
Task<std::vector<Uuid>> FilesTrayStore::addFiles(std::vector<fs::path> urls) {
    const auto keep = weak_from_this().lock();
    auto loading = waitUntilLoaded();
    co_await loading;
    if (!loaded) co_return std::vector<Uuid> {};
    auto building = background([urls] { return makeEntries(urls); });
    const auto made = co_await building;
    std::vector<Uuid> ids;
    std::string messages;
    // One pass over the tray and one announcement of the whole batch: a drop of many files stays linear.
    // The first entry of an item or path wins, by identity before path, as existingEntry decides.
    TrayStoreLookup lookup;
    for (const auto& e : entries.get()) lookup.add(e);
    std::vector<FilesTrayEntry> added;
    for (const auto& result : made) {
        if (!result) {
            messages += (messages.empty() ? "" : "\n") + result.error().localizedDescription();
            continue;
        }
        if (const auto existing = lookup.find(*result)) {
            ids.push_back(*existing);
            continue;
        }
        ids.push_back(result->id);
        // Added at once, so a later result in the same batch for the same item or path finds this
        // entry instead of adding a second one.
        lookup.add(*result);
        added.push_back(*result);
    }
    if (!added.empty())
        entries.modify([&](std::vector<FilesTrayEntry>& l) {
            l.insert(l.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
        });
    if (!ids.empty()) {
        auto saving = persist(true);
        co_await saving;
    }
    if (!messages.empty()) lastError = std::optional<std::string>(messages);
    co_return ids;
}

Task<> FilesTrayStore::removeEntries(std::set<Uuid> ids, double undoWindow) {
    const auto keep = weak_from_this().lock();
    if (isShowingFolder()) co_return;
    auto loading = waitUntilLoaded();
    co_await loading;
    if (!loaded) co_return;
    // One busy entry refuses the whole removal; the tray is never left with part of the selection
    // gone.
    for (const auto& id : ids)
        if (operationIDs.count(id)) {
            lastError = std::optional<std::string>("Wait for the selected file operation to finish before removing its references.");
            co_return;
        }
    // Positions are taken before anything is erased, because undoRemoval needs those of the full
    // list.
    std::vector<std::pair<std::size_t, FilesTrayEntry>> taken;
    for (std::size_t i = 0; i < entries->size(); ++i)
        if (ids.count(entries.get()[i].id)) taken.emplace_back(i, entries.get()[i]);
    if (taken.empty()) co_return;
    removed = std::move(taken);
    entries.modify([&](std::vector<FilesTrayEntry>& l) {
        std::erase_if(l, [&](const FilesTrayEntry& e) { return ids.count(e.id) > 0; });
    });
    // Comes after the erase, so the order noted for the offer holds just the entries that remain.
    offerRemovalUndo(undoWindow);
    auto saving = persist(true);
    co_await saving;
}

// The random id marks this offer as the current one, so the timers of earlier offers no longer
// match and cannot end it early.
void FilesTrayStore::offerRemovalUndo(double duration) {
    const Uuid offer = Uuid::random();
    removalUndoOffer = offer;
    removalUndoOrder.clear();
    for (const auto& e : entries.get()) removalUndoOrder.push_back(e.id);
    canUndoRemoval = true;
    expireOffer(weak_from_this(), duration, offer);
}

void FilesTrayStore::clearRemovalUndo() {
    removalUndoOffer.reset();
    if (canUndoRemoval) canUndoRemoval = false;
}

Task<> FilesTrayStore::undoRemoval() {
    const auto keep = weak_from_this().lock();
    if (isShowingFolder() || removed.empty()) co_return;
    auto restoring = removed;
    // Ascending order makes each saved position right again by the time it is used. With B (1) and
    // C (2) removed from A B C D, the rest is A D; inserting B at 1 gives A B D, then C at 2 gives
    // A B C D. Inserting C first would end in A B D C.
    std::stable_sort(restoring.begin(), restoring.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    entries.modify([&](std::vector<FilesTrayEntry>& l) {
        for (const auto& [index, entry] : restoring) {
            // An entry whose item was added again since the removal is passed over, so undoing
            // does not create a duplicate.
            const bool present = std::any_of(l.begin(), l.end(), [&](const FilesTrayEntry& e) {
                return e.id == entry.id || e.identity.isSameItem(entry.identity);
            });
            if (present) continue;
            // The list may have become shorter since the removal, so the position is capped at its
            // end.
            l.insert(l.begin() + static_cast<std::ptrdiff_t>(std::min(index, l.size())), entry);
        }
    });
    removed.clear();
    clearRemovalUndo();
    auto saving = persist(true);
    co_await saving;
}

Task<> FilesTrayStore::moveEntries(std::vector<Uuid> order) {
    const auto keep = weak_from_this().lock();
    if (isShowingFolder()) co_return;
    auto loading = waitUntilLoaded();
    co_await loading;
    if (!loaded) co_return;
    std::set<Uuid> wanted(order.begin(), order.end()), present;
    for (const auto& e : entries.get()) present.insert(e.id);
    // Size and set are both needed to prove that `order` names each entry once. For a tray of A
    // and B, the order A, A has the right size but the wrong set, and A, B, B has the right set
    // but the wrong size.
    if (order.size() != entries->size() || wanted != present) {
        lastError = std::optional<std::string>("The tray changed before it could be reordered. Try again.");
        co_return;
    }
    std::vector<FilesTrayEntry> reordered;
    for (const auto& id : order)
        for (const auto& e : entries.get())
            if (e.id == id) reordered.push_back(e);
    entries = std::move(reordered);
    auto saving = persist(true);
    co_await saving;
}

// Points an existing entry at another path while keeping its id and position. The snapshot is
// compared with the current entry once the replacement is built, so a change made during that wait
// is reported and not overwritten. The entry's own id is left out of the duplicate check, which
// allows relinking to the same item.
Task<Status> FilesTrayStore::relink(Uuid id, fs::path url) {
    const auto keep = weak_from_this().lock();
    auto loading = waitUntilLoaded();
    co_await loading;
    if (operationIDs.count(id)) co_return Status(FilesBackendError::message("Wait for this file's operation to finish before relinking it."));
    const auto& list = entries.get();
    const auto at = std::find_if(list.begin(), list.end(), [&](const FilesTrayEntry& e) { return e.id == id; });
    if (at == list.end()) co_return Status(FilesBackendError::message(notInTray));
    const FilesTrayEntry snapshot = *at;
    auto building = background([url, id] { return makeTrayEntry(url, id); });
    const auto replacement = co_await building;
    if (!replacement) co_return Status(replacement.error());
    const auto& now = entries.get();
    const auto current = std::find_if(now.begin(), now.end(), [&](const FilesTrayEntry& e) { return e.id == id; });
    if (current == now.end()) co_return Status(FilesBackendError::message(notInTray));
    if (!(*current == snapshot)) co_return Status(FilesBackendError::message("The reference changed while relinking. Try again."));
    if (operationIDs.count(id)) co_return Status(FilesBackendError::message("A file operation has started. Try relinking afterward."));
    for (const auto& e : now)
        if (e.id != id && e.identity.isSameItem(replacement->identity))
            co_return Status(FilesBackendError::message("That file is already in the tray."));
    // The index stays valid because nothing suspends between the search and the write.
    const auto index = static_cast<std::size_t>(current - now.begin());
    entries.modify([&](std::vector<FilesTrayEntry>& l) { l[index] = *replacement; });
    auto saving = persist(true);
    co_return co_await saving;
}

Task<Status> FilesTrayStore::relocateEntry(Uuid id, fs::path url) {
    const auto keep = weak_from_this().lock();
    auto building = onQueue(relocationQueue(), [id, url] { return makeTrayEntry(url, id); });
    auto fresh = co_await building;
    if (!fresh) co_return Status(fresh.error());
    // The entry may have been removed while its replacement was being built; there is then nothing
    // to update, and that is not reported as an error.
    if (!holds(entries.get(), id)) co_return Status();
    entries.modify([&](std::vector<FilesTrayEntry>& l) {
        for (auto& e : l)
            if (e.id == id) {
                e = *fresh;
                break;
            }
    });
    auto saving = persist(true);
    co_return co_await saving;
}

// Has three outcomes: an error, an empty value when no receipt exists and the import may go ahead,
// or the id of the entry that an earlier import of this alias produced and that is still in the
// tray.
Task<Result<std::optional<Uuid>>> FilesTrayStore::checkFinderImport(std::string key, std::string bookmarkDigest) {
    const auto keep = weak_from_this().lock();
    auto loading = waitUntilLoaded();
    co_await loading;
    if (!loaded || !sharesFinderCatalog)
        co_return Result<std::optional<Uuid>>(FilesBackendError::message("The shared Files collection is unavailable."));
    auto p = persistence;
    auto looking = onQueue(p->queue(), [p, key, bookmarkDigest] { return p->finderImportReceipt(key, bookmarkDigest); });
    const auto receipt = co_await looking;
    if (!receipt) co_return receipt;
    if (!*receipt) co_return receipt;
    // A receipt outlives its entry. When the entry is gone, the user removed the pin, and the same
    // alias must not bring it back.
    if (holds(entries.get(), **receipt)) co_return receipt;
    co_return Result<std::optional<Uuid>>(
        FilesBackendError::message("This pin was already added and later removed. Drag a new alias to add it again."));
}

Task<Result<Uuid>> FilesTrayStore::addFinderImport(FilesTrayEntry entry, std::string key, std::string bookmarkDigest) {
    const auto keep = weak_from_this().lock();
    auto checking = checkFinderImport(key, bookmarkDigest);
    const auto found = co_await checking;
    if (!found) co_return Result<Uuid>(found.error());
    if (*found) co_return Result<Uuid>(**found);
    Uuid answer = entry.id;
    bool appended = false;
    // Lookup and append happen without suspending in between, so no other task can add the same
    // item between them.
    if (const auto existing = existingEntry(entry)) {
        answer = existing->id;
    } else {
        entries.modify([&](std::vector<FilesTrayEntry>& l) { l.push_back(entry); });
        appended = true;
    }
    // The receipt goes into the same save as the entry, and names the existing entry when nothing
    // was appended.
    auto saving = persist(true, FilesFinderImport { key, answer, bookmarkDigest });
    const Status saved = co_await saving;
    if (!saved) {
        // Only an entry appended by this call is taken back after a failed save; one that was
        // there before stays. It is found by id because positions may have shifted during the
        // save.
        if (appended)
            entries.modify([&](std::vector<FilesTrayEntry>& l) {
                std::erase_if(l, [&](const FilesTrayEntry& e) { return e.id == answer; });
            });
        co_return Result<Uuid>(saved.error());
    }
    co_return Result<Uuid>(answer);
}

}
