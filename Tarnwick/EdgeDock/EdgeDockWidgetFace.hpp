#pragma once
#include <functional>
#include <optional>
#include <string>

#include "Tarnwick/EdgeDock/EdgeDockDragItem.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWidgetRail.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWidgetValue.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// The cards' inks: the text and glyph colour, the colour of urgent context, and the muted quiet ink
// (the scheme's hierarchical style in the dark scheme, fixed greys in the light one).
platform::Color edgeDockFaceInk(bool dark);
platform::Color edgeDockUrgentInk(bool dark);
enum class EdgeDockQuietTier { secondary, tertiary, quaternary };
ui::ShapeStyle edgeDockQuietInk(bool dark, EdgeDockQuietTier tier = EdgeDockQuietTier::secondary, bool isInPopup = false);
// A line of nominal width `w` as a whole number of device pixels: exact at factor 1, else at least one pixel.
double edgeDockPixelAlignedWidth(double w, double factor, double displayScale);

// The weather glyph of the faces: the symbol in full colour in the dark scheme, in a fixed three-colour
// palette in the light one.
struct EdgeDockWeatherSymbol {
    std::string symbol;
    double size { 0 };
    bool isRowGlyph { false };

    // The light scheme's three colours for a symbol name.
    static std::vector<platform::Color> lightPalette(const std::string& symbol, bool isRowGlyph);

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// One widget's card in the rail: wide on the bottom dock, square on a side dock, small when collapsed.
// It opens the detail on a click, asks to arrange on a press-and-hold, and feeds the rail's reorder while
// arranging; it decides nothing about data.
struct EdgeDockWidgetFace {
    EdgeDockWidget widget { EdgeDockWidget::timer };
    EdgeDockWidgetValue value;
    bool isVertical { false };
    bool isCollapsed { false };
    bool isSelected { false };
    std::function<void()> onOpen;
    std::optional<EdgeDockWidgetDragInteraction> dragInteraction;
    bool isArranging { false };
    std::function<void()> onHold;
    std::optional<std::function<EdgeDockDragItem()>> dragItem;
    std::function<void(const EdgeDockFaceAction&)> onAction;
    ui::State<bool> isHovered { false };
    ui::State<bool> isTrackingPress { false };

    static constexpr double holdDuration = 0.45;

    // The card's size in unscaled points.
    Size cardSize() const;
    // The short text the bottom-dock content shows.
    static std::string faceTitle(EdgeDockWidget widget, const EdgeDockWidgetValue& value);
    static std::string kindName(EdgeDockWidget widget);
    static std::string defaultSymbol(EdgeDockWidget widget);
    static std::string shortLabel(EdgeDockWidget widget);
    static std::string caption(EdgeDockWidget widget);
    std::string spokenSummary() const;
    std::string accessibilityHint() const;
    std::string tooltip() const;
    // On the bottom dock an expanded face whose value has a face of its own draws the content face.
    bool usesContentFace() const { return !isVertical && !isCollapsed && !value.face.is<EdgeDockFace::Standard>(); }
    // A click: opens the detail unless a reorder press runs or the rail is arranging.
    void click() const;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
