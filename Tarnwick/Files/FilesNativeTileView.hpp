#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Foundation/Uuid.hpp"
#include "Platform/DragDestination.hpp"
#include "Platform/ImageData.hpp"
#include "Tarnwick/Files/FilesActivitySession.hpp"
#include "Tarnwick/Files/FilesTrayEntry.hpp"
#include "UI/RawMouse.hpp"

namespace tarnwick {

class FilesTrayStore;

// One raw mouse event over a tile: where (the view's own coordinates, top left, y down), how often, which
// modifier keys.
struct FilesTileMouse {
    Point location;
    int clickCount { 1 };
    std::uint64_t modifiers { 0 };
};

// A tile's recovery control, as its tile view leaves clicks to it.
struct FilesRecoveryCorner {
    double leadingInset { 0 };
    double height { 0 };
};

// The transparent view over a tile's face that owns its pointer: hover, clicks with their selection rules,
// the file menu, dragging the selection out as file URLs and moving tiles while the tray is arranged.
// Everything it changes lives in the session or goes through the store, both held weakly.
class FilesNativeTileView final : public ui::RawMouseView, public std::enable_shared_from_this<FilesNativeTileView> {
public:
    // A drag image's size, and each dragged item's frame beside the pointer.
    static constexpr double dragImageSide = 64;
    static constexpr Size draggedItemSize { 48, 54 };

    FilesNativeTileView();
    ~FilesNativeTileView() override;

    std::optional<Uuid> entryID;
    std::weak_ptr<FilesActivitySession> session;
    std::weak_ptr<FilesTrayStore> store;
    // Where clicks pass through to the recovery control: the bottom strip of this height, right of this
    // leading inset; none while either is 0.
    FilesRecoveryCorner recoveryCorner;
    std::optional<Point> downPoint;
    std::optional<FilesTilePointerGesture> pointerGesture;
    bool isHovered { false };
    std::function<void(bool)> onHoverChanged;
    bool internalReordering { false };
    std::vector<Uuid> reorderIDs;
    std::optional<Uuid> reorderBeforeID;
    bool reorderDropAccepted { false };
    bool dragPreparing { false };
    std::vector<std::filesystem::path> scopes;

    void configure(const Uuid& id, const std::shared_ptr<FilesActivitySession>& session,
                   const std::shared_ptr<FilesTrayStore>& store, std::function<void(bool)> hoverChanged);
    void reset();

    // The pointer rests at this place of the view (none: outside every window) — hover follows it.
    void refreshHover(std::optional<Point> pointer);
    void setHovered(bool hovered);
    void mouseExited();

    // False where a click should reach what lies under the view: the recovery corner, unless it is a right
    // or Control click, which stays with the tile.
    bool hitTest(Point p, bool secondaryClick) const;
    void mouseDown(const FilesTileMouse& event);
    void rightMouseDown(const FilesTileMouse& event);
    void mouseDragged(const FilesTileMouse& event);
    void mouseUp(const FilesTileMouse& event);
    void finishDrag();

    // The view layer's raw events, handed to the handlers above; the recovery corner passes through.
    void mouseEvent(const ui::RawMouseEvent& event) override;
    bool passesThrough(Point p, bool secondary) const override { return bounds().contains(p) && !hitTest(p, secondary); }

    // The tile views alive in a window, in the order they were made: what a reorder target and the preview's
    // zoom look through.
    static std::vector<std::shared_ptr<FilesNativeTileView>> tilesIn(const std::shared_ptr<platform::Panel>& window);

private:
    void cleanUp();
    void showContextMenu(const FilesTileMouse& event);
    void updateReorderTarget(const FilesTileMouse& event);
    void beginDragOut(std::vector<Uuid> ids, Point pointer);
    void dragOutResolved(std::vector<std::filesystem::path> urls, std::vector<Uuid> ids, Point pointer);
    std::optional<Point> m_lastPointer;
    // Counts the drag-out preparations begun and finished, so a late one knows it is stale.
    std::uint64_t m_preparation { 0 };
    // A drag out the platform runs, and the session it holds open until it ends.
    bool m_dragRunning { false };
    std::weak_ptr<FilesActivitySession> m_dragSession;
};

// What a gallery tile hands its tile view on every update: the view is made once, configured on each
// update with the entry, the session, the store and the hover callback, and reset when the tile goes.
struct FilesNativeTileInteraction {
    FilesTrayEntry entry;
    std::shared_ptr<FilesActivitySession> session;
    std::shared_ptr<FilesTrayStore> store;
    FilesRecoveryCorner recoveryCorner;
    std::function<void(bool)> onHoverChanged;

    ui::PlatformViewHost host() const;
    ui::View body(const ui::Environment&) const { return ui::RawMouseHost { host() }; }
    TARNWICK_VIEW_MODIFIERS
};

// The drag image for some URLs: "doc" for one, "doc.on.doc" with the count in a badge for more.
platform::ImageData filesDragImage(std::size_t urlCount);

}
