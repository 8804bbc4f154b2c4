#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Cancellable.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/Task.hpp"
#include "Foundation/Uuid.hpp"

namespace tarnwick {

class FileOperationCoordinator;
class FilesNativeInteraction;
class FilesThumbnailCache;
class FilesTrayStore;
struct FilesTrayEntry;

// An entry the gallery is asked to scroll to; none asks for no target.
struct FilesScrollRequest {
    std::optional<Uuid> id;
    bool animated { false };
    bool operator==(const FilesScrollRequest&) const = default;
};

// The three selection fields as one value, so a change is computed before it is written back.
struct FilesSelectionSnapshot {
    std::set<Uuid> selected;
    std::optional<Uuid> anchor;
    std::optional<Uuid> focused;
    bool operator==(const FilesSelectionSnapshot&) const = default;

    // Keeps only visible ids; an anchor or focus that left moves to the first visible selected entry.
    static FilesSelectionSnapshot reconciled(const FilesSelectionSnapshot& snapshot, const std::vector<Uuid>& visible);
};

// One left-button press on a tile, kept while the button is down.
struct FilesTilePointerGesture {
    static constexpr double dragThreshold = 4;
    bool startedSelected { false };
    bool extendsSelection { false };
    bool togglesSelection { false };
    int clickCount { 1 };
    bool crossedDragThreshold { false };
    // Notes the pointer's distance from the press; once past the threshold it stays past.
    void track(double dx, double dy);
};

// The entries whose name holds the trimmed query, ignoring case and accents; all of them for a blank query.
std::vector<FilesTrayEntry> filterEntries(const std::vector<FilesTrayEntry>& entries, const std::string& query);
// Each moving id one place towards `direction` (-1 or +1) past one id that is not moving; runs move together.
std::vector<Uuid> nudgedEntryIDs(const std::set<Uuid>& moving, int direction, const std::vector<Uuid>& order);
// Controls, whitespace and the platform's private-use function-key characters are never filter text.
bool hasNonFilterCharacters(const std::string& text);

// The Files pane's interaction on one island: selection, filter, menus, sheets and drag state. Kept for the
// island's life and reset as the pane closes. Main thread only.
class FilesActivitySession : public ObservableObject, public std::enable_shared_from_this<FilesActivitySession> {
public:
    static constexpr double defaultFittedContentHeight = 214;
    static constexpr double removalUndoLifetime = 6;

    enum class TransferMode { copy, move };
    static const char* toRaw(TransferMode mode) { return mode == TransferMode::move ? "Move" : "Copy"; }
    static constexpr TransferMode allTransferModes[] = { TransferMode::copy, TransferMode::move };

    FilesActivitySession();
    ~FilesActivitySession() override;
    FilesActivitySession(const FilesActivitySession&) = delete;
    FilesActivitySession& operator=(const FilesActivitySession&) = delete;

    Published<std::set<Uuid>> selectedIDs { this, {} };
    Published<std::optional<Uuid>> anchorID { this, std::nullopt };
    Published<std::optional<Uuid>> focusedID { this, std::nullopt };
    Published<std::string> filterQuery { this, "" };
    Published<bool> isFilterEditing { this, false };
    Published<bool> isArrangingTray { this, false };
    Published<FilesScrollRequest> scrollRequest { this, {} };
    Published<bool> showsMore { this, false };
    Published<std::optional<Uuid>> contextMenuID { this, std::nullopt };
    Published<bool> showsSources { this, false };
    Published<bool> isScrolledForMoreFiles { this, false };
    Published<double> fittedContentHeight { this, defaultFittedContentHeight };
    Published<bool> showsOrganize { this, false };
    Published<bool> showsConflict { this, false };
    Published<bool> hasPendingConflict { this, false };
    Published<bool> showsRecovery { this, false };
    Published<bool> showsResults { this, false };
    Published<std::optional<Uuid>> renameID { this, std::nullopt };
    Published<std::string> renameDraft { this, "" };
    Published<TransferMode> transferMode { this, TransferMode::copy };
    // Where a move or copy from the pane lands; none for the user's own choice.
    Published<std::optional<std::filesystem::path>> destinationURL { this, std::nullopt };
    Published<std::vector<Uuid>> organizeIDs { this, {} };
    Published<std::optional<std::string>> errorMessage { this, std::nullopt };
    Published<std::optional<std::string>> preparationMessage { this, std::nullopt };
    Published<std::optional<std::string>> dropMessage { this, std::nullopt };
    Published<std::optional<Uuid>> reorderTargetID { this, std::nullopt };
    Published<bool> isDropTarget { this, false };
    // Writers call updateIslandHold themselves after these two.
    Published<bool> isDragging { this, false };
    Published<bool> isReordering { this, false };
    Published<bool> hasNativeInteraction { this, false };
    // True while a rename, the filter, a menu, a sheet or a drag of the pane must keep the island open.
    Published<bool> keepsIslandOpen { this, false };
    Published<bool> requestsKeyboardFocus { this, false };
    std::set<Uuid> removalSelection;
    std::optional<Uuid> removalAnchor;
    std::weak_ptr<FileOperationCoordinator> observedCoordinator;
    Cancellable conflictObservation;
    // The store the pane shows; set by the view and by the native side's attach.
    std::weak_ptr<FilesTrayStore> presentedStore;

    // Lifecycle.
    void updateIslandHold();
    // Follows the coordinator's conflict (held weakly); the same coordinator again changes nothing.
    void observeOperations(FileOperationCoordinator& coordinator);
    void stopObservingOperations();
    // The coordinator the session follows, if it is still there.
    std::shared_ptr<FileOperationCoordinator> operations() const { return observedCoordinator.lock(); }
    void fitContentHeight(double height);
    void resetContentFit();
    // Clears the transient state of the pane as it closes; keeps the conflict, the organize request and the fit.
    void resetForClose();
    // The native side, made on first use with a weak reference back.
    FilesNativeInteraction& native() { return *nativeInteraction(); }
    const std::shared_ptr<FilesNativeInteraction>& nativeInteraction();
    bool hasNative() const { return m_native != nullptr; }
    // The session's one thumbnail cache (made on first use, kept for the session's life), with a new image
    // cache, the default disk folder and the default job.
    const std::shared_ptr<FilesThumbnailCache>& thumbnails();

    // Queries.
    static const std::vector<FilesTrayEntry>& sourceEntries(const FilesTrayStore& store);
    std::vector<FilesTrayEntry> visibleEntries(const FilesTrayStore& store) const;
    // How many entries the filter lets through, counted without copying them.
    std::size_t visibleEntryCount(const FilesTrayStore& store) const;
    // The filter holds more than whitespace, so the visible entries are fewer than the source's.
    bool filtersEntries() const;
    std::vector<FilesTrayEntry> selectedEntries(const FilesTrayStore& store) const;
    std::vector<Uuid> selectedEntryIDs(const FilesTrayStore& store) const;
    bool hasActiveFilter() const;

    // Selection.
    void applySelection(const FilesSelectionSnapshot& snapshot);
    void clearSelection();
    void reconcileSelection(const std::vector<FilesTrayEntry>& source);
    void requestScroll(std::optional<Uuid> id, bool animated);
    void selectWithPointer(const Uuid& id, std::uint64_t modifiers, const std::vector<FilesTrayEntry>& source, bool animated);
    void selectFromGallery(const Uuid& id, std::uint64_t modifiers, const std::vector<FilesTrayEntry>& source);
    void selectForContextMenu(const Uuid& id, const std::vector<FilesTrayEntry>& source);
    void moveFocus(int offset, bool extend, const FilesTrayStore& store);
    void selectAll(const FilesTrayStore& store);

    // Tray edits through the store.
    void removeSelection(const std::shared_ptr<FilesTrayStore>& store, const FileOperationCoordinator& coordinator);
    Task<> undoRemoval(std::shared_ptr<FilesTrayStore> store);
    Task<> addFiles(std::vector<std::filesystem::path> urls, std::shared_ptr<FilesTrayStore> store);
    void moveSelection(int direction, const std::shared_ptr<FilesTrayStore>& store);
    void beginArranging(const FilesTrayStore& store);
    void beginRename(const FilesTrayStore& store, const FileOperationCoordinator& coordinator);
    void commitRename(const std::shared_ptr<FilesTrayStore>& store, FileOperationCoordinator& coordinator);
    void beginOrganize(TransferMode mode, const FilesTrayStore& store, const FileOperationCoordinator& coordinator);
    void performOrganize(const std::shared_ptr<FilesTrayStore>& store, FileOperationCoordinator& coordinator);

    // Filter and keys.
    bool handleTypedCharacters(const FilesTrayStore& store, const std::optional<std::string>& text);
    void setFilterQuery(const std::string& query, const FilesTrayStore& store);
    void clearFilter(const FilesTrayStore* store);
    // Closes the first open thing, from a reorder to the selection; false when nothing was open.
    bool handleEscape();

private:
    std::shared_ptr<FilesNativeInteraction> m_native;
    std::shared_ptr<FilesThumbnailCache> m_thumbnails;
    // Moves by one place run one after another, each from the order the one before left.
    std::optional<Task<>> m_lastMove;
};

}
