#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Tarnwick/Pages/VerticalDockGeometry.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

class IslandPresentation;
class IslandViewModel;

// A page's name, or for an id the model does not know "Actions", "Recent", "Home" or "Widgets".
std::string islandPageTitle(const IslandViewModel& model, std::int64_t page);

// The narrow dock of page icons beside the open island: a click opens a page; a press held 0.45 s starts
// rearranging, where rows jiggle, drag into a new order and open the page editor on click.
struct PageNavigationDock {
    std::shared_ptr<IslandViewModel> model;
    std::shared_ptr<IslandPresentation> presentation;
    double height { 0 };  // unscaled
    ui::GestureState<bool> isTrackingPress { false };
    ui::State<std::optional<std::int64_t>> pressedPage { std::nullopt };
    ui::State<bool> didDragDuringPress { false };
    ui::State<std::optional<std::int64_t>> draggingPage { std::nullopt };
    ui::State<double> draggedCenterY { 0 };
    ui::State<double> grabOffsetY { 0 };

    static constexpr const char* coordinateSpaceName = "tarnwick.pages.navigation";
    static constexpr double width = 58;
    static constexpr VerticalDockGeometry geometry { 45 };

    // The centre of a dragged row kept within the rows' span, and the slot it stands over.
    static double clampedCenter(double y, int count);
    static int targetSlot(double centerY, int count);

    std::string symbol(std::int64_t page) const;
    bool isNewPageRowShown() const;
    void click(std::int64_t page) const;
    void dragChanged(const ui::GestureValue& value, std::int64_t page, double factor) const;
    void dragEnded(std::int64_t page) const;
    void longPressEnded() const;
    void exitCommand() const;
    void resetDrag() const;
    void disappeared() const;
    std::vector<ui::MenuEntry> menu(std::int64_t page) const;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

private:
    ui::View pageRow(std::int64_t page, const std::vector<std::int64_t>& ids, const ui::Environment& env) const;
    ui::View newPageRow(bool reduceMotion) const;
    ui::View floatingRow(double factor) const;
};

}
