#pragma once
#include <functional>

#include "UI/UI.hpp"

namespace tarnwick {

// A thin level bar for a value in 0...1: a press or drag anywhere on it sets the level; dimmed it is grey.
// The owner keeps the value and hands the new one back on its next redraw.
struct VolumeSliderView {
    double value { 0 };
    bool isDimmed { false };
    std::function<void(double)> onChange {};
    ui::State<bool> isDragging { false };

    // The level at `x` on a bar `width` wide (both unscaled), and the fill's unscaled width.
    static double level(double x, double width);
    static double fillWidth(double value, double width);

    // No modifier shortcuts: its `onChange` would hide the view modifier of that name;
    // wrap it in ui::View to modify it.
    ui::View body(const ui::Environment& env) const;
};

}
