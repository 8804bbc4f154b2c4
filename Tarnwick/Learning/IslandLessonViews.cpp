/*
 * Draws the two marks a lesson puts on the island: an open line round the notch and a ring on a
 * target. Each body reads the layout scale from the environment, while the outline's path is
 * worked out from whatever rect the shape is given.
 */
#include "Tarnwick/Learning/IslandLessonViews.hpp"

#include <algorithm>

#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Learning/IslandCoachCard.hpp"
#include "Tarnwick/Learning/LessonTargetOutline.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {
// A quarter circle's control points lie this share of the radius from its ends.
constexpr double notchOutlineKappa = 0.5522847498;
}

IslandNotchOutlineShape::IslandNotchOutlineShape(double cornerRadius)
    : ui::Shape([cornerRadius](const Rect& rect) { return outline(rect, cornerRadius); }) {}

ui::Path IslandNotchOutlineShape::outline(const Rect& rect, double cornerRadius) {
    // The smallest limit wins, so the two corners can't overlap or rise above the top: 12.75 in a
    // rect 20 wide and 8 high becomes 8. A negative radius becomes 0.
    const double r = std::max(0.0, std::min({ cornerRadius, rect.width() / 2, rect.height() }));
    const double k = notchOutlineKappa * r;
    const double x0 = rect.minX(), x1 = rect.maxX(), y0 = rect.minY(), y1 = rect.maxY();
    ui::Path p;
    p.moveTo({ x0, y0 });
    p.lineTo({ x0, y1 - r });
    p.cubicTo({ x0, y1 - r + k }, { x0 + r - k, y1 }, { x0 + r, y1 });
    p.lineTo({ x1 - r, y1 });
    p.cubicTo({ x1 - r + k, y1 }, { x1, y1 - r + k }, { x1, y1 - r });
    p.lineTo({ x1, y0 });
    return p;
}

ui::View IslandNotchLearningOutline::body(const ui::Environment& env) const {
    const auto& pt = env.get<IslandLayoutScaleKey>();
    const double f = pt.factor;
    const ui::Color violet = lessonAccent();
    const ui::StrokeStyle line { .lineWidth = coachHairline(lineWidth, pt), .cap = ui::LineCap::round, .join = ui::LineJoin::round };
    // The outset counts twice across but once down, as the top stays open: a notch 200 by 32 gives
    // 207.5 by 35.75 before scaling.
    return IslandNotchOutlineShape(scaled(cornerRadius, f))
        .stroke(violet.opacity(0.9), line)
        .shadow(violet.opacity(0.45), scaled(3, f))
        .frame(ui::size(scaled(notchSize.width + 2 * outset, f), scaled(notchSize.height + outset, f)))
        .allowsHitTesting(false)
        .accessibilityHidden();
}

ui::View IslandLessonHighlightRing::body(const ui::Environment& env) const {
    return lessonTargetHighlight(isOn, env.get<IslandLayoutScaleKey>());
}

}
