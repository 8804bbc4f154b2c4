// The month grid's weeks, headings and sizes, and how it draws them.
#include <gtest/gtest.h>

#include "Tarnwick/Glances/ClockCalendarMonth.hpp"
#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Glances/MonthGrid.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/Accessibility.hpp"

namespace tarnwick {
namespace {

using namespace ui::testing;

// Weekdays are numbered from 1 for Sunday to 7 for Saturday. The fixed time zone and locale keep
// dates, headings and month names the same on any machine.
Calendar monthCalendar(int firstWeekday) {
    Calendar c = Calendar::gregorian("UTC", "en_US");
    c.setFirstWeekday(firstWeekday);
    return c;
}
// Unwraps the date without a check, so it must be given a day that exists.
Date day(const Calendar& c, int y, int m, int d) { return *c.date(DateComponents::dateOnly(y, m, d)); }

// Counts empty cells from one end of the grid and stops at the first day. The trailing count reads
// the last row backwards, from index 6 down. The weeks must not be empty, since the first or last
// row is taken straight away.
int blanks(const std::vector<MonthGridWeek>& weeks, bool leading) {
    int n = 0;
    const auto& row = leading ? weeks.front() : weeks.back();
    for (int i = 0; i < 7; ++i)
        if (!row[std::size_t(leading ? i : 6 - i)]) ++n;
        else break;
    return n;
}

// In each case the blanks and the days fill whole rows: for August with Sunday first, 6 + 31 + 5 =
// 42 = 6 × 7.
TEST(MonthGrid, WeeksAreWholeRowsFromTheFirstWeekday) {
    struct Case {
        int month, firstWeekday, rows, leading, trailing;
    };
    // 2026: February and March begin on a Sunday, August on a Saturday.
    const Case cases[] = {
        { 2, 1, 4, 0, 0 },  // 28 days from the first weekday: no blank
        { 2, 2, 5, 6, 1 },  // Monday first: a Sunday start has six blanks before it
        { 8, 1, 6, 6, 5 },  // 31 days from the last weekday of the week
        { 8, 2, 6, 5, 6 },
        { 3, 1, 5, 0, 4 },
    };
    for (const auto& c : cases) {
        const Calendar cal = monthCalendar(c.firstWeekday);
        // The 14th stands for the whole month; the grid must still begin at day 1.
        const auto weeks = monthGridWeeks(day(cal, 2026, c.month, 14), cal);
        ASSERT_EQ(int(weeks.size()), c.rows) << c.month << "/" << c.firstWeekday;
        EXPECT_EQ(blanks(weeks, true), c.leading) << c.month << "/" << c.firstWeekday;
        EXPECT_EQ(blanks(weeks, false), c.trailing) << c.month << "/" << c.firstWeekday;
        EXPECT_EQ(weeks.front()[std::size_t(c.leading)], 1);
        // Goes up by one for each filled cell, so a skipped, repeated or misplaced day breaks the
        // comparison. Its final value is the length of the month.
        int last = 0;
        for (const auto& w : weeks)
            for (const auto& cell : w)
                if (cell) EXPECT_EQ(*cell, ++last) << "the days in order";
        EXPECT_EQ(last, c.month == 2 ? 28 : 31);
    }
}

TEST(MonthGrid, HeadingsStartAtTheFirstWeekdayAndTheWeekendColumnsFollowIt) {
    EXPECT_EQ(monthGridWeekdaySymbols(monthCalendar(1)), (std::vector<std::string> { "S", "M", "T", "W", "T", "F", "S" }));
    EXPECT_EQ(monthGridWeekdaySymbols(monthCalendar(2)), (std::vector<std::string> { "M", "T", "W", "T", "F", "S", "S" }));
    // Collects the weekend columns for a given first weekday. With Monday first, Saturday and
    // Sunday move to columns 5 and 6; with Saturday first they lead the row at 0 and 1.
    auto weekend = [](int first) {
        std::vector<int> columns;
        for (int c = 0; c < 7; ++c)
            if (MonthGrid::isWeekendColumn(c, first)) columns.push_back(c);
        return columns;
    };
    EXPECT_EQ(weekend(1), (std::vector<int> { 0, 6 }));
    EXPECT_EQ(weekend(2), (std::vector<int> { 5, 6 }));
    EXPECT_EQ(weekend(7), (std::vector<int> { 0, 1 }));
}

TEST(MonthGrid, RowHeightAndTypeSizeFollowTheHeightWithinTheirClamps) {
    struct Case {
        double height;
        int weeks;
        double row, base;
    };
    const Case cases[] = {
        { 106, 6, 91.0 / 6, 0.68 * 91.0 / 6 },  // ≈ 15.17 and 10.31
        { 106, 5, 18.2, 0.68 * 18.2 },          // ≈ 12.38
        { 60, 5, 12, 9.5 },                     // both at their floors
        { 200, 4, 19, 0.68 * 19 },              // 12.92: the ceiling of 13 is never reached
        { 106, 0, 19, 0.68 * 19 },              // no weeks count as one row
    };
    for (const auto& c : cases) {
        const auto m = MonthGrid::metrics(c.height, c.weeks);
        EXPECT_DOUBLE_EQ(m.rowHeight, c.row) << c.height << " / " << c.weeks;
        EXPECT_DOUBLE_EQ(m.baseSize, c.base) << c.height << " / " << c.weeks;
    }
}

ui::Environment gridEnv(double factor, ui::ColorScheme scheme = ui::ColorScheme::light) {
    return ui::Environment {}.with<IslandLayoutScaleKey>({ factor, 2 }).with<ui::ColorSchemeKey>(scheme);
}

TEST(MonthGrid, TodayIsWhiteOnARedDiscAndTheWeekendIsDimmed) {
    // Saturday 8 August 2026, Sunday first: today sits in a weekend column.
    const Calendar cal = monthCalendar(1);
    // A second factor shows that cells, header and total all scale together.
    for (const double f : { 1.0, 1.25 }) {
        LaidOutView v(MonthGrid { day(cal, 2026, 8, 8), cal, 18, 106 }, {}, gridEnv(f, ui::ColorScheme::dark));
        // The 8th is both today and a Saturday; the style for today must win over the weekend's
        // dimming.
        const auto today = v.get(text("8"));
        EXPECT_EQ(today.color(), ui::Color::white);
        EXPECT_EQ(today.font()->weight, ui::Weight::semibold);
        const auto weekend = v.get(text("9"));  // a Sunday
        EXPECT_EQ(weekend.color(), glanceTertiaryInk(ui::ColorScheme::dark).opacity(0.55));
        EXPECT_EQ(weekend.font()->weight, ui::Weight::regular);
        EXPECT_EQ(v.get(text("10")).color(), glancePrimaryInk(ui::ColorScheme::dark).opacity(0.85));
        // Six weeks at height 106: day cells 19 × (row + 0.3), the header 15.2 high, all at the factor.
        const double row = 91.0 / 6;
        // The 10th and 17th share a column and the 10th and 11th share a row, so the distances
        // between their texts give the cell's height and width.
        const Rect cell = v.frameOf(text("10"));
        EXPECT_NEAR(v.frameOf(text("17")).minY() - cell.minY(), (row + 0.3) * f, 1e-9);
        EXPECT_NEAR(v.frameOf(text("11")).minX() - cell.minX(), 19 * f, 1e-9);
        // At factor 1 this is 15.2 + 91 + 6 × 0.3 = 108, slightly more than the 106 passed in,
        // because the 0.3 is added to each row after the height has been divided.
        EXPECT_NEAR(v.size().height, (15.2 + 6 * (row + 0.3)) * f, 1e-6);
        EXPECT_NEAR(v.size().width, 7 * 19 * f, 1e-6);
    }
}

// A screen reader should meet one element with the month's name, not a long run of day numbers.
TEST(MonthGrid, TheGridIsOneElementNamedByItsMonth) {
    const Calendar cal = monthCalendar(1);
    Input v(MonthGrid { day(cal, 2026, 12, 20), cal, 18, 106 }, { 200, 200 }, gridEnv(1));
    const auto tree = ui::accessibilityTree(v.root());
    const auto* grid = tree.find("December 2026");
    // Must stop here on failure, as the pointer is followed on the next line.
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(grid->children.empty());
    // The 20th is drawn in the grid but must not appear in the tree as an element of its own.
    EXPECT_EQ(tree.find("20"), nullptr);
}

}
}
