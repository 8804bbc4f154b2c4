#pragma once
#include "UI/UI.hpp"

namespace tarnwick {

// The accent the lessons and the setup views share.
ui::Color lessonAccent();

// The lesson's mark on the control it points at: a rounded plate 3 points larger on every side, faintly
// filled and outlined in the lesson accent; nothing when not shown. It takes no hits and is not read aloud.
ui::View lessonTargetOutline(bool isShown, double factor, double displayScale);

}
