#pragma once
#include <map>
#include <optional>
#include <string>

#include "Foundation/Geometry.hpp"
#include "Foundation/Published.hpp"

namespace tarnwick {

// What dropping the dragged tile on the tile under the pointer would do.
enum class TileDropMode { none, merge, insertBefore, insertAfter };

// The one record of a launchpad drag, shared by the grid and its tiles: points and frames in the grid's
// space, unscaled. Main thread only.
class LaunchpadDragState : public ObservableObject {
public:
    Published<std::optional<std::string>> draggingEntryID { this, std::nullopt };
    Published<Point> dragLocation { this, {} };
    Published<Point> dragStart { this, {} };
    Published<std::optional<std::string>> dropTargetID { this, std::nullopt };
    Published<TileDropMode> dropMode { this, TileDropMode::none };
    std::map<std::string, Rect> tileFrames;
    std::optional<std::string> lastReorderTargetID;
    std::optional<bool> lastReorderBefore;
    bool didReorderDuringDrag { false };

    // Ends a drag; the tiles' frames stay, as the tiles report them whether or not a drag runs.
    void reset() {
        draggingEntryID = std::nullopt;
        dragLocation = Point {};
        dragStart = Point {};
        dropTargetID = std::nullopt;
        dropMode = TileDropMode::none;
        lastReorderTargetID.reset();
        lastReorderBefore.reset();
        didReorderDuringDrag = false;
    }
};

}
