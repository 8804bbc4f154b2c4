#pragma once
#include "Foundation/Geometry.hpp"
#include "UI/View.hpp"
#include "UI/ViewModifiers.hpp"

namespace tarnwick {

// The outline of the notch (`notchSize`, unscaled) while the lesson points at it.
struct IslandNotchLearningOutline {
    Size notchSize;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The ring around a dock toggle the lesson points at; nothing while off.
struct IslandLessonHighlightRing {
    bool isOn { false };
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
