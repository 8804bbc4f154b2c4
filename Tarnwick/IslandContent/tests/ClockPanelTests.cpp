/*
 * Opens the time slot's panel over a simulated event store with a fixed clock and checks its month
 * title, event dots, browsing and number of store queries. `open` puts the panel in a tree that
 * `Shown` can empty, `settle` lets background loads and the rebuilds they cause finish, and
 * `hasDot` reads a dot from a day's accessibility label. Tests compare query counts with one taken
 * beforehand, so the refresh in SetUp has to end before a test begins. The last test needs no view
 * and compares the query values themselves.
 */
#include <gtest/gtest.h>

#include "Platform/EventStore.hpp"
#include "Tarnwick/Glances/CalendarGlanceService.hpp"
#include "Tarnwick/Glances/ClockCalendarView.hpp"
#include "Tarnwick/IslandContent/ClockCalendarPane.hpp"
#include "Tarnwick/IslandContent/EarPanelView.hpp"
#include "Tarnwick/IslandContent/tests/IslandContentFixture.hpp"

namespace tarnwick {
namespace {

using ui::testing::label;
using ui::testing::text;

const Calendar utc = Calendar::gregorian("UTC", "en_US");
// Times are in UTC, whatever the machine's zone. Pass real dates only, since the optional that
// date() returns is dereferenced without a check.
Date at(int y, int m, int d, int h = 0, int min = 0, int s = 0) { return *utc.date({ y, m, d, h, min, s }); }
Date day(int y, int m, int d) { return at(y, m, d); }

// Shows its content while `on`, so closing takes the panel out of a live tree as the island does.
struct Shown : ObservableObject {
    Published<bool> on { this, true };
};
struct WhileShown {
    Shown* shown;
    ui::View content;
    // Both the panel and the empty view observe `shown`, so the switch works in either direction.
    // The pointer is not owned and must outlive the tree.
    ui::View body(const ui::Environment&) const { return ui::View(shown->on.get() ? content : ui::View()).observe(*shown); }
};

struct ClockPanel : test::IslandContentFixture {
    void SetUp() override {
        // December gets two events and January and February one each, all from 9 to 10, so every
        // month browsed to has a dot of its own. December 30 also falls among the days January's
        // grid shows.
        for (const auto& [y, m, d] : { std::tuple { 2026, 12, 3 }, { 2026, 12, 30 }, { 2027, 1, 14 }, { 2027, 2, 9 } }) {
            platform::CalendarEvent e;
            e.calendarItemIdentifier = "E" + std::to_string(m) + "-" + std::to_string(d);
            e.startDate = at(y, m, d, 9);
            e.endDate = at(y, m, d, 10);
            sim.eventStore.addEvent(e);
        }
        sim.eventStore.setAuthorizationStatus(platform::EventEntityType::event, platform::EventAuthorizationStatus::fullAccess);
        model->clock.now = at(2026, 12, 18, 9, 41, 7);
        model->calendarGlance->refresh(true);
        // Access is reported asynchronously. Going on before it is authorized would open the panel
        // on a calendar without events.
        ASSERT_TRUE(loop.runUntil([&] { return model->calendarGlance->accessState.get() == CalendarGlanceService::AccessState::authorized; }));
        loop.runUntil([] { return false; }, 0.1);  // the refresh's own queries end
    }
    // The calendar is handed in through the environment, so the grid's days do not depend on the
    // machine's time zone or first weekday.
    ui::testing::LaidOutView& open() {
        view = std::make_unique<ui::testing::LaidOutView>(
            ui::View(WhileShown { &shown, EarPanelView { model, EarSlot::time, {} } })
                .environment<ClockCalendarKey>(calendar)
                .frame(ui::size(500, 214)),
            ui::ProposedSize {}, island(), nullptr, &loop.main());
        settle();
        return *view;
    }
    // The first predicate returns false on purpose, so the loop runs for its full 0.05 s and
    // updates the tree as answers arrive. The three rounds after it cover rebuilds that start
    // further work, which a single pass would leave unfinished.
    void settle() {
        loop.runUntil([&] {
            view->root().update();
            return false;
        }, 0.05);  // background loads land
        for (int i = 0; i < 3; ++i) {
            loop.runUntilIdle();
            view->root().update();
        }
    }
    // Whether the grid shows a dot on `d`, through the day's accessibility label.
    bool hasDot(Date d, Date shownMonth) {
        // The label is the one of a day with events, so a day without a dot and a day outside the
        // grid both give false. `shownMonth` must be the month on screen, because the label is
        // worded relative to it.
        const ClockCalendarMonth month(shownMonth, calendar);
        const bool today = calendar.isDateInSameDay(d, model->clock.now.get());
        return bool(view->find(label(ClockCalendarView::dayLabel(d, today, true, month, "en_US"))));
    }
    Calendar calendar = utc;
    // Declared before `view`, so it is destroyed after the tree that points to it.
    Shown shown;
    std::unique_ptr<ui::testing::LaidOutView> view;
};

TEST_F(ClockPanel, OpensOnTheCurrentMonthWithItsGridsDotsAndLoadsOncePerQuery) {
    // Taken after SetUp's refresh, so the one query expected below is the grid's own load.
    const int queries = sim.eventStore.queryCount();
    auto& v = open();
    EXPECT_TRUE(v.find(text("December 2026")));
    EXPECT_TRUE(hasDot(day(2026, 12, 3), day(2026, 12, 1)));
    EXPECT_TRUE(hasDot(day(2026, 12, 30), day(2026, 12, 1)));
    EXPECT_EQ(sim.eventStore.queryCount(), queries + 1) << "the refresh on appearing is skipped within 120 s";
    const std::string time = ClockPanelBody::timeText(model->clock.now.get(), model->clockLocale.get());
    // Only minutes and seconds are looked for, as the hour's form depends on the locale.
    EXPECT_NE(time.find("41:07"), std::string::npos) << "seconds whatever the header's setting: " << time;
    EXPECT_TRUE(v.find(text(time)));

    // A minute of clock ticks rebuilds the pane every second and starts no other load.
    for (int s = 1; s <= 60; ++s) {
        // Each tick counts from the opening time, so the clock goes from 9:41:07 to 9:42:07 within
        // the same month and the pane's query stays equal.
        model->clock.now = at(2026, 12, 18, 9, 41, 7).addingTimeInterval(s);
        loop.advance(1);
        v.root().update();
    }
    EXPECT_TRUE(v.find(text(ClockPanelBody::timeText(model->clock.now.get(), model->clockLocale.get()))));
    EXPECT_EQ(sim.eventStore.queryCount(), queries + 1);

    // Closed: an hour passes with nothing of it loaded or refreshed.
    const int refreshes = model->calendarGlance->refreshRequests();
    shown.on = false;
    settle();
    loop.advance(3600);
    EXPECT_EQ(sim.eventStore.queryCount(), queries + 1);
    EXPECT_EQ(model->calendarGlance->refreshRequests(), refreshes);
}

TEST_F(ClockPanel, BrowsingCrossesTheYearReloadsEachMonthAndCurrentMonthReturns) {
    auto& v = open();
    const int queries = sim.eventStore.queryCount();
    v.click(label("Next month"));
    settle();
    EXPECT_TRUE(v.find(text("January 2027")));
    EXPECT_TRUE(hasDot(day(2027, 1, 14), day(2027, 1, 1)));
    EXPECT_TRUE(hasDot(day(2026, 12, 30), day(2027, 1, 1))) << "the neighbouring month's visible days too";
    v.click(label("Next month"));
    settle();
    EXPECT_TRUE(v.find(text("February 2027")));
    EXPECT_TRUE(hasDot(day(2027, 2, 9), day(2027, 2, 1)));
    // Two months were opened with two queries, so December 30 came with January's load: one query
    // covers all the days the grid shows, not just the month's own.
    EXPECT_EQ(sim.eventStore.queryCount(), queries + 2) << "one load per month shown";
    v.click(label("Previous month"));
    settle();
    EXPECT_TRUE(v.find(text("January 2027")));
    v.click(text("January 2027"));  // the title shows the current month
    settle();
    EXPECT_TRUE(v.find(text("December 2026")));
}

TEST_F(ClockPanel, ANewRevisionReloadsTheShownMonthAndAStaleLoadIsDropped) {
    auto& v = open();
    v.click(label("Next month"));
    settle();
    int queries = sim.eventStore.queryCount();
    // A new event and a calendar change: the month on screen reloads and stays.
    platform::CalendarEvent e;
    e.calendarItemIdentifier = "new";
    e.startDate = at(2027, 1, 20, 9);
    e.endDate = at(2027, 1, 20, 10);
    sim.eventStore.addEvent(e);
    model->calendarGlance->refresh(true);
    // The tree is updated inside the wait, because the dot appears only once the reload has landed
    // and the pane has been rebuilt.
    ASSERT_TRUE(loop.runUntil([&] {
        view->root().update();
        return hasDot(day(2027, 1, 20), day(2027, 1, 1));
    }));
    EXPECT_TRUE(v.find(text("January 2027")));
    // Not an exact number, since the forced refresh makes queries of its own besides the month's
    // reload.
    EXPECT_GT(sim.eventStore.queryCount(), queries);

    // Browsing on while January's load is held: its answer never lands on February.
    sim.eventStore.holdQueries();
    v.click(label("Previous month"));
    settle();
    EXPECT_FALSE(hasDot(day(2026, 12, 3), day(2026, 12, 1))) << "emptied while loading";
    v.click(label("Next month"));
    // There is no settle between the two clicks, so January is left before its load can answer.
    // Releasing the queries afterwards lets the held answers arrive while February is on screen.
    v.click(label("Next month"));
    settle();
    sim.eventStore.releaseQueries();
    ASSERT_TRUE(loop.runUntil([&] {
        view->root().update();
        return hasDot(day(2027, 2, 9), day(2027, 2, 1));
    }));
    EXPECT_TRUE(v.find(text("February 2027")));
    EXPECT_FALSE(hasDot(day(2026, 12, 3), day(2027, 2, 1)));
}

TEST(ClockCalendarPaneQuery, TheQueryChangesWithTheMonthTheCalendarAndTheRevisionButNotTheTime) {
    // The panes are never shown; just their month and query are computed, which works with a null
    // first member. The first two dates share December, and the third lies one second after the
    // second.
    ClockCalendarPane a { nullptr, at(2026, 12, 18, 9), "", "", "" };
    ClockCalendarPane b { nullptr, at(2026, 12, 31, 23, 59, 59), "", "", "" };
    ClockCalendarPane c { nullptr, at(2027, 1, 1), "", "", "" };
    EXPECT_EQ(a.query(a.shownMonth(utc)), b.query(b.shownMonth(utc)));
    EXPECT_NE(a.query(a.shownMonth(utc)), c.query(c.shownMonth(utc))) << "crossing into a new month";
    const Calendar monday = [] {
        Calendar m = utc;
        // Weekdays count from Sunday as 1, so 2 is Monday. The month is the same, but the grid
        // then begins on another day and needs other dates loaded.
        m.setFirstWeekday(2);
        return m;
    }();
    EXPECT_NE(a.query(a.shownMonth(utc)), a.query(a.shownMonth(monday)));
    auto q = a.query(a.shownMonth(utc));
    auto later = q;
    later.revision = 1;
    EXPECT_NE(q, later);
    // The argument is an offset in months from the shown one: December 2026 plus 2 carries over
    // the year to February 1, 2027, and the day of the given date is dropped.
    EXPECT_EQ(ClockCalendarMonth(at(2026, 12, 5), utc).monthStart(2), at(2027, 2, 1));
}

}
}
