/*
 * Draws the system load sample from the given metrics, as upright bars in the small form and as a
 * table with load histories in the wide one. Values are fractions and are written through
 * `DemoLevel::percentText`. The wide form finds a metric's history by its position in the list,
 * not by its label, so the order of the metrics matters there. The heading row and the metric rows
 * are laid out separately and line up because they use the same widths.
 */
#include <algorithm>

#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Glances/GlanceWidgetDemoSamples.hpp"
#include "Tarnwick/Glances/VitalsGlanceWidget.hpp"

namespace tarnwick {

// Fifteen fractions for each of the first three positions. The table is built on the first call
// and the caller gets a copy.
std::vector<double> DemoVitals::history(std::size_t position) {
    static const std::vector<double> table[3] = {
        { 0.12, 0.15, 0.11, 0.22, 0.35, 0.31, 0.45, 0.39, 0.32, 0.27, 0.35, 0.22, 0.31, 0.25, 0.28 },
        { 0.21, 0.29, 0.38, 0.33, 0.56, 0.49, 0.43, 0.45, 0.39, 0.33, 0.34, 0.41, 0.39, 0.42, 0.41 },
        { 0.58, 0.59, 0.61, 0.6, 0.62, 0.65, 0.64, 0.68, 0.66, 0.64, 0.63, 0.62, 0.63, 0.64, 0.63 },
    };
    // The bound is checked before the table is read, so a fourth metric gets an empty history.
    return position < 3 ? table[position] : std::vector<double> {};
}

ui::View DemoVitals::body(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto scheme = env.get<ui::ColorSchemeKey>();
    if (!isWide) {
        ui::Views columns;
        for (const auto& m : metrics) {
            const ui::RoundedRectangle shape(glanceScaled(6, pt), ui::CornerStyle::continuous);
            // The fill stands on the bottom of a 74-point track: a value of 0.41 gives 30.34
            // points before scaling. The height is not clamped here, so `value` is expected within
            // 0...1.
            const ui::View bar = ui::ZStack(ui::Alignment::bottom, {
                                     shape.fill(ui::primary.opacity(0.09)),
                                     shape.fill(m.tint).frame(ui::height(glanceScaled(74 * m.value, pt))),
                                 })
                                     .frame(ui::size(glanceScaled(22, pt), glanceScaled(74, pt)));
            // The label doubles as the column's id, so labels must differ from one another.
            columns.push_back(ui::VStack(ui::HorizontalAlignment::center, glanceScaled(6, pt), {
                                  ui::Text(ui::verbatim, DemoLevel::percentText(m.value))
                                      .font(glanceFont(15, ui::Weight::semibold, pt).monospacedDigit())
                                      .foregroundStyle(glancePrimaryInk(scheme))
                                      .lineLimit(1)
                                      .minimumScaleFactor(0.7),
                                  bar,
                                  DemoMicro { m.label, 9, ui::Weight::regular, 0.9, glanceSecondaryInk(scheme) },
                              })
                                  .frame(ui::maxWidth(ui::infinity))
                                  .id(m.label));
        }
        // Each column may grow without limit, so the columns share the tile's width evenly.
        return ui::HStack(ui::VerticalAlignment::bottom, glanceScaled(10, pt), std::move(columns))
            .padding(ui::Edge::horizontal, glanceScaled(15, pt))
            .padding(ui::Edge::vertical, glanceScaled(14, pt));
    }
    const ui::Color heading = glanceTertiaryInk(scheme);
    // The widths 46 and 44, the gap of 10 and the side padding of 16 are repeated in the metric
    // rows below. Change them in both places, or the headings no longer stand over their figures.
    ui::Views rows { ui::HStack(ui::VerticalAlignment::center, glanceScaled(10, pt), {
                         ui::Spacer(0),
                         DemoMicro { "NOW", 8.5, ui::Weight::regular, 0.8, heading }.frame(ui::width(glanceScaled(46, pt)), ui::Alignment::trailing),
                         DemoMicro { "PEAK", 8.5, ui::Weight::regular, 0.8, heading }.frame(ui::width(glanceScaled(44, pt)), ui::Alignment::trailing),
                     })
                         .padding(ui::Edge::horizontal, glanceScaled(16, pt))
                         .frame(ui::height(glanceScaled(12, pt))) };
    // The index is needed as well as the metric: it selects the history, decides on the divider
    // and serves as the row's id.
    for (std::size_t i = 0; i < metrics.size(); ++i) {
        const auto& m = metrics[i];
        const auto samples = history(i);
        // `max_element` on an empty list returns the end, which must not be read, so a metric
        // without a history shows its own value as the peak. For the first three the peaks are
        // 0.45, 0.56 and 0.68.
        const double peak = samples.empty() ? m.value : *std::max_element(samples.begin(), samples.end());
        // Digits of equal width and trailing alignment keep the figures in straight columns. The
        // open maximum height lets the rows divide what the heading row leaves.
        ui::View row = ui::HStack(ui::VerticalAlignment::center, glanceScaled(10, pt), {
                           DemoMicro { m.label, 10, ui::Weight::medium, 0.7, glanceSecondaryInk(scheme) }.frame(ui::width(glanceScaled(42, pt)), ui::Alignment::leading),
                           SparkBars { samples, m.tint }.frame(ui::maxWidth(glanceScaled(200, pt)).minHeight(glanceScaled(16, pt)).maxHeight(glanceScaled(24, pt))),
                           ui::Text(ui::verbatim, DemoLevel::percentText(m.value))
                               .font(glanceFont(14, ui::Weight::semibold, pt).monospacedDigit())
                               .foregroundStyle(glancePrimaryInk(scheme))
                               .frame(ui::width(glanceScaled(46, pt)), ui::Alignment::trailing),
                           ui::Text(ui::verbatim, DemoLevel::percentText(peak))
                               .font(glanceFont(9.5, ui::Weight::regular, pt).monospacedDigit())
                               .foregroundStyle(heading)
                               .frame(ui::width(glanceScaled(44, pt)), ui::Alignment::trailing),
                       })
                           .padding(ui::Edge::vertical, glanceScaled(5, pt))
                           .padding(ui::Edge::horizontal, glanceScaled(16, pt))
                           .frame(ui::maxHeight(ui::infinity));
        // The first two rows carry a divider on their lower edge; in a list of three the last row
        // ends without one.
        if (i < 2)
            row = row.overlay(ui::Rectangle().fill(ui::primary.opacity(0.06)).frame(ui::height(glanceScaled(1, pt))).padding(ui::Edge::horizontal, glanceScaled(16, pt)),
                              ui::Alignment::bottom);
        rows.push_back(row.id(i));
    }
    // The stack has no spacing of its own, so the distance between rows comes from their padding.
    return ui::VStack(ui::HorizontalAlignment::center, 0, std::move(rows)).padding(ui::Edge::vertical, glanceScaled(8, pt));
}

}
