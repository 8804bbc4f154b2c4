#include "Tarnwick/Learning/IslandFeatureIntro.hpp"

namespace tarnwick {

ui::View IslandLessonTryButton::body(const ui::Environment&) const {
    return ui::Button(shownTitle(), action).accessibilityLabel(shownTitle());
}

}
