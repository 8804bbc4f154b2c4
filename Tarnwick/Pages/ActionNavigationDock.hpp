#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Foundation/Uuid.hpp"
#include "Tarnwick/IslandContentCore/TileStatus.hpp"
#include "Tarnwick/PagesCore/Tile.hpp"
#include "Tarnwick/Pages/VerticalDockGeometry.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

class DetachedDockActivityState;
class IslandPresentation;
class IslandViewModel;
class SettingsNavigationDockState;

// The dock of up to six action tiles beside the open island. A click runs a tile; a press held 0.45 s starts
// rearranging, where rows jiggle, carry remove badges, drag into a new order and open their editor on click,
// with "Add Action" and "Done" below them.
struct ActionNavigationDock {
    std::shared_ptr<IslandViewModel> model;
    std::shared_ptr<IslandPresentation> presentation;
    SettingsNavigationDockState* dockState { nullptr };
    DetachedDockActivityState* activityState { nullptr };
    double height { 0 };  // unscaled
    std::function<TileStatus(const Tile&)> status {};
    std::function<void(const Tile&)> onRun {};

    ui::State<std::optional<Uuid>> consumedPressTileID { std::nullopt };
    ui::State<std::optional<Uuid>> hoveredTileID { std::nullopt };
    ui::GestureState<bool> isTrackingPress { false };
    ui::State<std::optional<Uuid>> pressedTileID { std::nullopt };
    ui::State<bool> didDragDuringPress { false };
    ui::State<std::optional<Uuid>> draggingTileID { std::nullopt };
    ui::State<double> draggedCenterY { 0 };
    ui::State<double> grabOffsetY { 0 };

    static constexpr const char* coordinateSpaceName = "tarnwick.actions.navigation";
    static constexpr VerticalDockGeometry geometry { 39 };
    static constexpr int maximumTiles = 6;
    // The host's height for n items: the tiles (at least one), plus the add and done rows while rearranging.
    static double hostHeight(int itemCount) { return 22 + 36.0 * itemCount + 3.0 * (itemCount - 1); }
    static std::optional<int> targetIndex(int count, double centerY) { return geometry.targetIndex(count, centerY); }

    bool isSelected(const Tile& tile) const;
    void addAction() const;
    void run(const Tile& tile) const;
    void hoverChanged(bool hovering, const Tile& tile) const;
    void longPressEnded(const Tile& tile) const;
    void dragChanged(const ui::GestureValue& value, const Tile& tile, double factor) const;
    void dragEnded(const Tile& tile) const;
    void remove(const Tile& tile) const;
    void resetPressTracking() const;
    void exitCommand() const;
    void disappeared() const;
    ui::Binding<bool> editorPresented(const Tile& tile) const;
    ui::Binding<Tile> editedTile(const Tile& tile) const;
    std::vector<ui::MenuEntry> tileMenu(const Tile& tile) const;
    bool isLessonTarget(const Tile& tile) const;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

private:
    ui::View content(const ui::Environment& env) const;
    ui::View tileRow(const Tile& tile, const ui::Environment& env) const;
    ui::View tileIcon(const Tile& tile, bool isHovered, ui::ColorScheme scheme) const;
    ui::View addActionRow() const;
    ui::View doneRow() const;
    ui::View removeBadge(const Tile& tile) const;
    ui::View draggedTileOverlay(double factor, ui::ColorScheme scheme) const;
    ui::View dockSurface(double factor) const;
};

}
