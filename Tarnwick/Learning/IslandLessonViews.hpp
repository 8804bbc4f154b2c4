#pragma once
#include "Foundation/Geometry.hpp"
#include "UI/Shape.hpp"
#include "UI/View.hpp"
#include "UI/ViewModifiers.hpp"

namespace tarnwick {

// The notch's outline open at the top: down the left side, round the two lower corners, up the right side.
// Only ever stroked. The radius is at most half the width and the whole height.
class IslandNotchOutlineShape : public ui::Shape {
public:
    explicit IslandNotchOutlineShape(double cornerRadius);
    static ui::Path outline(const Rect& rect, double cornerRadius);
};

// A glowing line round the notch, open where it meets the top of the screen, that shows where the island lives.
// `notchSize` is unscaled; the caller lays it over the notch, centred, with its top at the notch's top.
struct IslandNotchLearningOutline {
    Size notchSize;

    static constexpr double cornerRadius = 12.75;
    static constexpr double outset = 3.75;  // beyond the notch's sides and bottom
    static constexpr double lineWidth = 1.5;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The lesson's mark on a readout lane's glyph button it points at; nothing while off.
struct IslandLessonHighlightRing {
    bool isOn { false };
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
