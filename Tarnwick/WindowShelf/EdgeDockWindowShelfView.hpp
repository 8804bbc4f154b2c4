#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Cancellable.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWindowShelfHook.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/WindowShelf/EdgeDockWindowShelfLayout.hpp"
#include "UI/ScrollView.hpp"
#include "UI/State.hpp"
#include "UI/View.hpp"

namespace tarnwick {

class EdgeDockWindowShelfPresentation;
class IslandViewModel;
class WindowShelfService;
struct WindowShelfItem;

// The shelf itself: the shell growing out of the edge, the header with Back and Quit App, and the list of
// the app's windows or a message for the service's state. Owns the shelf's keyboard focus.
struct EdgeDockWindowShelfView {
    AppDockEdge edge { AppDockEdge::bottom };
    std::shared_ptr<EdgeDockWindowShelfPresentation> presentation;
    std::shared_ptr<WindowShelfService> service;
    IslandViewModel* model { nullptr };
    EdgeDockWindowShelfActions actions;
    ui::State<std::optional<std::string>> focusedID {};
    ui::State<EdgeDockWindowShelfScrollEnds> scrollEnds {};
    ui::State<int> activationGeneration { 0 };
    ui::State<std::shared_ptr<Cancellable>> activationObserver {};

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    bool isVertical() const { return edge != AppDockEdge::bottom; }
    const std::string& bundleIdentifier() const;
    std::string launchFocusID() const { return "edge-window-shelf-launch|" + bundleIdentifier(); }
    std::string newWindowFocusID() const { return "edge-window-shelf-new-window|" + bundleIdentifier(); }
    std::string allWindowsFocusID() const { return "edge-window-shelf-all-windows|" + bundleIdentifier(); }
    std::vector<WindowShelfItem> ownWindows() const;
    std::vector<WindowShelfItem> otherWindows() const;
    bool showsNewWindow() const;
    std::vector<std::string> focusOrder() const;
    std::map<std::string, Tile> tilesByBundleIdentifier() const;
    std::optional<std::string> currentWindowID() const;
    // The shell's length now, unscaled.
    double shellLength() const;
    // Whether the list shows (else the message for the state).
    bool showsList() const;
    EdgeDockWindowShelfMessage message() const;

    void repairFocus() const;
    // Steps along the edge's own axis only; other directions do nothing.
    enum class Move { up, down, left, right };
    void moveFocus(Move direction, const ui::ScrollViewProxy* proxy, bool reduceMotion) const;
    void expandAllWindows(bool reduceMotion) const;

private:
    ui::View header(const ui::Environment& env) const;
    ui::View list(const ui::ScrollViewProxy& proxy, const ui::Environment& env) const;
    ui::View windowCard(const WindowShelfItem& window, int displayIndex, int total, const std::optional<std::string>& current) const;
    std::shared_ptr<const EdgeDockWindowShelfView> sharedSelf() const { return std::make_shared<const EdgeDockWindowShelfView>(*this); }
};

// The panel's root: the shelf aligned to the dock's edge with the island's scale, scheme, surface settings and
// adaptive opacity.
struct EdgeDockWindowShelfHost {
    AppDockEdge edge { AppDockEdge::bottom };
    IslandLayoutScale scale {};
    std::shared_ptr<EdgeDockWindowShelfPresentation> presentation;
    std::shared_ptr<WindowShelfService> service;
    IslandViewModel* model { nullptr };
    DockSurfaceAdaptiveOpacityKey::Value adaptiveOpacity;
    EdgeDockWindowShelfActions actions;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
