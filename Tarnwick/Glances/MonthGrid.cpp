/*
 * Lays out one month as a header row and a row per week, with sizes derived from the height and
 * the number of weeks. Body gets the weeks from the calendar, computes the metrics once and uses
 * them for every cell. The day number of the start date marks today, which works because the grid
 * holds that date's month only.
 */
#include "Tarnwick/Glances/MonthGrid.hpp"

#include <algorithm>

#include "Foundation/Text.hpp"
#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"

namespace tarnwick {

MonthGrid::Metrics MonthGrid::metrics(double height, int weekCount) {
    // Takes 15 points off for the header and shares the rest among the weeks. A height of 106 with
    // 5 weeks gives rows of 18.2 and a base size of 12.38; with 4 weeks, 22.75 is held to 19. A
    // week count of zero is treated as 1 to avoid dividing by zero.
    const double row = std::clamp((height - 15) / std::max(weekCount, 1), 12.0, 19.0);
    return { row, std::clamp(0.68 * row, 9.5, 13.0) };
}

bool MonthGrid::isWeekendColumn(int column, int firstWeekday) {
    // Index 0 is Sunday and 6 is Saturday. With Monday first (2), column 5 gives 6 and column 6
    // wraps to 0. The second modulo keeps the index from going negative.
    const int index = ((firstWeekday - 1 + column) % 7 + 7) % 7;
    return index == 0 || index == 6;
}

std::string MonthGrid::accessibilityLabelText() const {
    return text::DateFormatter::withTemplate("yMMMM", {}, calendar.timeZone()).string(startOfDay);
}

ui::View MonthGrid::body(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const bool dark = env.get<ui::ColorSchemeKey>() == ui::ColorScheme::dark;
    const ui::ColorScheme scheme = dark ? ui::ColorScheme::dark : ui::ColorScheme::light;
    const auto weeks = monthGridWeeks(startOfDay, calendar);
    const Metrics m = metrics(height, int(weeks.size()));
    const int today = calendar.components(startOfDay).day;
    const int first = calendar.firstWeekday();
    const auto s = [&pt](double v) { return glanceScaled(v, pt); };
    const ui::Color weekdayInk = glancePrimaryInk(scheme).opacity(0.85);
    const ui::Color weekendInk = glanceTertiaryInk(scheme).opacity(0.55);

    ui::Views rows;
    ui::Views header;
    for (const auto& name : monthGridWeekdaySymbols(calendar))
        header.push_back(islandFont(ui::Text(ui::verbatim, name), { m.baseSize - 3, ui::Weight::medium, ui::FontDesign::standard })
                             .foregroundStyle(glanceTertiaryInk(scheme))
                             .frame(ui::size(s(columnWidth + 0.8), s(15.2))));
    rows.push_back(ui::HStack(ui::VerticalAlignment::center, 0, std::move(header)));

    // The disc follows the smaller cell side but never drops below 13, so in rows of 12 it is
    // slightly taller than its row.
    const double disc = std::max(13.0, std::min(m.rowHeight, columnWidth));
    for (const auto& week : weeks) {
        ui::Views cells;
        for (int column = 0; column < 7; ++column) {
            const auto& day = week[std::size_t(column)];
            // Slots outside the month still take up a cell, which keeps the other days under their
            // weekday.
            if (!day) {
                cells.push_back(ui::View(ui::Color::clear).frame(ui::size(s(columnWidth), s(m.rowHeight))));
                continue;
            }
            const bool isToday = *day == today;
            const ui::Color ink = isToday ? ui::Color::white : isWeekendColumn(column, first) ? weekendInk : weekdayInk;
            ui::View cell = ui::Text(ui::verbatim, std::to_string(*day))
                                .font(glanceFont(m.baseSize - 2, isToday ? ui::Weight::semibold : ui::Weight::regular, pt))
                                .foregroundStyle(ink)
                                .frame(ui::size(s(columnWidth + 1), s(m.rowHeight + 0.3)));
            if (isToday) cell = cell.background(ui::Circle().fill(glanceRed).frame(ui::size(s(disc), s(disc))));
            cells.push_back(std::move(cell));
        }
        rows.push_back(ui::HStack(ui::VerticalAlignment::center, 0, std::move(cells)));
    }
    // Assistive technology gets the month and year as one label instead of every number.
    return ui::VStack(ui::HorizontalAlignment::center, 0, std::move(rows))
        .accessibilityElement(ui::AccessibilityChildBehavior::ignore)
        .accessibilityLabel(accessibilityLabelText());
}

}
