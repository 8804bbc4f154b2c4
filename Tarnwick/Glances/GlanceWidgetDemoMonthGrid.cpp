// The sample's own month grid, until the live month grid's arithmetic can serve both.
#include <algorithm>

#include "Foundation/Text.hpp"
#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Glances/GlanceWidgetDemoSamples.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"

namespace tarnwick {

// Returns the month as rows of seven day numbers, with 0 for cells outside the month. The result
// is empty when the calendar gives no month interval or no positive day count.
std::vector<std::vector<int>> DemoMonthGrid::weeks(Date now, const Calendar& calendar) {
    const auto month = calendar.monthInterval(now);
    if (!month) return {};
    const auto days = calendar.wholeDays(month->start, month->end);
    if (!days || *days <= 0) return {};
    // Weekdays count from 1 for Sunday. A month starting on Sunday in a Monday-first calendar
    // gives (1 - 2 + 7) % 7 = 6 blanks; adding 7 keeps the remainder from going negative.
    const int blanks = (calendar.weekday(month->start) - calendar.firstWeekday() + 7) % 7;
    std::vector<int> cells(std::size_t(blanks), 0);
    for (int d = 1; d <= *days; ++d) cells.push_back(d);
    while (cells.size() % 7) cells.push_back(0);
    std::vector<std::vector<int>> rows;
    // The zeros added at the end make the count a multiple of seven, so i + 7 never passes the
    // end. Six blanks and 31 days make 37 cells, padded to 42, or six rows.
    for (std::size_t i = 0; i < cells.size(); i += 7) rows.emplace_back(cells.begin() + std::ptrdiff_t(i), cells.begin() + std::ptrdiff_t(i + 7));
    return rows;
}

std::vector<std::string> DemoMonthGrid::weekdaySymbols(const Calendar& calendar) {
    // 4 January 1970 was a Sunday; the narrow stand-alone names of the seven days after it.
    std::vector<std::string> symbols;
    const auto format = text::DateFormatter::withPattern("ccccc", calendar.locale(), "UTC");
    // Day 3 after 1 January is the 4th. Noon in UTC matches the formatter's zone and stays clear
    // of the day's edges.
    for (int i = 0; i < 7; ++i) symbols.push_back(format.string(Date::fromTimeIntervalSince1970(86400.0 * (3 + i) + 43200)));
    const int shift = calendar.firstWeekday() - 1;
    if (shift > 0 && shift < 7) std::rotate(symbols.begin(), symbols.begin() + shift, symbols.end());
    return symbols;
}

double DemoMonthGrid::cellHeight(double height, std::size_t rows) {
    // The 15 points are for the weekday row. Height 110 gives 19 for five rows and about 15.8 for
    // six. The inner max prevents a division by zero when there are no weeks.
    return std::clamp((height - 15) / double(std::max<std::size_t>(rows, 1)), 12.0, 19.0);
}

// The clamp comes before the 2 is taken off, so a cell of 12 gives 9.5 - 2 = 7.5.
double DemoMonthGrid::dayFontSize(double cell) { return std::clamp(cell * 0.68, 9.5, 13.0) - 2; }

ui::View DemoMonthGrid::body(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto scheme = env.get<ui::ColorSchemeKey>();
    const Calendar calendar = Calendar::current();
    const auto rows = weeks(now, calendar);
    const double c = cellHeight(height, rows.size());
    const double dayFont = dayFontSize(c);
    const int today = calendar.components(now).day;
    const int first = calendar.firstWeekday();

    ui::Views header;
    std::size_t i = 0;
    for (const auto& s : weekdaySymbols(calendar))
        header.push_back(islandFont(ui::Text(ui::verbatim, s), IslandFont { dayFont - 1, ui::Weight::medium, ui::FontDesign::standard })
                             .foregroundStyle(glanceTertiaryInk(scheme))
                             .frame(ui::size(glanceScaled(columnWidth + 0.8, pt), glanceScaled(15.2, pt)))
                             .id(i++));
    ui::Views lines { ui::HStack(ui::VerticalAlignment::center, 0, std::move(header)).id(std::size_t(0)) };
    for (std::size_t r = 0; r < rows.size(); ++r) {
        ui::Views cells;
        for (std::size_t k = 0; k < rows[r].size(); ++k) {
            const int n = rows[r][k];
            if (n == 0) {
                cells.push_back(ui::Color::clear.frame(ui::size(glanceScaled(columnWidth, pt), glanceScaled(c, pt))).id(k));
                continue;
            }
            const bool isToday = n == today;
            // Turns the column back into a weekday with 0 for Sunday: Monday-first, column 5 gives
            // 6 and column 6 gives 0, the two weekend values.
            const int w = (first - 1 + int(k)) % 7;
            const ui::Color ink = isToday ? ui::Color::white
                                          : w == 0 || w == 6 ? glanceTertiaryInk(scheme).opacity(0.55) : glancePrimaryInk(scheme).opacity(0.85);
            ui::View cell = ui::Text(ui::verbatim, std::to_string(n))
                                .font(glanceFont(dayFont, isToday ? ui::Weight::semibold : ui::Weight::regular, pt))
                                .foregroundStyle(ink)
                                .frame(ui::size(glanceScaled(columnWidth + 1, pt), glanceScaled(c + 0.3, pt)));
            if (isToday) {
                // As a background, the disc doesn't change the cell's size.
                const double disc = glanceScaled(std::max(13.0, std::min(c, columnWidth)), pt);
                cell = cell.background(ui::Circle().fill(glanceRed).frame(ui::size(disc, disc)));
            }
            cells.push_back(cell.id(k));
        }
        // Id 0 belongs to the weekday row, so weeks start at 1.
        lines.push_back(ui::HStack(ui::VerticalAlignment::center, 0, std::move(cells)).id(r + 1));
    }
    // The child elements are ignored for accessibility, so this month and year text stands for the
    // whole grid.
    const std::string label = text::DateFormatter::withTemplate("MMMMy", {}, calendar.timeZone()).string(now);
    return ui::VStack(ui::HorizontalAlignment::center, 0, std::move(lines))
        .accessibilityElement(ui::AccessibilityChildBehavior::ignore)
        .accessibilityLabel(label);
}

}
