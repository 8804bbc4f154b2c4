#pragma once
#include "UI/View.hpp"

namespace tarnwick::ui {

// As content.scaleEffect(s, anchor).offset(0, moveY), for content that stays the same while an animation scales and
// moves it: drawn once where it rests then, and composed at each frame's scale and place as one layer. It moves
// as drawing does, not in layout. At rest, unscaled and unmoved, it draws as scaleEffect does.
View keptScaleEffect(const View& content, double s, UnitPoint anchor, double moveY);

}
