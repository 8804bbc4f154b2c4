#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Geometry.hpp"
#include "Foundation/Published.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockChoiceMenu.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockConfiguration.hpp"
#include "Tarnwick/EdgeDock/EdgeDockQuickActions.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// One quick action of a tile menu, with its colour and what it does.
struct EdgeAppDockMenuItem {
    std::string key;
    std::string label;
    std::string symbol;
    ui::Color tint { 1, 1, 1 };
    std::function<void()> action;
};

// The choices of the three Xcode rows; `choose*` is what picking one does.
std::vector<EdgeAppDockChoice> xcodeWorkspaceChoices(const EdgeAppDockXcodeContext& context,
                                                     std::function<void(std::optional<std::string>)> choose);
std::vector<EdgeAppDockChoice> xcodeSchemeChoices(const EdgeAppDockXcodeContext& context, std::function<void(std::string)> choose);
std::vector<EdgeAppDockChoice> xcodeRunDestinationChoices(const EdgeAppDockXcodeContext& context,
                                                          std::function<void(std::string)> choose);
// A workspace's name without its file extension.
std::string xcodeWorkspaceTitle(const std::string& name);

// The pop-up beside a tile: its quick actions as compact tiles and, for Xcode with something to choose,
// the workspace, scheme and run destination rows, each opening a choice menu.
struct EdgeAppDockMenu {
    std::vector<EdgeAppDockMenuItem> items;
    // Present only for the Xcode tile.
    std::optional<EdgeAppDockXcodeContext> xcode;
    double backgroundProgress { 1 };
    std::function<void()> onWorkspaceMenu;
    std::function<void()> onSchemeMenu;
    std::function<void()> onRunDestinationMenu;

    bool showsXcodeContext() const { return xcode && xcode->hasChoices(); }
    // rows × 64 + gaps of 8 + 24 (at least one row), and 120 more for the Xcode rows.
    static double contentHeight(std::size_t items, bool xcodeContext);
    double contentHeight() const { return contentHeight(items.size(), showsXcodeContext()); }
    double width() const { return showsXcodeContext() ? 132 : 110; }
    // The menu with its outer margin of 24: what its panel is sized to.
    Size fittingSize() const { return { width() + 48, contentHeight() + 48 }; }

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// How a tile menu's window shows its content: fading, and scaling from its dock side unless motion is
// reduced.
class EdgeAppDockMenuPresentation : public ObservableObject {
public:
    Published<bool> isVisible { this, false };
    Published<ui::UnitPoint> anchor { this, ui::UnitPoint { 0, 0.5 } };
    Published<Size> hiddenOffset { this, Size { -6, 0 } };
    // The menu grows from the pointer's place along the dock side of the menu (`fraction`, within 0...1).
    void setAnchor(AppDockEdge edge, double fraction);
};

struct EdgeAppDockMenuTransition {
    ui::View content;
    EdgeAppDockMenuPresentation* presentation { nullptr };
    ui::View body(const ui::Environment& env) const;
};

// Where a tile menu's window goes beside the dock, and the anchor fraction along its dock side. `dockPanel`
// and `screen` are in screen points (y up); `anchor` is the pointer's drop from the dock panel's top less
// 24 s, `anchorX` the pointer's x.
struct EdgeAppDockMenuPlacement {
    Point origin;
    double fraction { 0 };
    bool operator==(const EdgeAppDockMenuPlacement&) const = default;
};
EdgeAppDockMenuPlacement edgeAppDockMenuPlacement(AppDockEdge edge, Size menu, const Rect& dockPanel, const Rect& screen,
                                                  double scale, double anchor, double anchorX);

}
