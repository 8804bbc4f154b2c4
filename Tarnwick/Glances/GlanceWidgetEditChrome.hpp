#pragma once
#include <functional>

#include "UI/UI.hpp"

namespace tarnwick {

// True inside a widget whose page is being edited; the widget's buttons read it through
// GlanceWidgetButtonStyle.
struct GlanceWidgetEditingKey {
    using Value = bool;
    static Value defaultValue() { return false; }
};

// Puts a widget into its editing face: it tells its controls, is disabled, takes no hits and is dimmed.
struct GlanceWidgetEditingFace {
    ui::View content;
    bool isEditing { false };
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};
ui::View glanceWidgetEditingFace(ui::View content, bool isEditing);

// A widget's own buttons: the label alone while the widget is edited, a plain button otherwise.
struct GlanceWidgetButtonStyle {
    bool isEditing { false };
    ui::View makeBody(const ui::ButtonStyleConfiguration& configuration) const;
    static ui::ButtonStyle fromEnvironment(const ui::Environment& env);
};

// A button of a widget: while the widget is edited only its label shows and nothing acts, since the style
// alone cannot take a button's action away.
struct GlanceWidgetButton {
    ui::View label;
    std::function<void()> action;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The outline of the widget selected for editing, stroked inside its frame on whole device pixels; an
// unselected one stays in the tree, invisible. It never takes hits.
struct GlanceWidgetEditSelection {
    bool isSelected { false };
    double cornerRadius { 14 };
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// A line `width` unscaled points wide at the layout factor, snapped to whole device pixels (at least one);
// a factor of exactly 1 keeps it as given.
double glancePixelSnappedLineWidth(double width, double factor, double displayScale);

}
