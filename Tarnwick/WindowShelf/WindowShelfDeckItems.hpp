#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Tarnwick/PagesCore/Tile.hpp"
#include "Tarnwick/WindowShelf/WindowShelfRecords.hpp"
#include "Tarnwick/WindowShelf/WindowShelfService.hpp"
#include "UI/State.hpp"
#include "UI/View.hpp"

namespace tarnwick {

class AppIconCache;

// Asks the pane's app for a new window; its tooltip says why it cannot while it cannot.
struct WindowShelfNewWindowButton {
    std::string appName;
    std::string help;
    bool isOpening { false };
    std::function<void()> action;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
    std::string helpText() const { return help == "New Window" ? "New window in " + appName : help; }
    // The deck's help text for the service's availability.
    static std::string availabilityHelp(const WindowShelfNewWindowAvailability& availability);
};

// Stands in for the cards of an app without windows: launches it, or reopens one that runs without windows.
struct WindowShelfLaunchAppCard {
    Tile tile;
    WindowShelfAppOpenAction openAction { WindowShelfAppOpenAction::launch };
    bool isPinned { false };
    bool isMuted { false };
    bool isInteractionDisabled { false };
    ui::Binding<std::optional<std::string>> focus { ui::Binding<std::optional<std::string>>::constant(std::nullopt) };
    std::string focusID;
    std::function<void()> onLaunch;
    ui::State<bool> isHovered { false };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// Every other app's windows collapsed into one card of up to three fanned previews; a click expands them.
struct WindowShelfAllWindowsStack {
    std::vector<WindowShelfItem> windows;
    int totalWindowCount { 0 };
    std::map<std::string, Tile> tilesByBundleIdentifier;
    WindowShelfService::Thumbnails thumbnails;
    bool isInteractionDisabled { false };
    ui::Binding<std::optional<std::string>> focus { ui::Binding<std::optional<std::string>>::constant(std::nullopt) };
    std::string focusID;
    std::function<void()> onExpand;
    AppIconCache* iconCache { nullptr };  // none: the shared cache
    ui::State<bool> isHovered { false };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    // The front preview's offsets from the preview area's corner, front first, unscaled.
    static std::vector<Point> previewOffsets(std::size_t count, bool fanned);
    std::vector<WindowShelfItem> iconWindows() const;
    std::string accessibilityValueText() const;
};

// The thin line between the app's own items and every other app's windows.
struct WindowShelfGroupDivider {
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
