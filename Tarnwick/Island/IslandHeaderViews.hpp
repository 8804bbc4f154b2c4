#pragma once
#include <functional>
#include <string>

#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// The header look, shared with many other island views.
const IslandFont& headerTitleFont();
const IslandFont& headerSymbolFont();
const ui::ShapeStyle& headerForeground();

// A side lane of the open island's header, of fixed width, padded on its outer side.
struct IslandHeaderLane {
    double width { 0 };
    ui::Alignment alignment { ui::Alignment::leading };
    double outerInset { 0 };
    ui::View content;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

struct IslandHeaderTitle {
    std::string title;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

struct IslandHeaderNavigationButton {
    std::string systemImage;
    std::string label;
    std::function<void()> action;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// What every header button draws: a glass plate while hovered, pressed or focused (never while disabled).
struct HeaderButtonBody {
    ui::View label;
    bool isPressed { false };
    ui::State<bool> isHovered { false };
    ui::View body(const ui::Environment& env) const;
    static double opacity(bool isEnabled, bool isPressed) { return !isEnabled ? 0.45 : isPressed ? 0.75 : 1.0; }
    static bool showsHighlight(bool isEnabled, bool isHovered, bool isPressed, bool isFocused) {
        return isEnabled && (isHovered || isPressed || isFocused);
    }
};
ui::ButtonStyle IslandHeaderButtonStyle();

}
