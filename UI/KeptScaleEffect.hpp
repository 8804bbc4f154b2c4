#pragma once
#include "UI/Transition.hpp"
#include "UI/View.hpp"

namespace tarnwick::ui {

// As content.scaleEffect(s, anchor), for content that stays the same while an animation scales it: drawn once
// unscaled, and composed at each frame's scale as one layer. At rest, unscaled, it draws as scaleEffect does.
View keptScaleEffect(const View& content, double s, UnitPoint anchor);

// As content.blur(radius), for a blur an animation takes to nothing, or one too narrow to show on the display: while
// its deviation is under a third of a device pixel, which the canvas leaves every pixel of as it is, the content is
// drawn with no layer around it.
View fadingBlur(const View& content, double radius);

// As content.transition(t), for content that stays the same while it enters or leaves: drawn once, and composed at
// each step's scale, shift and opacity as one layer. At rest it draws as a transition does.
View keptTransition(const View& content, const AnyTransition& transition);

}
