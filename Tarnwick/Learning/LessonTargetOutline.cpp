/*
 * Takes the lessons' colour from the setup gradient and draws the target mark by filling and
 * outlining one rounded shape.
 */
#include "Tarnwick/Learning/LessonTargetOutline.hpp"

#include "Tarnwick/Learning/IslandCoachCard.hpp"
#include "Tarnwick/SettingsCore/SetupTheme.hpp"

namespace tarnwick {

ui::Color lessonAccent() { return setupAccentGradient()[1]; }

ui::View lessonTargetHighlight(bool isActive, const IslandLayoutScale& scale) {
    if (!isActive) return ui::EmptyView();
    const double f = scale.factor;
    const ui::RoundedRectangle shape(scaled(10, f), ui::CornerStyle::continuous);
    // The negative padding lets the plate reach past the target: 40 by 24 gets a plate of 46 by
    // 30.
    return ui::ZStack({ shape.fill(lessonAccent().opacity(0.1)), shape.strokeBorder(lessonAccent().opacity(0.85), coachHairline(1.5, scale)) })
        .padding(scaled(-3, f))
        .allowsHitTesting(false)
        .accessibilityHidden();
}

}
