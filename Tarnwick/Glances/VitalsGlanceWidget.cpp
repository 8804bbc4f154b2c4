/*
 * Turns the current CPU, GPU and memory readings into a small dashboard. VitalsWidget::body takes
 * one snapshot through metrics and lays it out as vertical gauges when narrow or as a table when
 * wide. Both layouts pass the current value through percentText and isWarning, so figure and
 * colour follow the same rules in either. The table also draws the history with SparkBars and
 * feeds its maximum back through percentText. Drawing code that measures itself with a
 * GeometryReader has to keep measured sizes apart from unscaled layout points.
 */
#include "Tarnwick/Glances/VitalsGlanceWidget.hpp"

#include <algorithm>
#include <cmath>

#include "Foundation/TextFormat.hpp"
#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/SystemServices/SystemStatsService.hpp"

namespace tarnwick {

// The order here is the order of columns and rows on screen. The labels also serve as view ids in
// body, so they must stay distinct. Memory comes from a getter that may have no figure, which then
// shows as a dash over an empty gauge.
std::vector<VitalsWidget::Metric> VitalsWidget::metrics(const SystemStatsService& s) {
    return {
        { "CPU", s.cpuUsage.get(), s.cpuHistory.get(), glanceBlue },
        { "GPU", s.gpuUsage.get(), s.gpuHistory.get(), glanceCyan },
        { "RAM", s.memoryUsageFractionIfKnown(), s.memoryHistory.get(), glanceOrange },
    };
}

std::string VitalsWidget::percentText(std::optional<double> value) {
    // A figure that is not finite reads as a missing one.
    if (!value || !std::isfinite(*value)) return "\u2014";
    // Only the upper end is capped here; the test on the next line turns zero and negative figures
    // into 0. So 0.756 gives "76%", 1.3 gives "100%" and -0.2 gives "0%".
    const double v = std::min(*value, 1.0) * 100;
    const long long whole = v > 0 ? static_cast<long long>(roundHalfAwayFromZero(v)) : 0;
    return std::to_string(whole) + "%";
}

// Compares the raw fraction, not the rounded text: 0.749 is printed as "75%" yet is no warning. A
// missing value or NaN gives false.
bool VitalsWidget::isWarning(std::optional<double> value) { return value && *value >= 0.75; }

// The empty case must return first, since max_element would give the end iterator, which can't be
// dereferenced. percentText then shows the missing peak as a dash.
std::optional<double> VitalsWidget::peak(const std::vector<double>& history) {
    if (history.empty()) return std::nullopt;
    return *std::max_element(history.begin(), history.end());
}

// Expects the oldest sample first. With 4 samples the result is 11 zeros and then the 4; with 20
// the oldest 5 are dropped. The length is 15 either way, which barWidth relies on.
std::vector<double> SparkBars::values(const std::vector<double>& samples) {
    const std::size_t n = std::min<std::size_t>(samples.size(), 15);
    std::vector<double> out(15 - n, 0.0);
    out.insert(out.end(), samples.end() - std::ptrdiff_t(n), samples.end());
    return out;
}

// 22.4 is the 14 gaps of 1.6 between 15 bars, so it must change together with the bar count or the
// spacing in body. A width of 200 gives bars of 11.84; below 37.4 the floor of 1 takes over and
// the row becomes wider than the space.
double SparkBars::barWidth(double width) { return std::max((width - 22.4) / 15, 1.0); }

// The floor of 1 keeps a stub visible for zero samples, including the padding from values. At
// height 24 a value of 0.5 gives 12 and 0 gives 1. The finite test comes first because clamp would
// let NaN through.
double SparkBars::barHeight(double value, double height) {
    const double v = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0;
    return std::max(1.0, v * height);
}

ui::View SparkBars::body(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto vals = values(samples);
    const ui::Color color = tint;
    return ui::GeometryReader([vals, color, pt](const ui::GeometryProxy& proxy) -> ui::View {
        // The measured size is brought back to unscaled points because barWidth subtracts unscaled
        // gaps. The scale is then applied once, when the frames are built.
        const double W = unscaled(proxy.size().width, pt.factor);
        const double H = unscaled(proxy.size().height, pt.factor);
        const double b = barWidth(W);
        ui::Views bars;
        // The id is the slot and not the sample, so slot 14 remains the newest bar while the
        // samples move left.
        for (std::size_t i = 0; i < vals.size(); ++i)
            bars.push_back(ui::RoundedRectangle(glanceScaled(1, pt), ui::CornerStyle::continuous)
                               .fill(color)
                               .frame(ui::size(glanceScaled(b, pt), glanceScaled(barHeight(vals[i], H), pt)))
                               .id(i));
        return ui::HStack(ui::VerticalAlignment::bottom, glanceScaled(1.6, pt), std::move(bars))
            .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::bottomLeading);
    });
}

namespace {

// One vertical gauge that fills from the bottom. A missing or non-finite value counts as 0 and
// leaves just the pale track.
struct VitalsGauge {
    std::optional<double> value;
    ui::Color tint;
    ui::View body(const ui::Environment& env) const {
        const auto pt = env.get<IslandLayoutScaleKey>();
        const double v = value && std::isfinite(*value) ? std::clamp(*value, 0.0, 1.0) : 0;
        const ui::Color color = tint;
        return ui::GeometryReader([v, color, pt](const ui::GeometryProxy& proxy) -> ui::View {
            const ui::RoundedRectangle shape(glanceScaled(6, pt), ui::CornerStyle::continuous);
            ui::Views layers { shape.fill(ui::primary.opacity(0.09)) };
            // The measured height is already scaled, so the fraction multiplies it directly;
            // another glanceScaled would apply the scale twice. At zero the fill layer is left out
            // altogether.
            if (v > 0) layers.push_back(shape.fill(color).frame(ui::maxWidth(ui::infinity).height(proxy.size().height * v)));
            return ui::ZStack(ui::Alignment::bottom, std::move(layers)).frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::bottom);
        }).animation(ui::Animation::easeOut(0.6), v);
    }
    TARNWICK_VIEW_MODIFIERS
};

}

ui::View VitalsWidget::body(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto scheme = env.get<ui::ColorSchemeKey>();
    // Dereferences stats without a test, so the widget must be built with a service.
    const auto all = metrics(*stats);
    const auto valueColor = [scheme](std::optional<double> v) { return isWarning(v) ? glanceOrangeInk(scheme) : glancePrimaryInk(scheme); };
    if (!isWide) {
        ui::Views columns;
        for (const auto& m : all)
            columns.push_back(ui::VStack(ui::HorizontalAlignment::center, glanceScaled(6, pt), {
                                  ui::Text(ui::verbatim, percentText(m.value))
                                      .font(glanceFont(15, ui::Weight::semibold, pt).monospacedDigit())
                                      .lineLimit(1)
                                      .minimumScaleFactor(0.7)
                                      .foregroundStyle(valueColor(m.value)),
                                  ui::View(VitalsGauge { m.value, m.tint }).frame(ui::size(glanceScaled(22, pt), glanceScaled(74, pt))),
                                  MicroLabel { m.label, 9, ui::Weight::medium, 0.9, glanceSecondaryInk(scheme) },
                              })
                                  .frame(ui::maxWidth(ui::infinity))
                                  .id(m.label));
        return ui::VStack(ui::HorizontalAlignment::leading, 0, { ui::HStack(ui::VerticalAlignment::bottom, glanceScaled(10, pt), std::move(columns)) })
            .padding(ui::Edge::horizontal, glanceScaled(15, pt))
            .padding(ui::Edge::vertical, glanceScaled(14, pt))
            .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity));
    }
    const ui::Color heading = glanceTertiaryInk(scheme);
    // The heading repeats the widths 46 and 44, the spacing 10 and the side padding 16 of the rows
    // below. Change them together, or NOW and PEAK no longer stand over their figures.
    ui::Views rows { ui::HStack(ui::VerticalAlignment::center, glanceScaled(10, pt), {
                         ui::Spacer(0),
                         ui::View(MicroLabel { "NOW", 8.5, ui::Weight::regular, 0.8, heading }).frame(ui::width(glanceScaled(46, pt)), ui::Alignment::trailing),
                         ui::View(MicroLabel { "PEAK", 8.5, ui::Weight::regular, 0.8, heading }).frame(ui::width(glanceScaled(44, pt)), ui::Alignment::trailing),
                     })
                         .frame(ui::height(glanceScaled(12, pt)))
                         .padding(ui::Edge::horizontal, glanceScaled(16, pt)) };
    // Rows have no fixed height and share what the heading leaves. Only the current figure takes
    // the warning colour; the peak keeps the heading's ink even above 0.75.
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto& m = all[i];
        ui::View row = ui::HStack(ui::VerticalAlignment::center, glanceScaled(10, pt), {
                           ui::View(MicroLabel { m.label, 10, ui::Weight::medium, 0.7, glanceSecondaryInk(scheme) })
                               .frame(ui::width(glanceScaled(42, pt)), ui::Alignment::leading),
                           ui::View(SparkBars { m.history, m.tint })
                               .frame(ui::maxWidth(glanceScaled(200, pt)).minHeight(glanceScaled(16, pt)).maxHeight(glanceScaled(24, pt))),
                           ui::Spacer(0),
                           ui::Text(ui::verbatim, percentText(m.value))
                               .font(glanceFont(14, ui::Weight::semibold, pt).monospacedDigit())
                               .foregroundStyle(valueColor(m.value))
                               .frame(ui::width(glanceScaled(46, pt)), ui::Alignment::trailing),
                           ui::Text(ui::verbatim, percentText(peak(m.history)))
                               .font(glanceFont(9.5, ui::Weight::regular, pt).monospacedDigit())
                               .foregroundStyle(heading)
                               .frame(ui::width(glanceScaled(44, pt)), ui::Alignment::trailing),
                       })
                           .padding(ui::Edge::vertical, glanceScaled(5, pt))
                           .padding(ui::Edge::horizontal, glanceScaled(16, pt))
                           .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity));
        // The hairline separates neighbours, so the last row has none. As an overlay it adds no
        // height to the row.
        if (i + 1 < all.size())
            row = row.overlay(ui::Rectangle().fill(ui::primary.opacity(0.06)).frame(ui::height(glanceScaled(1, pt))).padding(ui::Edge::horizontal, glanceScaled(16, pt)),
                              ui::Alignment::bottom);
        rows.push_back(row.id(m.label));
    }
    return ui::VStack(ui::HorizontalAlignment::center, 0, std::move(rows))
        .padding(ui::Edge::vertical, glanceScaled(8, pt))
        .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity));
}

}
