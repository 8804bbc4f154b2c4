#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Tarnwick/Apps/LaunchpadApp.hpp"
#include "Tarnwick/Apps/LaunchpadDragState.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// The grid's named space, in which the tiles report their frames and measure their drags.
inline constexpr const char* launchpadGridSpace = "tarnwick.launchpad.grid";

// What a tile asks of the grid; the grid carries the model operations out.
struct LaunchpadTileCallbacks {
    // Launch the application, or open the folder.
    std::function<void()> onLaunch;
    std::function<void()> onDelete;
    std::function<void()> onLongPress;
    std::function<void()> onDragBegan;
    // (dragged, target, before, persist) → whether anything moved.
    std::function<bool(const std::string&, const std::string&, bool, bool)> onReorder;
    std::function<void(const std::string&, const std::string&)> onDropMerge;
    std::function<void()> onCommitReorder;
};

// What a drop at `p` in a tile's frame `r` would do: the left third inserts before, the right third after,
// the middle (0.33 to 0.67 inclusive) merges.
TileDropMode launchpadDropMode(Point p, const Rect& r);
// The first tile in reading order, other than the dragged one, whose frame holds `p`; tops within 1 point
// of each other count as one row.
std::optional<std::pair<std::string, TileDropMode>> launchpadDropTarget(const std::map<std::string, Rect>& frames,
                                                                        const std::string& draggedID, Point p);
// A tile's drag gesture moved or ended, at unscaled points of the grid's space.
void launchpadDragChanged(LaunchpadDragState& drag, const std::string& entryID, Point start, Point location,
                          const LaunchpadTileCallbacks& callbacks);
void launchpadDragEnded(LaunchpadDragState& drag, const std::string& entryID, Point location,
                        const LaunchpadTileCallbacks& callbacks);

// The look and the gestures both tiles share: the face, the name under it, the hover growth, the jiggle and
// delete badge of the editing mode, the frame report and the drag.
struct LaunchpadTileFrame {
    // The icon stack for the highlight under the pointer and the hover.
    std::function<ui::View(TileDropMode highlight, bool isHovered)> face;
    std::string name;
    bool isFolder { false };
    std::string entryID;
    bool isEditing { false };
    LaunchpadTileCallbacks callbacks;
    std::shared_ptr<LaunchpadDragState> dragState;
    ui::State<bool> isHovered { false };
    ui::View body(const ui::Environment& env) const;
    // The highlight of this tile under the pointer while another one is dragged.
    TileDropMode highlight() const;
};

// An application's tile: its icon on a plate that lights up as a drop target, and its name.
struct LaunchpadAppTile {
    LaunchpadApp app;
    std::string entryID;
    bool isEditing { false };
    LaunchpadTileCallbacks callbacks;
    std::shared_ptr<LaunchpadDragState> dragState;
    ui::View body(const ui::Environment& env) const;
};

}
