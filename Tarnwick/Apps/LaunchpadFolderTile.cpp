/*
 * Draws a folder's tile by handing the shared tile frame a closure that renders the folder's
 * miniature. The closure takes a drop highlight and a hover state, and fillOpacity turns the two
 * into the plate's brightness.
 */
#include "Tarnwick/Apps/LaunchpadFolderTile.hpp"

#include "Tarnwick/Apps/LaunchpadSmallViews.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"

namespace tarnwick {

double LaunchpadFolderTile::fillOpacity(TileDropMode highlight, bool isHovered) {
    // A drop highlight outranks hovering: a hovered merge target gets 0.4, not 0.28.
    switch (highlight) {
    case TileDropMode::insertBefore:
    case TileDropMode::insertAfter: return 0.22;
    case TileDropMode::merge: return 0.4;
    case TileDropMode::none: break;
    }
    return isHovered ? 0.28 : 0.18;
}

ui::View LaunchpadFolderTile::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    // The closure holds its own copy of the folder, so it does not depend on this tile value
    // staying alive.
    const LaunchpadFolder shown = folder;
    const auto face = [shown, f](TileDropMode highlight, bool isHovered) {
        return ui::View(LaunchpadFolderIconView { shown, 86, fillOpacity(highlight, isHovered), 0.25 }).frame(ui::size(112 * f, 112 * f));
    };
    return ui::View(LaunchpadTileFrame { .face = face, .name = folder.name, .isFolder = true, .entryID = entryID,
                                         .isEditing = isEditing, .callbacks = callbacks, .dragState = dragState });
}

}
