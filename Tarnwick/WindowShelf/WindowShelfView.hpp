#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Tarnwick/PagesCore/Tile.hpp"
#include "Tarnwick/WindowShelf/WindowShelfMessageView.hpp"
#include "Tarnwick/WindowShelf/WindowShelfService.hpp"
#include "UI/State.hpp"
#include "UI/Transition.hpp"
#include "UI/View.hpp"

namespace tarnwick {

class AppIconCache;

// The window-shelf pane of one application tile, on the panel's own service. Until its own views arrive it
// lists the service's windows, one line each (a click brings the window forward, "Close" closes it), with
// buttons to open the application and to go back.
struct WindowShelfView {
    Tile tile;
    std::vector<Tile> appTiles;
    std::shared_ptr<WindowShelfService> service;
    double crownMinimumPaneWidth { 0 };  // unscaled
    bool isPinned { false };
    bool isMuted { false };
    std::function<void(const WindowShelfItem&)> onActivate;
    std::function<void(const WindowShelfItem&)> onClose;
    std::function<void()> onOpenApp;
    std::function<void()> onRequestAccessibility;
    std::function<void()> onRetry;
    std::function<void(std::optional<double>)> onFittedPaneWidthChange;
    std::function<void()> onDismiss;
    double topContentInset { 0 };  // unscaled

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The pane and the dock fade in and out.
ui::AnyTransition windowShelfFadeTransition(bool reduceMotion);

}
