#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "Foundation/Published.hpp"
#include "Foundation/Result.hpp"
#include "Foundation/Task.hpp"
#include "Tarnwick/Files/FilesTrayEntry.hpp"

namespace tarnwick {

// The Files tray as the operation engine sees it: its entries, the entries a running operation holds, and
// pointing an entry at the place its item moved to. On the main thread only.
class FilesTrayStore : public ObservableObject {
public:
    FilesTrayStore() = default;

    Published<std::vector<FilesTrayEntry>> entries { this, {} };
    Published<std::vector<FilesTrayEntry>> browsedEntries { this, {} };
    // Ids of entries a running operation or undo works on; no other action may touch them meanwhile.
    std::set<Uuid> operationIDs;
    // The folder the pane shows instead of Pinned, when it shows one.
    std::optional<std::filesystem::path> displayedFolder;

    bool isShowingFolder() const { return displayedFolder.has_value(); }
    std::optional<FilesTrayEntry> entry(const Uuid& id) const;

    // Builds a fresh entry for the item's new place off the main thread; when the tray holds the id it replaces
    // that entry and saves the tray. An id not in the tray is no error.
    Task<Status> relocateEntry(Uuid id, std::filesystem::path url);

    // Saves the tray; the catalog's own persistence takes this place.
    std::function<Status()> persist = [] { return Status(); };
};

}
