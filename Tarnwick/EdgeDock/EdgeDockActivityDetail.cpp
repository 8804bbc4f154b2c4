/*
 * Lays out the system activity detail: a row of metric cards above a table of processes. Each card
 * asks `cardInk` for one colour and uses it for its dot and history bars, and for its value and
 * background too when the level is raised. Whether the table has a CPU column is decided once in
 * the body and passed to the rows, so header and rows agree.
 */
#include "Tarnwick/EdgeDock/EdgeDockActivityDetail.hpp"

#include <algorithm>
#include <cmath>

#include "Tarnwick/EdgeDock/EdgeDockDetailChrome.hpp"
#include "Tarnwick/EdgeDock/EdgeDockFace.hpp"

namespace tarnwick {

std::vector<EdgeDockHistoryBars::Slot> EdgeDockHistoryBars::slots(const std::vector<double>& values, int count) {
    std::vector<Slot> out;
    if (count <= 0) return out;
    // With a count of 18 and 5 values, the first 13 slots stay empty and slots 13 to 17 hold the
    // readings. With 20 values the oldest 2 are left out.
    const int shown = std::min<int>(count, int(values.size()));
    const int pad = count - shown;
    const auto first = values.end() - shown;
    for (int i = 0; i < count; ++i) {
        Slot s;
        if (i >= pad) {
            s.reading = *(first + (i - pad));
            // Opacity follows the slot's place, not the number of readings: of 18 slots, slot 13
            // gets 13 × 0.65 / 17 + 0.35, about 0.85, and slot 17 gets 1. A count of 1 is handled
            // apart because it would divide by zero.
            s.opacity = count == 1 ? 1.0 : i * 0.65 / (count - 1) + 0.35;
        }
        out.push_back(s);
    }
    return out;
}

double EdgeDockHistoryBars::barHeight(double height, double reading) {
    // NaN is caught first because `std::clamp` would pass it through. In a chart 34 high, a
    // reading of 0.5 gives 17 and a reading of 0 gives the minimum of 2.
    const double v = std::isnan(reading) ? 0.0 : std::clamp(reading, 0.0, 1.0);
    return std::max(2.0, height * v);
}

ui::View EdgeDockHistoryBars::body(const ui::Environment&) const {
    // The slots are worked out once and captured by value; only the bar heights depend on the size
    // the reader reports.
    const auto list = slots(values, count);
    const platform::Color fill = tint;
    return ui::GeometryReader([list, fill](const ui::GeometryProxy& proxy) {
               const double h = proxy.size().height;
               std::vector<ui::View> bars;
               // An empty slot still gets a bar, 2 high at opacity 0. It is invisible but keeps
               // its share of the width, which holds the real readings to the right.
               for (const auto& s : list)
                   bars.push_back(ui::UnevenRoundedRectangle(1.5, 0, 0, 1.5, ui::CornerStyle::continuous)
                                      .fill(ui::ShapeStyle(fill.multipliedAlpha(s.opacity)))
                                      .frame(ui::maxWidth(ui::infinity).height(barHeight(h, s.reading))));
               return ui::HStack(ui::VerticalAlignment::bottom, 1, bars)
                   .frame(ui::size(proxy.size().width, h), ui::Alignment::bottom);
           })
        .accessibilityHidden(true);
}

platform::Color EdgeDockActivityDetail::cardInk(const EdgeDockActivityMetric& metric, ui::ColorScheme scheme) {
    switch (metric.level) {
    case EdgeDockActivityMetric::Level::normal: return metric.tint;
    case EdgeDockActivityMetric::Level::high:
        // The dark scheme takes the shared orange; the light scheme uses a fixed, darker one.
        return scheme == ui::ColorScheme::dark ? EdgeDockColor::orange().resolved(true) : platform::Color::rgb(0.7, 0.19, 0);
    case EdgeDockActivityMetric::Level::critical: return edgeDockWidgetTint(EdgeDockWidget::nextEvent, scheme);
    }
    // Reached only by a level that matches no enumerator; it then counts as normal.
    return metric.tint;
}

std::string EdgeDockActivityDetail::levelText(EdgeDockActivityMetric::Level level) {
    switch (level) {
    // The card uses this text as its accessibility value, so a normal level adds no wording.
    case EdgeDockActivityMetric::Level::normal: return "";
    case EdgeDockActivityMetric::Level::high: return "High";
    case EdgeDockActivityMetric::Level::critical: return "Very high";
    }
    return "";
}

namespace {

ui::View edgeDockActivityCard(const EdgeDockActivityMetric& m, const ui::Environment& env) {
    const platform::Color ink = EdgeDockActivityDetail::cardInk(m, env.get<ui::ColorSchemeKey>());
    const bool alarming = m.level != EdgeDockActivityMetric::Level::normal;
    // The order of the frames matters: the content first fills the width and aligns to the top
    // left, then the height is fixed at 118, and the background comes last so that it covers the
    // whole card. The unlimited width lets the cards of a row share it equally.
    return ui::VStack(ui::HorizontalAlignment::leading, 0,
                      { ui::HStack(ui::VerticalAlignment::center, 5,
                                   { ui::Circle().fill(ui::ShapeStyle(ink)).frame(ui::size(6, 6)),
                                     ui::Text(m.id).font(ui::Font::system(10.5, ui::Weight::semibold)).foregroundStyle(edgeDockDetailQuiet(env)) }),
                        ui::Text(m.value).font(ui::Font::system(26, ui::Weight::medium, ui::FontDesign::rounded).monospacedDigit())
                            .lineLimit(1).minimumScaleFactor(0.7).padding(ui::Edge::top, 3)
                            .foregroundStyle(alarming ? ui::ShapeStyle(ink) : ui::ShapeStyle(ui::primary)),
                        ui::Text(m.caption).font(ui::Font::system(10).monospacedDigit()).foregroundStyle(edgeDockDetailQuiet(env)).lineLimit(1),
                        ui::Spacer(6),
                        ui::View(EdgeDockHistoryBars { m.history, ink, 18 }).frame(ui::height(34)) })
        .padding(10)
        .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::topLeading)
        .frame(ui::height(118))
        .background(ui::RoundedRectangle(12, ui::CornerStyle::continuous)
                        .fill(alarming ? ui::ShapeStyle(ink.multipliedAlpha(0.1)) : ui::ShapeStyle(ui::primary.opacity(0.05))))
        .accessibilityElement(ui::AccessibilityChildBehavior::combine)
        .accessibilityValue(EdgeDockActivityDetail::levelText(m.level));
}

ui::View edgeDockProcessRow(const EdgeDockProcessItem& p, bool showsCPU, const ui::Environment& env) {
    // A process without an icon gets a gear on a faint rounded square. Both kinds end up in the
    // same 16 by 16 frame, so the names line up.
    ui::View icon = p.icon ? ui::View(ui::Image(*p.icon).resizable())
                           : ui::View(ui::Image::system("gearshape.fill")).font(ui::Font::system(9)).foregroundStyle(edgeDockDetailQuiet(env))
                                 .frame(ui::size(16, 16))
                                 .background(ui::RoundedRectangle(4, ui::CornerStyle::continuous).fill(ui::ShapeStyle(ui::primary.opacity(0.1))));
    std::vector<ui::View> row { icon.frame(ui::size(16, 16)),
                                ui::Text(p.name).font(ui::Font::system(12, ui::Weight::medium)).lineLimit(1)
                                    .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading) };
    // When the column is shown, a process without a CPU reading gets an empty text of the same
    // width, which keeps the memory column in place.
    if (showsCPU)
        row.push_back(ui::Text(p.cpu.value_or("")).font(ui::Font::system(12, ui::Weight::semibold).monospacedDigit())
                          .frame(ui::width(40), ui::Alignment::trailing));
    // The widths of 40 and 56 repeat those of the table header and must change together with them.
    row.push_back(ui::Text(p.memory).font(ui::Font::system(11).monospacedDigit()).foregroundStyle(edgeDockDetailQuiet(env))
                      .frame(ui::width(56), ui::Alignment::trailing));
    return ui::HStack(ui::VerticalAlignment::center, 8, row).frame(ui::height(26)).accessibilityElement(ui::AccessibilityChildBehavior::combine);
}

}

ui::View EdgeDockActivityDetail::body(const ui::Environment& env) const {
    std::vector<ui::View> cards;
    for (const auto& m : metrics) cards.push_back(edgeDockActivityCard(m, env).id(m.id));
    std::vector<ui::View> parts { ui::HStack(ui::VerticalAlignment::center, 8, cards) };
    if (!processes.empty()) {
        // All processes are looked at, not only the rows shown, so one CPU reading anywhere in the
        // list brings up the column.
        const bool showsCPU = std::any_of(processes.begin(), processes.end(), [](const auto& p) { return p.cpu.has_value(); });
        std::vector<ui::View> header { ui::Text("Top processes").frame(ui::maxWidth(ui::infinity), ui::Alignment::leading) };
        if (showsCPU) header.push_back(ui::Text("CPU").frame(ui::width(40), ui::Alignment::trailing));
        header.push_back(ui::Text("Memory").frame(ui::width(56), ui::Alignment::trailing));
        std::vector<ui::View> table { ui::HStack(ui::VerticalAlignment::center, 8, header)
                                          .font(ui::Font::system(9.5, ui::Weight::semibold))
                                          .tracking(0.8)
                                          .textCase(ui::TextCase::uppercase)
                                          .foregroundStyle(edgeDockDetailQuiet(env, 2))
                                          .frame(ui::height(14)) };
        // Rows keep the order they are given in, with no sorting here: of five processes the first
        // three are shown. The size check covers shorter lists.
        for (std::size_t i = 0; i < processes.size() && i < 3; ++i) table.push_back(edgeDockProcessRow(processes[i], showsCPU, env).id(processes[i].id));
        parts.push_back(ui::VStack(ui::HorizontalAlignment::center, 4, table));
    }
    return ui::VStack(ui::HorizontalAlignment::leading, 12, parts);
}

}
