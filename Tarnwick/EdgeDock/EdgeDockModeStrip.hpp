#pragma once
#include <functional>
#include <optional>
#include <vector>

#include "Tarnwick/EdgeDock/EdgeDockWidgetModel.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// The body of one edge dock, 96 points thick: the recent apps with the pinned widgets beside them, or every
// chosen widget over the whole strip, closed by the mode control. It only places what the host gives it.
struct EdgeDockModeStrip {
    enum class PieceKind { apps, spacer, divider, widgets, editing, control };
    // One child along the strip; `length` is none for a child that takes its content's own length.
    struct Piece {
        PieceKind kind;
        std::optional<double> length;
        bool operator==(const Piece&) const = default;
    };

    EdgeDockWidgetModeLayout layout;
    bool isVertical { false };
    ui::View apps;
    ui::View widgets;
    ui::View divider;
    ui::View editing;
    ui::View control;

    static constexpr double thickness = 96;
    // The children in order with their unscaled lengths along the strip.
    static std::vector<Piece> pieces(const EdgeDockWidgetModeLayout& layout);

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The switch between the apps view and the widget view at the strip's end, with a dot for activity in a
// widget that the apps view hides.
struct EdgeDockModeControl {
    bool isExpanded { false };
    bool isVertical { false };
    bool hasHiddenActivity { false };
    std::function<void()> action;
    ui::State<bool> isHovered { false };

    static constexpr const char* identifier = "edge-dock-widget-view-toggle";
    bool showsActivityDot() const { return hasHiddenActivity && !isExpanded; }
    std::string label() const { return isExpanded ? "Back to apps" : "Show all widgets"; }
    std::string value() const { return isExpanded ? "Widget view" : "Apps and pinned widgets"; }
    std::string hint() const { return showsActivityDot() ? "Activity in an unpinned widget." : ""; }

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
