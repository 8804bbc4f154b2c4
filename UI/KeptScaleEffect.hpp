#pragma once
#include "UI/View.hpp"

namespace tarnwick::ui {

// As content.scaleEffect(s, anchor), for content that stays the same while an animation scales it: drawn once
// unscaled, and composed at each frame's scale as one layer. At rest, unscaled, it draws as scaleEffect does.
View keptScaleEffect(const View& content, double s, UnitPoint anchor);

}
