#include "Tarnwick/Learning/IslandLessonViews.hpp"

#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {
const ui::Color lessonRingAccent { 0.40, 0.74, 1.00, 1 };
}

ui::View IslandNotchLearningOutline::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const double r = notchSize.height / 2;
    return ui::UnevenRoundedRectangle(0, r * f, r * f, 0)
        .stroke(lessonRingAccent.opacity(0.9), 2 * f)
        .frame(ui::size(notchSize.width * f, notchSize.height * f))
        .allowsHitTesting(false)
        .accessibilityHidden(true);
}

ui::View IslandLessonHighlightRing::body(const ui::Environment& env) const {
    if (!isOn) return ui::View(ui::Color::clear).allowsHitTesting(false);
    const double f = env.get<IslandLayoutScaleKey>().factor;
    return ui::Circle().stroke(lessonRingAccent, 2 * f).padding(ui::Edge::all, -3 * f).allowsHitTesting(false).accessibilityHidden(true);
}

}
