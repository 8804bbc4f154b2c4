#pragma once
#include <functional>
#include <optional>
#include <string>

#include "Platform/Color.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// The shared pieces of the widget details: the sized container, the header, the onward link, the foot meter,
// the two detail buttons and the empty state. Fixed points: none reads the layout factor.

// The muted text of the details, in a popup.
ui::ShapeStyle edgeDockDetailQuiet(const ui::Environment& env, int tier = 1);
bool edgeDockDetailIsDark(const ui::Environment& env);
// A plain button look that shows no focus effect and leaves dimming to the caller.
ui::ButtonStyle edgeDockDetailButtonStyle();

// Pads and sizes a detail to `contentWidth` + 36, and keeps it legible in the light appearance.
struct EdgeDockDetailContainer {
    double contentWidth { 292 };
    ui::View content;

    static constexpr platform::Color lightForeground { 0.11, 0.11, 0.118, 1 };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

struct EdgeDockDetailHeader {
    std::string title;
    std::string symbol;
    platform::Color ink;
    ui::View trailing;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

struct EdgeDockDetailOnward {
    std::string title;
    std::function<void()> action;
    ui::State<bool> isHovered { false };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// A 4-high strip filled from the leading end to `fraction` (clamped; not a number counts as 0).
struct EdgeDockFootMeter {
    double fraction { 0 };
    platform::Color tint;

    static double filledWidth(double width, double fraction);

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The action button of the details: a glyph with an optional caption on a tinted rounded tile; with `isOn`
// it is one of a set of toggles.
struct EdgeDockSquareButton {
    std::string symbol;
    std::string label;
    std::optional<std::string> caption;
    platform::Color ink;
    std::optional<bool> isOn;
    std::optional<double> width;
    double height { 34 };
    bool isEnabled { true };
    std::function<void()> action;
    ui::State<bool> isHovered { false };

    double glyphSize() const { return caption ? 15 : 13; }
    double cornerRadius() const { return caption ? 12 : 10; }
    // The tile's fill at rest or hovered, in the scheme.
    platform::Color fill(bool hovered, bool dark) const;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The glyph button of the dock's Home card, with a focus stroke of its own.
struct EdgeDockDetailButton {
    std::string symbol;
    std::string label;
    platform::Color tint;
    std::function<void()> action;
    ui::State<bool> focused { false };
    ui::State<bool> hovered { false };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

struct EdgeDockDetailEmpty {
    std::string symbol;
    std::string title;
    std::string subtitle;
    std::optional<platform::Color> tint;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
