#pragma once
#include "UI/View.hpp"

namespace tarnwick::ui {

// As content.scaleEffect(s, anchor), for content that stays the same while an animation scales it: drawn once
// unscaled, and composed at each frame's scale as one layer. At rest, unscaled, it draws as scaleEffect does.
View keptScaleEffect(const View& content, double s, UnitPoint anchor);

// As content.blur(radius), for a blur an animation takes to nothing: once its deviation is under a third of a device
// pixel, which the canvas leaves every pixel of as it is, the content is drawn with no layer around it.
View fadingBlur(const View& content, double radius);

}
