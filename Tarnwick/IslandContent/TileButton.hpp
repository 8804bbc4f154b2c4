#pragma once
#include <functional>

#include "Tarnwick/IslandContentCore/TileStatus.hpp"
#include "Tarnwick/PagesCore/Tile.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// The line under a tile's icon: a dash and a dot while on, a short dash while off, a bar while it counts down.
struct TileStatusChannel {
    TileStatus status;
    ui::Color tint { ui::Color::white };
    bool isHovered { false };

    // The channel's lengths before the layout factor.
    struct Shape {
        double width { 0 };
        double height { 0 };
        double fillWidth { 0 };  // the progress bar's fill; the whole shape otherwise
        double fillOpacity { 0 };
        double trackOpacity { 0 };  // progress only
        bool operator==(const Shape&) const = default;
    };
    struct Glow {
        double opacity { 0 };
        double radius { 0 };
        bool operator==(const Glow&) const = default;
    };
    static Shape shape(const TileStatus& status, bool isHovered);
    // None for an idle tile.
    static std::optional<Glow> glow(const TileStatus& status, bool isHovered);

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// A tile's icon, label and status channel, without the button around it.
struct TileButtonFace {
    Tile tile;
    TileStatus status;
    bool isPinned { false };
    bool isMuted { false };
    bool isHovered { false };
    bool isOneRowLayout { false };
    bool usesBalancedMenuAppearance { false };
    double artworkScale { 1 };

    // The face's sizes before the layout factor, from the tile's appearance and the layout.
    struct Metrics {
        double symbolSize { 0 };
        double iconSide { 0 };
        double height { 0 };
        double verticalPadding { 0 };
        double iconScale { 1 };
        bool operator==(const Metrics&) const = default;
    };
    static Metrics metrics(const Tile& tile, bool isOneRowLayout, bool usesBalancedMenuAppearance, double artworkScale = 1);

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The clickable tile: it grows under the pointer, runs `action` when clicked and carries `badge` at its
// top-trailing corner. Tiles the user made carry their App Intents entity.
struct TileButton {
    Tile tile;
    TileStatus status;
    bool isPinned { false };
    bool isMuted { false };
    bool isOneRowLayout { false };
    bool usesBalancedMenuAppearance { false };
    std::function<void()> action {};
    std::function<ui::View()> badge {};
    ui::State<bool> isHovered { false };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// Response 0.28 s, damping 0.7: how tiles grow and shrink under the pointer.
ui::Animation tileHoverSpring();

}
