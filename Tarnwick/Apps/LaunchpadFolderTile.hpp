#pragma once
#include "Tarnwick/Apps/LaunchpadAppTile.hpp"
#include "Tarnwick/Apps/LaunchpadFolder.hpp"

namespace tarnwick {

// A folder's tile: its miniature grid, brighter under the pointer or as a drop target, and its name. A click
// opens it, in the editing mode too.
struct LaunchpadFolderTile {
    LaunchpadFolder folder;
    std::string entryID;
    bool isEditing { false };
    LaunchpadTileCallbacks callbacks;
    std::shared_ptr<LaunchpadDragState> dragState;
    ui::View body(const ui::Environment& env) const;
    static double fillOpacity(TileDropMode highlight, bool isHovered);
};

}
