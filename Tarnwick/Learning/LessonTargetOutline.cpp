#include "Tarnwick/Learning/LessonTargetOutline.hpp"

#include <algorithm>
#include <cmath>

namespace tarnwick {

ui::Color lessonAccent() { return ui::Color(0.36, 0.62, 1.0); }

ui::View lessonTargetOutline(bool isShown, double factor, double displayScale) {
    if (!isShown) return ui::View();
    const double f = factor;
    const double scale = displayScale > 0 ? displayScale : 2;
    const double line = std::max(1.0, std::round(1.5 * scale)) / scale;
    const ui::RoundedRectangle shape(10 * f, ui::CornerStyle::continuous);
    return ui::ZStack({ shape.fill(lessonAccent().opacity(0.1)), shape.strokeBorder(lessonAccent().opacity(0.85), line) })
        .padding(-3 * f)
        .allowsHitTesting(false)
        .accessibilityHidden();
}

}
