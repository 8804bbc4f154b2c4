#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <set>

#include "Foundation/Cancellable.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/Uuid.hpp"

namespace tarnwick {

class FileOperationCoordinator;
class FilesThumbnailCache;

// The Files pane's interaction on one island: selection, filter, menus, sheets and drag state.
class FilesActivitySession : public ObservableObject {
public:
    static constexpr double defaultFittedContentHeight = 214;

    // True while a rename, the filter, a menu or a sheet of the pane must keep the island open.
    Published<bool> keepsIslandOpen { this, false };
    Published<bool> isFilterEditing { this, false };
    Published<bool> showsSources { this, false };
    Published<bool> showsMore { this, false };
    Published<bool> isArrangingTray { this, false };
    Published<bool> hasPendingConflict { this, false };
    Published<bool> showsConflict { this, false };
    Published<std::set<Uuid>> selectedIDs { this, {} };
    // Where a move or copy from the pane lands; none for the user's own choice.
    Published<std::optional<std::filesystem::path>> destinationURL { this, std::nullopt };
    Published<double> fittedContentHeight { this, defaultFittedContentHeight };
    Published<bool> isScrolledForMoreFiles { this, false };

    // Clears the transient state of the pane as it closes.
    void resetForClose();
    void resetContentFit();
    // Follows the coordinator's conflict (held weakly).
    void observeOperations(FileOperationCoordinator& coordinator);
    void stopObservingOperations();
    // The coordinator the session follows, if it is still there.
    std::shared_ptr<FileOperationCoordinator> operations() const { return m_operations.lock(); }
    // The session's one thumbnail cache (made on first use, kept for the session's life), with a new image
    // cache and the default disk folder.
    const std::shared_ptr<FilesThumbnailCache>& thumbnails();
    // Closes the topmost transient element (the more menu, the sources, the filter field); false when none
    // was open.
    bool handleEscape();

private:
    std::shared_ptr<FilesThumbnailCache> m_thumbnails;
    std::weak_ptr<FileOperationCoordinator> m_operations;
    Cancellable m_conflict;
};

}
