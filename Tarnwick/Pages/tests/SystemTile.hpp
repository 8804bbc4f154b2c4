#pragma once
#include <string>

#include "Foundation/Uuid.hpp"
#include "Tarnwick/PagesCore/Tile.hpp"

namespace tarnwick::test {

// A tile of a parameterless kind under its default label and symbol, as the tests and benches place them.
inline Tile systemTile(TileAction::Kind kind, std::string tintHex = "#8E8E93") {
    Tile t;
    t.id = Uuid::random();
    t.action = TileAction::make(kind, "");
    t.label = t.action.defaultLabel();
    t.systemImage = std::string(TileAction::defaultSystemImage(kind));
    t.tintHex = std::move(tintHex);
    return t;
}

}
