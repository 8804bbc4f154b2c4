#pragma once
#include <memory>
#include <optional>
#include <vector>

#include "Foundation/Uuid.hpp"

namespace tarnwick {

class FilesTrayStore;

// The tray's own drag of tiles in progress, process-wide; empty while no drag of tiles runs. Main thread only.
class FilesLocalDrag {
public:
    std::weak_ptr<FilesTrayStore> store;
    std::vector<Uuid> ids;

    static FilesLocalDrag& current();
    bool isEmpty() const { return ids.empty() || store.expired(); }
    // A drag that came from this very store's tiles.
    bool isFrom(const FilesTrayStore& target) const { return !ids.empty() && store.lock().get() == &target; }
    void clear() {
        store.reset();
        ids.clear();
    }
};

// The whole new order with `moving` (in tray order) put in front of `before`, or at the end without one; none
// when the move cannot be expressed.
std::optional<std::vector<Uuid>> reorderedEntryIDs(const std::vector<Uuid>& moving, const std::optional<Uuid>& before,
                                                   const std::vector<Uuid>& order);
// Starts the store's reorder of the Pinned tray and returns at once.
void reorderDraggedEntries(const std::vector<Uuid>& ids, const std::optional<Uuid>& before,
                           const std::shared_ptr<FilesTrayStore>& store);

}
