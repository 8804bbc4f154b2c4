#pragma once
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// The lessons' violet, the setup accent's second colour.
ui::Color lessonAccent();

// The lesson's mark on the control the current step points at: a rounded plate 3 points larger on every side,
// faintly filled and outlined in violet; nothing when not active. Laid over the target, it leaves the target's
// size alone, takes no hits and is not read aloud.
ui::View lessonTargetHighlight(bool isActive, const IslandLayoutScale& scale);
inline ui::View lessonTargetOutline(bool isShown, double factor, double displayScale) {
    return lessonTargetHighlight(isShown, IslandLayoutScale { factor, displayScale > 0 ? displayScale : 2 });
}

}
