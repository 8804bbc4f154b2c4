#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Geometry.hpp"
#include "Foundation/Published.hpp"
#include "Tarnwick/Apps/RecentAppsDockOrientation.hpp"
#include "Tarnwick/IslandContentCore/TileStatus.hpp"
#include "Tarnwick/PagesCore/Tile.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

class DetachedDockActivityState;

// The system launcher: first in the apps dock, never pinned and never among its recents.
inline constexpr const char* launcherBundleIdentifier = "com.apple.apps.launcher";

// The window counts a dock shows as badges, read from the window shelf through its caller.
struct RecentAppsDockWindowCounts {
    std::function<std::optional<int>(const std::string&)> count;
    std::function<bool(const std::string&)> isPartial;
    // Asks for a fresh count (the shelf skips one asked for less than 1.5 s ago).
    std::function<void(const std::string&)> refresh;
    // Announces new counts; the dock redraws with it.
    const ObservableObject* source { nullptr };
};

// A row (or, at a screen edge, a column) of application tiles in a rail: the launcher, the pinned apps, then
// the recent ones. Tiles near the pointer grow up to 1.14 times and lift up to 6 points; the scrolling tiles
// land one after another when the dock wakes; application tiles with two or more windows carry a badge,
// whose counts are asked for every 10 s while the dock is shown. Which action a tile runs is the caller's.
struct RecentAppsDock {
    DetachedDockActivityState* activityState { nullptr };
    RecentAppsDockWindowCounts windowCounts;
    std::vector<Tile> tiles;
    int fixedCount { 1 };
    std::function<void(const Tile&, std::optional<int>)> onPin;
    bool isPinned { false };
    bool isMuted { false };
    bool isOneRowLayout { true };
    RecentAppsDockOrientation orientation { RecentAppsDockOrientation::horizontal };
    double length { 360 };
    bool isVisible { true };
    double artworkScale { 1 };
    double spacingReduction { 0 };
    double launcherDividerPadding { 0 };
    std::optional<double> edgeFadeWidth;
    std::optional<std::string> selectedWindowAppBundleIdentifier;
    bool isInteractionDisabled { false };
    std::function<TileStatus(const Tile&)> status;
    std::function<void(const Tile&)> onOpenApp;
    std::function<bool(const Tile&)> onShowActions;
    std::function<void(const Tile&)> onShowWindows;
    // A tile's face at its natural size, and a count badge, drawn by the views above this level; none: a
    // plain icon and a plain capsule.
    std::function<ui::View(const Tile&, const TileStatus&, bool isHovered)> face;
    std::function<ui::View(int count, bool isPartial, bool isSelected)> badge;
    double horizontalInset { 14 };

    ui::State<std::optional<Rect>> scrollViewportFrame {};
    ui::State<std::optional<Uuid>> hoveredTileID {};
    ui::State<std::optional<Uuid>> pressedTileID {};
    ui::State<std::optional<double>> pointerPosition {};
    ui::State<double> hoverAmount { 0 };
    ui::State<bool> wakeLanded { true };
    ui::State<bool> isHoldingApp { false };

    static constexpr double pollInterval = 10;
    static constexpr double magnification = 1.14;
    static constexpr double maximumLift = 6;

    // The dock's derived sizes, unscaled.
    struct Metrics {
        double tileHeight { 0 };   // H
        double tileScale { 1 };    // s
        double cellWidth { 0 };    // c
        double crossExtent { 0 };
        double tileSpacing { 0 };
        double slotWidth { 0 };
        double verticalRenderOverflow { 0 };
        double trailingBadgeAllowance { 0 };
        double leadingBadgeAllowance { 0 };
        int fixedPrefixCount { 0 };
        double fixedBoundary { 0 };  // P
    };
    Metrics metrics() const;
    // Where a badge of that width is centred in a tile's cell (from its top left, unscaled).
    Point badgeAnchor(const Tile& tile, double badgeWidth, const Metrics& m) const;
    struct WindowBadge {
        int count { 0 };
        bool isPartial { false };
        double width { 22 };
        bool operator==(const WindowBadge&) const = default;
    };
    std::optional<WindowBadge> windowBadge(const Tile& tile) const;
    // The application tiles' identifiers whose counts are polled: none while hidden; sorted, once each.
    std::vector<std::string> windowCountBundleIdentifiers() const;
    // The cell's help text and accessibility hint.
    std::pair<std::string, std::string> helpText(const Tile& tile) const;
    // Scale and lift of a tile's face for a pointer along the axis, from its centre there.
    struct Magnified {
        double scale { 1 };
        double lift { 0 };
    };
    static Magnified magnified(std::optional<double> pointer, double hoverAmount, double center, bool isFixed, bool isPressed,
                               const Metrics& m, bool reduceMotion);

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    // At most five columns, the items balanced over the rows.
    static int columnCount(int items);
    // 360 wide; rows of 64 with 8 between and 24 of padding; the Xcode context choices add 53.2.
    static Size gridSize(int items, bool xcodeContextChoices);

private:
    ui::View tileCell(const Tile& tile, std::optional<int> index, const Metrics& m, bool reduceMotion, double f,
                      const ui::Binding<std::optional<Rect>>& viewport) const;
};

}
