#pragma once
#include <functional>
#include <string>

#include "UI/State.hpp"
#include "UI/Style.hpp"
#include "UI/View.hpp"

namespace tarnwick {

// The four colours every ear panel picks from.
struct PanelPalette {
    static const ui::Color& blue();
    static const ui::Color& green();
    static const ui::Color& amber();
    static const ui::Color& coral();
};

// A stroke width on whole device pixels: the width itself at factor 1, else at least one pixel.
double panelPixelAligned(double width, double factor, double displayScale);
// A tint at an opacity: a colour's own opacity multiplied, a hierarchical style's factor multiplied.
ui::ShapeStyle panelOpacity(const ui::ShapeStyle& style, double opacity);

// A full-width tinted command: symbol and label on a tinted plate that brightens under the pointer.
struct PanelCommandButton {
    std::string label;
    std::string icon;
    ui::ShapeStyle tint { ui::primary };
    std::function<void()> action;
    ui::State<bool> hovering { false };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// A small link drawn as its symbol alone; the label names it for accessibility.
struct PanelLinkButton {
    std::string label;
    std::string icon;
    std::function<void()> action;
    ui::State<bool> hovering { false };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// A tinted symbol centred in a square of `size` unscaled points, without a plate.
struct PanelIconBadge {
    std::string systemImage;
    ui::ShapeStyle tint { ui::primary };
    double size { 30 };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// A centred symbol over a message, for a panel with nothing to show.
struct PanelEmptyState {
    std::string systemImage;
    std::string message;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The panel of a readout that has none of its own.
struct EmptyPanelBody {
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// Opens a pane of the system's settings through the workspace; an address that cannot be formed opens nothing.
void openSystemSettingsPane(const std::string& pane);
constexpr const char* systemSettingsScheme = "x-apple.systempreferences:";

}
