/*
 * Keeps the process-wide drag record and works out the Pinned tray's order after a drop.
 * reorderDraggedEntries() takes the current ids, has reorderedEntryIDs() compute a complete new
 * order, and passes that to the store.
 */
#include "Tarnwick/Files/FilesLocalDrag.hpp"

#include <algorithm>
#include <set>

#include "Tarnwick/Files/FilesTrayStore.hpp"

namespace tarnwick {

FilesLocalDrag& FilesLocalDrag::current() {
    static FilesLocalDrag drag;
    return drag;
}

std::optional<std::vector<Uuid>> reorderedEntryIDs(const std::vector<Uuid>& moving, const std::optional<Uuid>& before,
                                                   const std::vector<Uuid>& order) {
    // The set drops duplicate ids and serves for lookup only; the order of `moving` is ignored.
    const std::set<Uuid> m(moving.begin(), moving.end());
    if (m.empty()) return std::nullopt;
    const auto inOrder = [&](const Uuid& id) { return std::find(order.begin(), order.end(), id) != order.end(); };
    for (const auto& id : m)
        if (!inOrder(id)) return std::nullopt;
    if (before && (!inOrder(*before) || m.count(*before))) return std::nullopt;
    std::vector<Uuid> rest, moved;
    // With order A B C D, moving {D, B} before A splits into rest A C and moved B D, giving B D A
    // C.
    for (const auto& id : order) (m.count(id) ? moved : rest).push_back(id);
    const auto at = before ? std::find(rest.begin(), rest.end(), *before) : rest.end();
    rest.insert(at, moved.begin(), moved.end());
    return rest;
}

void reorderDraggedEntries(const std::vector<Uuid>& ids, const std::optional<Uuid>& before,
                           const std::shared_ptr<FilesTrayStore>& store) {
    if (!store || store->isShowingFolder()) return;
    std::vector<Uuid> current;
    for (const auto& e : store->entries.get()) current.push_back(e.id);
    auto order = reorderedEntryIDs(ids, before, current);
    if (!order) return;
    store->moveEntries(std::move(*order));
}

}
