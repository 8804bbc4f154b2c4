/*
 * Lays out the clock and calendar panel in a UI harness and checks it from outside: clicks,
 * colours, row heights, spoken labels and width limits. A test builds the view from fixed UTC
 * dates and three counting callbacks, gives it to the harness with a size, then finds parts by
 * text or symbol. The callbacks hold a reference to the test's counts, so those must outlive the
 * view. The width, title and label helpers and the grid's equality are called without any layout.
 */
#include <gtest/gtest.h>

#include "Tarnwick/Glances/ClockCalendarView.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/Accessibility.hpp"

namespace tarnwick {
namespace {

using namespace ui::testing;

const Calendar utc = Calendar::gregorian("UTC", "en_US");
Date at(int y, int m, int d, int h = 0) { return *utc.date({ y, m, d, h, 0, 0 }); }

struct Counts {
    int previous { 0 };
    int next { 0 };
    int current { 0 };
};

// The date in now marks today, while shown picks the month on display, so a test can browse away
// from today by passing different dates.
ClockCalendarView view(Counts& counts, Date now, Date shown, std::set<Date> days = {}) {
    return ClockCalendarView { "14:05", "Tuesday", "3 March", now, ClockCalendarMonth(shown, utc), std::move(days),
                               [&counts] { ++counts.previous; }, [&counts] { ++counts.next; },
                               [&counts] { ++counts.current; } };
}

ui::Environment island(double factor) { return ui::Environment {}.with<IslandLayoutScaleKey>({ factor, 2 }); }

// The calendar column's edges, from the centres of its first and last weekday headings.
std::pair<double, double> columnEdges(const LaidOutView& panel, const char* first, const char* last) {
    const double a = panel.frameOf(text(first)).midX();
    const double b = panel.frameOf(text(last)).midX();
    // Seven columns put six cell widths between the outer centres, and half a cell more on either
    // side reaches the edges. With cells of 42 points the centres lie 252 apart and the column is
    // 294 wide.
    const double cell = (b - a) / 6;
    return { a - cell / 2, b + cell / 2 };
}

TEST(ClockCalendarView, EachHeaderButtonCallsItsActionOnceOverItsWholeFrame) {
    Counts counts;
    Input panel(view(counts, at(2026, 3, 3, 14), at(2026, 3, 3)), { 480, 214 });
    const auto [left, right] = columnEdges(panel, "Sun", "Sat");
    const double row = panel.frameOf(text("March 2026")).midY();
    // Each chevron's 24 × 24 frame takes clicks at its corners, the title's all the width between them.
    panel.click({ left + 1, row - 11 });
    // Passes the chevron's 24 points and a gap of 2 to land 1 point inside the title's left end,
    // near its bottom edge.
    panel.click({ left + 24 + 2 + 1, row + 11 });
    panel.click({ right - 1, row + 11 });
    EXPECT_EQ(counts.previous, 1);
    EXPECT_EQ(counts.current, 1);
    EXPECT_EQ(counts.next, 1);
}

TEST(ClockCalendarView, PressedAndHoveredButtonsChangeTheirOpacities) {
    Counts counts;
    Input panel(view(counts, at(2026, 3, 3, 14), at(2026, 3, 3)), { 480, 214 });
    const auto next = panel.frameOf(symbol("chevron.right"));
    auto alpha = [&] { return panel.get(symbol("chevron.right")).color()->rgba.alpha; };
    EXPECT_NEAR(alpha(), 0.82, 1e-9);
    panel.move(next.center());
    panel.down(next.center());
    EXPECT_NEAR(alpha(), 0.55, 1e-9);
    // The pointer is still over the button after the release, so the last reading is the hovered
    // one, and it equals the resting 0.82.
    panel.up(next.center());
    EXPECT_NEAR(alpha(), 0.82, 1e-9);
}

TEST(ClockCalendarView, FiveAndSixRowMonthsFillTheSameHeight) {
    Counts counts;
    // February 2026 takes five rows with Sunday first, August six.
    Input february(view(counts, at(2026, 2, 3, 14), at(2026, 2, 3)), { 480, 214 });
    Input august(view(counts, at(2026, 2, 3, 14), at(2026, 8, 3)), { 480, 214 });
    // The measured numbers occur once in their grids: February's ends on March 7, and August's
    // runs from July 26 to September 5. From first row to last this makes 4 × 30 = 120 points in
    // one month and 5 × 24 = 120 in the other.
    const double febRows = february.frameOf(text("28")).minY() - february.frameOf(text("21")).minY();
    const double augRows = august.frameOf(text("15")).minY() - august.frameOf(text("8")).minY();
    EXPECT_DOUBLE_EQ(febRows, 30);  // 24 + 6
    EXPECT_DOUBLE_EQ(augRows, 24);
}

TEST(ClockCalendarView, TheCalendarColumnKeepsItsClampsAtEachFactor) {
    // 0.46 of 300 is 138 and is raised to 196, 0.46 of 436 passes as 200.56, and 0.46 of 900 is
    // 414 and is cut to 264.
    EXPECT_EQ(ClockCalendarView::calendarWidth(300), 196);
    EXPECT_EQ(ClockCalendarView::calendarWidth(480 - 44), 0.46 * 436);
    EXPECT_EQ(ClockCalendarView::calendarWidth(900), 264);
    EXPECT_EQ(ClockCalendarView::clockSize(300), 38);
    EXPECT_EQ(ClockCalendarView::clockSize(900), 54);
    Counts counts;
    // 300 points at 1.5 are 200 unscaled, low enough for the lower limit to apply.
    Input narrow(view(counts, at(2026, 3, 3, 14), at(2026, 3, 3)), { 300, 214 }, island(1.5));
    // At 1.5 the clamp acts on the unscaled width: 196 × 1.5.
    const auto [left, right] = columnEdges(narrow, "Sun", "Sat");
    EXPECT_NEAR(right - left, 294, 1e-6);
}

TEST(ClockCalendarView, DaysAndButtonsSayWhatTheyAre) {
    Counts counts;
    Input panel(view(counts, at(2026, 3, 3, 14), at(2026, 3, 3), { at(2026, 3, 3), at(2026, 4, 2) }), { 480, 214 });
    const auto tree = ui::accessibilityTree(panel.root());
    EXPECT_TRUE(tree.find("Today, Tuesday, March 3, 2026, Has events")) << tree.description();
    EXPECT_TRUE(tree.find("Thursday, April 2, 2026, Has events"));
    EXPECT_TRUE(tree.find("Wednesday, March 4, 2026"));
    EXPECT_TRUE(tree.find("Previous month"));
    EXPECT_TRUE(tree.find("Next month"));
    const auto* title = tree.find("March 2026");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->hint, "Show the current month");
    EXPECT_TRUE(tree.find("Calendar"));
}

TEST(ClockCalendarView, TodayAndNeighbouringDaysAreDrawnAsTheyShould) {
    Counts counts;
    // Browsing February with today on 3 March, a trailing day of the grid.
    Input panel(view(counts, at(2026, 3, 3, 14), at(2026, 2, 3), { at(2026, 3, 3), at(2026, 3, 5) }), { 480, 214 });
    const auto today = panel.findAll(text("3"));
    ASSERT_FALSE(today.empty());
    // The 3 in March is the last match: February's 3 comes first.
    EXPECT_EQ(today.back().color(), ui::Color::black);  // dark appearance
    // March 5 has an event yet keeps the faint opacity of a day outside the month shown; February
    // 10 lies inside it.
    EXPECT_NEAR(panel.findAll(text("5")).back().color()->rgba.alpha, 0.35, 1e-9);
    EXPECT_NEAR(panel.findAll(text("10")).front().color()->rgba.alpha, 0.88, 1e-9);
}

TEST(ClockCalendarMonthGrid, EqualInputsCompareEqualWhateverTheClockSays) {
    const ClockCalendarMonth march(at(2026, 3, 3), utc);
    const ClockCalendarMonthGrid a { march, at(2026, 3, 3), { at(2026, 3, 3) } };
    // A month built from March 20 equals one built from March 3, so the day used to pick the month
    // does not count, while today and the event days do.
    EXPECT_EQ(a, (ClockCalendarMonthGrid { ClockCalendarMonth(at(2026, 3, 20), utc), at(2026, 3, 3), { at(2026, 3, 3) } }));
    EXPECT_FALSE(a == (ClockCalendarMonthGrid { march, at(2026, 3, 4), { at(2026, 3, 3) } }));
    EXPECT_FALSE(a == (ClockCalendarMonthGrid { march, at(2026, 3, 3), {} }));
}

TEST(ClockCalendarView, TitlesAndLabelsFollowTheLocale) {
    const ClockCalendarMonth march(at(2026, 3, 3), utc);
    EXPECT_EQ(ClockCalendarView::monthTitle(march, "en_US"), "March 2026");
    EXPECT_EQ(ClockCalendarView::monthTitle(march, "de_DE"), "März 2026");
    EXPECT_EQ(ClockCalendarView::dayLabel(at(2026, 3, 3), true, true, march, "en_US"), "Today, Tuesday, March 3, 2026, Has events");
    EXPECT_EQ(ClockCalendarView::dayLabel(at(2026, 3, 4), false, false, march, "en_US"), "Wednesday, March 4, 2026");
}

}
}
