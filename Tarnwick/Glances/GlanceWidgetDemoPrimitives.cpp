/*
 * Implements the small views and the date helpers that the widget samples share. The views take
 * unscaled sizes and apply the scale from the environment as they build their bodies. The two bars
 * pass their input through the same guards for fraction and colours before layout. The date
 * helpers turn one fixed moment into dates and texts, falling back to a Gregorian calendar when
 * the given one cannot form the date.
 */
#include "Tarnwick/Glances/GlanceWidgetDemoPrimitives.hpp"

#include <algorithm>
#include <cmath>

#include "Foundation/Text.hpp"
#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"

namespace tarnwick {

namespace {

ui::Gradient demoGradient(const std::vector<ui::Color>& colors) {
    // An empty list becomes one clear colour, so a bar without colours shows just its track.
    if (colors.empty()) return ui::Gradient::colors({ ui::Color::clear });
    return ui::Gradient::colors(colors);
}

// The fill of a bar: a fraction outside 0...1 is held to it.
double demoBarShare(double fraction) { return std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0; }

}

ui::View DemoMicro::body(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    return ui::Text(ui::verbatim, text)
        .font(glanceFont(size, weight, pt))
        .tracking(glanceScaled(0.6 * nominalTracking, pt))
        .foregroundStyle(color)
        .lineLimit(1)
        .minimumScaleFactor(0.75);
}

ui::View DemoHero::body(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    return ui::Text(ui::verbatim, text)
        .font(glanceFont(size, ui::Weight::semibold, pt))
        .tracking(glanceScaled(-0.058 * size, pt))
        .foregroundStyle(color)
        .lineLimit(1)
        .minimumScaleFactor(0.6);
}

ui::View DemoCornerGlyph::body(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto scheme = env.get<ui::ColorSchemeKey>();
    const double side = glanceScaled(27, pt);
    return ui::Image::system(systemImage)
        .font(glanceFont(12, ui::Weight::semibold, pt))
        .foregroundStyle(tint ? *tint : glancePrimaryInk(scheme).opacity(0.9))
        .frame(ui::size(side, side))
        .background(ui::Circle().fill(ui::primary.opacity(0.08)));
}

ui::View DemoStrip::body(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    // A fraction of 1.3 fills the whole width and -0.2 none of it; NaN and both infinities count
    // as 0.
    const double share = demoBarShare(fraction);
    const ui::Gradient gradient = demoGradient(colors);
    // The width is known at layout, so the fill is computed in the closure. It captures by value
    // because it is handed to the returned view and may run after these locals are gone.
    return ui::GeometryReader([share, gradient](const ui::GeometryProxy& proxy) -> ui::View {
               return ui::ZStack(ui::Alignment::leading, {
                   ui::Rectangle().fill(ui::primary.opacity(0.07)),
                   ui::Rectangle()
                       .fill(ui::LinearGradient { gradient, ui::UnitPoint::leading(), ui::UnitPoint::trailing() })
                       .frame(ui::width(share * proxy.size().width)),
               });
           })
        .frame(ui::maxWidth(ui::infinity).height(glanceScaled(13, pt)));
}

ui::View DemoProgressRail::body(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const bool dark = env.get<ui::ColorSchemeKey>() == ui::ColorScheme::dark;
    const double share = demoBarShare(fraction);
    const ui::Gradient gradient = demoGradient(colors);
    // With a share of 0.36 and 200 points on offer the fill is 72 points wide. The gradient spans
    // the fill, not the track, so its last colour sits at the fill's end.
    return ui::GeometryReader([share, gradient, dark](const ui::GeometryProxy& proxy) -> ui::View {
               return ui::ZStack(ui::Alignment::leading, {
                   ui::Capsule(ui::CornerStyle::continuous).fill(ui::primary.opacity(dark ? 0.14 : 0.1)),
                   ui::Capsule(ui::CornerStyle::continuous)
                       .fill(ui::LinearGradient { gradient, ui::UnitPoint::leading(), ui::UnitPoint::trailing() })
                       .frame(ui::width(share * proxy.size().width)),
               });
           })
        .frame(ui::maxWidth(ui::infinity).height(glanceScaled(4, pt)));
}

Date demoSampleDate(const Calendar& calendar) {
    const DateComponents at { 2026, 9, 22, 9, 41, std::nullopt };
    if (const auto d = calendar.date(at)) return *d;
    // The fallback keeps the zone of the calendar passed in; if that fails too, the result is a
    // default `Date`.
    return Calendar::gregorian(calendar.timeZone()).date(at).value_or(Date {});
}

Date demoSampleDate() {
    // A later change of the system's calendar or zone does not move this moment.
    static const Date sample = demoSampleDate(Calendar::current());
    return sample;
}

Date demoTimeOnDay(Date date, int hour, int minute, const Calendar& calendar) {
    DateComponents c = calendar.components(date);
    c.hour = hour;
    c.minute = minute;
    // The seconds are cleared so that the result does not carry over those of `date`.
    c.second = 0;
    if (const auto d = calendar.date(c)) return *d;
    // When neither calendar can form the time, `date` comes back unchanged.
    return Calendar::gregorian(calendar.timeZone()).date(c).value_or(date);
}

std::string demoTimeText(Date date, const std::string& locale, const std::string& timeZone) {
    // In the template, `j` stands for the locale's own hour cycle, so one call serves 12-hour and
    // 24-hour locales.
    return text::DateFormatter::withTemplate("jm", locale, timeZone).string(date);
}

}
