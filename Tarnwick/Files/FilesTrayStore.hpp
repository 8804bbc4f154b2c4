#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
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

    // Pins the items at the URLs: builds their entries off the main thread, keeps an item already pinned (the
    // same item, or the same standardised path) as it is, appends the rest and saves. Returns the ids that
    // stand for the URLs that could be read, in URL order; the reasons for the others go to `lastError`.
    Task<std::vector<Uuid>> addFiles(std::vector<std::filesystem::path> urls);

    Published<std::optional<std::string>> lastError { this, std::nullopt };

    // Registers (or drops) one viewer of folder listings, held by identity only; when the last viewer
    // leaves, the store stops browsing and clears the shown folder.
    void setFolderViewer(bool isViewing, const void* viewer);
    bool hasFolderViewers() const { return !m_folderViewers.empty(); }

    // The tray of the island's Files pane.
    static std::shared_ptr<FilesTrayStore> shared();

    // Saves the tray; the catalog's own persistence takes this place.
    std::function<Status()> persist = [] { return Status(); };

private:
    std::set<const void*> m_folderViewers;
};

}
