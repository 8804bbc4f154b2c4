#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Geometry.hpp"
#include "Tarnwick/Apps/RecentAppsDockOrientation.hpp"
#include "Tarnwick/Apps/RecentAppsRailDrag.hpp"
#include "Tarnwick/PagesCore/Tile.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// Whether tiles are hidden past either end of the rail's scrolling section.
struct RecentAppsRailScrollEdges {
    bool hasLeadingOverflow { false };
    bool hasTrailingOverflow { false };
    bool operator==(const RecentAppsRailScrollEdges&) const = default;
};

// Set on the tiles the rail builds while a drag lasts, so that rebuilt tiles play no entrance.
struct RecentAppsRailSkipsEntranceKey {
    using Value = bool;
    static Value defaultValue() { return false; }
};

// The recent apps in one line: the fixed tiles (the launcher, then the pinned apps) at computed places, a
// divider, then the recent ones scrolling with soft ends. A press dragged along the rail pins a recent app
// among the fixed tiles, moves a pinned one, or unpins it past the divider; `onPin` commits the drop.
struct RecentAppsRail {
    std::vector<Tile> tiles;
    double spacing { 8 };
    int fixedCount { 1 };
    double launcherDividerPadding { 0 };
    ui::Axis axis { ui::Axis::horizontal };
    bool isScrollDisabled { false };
    bool isWheelEnabled { false };
    double visualScale { 1 };
    std::optional<double> fixedTileExtent;
    std::optional<double> verticalRenderOverflow;
    double trailingBadgeAllowance { 0 };
    double leadingBadgeAllowance { 0 };
    double trailingViewportExtension { 0 };
    std::optional<double> edgeFadeWidth;
    // The scrolling section's frame in global coordinates, none when it leaves the screen.
    std::function<void(const std::optional<Rect>&)> onViewportChange;
    // A drop: pin or move to an index among the pinned apps, or (none) unpin; absent where nothing may be dragged.
    std::function<void(const Tile&, std::optional<int>)> onPin;
    std::function<void(bool)> onDragChange;
    // A tile's cell and its index: fixed tiles and scrolling ones below 6 get one, the lifted copy none.
    std::function<ui::View(const Tile&, std::optional<int>)> cell;

    ui::State<RecentAppsRailScrollEdges> scrollEdges {};
    ui::State<std::optional<RecentAppsRailDrag>> drag {};
    ui::State<std::shared_ptr<RecentAppsRailCenters>> historyCenters { std::make_shared<RecentAppsRailCenters>() };
    ui::State<bool> ignoresPress { false };
    ui::GestureState<bool> isPressing { false };
    ui::State<std::string> railSpace { "recentAppsRail." + Uuid::random().uuidString() };

    // What one layout pass derives from the rail's length (unscaled).
    struct Metrics {
        double length { 0 };
        double tileExtent { 1 };
        int fit { 1 };
        int fixedShown { 0 };
        int pinned { 0 };
        int capacity { 1 };
    };
    static Metrics metrics(double length, std::optional<double> fixedTileExtent, double spacing, double dividerPadding,
                           int fixedCount, int tileCount);
    // The slot of the scrolling tile at `overall` index for the cell builder: none from 6 on.
    static std::optional<int> cellIndex(int overall) { return overall < 6 ? std::optional(overall) : std::nullopt; }
    static constexpr double dropResponse = 0.3;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    // The drag's steps, run by the gesture and the rail's watches.
    void dragChanged(const ui::GestureValue& value, const RecentAppsRailPickUpSpace& space) const;
    void dragEnded(bool reduceMotion) const;
    void cancelDrag(bool reduceMotion) const;
    void settle(const Uuid& dragID, RecentAppsRailDrag::Phase phase, bool reduceMotion) const;
    void clearDrag(const Uuid& dragID) const;
    void railDisappeared() const;
};

}
