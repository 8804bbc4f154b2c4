/*
 * Passes one editing flag through the environment: the editing face sets it around a widget, and
 * the buttons inside read it to choose between a bare label and a working button. The selection
 * outline depends on its own flag instead and takes its line width from the pixel snapping helper.
 */
#include "Tarnwick/Glances/GlanceWidgetEditChrome.hpp"

#include <algorithm>
#include <cmath>

#include "Tarnwick/Island/IslandLayoutScale.hpp"

namespace tarnwick {

// Rounds in device pixels, then converts back to points: width 1.2 at factor 1.5 and display scale
// 2 is 3.6 pixels, rounded to 4, so 2 points. A display scale of zero or less counts as 1.
double glancePixelSnappedLineWidth(double width, double factor, double displayScale) {
    if (factor == 1) return width;
    const double scale = displayScale > 0 ? displayScale : 1;
    // std::round rounds half away from zero.
    return std::max(1.0, std::round(width * factor * scale)) / scale;
}

ui::View GlanceWidgetEditingFace::body(const ui::Environment&) const {
    return content.environment<GlanceWidgetEditingKey>(isEditing)
        .disabled(isEditing)
        .allowsHitTesting(!isEditing)
        .opacity(isEditing ? 0.78 : 1);
}

ui::View glanceWidgetEditingFace(ui::View content, bool isEditing) {
    return GlanceWidgetEditingFace { std::move(content), isEditing };
}

ui::View GlanceWidgetButtonStyle::makeBody(const ui::ButtonStyleConfiguration& configuration) const {
    if (isEditing) return configuration.label;
    return ui::buttonStyle::plain()(configuration);
}

ui::ButtonStyle GlanceWidgetButtonStyle::fromEnvironment(const ui::Environment& env) {
    const GlanceWidgetButtonStyle style { env.get<GlanceWidgetEditingKey>() };
    return [style](const ui::ButtonStyleConfiguration& c) { return style.makeBody(c); };
}

ui::View GlanceWidgetButton::body(const ui::Environment& env) const {
    const GlanceWidgetButtonStyle style { env.get<GlanceWidgetEditingKey>() };
    // Returns before a ui::Button exists, so the action is never attached to the edited widget.
    if (style.isEditing) return style.makeBody({ label });
    return ui::Button(label, action).environment<ui::ButtonStyleKey>(GlanceWidgetButtonStyle::fromEnvironment(env));
}

ui::View GlanceWidgetEditSelection::body(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const bool dark = env.get<ui::ColorSchemeKey>() == ui::ColorScheme::dark;
    const double opacity = isSelected ? (dark ? 0.32 : 0.2) : 0;
    const double line = glancePixelSnappedLineWidth(1.2, pt.factor, pt.displayScale);
    return ui::RoundedRectangle(scaled(cornerRadius, pt.factor), ui::CornerStyle::continuous)
        .strokeBorder(ui::primary.opacity(opacity), line)
        .allowsHitTesting(false);
}

}
