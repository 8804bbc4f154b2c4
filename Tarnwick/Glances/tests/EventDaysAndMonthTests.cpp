/*
 * Checks which days an event covers, how the calendar service answers for a range of days, and how
 * a month becomes a grid of whole weeks. The day walk and the grid are plain calculations on a
 * given calendar, tested in UTC and across a Berlin clock change. The service's answers are
 * asynchronous: a test starts one, runs the virtual loop until it finishes, and then reads the
 * result. Days are represented by their midnight in the calendar used, so expected and actual sets
 * compare directly.
 */
#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Glances/CalendarGlanceService.hpp"
#include "Tarnwick/Glances/ClockCalendarMonth.hpp"

namespace tarnwick {
namespace {

using Service = CalendarGlanceService;

const Calendar berlin = Calendar::gregorian("Europe/Berlin", "de_DE");

Date at(const Calendar& c, int y, int m, int d, int h = 0, int min = 0) { return *c.date({ y, m, d, h, min, 0 }); }

// An end at midnight does not count: 9:00 on the 27th to 0:00 on the 28th covers the 27th alone. A
// zero-length event still marks its day, unless it sits at the interval's excluded end. An end
// before the start gives no days.
TEST(EventDays, TheWalkMarksEachCoveredDayOnceWithItsEndExcluded) {
    // 27 to 31 March 2026; clocks go forward on the 29th.
    const DateInterval week { at(berlin, 2026, 3, 27), at(berlin, 2026, 4, 1) };
    struct Case {
        const char* name;
        Date start, end;
        std::vector<int> days;
    };
    const Case cases[] = {
        { "over midnight", at(berlin, 2026, 3, 27, 23), at(berlin, 2026, 3, 28, 1), { 27, 28 } },
        { "ending at midnight", at(berlin, 2026, 3, 27, 9), at(berlin, 2026, 3, 28), { 27 } },
        { "zero length at noon", at(berlin, 2026, 3, 30, 12), at(berlin, 2026, 3, 30, 12), { 30 } },
        { "zero length at the interval's end", week.end, week.end, {} },
        { "begun before the interval", at(berlin, 2026, 3, 25, 10), at(berlin, 2026, 3, 28, 10), { 27, 28 } },
        { "over the clock change", at(berlin, 2026, 3, 28, 12), at(berlin, 2026, 3, 31, 12), { 28, 29, 30, 31 } },
        { "the clock change's day alone", at(berlin, 2026, 3, 29), at(berlin, 2026, 3, 30), { 29 } },
        { "ending before it starts", at(berlin, 2026, 3, 28), at(berlin, 2026, 3, 27), {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::set<Date> expected;
        // The 29th has 23 hours in Berlin, so steps of 24 hours from its midnight would give 1:00
        // on the 30th and miss this set.
        for (int d : c.days) expected.insert(at(berlin, 2026, 3, d));
        EXPECT_EQ(Service::daysCovered(c.start, c.end, week, berlin), expected);
    }
    EXPECT_TRUE(Service::daysCovered(week.start, week.end, { week.start, week.start }, berlin).empty());
}

class EventDaysTest : public ::testing::Test {
protected:
    void addEvent(Date start, Date end, int status = platform::CalendarEvent::none) {
        platform::CalendarEvent e;
        e.calendarItemIdentifier = "E";
        e.startDate = start;
        e.endDate = end;
        e.status = status;
        sim.eventStore.addEvent(e);
    }

    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    const Calendar utc = Calendar::gregorian("UTC", "en_US");
    // Five weeks from Sunday March 1, with April 5 excluded.
    const DateInterval march { at(utc, 2026, 3, 1), at(utc, 2026, 4, 5) };
};

// Without access the answer is empty and the store is not even queried. With access, the event
// from midnight to midnight marks March 4 but not March 5, and the canceled one on March 6 is left
// out. An empty interval still finishes, with an empty set.
TEST_F(EventDaysTest, AnswersTheShownEventsDaysOnlyWithAccess) {
    addEvent(at(utc, 2026, 3, 3, 9), at(utc, 2026, 3, 3, 10));
    addEvent(at(utc, 2026, 3, 4), at(utc, 2026, 3, 5));
    addEvent(at(utc, 2026, 3, 6, 9), at(utc, 2026, 3, 6, 10), platform::CalendarEvent::canceled);
    Service service;
    auto denied = service.eventDays(march, utc);
    ASSERT_TRUE(loop.runUntil([&] { return denied.isFinished(); }));
    EXPECT_TRUE(denied.result()->empty());
    EXPECT_EQ(sim.eventStore.queryCount(), 0);

    sim.eventStore.setAuthorizationStatus(platform::EventEntityType::event, platform::EventAuthorizationStatus::fullAccess);
    service.refresh(true);
    auto days = service.eventDays(march, utc);
    ASSERT_TRUE(loop.runUntil([&] { return days.isFinished(); }));
    EXPECT_EQ(*days.result(), (std::set<Date> { at(utc, 2026, 3, 3), at(utc, 2026, 3, 4) }));

    auto empty = service.eventDays({ march.start, march.start }, utc);
    ASSERT_TRUE(loop.runUntil([&] { return empty.isFinished(); }));
    EXPECT_TRUE(empty.result()->empty());
}

TEST_F(EventDaysTest, ARevisionChangeOrACancellationDropsTheAnswer) {
    sim.eventStore.setAuthorizationStatus(platform::EventEntityType::event, platform::EventAuthorizationStatus::fullAccess);
    addEvent(at(utc, 2026, 3, 3, 9), at(utc, 2026, 3, 3, 10));
    Service service;
    sim.eventStore.holdQueries();
    auto outdated = service.eventDays(march, utc);
    // Waits until the query is held in the store, so that the refresh falls in the middle of the
    // computation and not before it starts.
    ASSERT_TRUE(loop.runUntil([&] { return sim.eventStore.queryCount() == 1; }));
    service.refresh(true);  // raises the revision while the answer is computed
    sim.eventStore.releaseQueries();
    ASSERT_TRUE(loop.runUntil([&] { return outdated.isFinished(); }));
    EXPECT_TRUE(outdated.result()->empty());
    // The condition is never true, so the loop runs for the full 0.1 seconds. Otherwise the
    // refresh's queries could still arrive and upset the count taken below.
    loop.runUntil([] { return false; }, 0.1);  // the refresh's own queries end

    sim.eventStore.holdQueries();
    const int before = sim.eventStore.queryCount();
    auto cancelled = service.eventDays(march, utc);
    ASSERT_TRUE(loop.runUntil([&] { return sim.eventStore.queryCount() == before + 1; }));
    cancelled.cancel();  // reaches the held query, which ends early
    ASSERT_TRUE(loop.runUntil([&] { return cancelled.isFinished(); }));
    EXPECT_TRUE(cancelled.result()->empty());
    sim.eventStore.releaseQueries();

    // A new request with no refresh or cancellation in between gets the event's day, so neither
    // dropped answer has a lasting effect.
    auto current = service.eventDays(march, utc);
    ASSERT_TRUE(loop.runUntil([&] { return current.isFinished(); }));
    EXPECT_EQ(current.result()->size(), 1u);
}

struct MonthCase {
    int year, month, firstWeekday;
    int rows;
    int firstDay[3];  // year, month, day of the first grid day
    int lastDay[3];
};

// With Monday first, February 2026 starts on a Sunday, so the grid goes back to January 26 and its
// 35 days end on March 1. With Sunday first, its 28 days would fill exactly four rows, yet the
// grid still has five and runs on to March 7.
TEST(ClockCalendarMonth, LaysOutWholeWeeksFromTheFirstWeekday) {
    const MonthCase cases[] = {
        { 2026, 2, 1, 5, { 2026, 2, 1 }, { 2026, 3, 7 } },
        { 2026, 2, 2, 5, { 2026, 1, 26 }, { 2026, 3, 1 } },
        { 2026, 8, 1, 6, { 2026, 7, 26 }, { 2026, 9, 5 } },
        { 2026, 3, 1, 5, { 2026, 3, 1 }, { 2026, 4, 4 } },
        { 2026, 3, 2, 6, { 2026, 2, 23 }, { 2026, 4, 5 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + " first " + std::to_string(c.firstWeekday));
        auto calendar = Calendar::gregorian("UTC", "en_US");
        calendar.setFirstWeekday(c.firstWeekday);
        const ClockCalendarMonth month(at(calendar, c.year, c.month, 15, 13), calendar);
        EXPECT_EQ(month.rowCount, c.rows);
        ASSERT_EQ(month.days.size(), std::size_t(c.rows * 7));
        EXPECT_EQ(month.days.front(), at(calendar, c.firstDay[0], c.firstDay[1], c.firstDay[2]));
        EXPECT_EQ(month.days.back(), at(calendar, c.lastDay[0], c.lastDay[1], c.lastDay[2]));
        // The interval's end is the midnight after the last grid day, so that the last day is
        // included.
        EXPECT_EQ(month.interval, (DateInterval { month.days.front(), *calendar.addingDays(1, month.days.back()) }));
        EXPECT_EQ(month.start, at(calendar, c.year, c.month, 1));
        EXPECT_EQ(month.weekdaySymbols.front(), c.firstWeekday == 1 ? "Sun" : "Mon");
        EXPECT_EQ(month.weekdaySymbols.back(), c.firstWeekday == 1 ? "Sat" : "Sun");
    }
}

TEST(ClockCalendarMonth, MovesByWholeMonthsAcrossYears) {
    const auto calendar = Calendar::gregorian("UTC", "en_US");
    // Starts late on the 31st to show that months are counted from the first of the month, as many
    // months have no 31st day.
    const ClockCalendarMonth january(at(calendar, 2026, 1, 31, 23), calendar);
    EXPECT_EQ(january.monthStart(-1), at(calendar, 2025, 12, 1));
    EXPECT_EQ(january.monthStart(12), at(calendar, 2027, 1, 1));
    EXPECT_EQ(january.monthStart(0), january.start);
    EXPECT_EQ(ClockCalendarMonth(at(calendar, 2026, 1, 2, 8), calendar), january);
    EXPECT_FALSE(ClockCalendarMonth(at(calendar, 2026, 2, 2), calendar) == january);
}

TEST(ClockCalendarMonth, ADayOfAClockChangeHasOneEntry) {
    const ClockCalendarMonth march(at(berlin, 2026, 3, 10), berlin);
    for (std::size_t i = 1; i < march.days.size(); ++i) {
        // Neighbours must be one calendar day apart and both at midnight. A grid built in steps of
        // 24 hours would fail the hour check from March 30 on.
        EXPECT_EQ(*berlin.wholeDays(march.days[i - 1], march.days[i]), 1);
        EXPECT_EQ(berlin.components(march.days[i]).hour, 0);
    }
    EXPECT_EQ(std::count(march.days.begin(), march.days.end(), at(berlin, 2026, 3, 29)), 1);
    EXPECT_EQ(march.weekdaySymbols.front(), "Mo");
}

}
}
