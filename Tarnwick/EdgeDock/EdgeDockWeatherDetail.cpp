/*
 * Builds the weather detail from ready texts and fractions: a headline row, then an hour strip and
 * a list of days when there are any. Each day row holds a range bar, drawn once its width is
 * known, with rangeSegment and markerOffset turning fractions into points. The day's fractions
 * must share one scale across the list, or the bars cannot be compared from row to row.
 */
#include "Tarnwick/EdgeDock/EdgeDockWeatherDetail.hpp"

#include <algorithm>
#include <cmath>

#include "Tarnwick/EdgeDock/EdgeDockDetailChrome.hpp"
#include "Tarnwick/EdgeDock/EdgeDockFace.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWidgetFace.hpp"

namespace tarnwick {

// Returns the start and the width of the coloured part: for a 200 point bar, 0.25 to 0.75 gives 50
// and 100. Equal fractions would give no width, so at least 5 points remain, which at the bar's
// height of 5 is a dot. The fractions are used as given, without clamping.
std::pair<double, double> EdgeDockWeatherDetail::rangeSegment(double width, double lower, double upper) {
    return { lower * width, std::max(5.0, (upper - lower) * width) };
}

// The offset is that of the marker's leading edge, so half of its 7 points is taken off to centre
// it: 0.5 of 200 gives 96.5. At 0 the result is -3.5, and the marker's centre sits on the bar's
// end. NaN counts as 0.
double EdgeDockWeatherDetail::markerOffset(double width, double fraction) {
    const double c = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    return width * c - 3.5;
}

namespace {

ui::View edgeDockWeatherRangeBar(const EdgeDockWeatherDay& day, bool dark) {
    const auto cyan = EdgeDockColor::cyan().resolved(dark);
    const auto yellow = EdgeDockColor::named(EdgeDockColor::Name::yellow).resolved(dark);
    // The day and the resolved colours are captured by value, because the closure runs with the
    // measured size and must not depend on the caller's references.
    return ui::GeometryReader([day, cyan, yellow](const ui::GeometryProxy& proxy) {
        const double w = proxy.size().width;
        const auto [x, width] = EdgeDockWeatherDetail::rangeSegment(w, day.lowerFraction, day.upperFraction);
        // Layers are listed back to front: the full track, the day's span, then the marker on top.
        std::vector<ui::View> layers {
            ui::Capsule(ui::CornerStyle::continuous).fill(ui::ShapeStyle(ui::primary.opacity(0.08))).frame(ui::size(w, 5)),
            ui::Capsule(ui::CornerStyle::continuous)
                .fill(ui::ShapeStyle(ui::LinearGradient { ui::Gradient::colors({ ui::Color(cyan), ui::Color(yellow) }), ui::UnitPoint::leading(),
                                                          ui::UnitPoint::trailing() }))
                .frame(ui::size(width, 5))
                .offset(x, 0),
        };
        if (day.nowFraction)
            layers.push_back(ui::Circle().fill(ui::ShapeStyle(platform::Color::white(1)))
                                 .frame(ui::size(7, 7))
                                 .shadow(ui::Color::gray(0, 0.4), 1)
                                 .offset(EdgeDockWeatherDetail::markerOffset(w, *day.nowFraction), 0));
        // Leading alignment makes the offsets count from the bar's start. The frame stays 5 points
        // high, so the 7 point marker overhangs by 1 above and below without making the row
        // taller.
        return ui::ZStack(ui::Alignment::leading, layers).frame(ui::size(w, 5), ui::Alignment::leading);
    });
}

}

ui::View EdgeDockWeatherDetail::body(const ui::Environment& env) const {
    const bool dark = edgeDockDetailIsDark(env);
    const auto quiet = edgeDockDetailQuiet(env);
    std::vector<ui::View> texts { ui::Text(condition).font(ui::Font::system(14, ui::Weight::semibold)).lineLimit(2) };
    // An empty range is left out altogether, so no blank line adds to the height of the text
    // column.
    if (!range.empty()) texts.push_back(ui::Text(range).font(ui::Font::system(11.5).monospacedDigit()).foregroundStyle(quiet));
    std::vector<ui::View> parts {
        ui::HStack(ui::VerticalAlignment::center, 14,
                   { ui::Text(temperature).font(ui::Font::system(52, ui::Weight::light, ui::FontDesign::rounded).monospacedDigit())
                         .tracking(-2).lineLimit(1),
                     ui::VStack(ui::HorizontalAlignment::leading, 3, texts), ui::Spacer(8),
                     ui::View(EdgeDockWeatherSymbol { symbol, 50, false }).frame(ui::size(64, 60)).accessibilityHidden(true) })
            .frame(ui::height(70)),
    };
    if (!hours.empty()) {
        std::vector<ui::View> cells;
        // Shows at most maxHours cells, and fewer when the list is shorter. The first one gets the
        // primary colour, so the list should start with the hour to stress.
        for (std::size_t i = 0; i < hours.size() && i < std::size_t(maxHours); ++i) {
            const auto& h = hours[i];
            cells.push_back(ui::VStack(ui::HorizontalAlignment::center, 5,
                                       { ui::Text(h.label).font(ui::Font::system(10, ui::Weight::semibold))
                                             .foregroundStyle(i == 0 ? ui::ShapeStyle(ui::primary) : quiet),
                                         ui::View(EdgeDockWeatherSymbol { h.symbol, 17, true }).frame(ui::height(20)),
                                         ui::Text(h.temperature).font(ui::Font::system(12.5, ui::Weight::semibold).monospacedDigit()) })
                                .frame(ui::maxWidth(ui::infinity))
                                .accessibilityElement(ui::AccessibilityChildBehavior::combine)
                                .id(h.id));
        }
        parts.push_back(ui::HStack(ui::VerticalAlignment::center, 0, cells)
                            .frame(ui::height(76))
                            .background(ui::RoundedRectangle(12, ui::CornerStyle::continuous).fill(ui::ShapeStyle(ui::primary.opacity(0.06)))));
    }
    if (!days.empty()) {
        std::vector<ui::View> rows;
        // The label, symbol and temperature columns have fixed widths, so the bar receives the
        // same remaining width in each row and the bars line up.
        for (const auto& d : days)
            rows.push_back(ui::HStack(ui::VerticalAlignment::center, 0,
                                      { ui::Text(d.label).font(ui::Font::system(12, ui::Weight::semibold)).lineLimit(1)
                                            .frame(ui::width(46), ui::Alignment::leading),
                                        ui::View(EdgeDockWeatherSymbol { d.symbol, 15, true }).frame(ui::width(24)),
                                        ui::Text(d.low).foregroundStyle(quiet).frame(ui::width(32), ui::Alignment::trailing),
                                        edgeDockWeatherRangeBar(d, dark).frame(ui::height(5)).padding(ui::Edge::horizontal, 10),
                                        ui::Text(d.high).foregroundStyle(ui::ShapeStyle(ui::primary)).frame(ui::width(32), ui::Alignment::trailing) })
                               .font(ui::Font::system(12).monospacedDigit())
                               .frame(ui::height(26))
                               .accessibilityElement(ui::AccessibilityChildBehavior::combine)
                               .id(d.id));
        parts.push_back(ui::VStack(ui::HorizontalAlignment::leading, 0, rows));
    }
    // Absent sections were never added, so the spacing of 12 falls only between parts that are
    // shown.
    return ui::VStack(ui::HorizontalAlignment::leading, 12, parts);
}

}
