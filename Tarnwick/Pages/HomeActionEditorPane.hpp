#pragma once
#include "Tarnwick/PagesCore/Tile.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// The popover editor of a system action tile: the ten parameterless actions as cards in rows of four. A
// choice is written straight through the binding, and the tile's label and symbol follow its action.
struct HomeActionEditorPane {
    ui::Binding<Tile> tile;

    static constexpr double width = 460;  // unscaled
    // The kinds cut into rows of four, in declaration order.
    static std::vector<std::vector<TileAction::Kind>> rows();

    void select(TileAction::Kind kind) const;
    // Puts back the action's default label and symbol, writing each only when it differs; never the tint.
    void syncLabelAndSymbol(const TileAction& action) const;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
