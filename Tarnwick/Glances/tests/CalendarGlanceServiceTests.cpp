/*
 * Drives the calendar glance service against a simulated event store, with a virtual run loop
 * supplying the time. A test fills the store and sets the access status, builds a service, asks it
 * to refresh, lets the background queries land and then reads the published values. The revision
 * moves as soon as a refresh is accepted, whereas the event lists change only after the loop has
 * run, so tests settle before reading lists but not before reading the revision. Access is
 * normally granted before the service is built, because the service already looks at it in its
 * constructor.
 */
#include <utility>

#include <gtest/gtest.h>

#include "Foundation/Calendar.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Glances/CalendarGlanceService.hpp"
#include "Tarnwick/Island/SystemPromptYield.hpp"

namespace tarnwick {
namespace {

using platform::CalendarEvent;
using platform::EventAuthorizationStatus;
using platform::EventEntityType;
using platform::EventParticipant;
using Service = CalendarGlanceService;

constexpr auto event = EventEntityType::event;

class CalendarGlanceServiceTest : public ::testing::Test {
protected:
    // Runs after the members below are built, so the loop and the calendar that today() needs both
    // exist by now.
    CalendarGlanceServiceTest() {
        // 14:00 on Tuesday 16 December 2025, in the machine's own zone.
        loop.setWallDate(today(14));
    }

    // Built with the same current calendar throughout, so the hours in the tests mean local hours
    // and the expectations hold in any time zone.
    Date today(int hour, int minute = 0) const { return *calendar.date({ 2025, 12, 16, hour, minute, 0 }); }
    Date tomorrow(int hour, int minute = 0) const { return *calendar.date({ 2025, 12, 17, hour, minute, 0 }); }

    // The identifier doubles as the title, which lets tests recognise events by title alone. The
    // colour components 1, 0.5 and 0 are the ones the hex colour test expects to see as #FF8000.
    CalendarEvent timed(std::string id, Date start, Date end) const {
        CalendarEvent e;
        e.calendarItemIdentifier = std::move(id);
        e.title = e.calendarItemIdentifier;
        e.calendar = platform::EventCalendar { "CAL1", "Work", std::vector<double> { 1, 0.5, 0 } };
        e.startDate = start;
        e.endDate = end;
        return e;
    }
    // Expects the start of a day and ends at the start of the next. The calendar adds the day, so
    // the length is right even where a day does not last 24 hours.
    CalendarEvent allDay(std::string id, Date day) const {
        auto e = timed(std::move(id), day, *calendar.addingDays(1, day));
        e.isAllDay = true;
        return e;
    }
    // The address must parse, as the result is dereferenced unchecked. The me flag marks the entry
    // whose answer decides whether the event is shown.
    static EventParticipant attendee(const char* address, bool me, int status) {
        EventParticipant p { std::nullopt, *Url::parse(address) };
        p.isCurrentUser = me;
        p.participantStatus = status;
        return p;
    }

    // Called before a service is built when the test wants it to begin with access already
    // decided.
    void authorize() { sim.eventStore.setAuthorizationStatus(event, EventAuthorizationStatus::fullAccess); }
    // Lets the background queries finish and their results land.
    void settle() { loop.runUntil([] { return false; }, 0.15); }

    // Keeps the order of the events, so comparing titles checks the sorting as well as the
    // selection.
    static std::vector<std::string> titles(const std::vector<Service::GlanceEvent>& events) {
        std::vector<std::string> out;
        for (const auto& e : events) out.push_back(e.title);
        return out;
    }

    // Declared before the machine that is constructed with it, and therefore destroyed after it.
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    const Calendar calendar = Calendar::current();
};

TEST_F(CalendarGlanceServiceTest, WithoutAnEventStoreNothingIsShownAndAccessStaysRefused) {
    // The store is taken out before the service is built and put back at the end, so the machine
    // is torn down with what it started with. The simulated store itself stays reachable through
    // sim, and its request counter can still show that nobody was asked.
    const auto kept = std::exchange(sim.services().eventStore, nullptr);
    Service service;
    EXPECT_EQ(service.accessState.get(), Service::AccessState::denied);
    service.start();
    service.requestAccess();
    service.refresh(true);
    settle();
    EXPECT_EQ(service.accessState.get(), Service::AccessState::denied) << "no request is made";
    EXPECT_TRUE(service.todaysEvents->empty());
    EXPECT_EQ(service.todaysEventCount.get(), 0);
    EXPECT_FALSE(service.tomorrowFirstEvent.get());
    EXPECT_EQ(sim.eventStore.requestCount(event), 0);
    service.stop();
    sim.services().eventStore = kept;
}

TEST_F(CalendarGlanceServiceTest, UnforcedRefreshesFetchOnlyMoreThan120SecondsApart) {
    authorize();
    Service service;
    EXPECT_EQ(service.calendarRevision.get(), 1);  // access was already decided
    service.refresh(false);
    EXPECT_EQ(service.calendarRevision.get(), 2);
    // At exactly 120 seconds the refresh is still skipped; half a second later it goes through.
    // The forced refresh that follows at the same instant ignores the spacing.
    loop.advance(120);
    service.refresh(false);
    EXPECT_EQ(service.calendarRevision.get(), 2);
    loop.advance(0.5);
    service.refresh(false);
    EXPECT_EQ(service.calendarRevision.get(), 3);
    service.refresh(true);
    EXPECT_EQ(service.calendarRevision.get(), 4);
    settle();
    // Three refreshes were accepted, and two queries for each make six.
    EXPECT_EQ(sim.eventStore.queryCount(), 6);
}

// Ten events go in. The ended, canceled and declined ones drop out, which leaves the count of
// seven. The list holds six of those: the all-day event sorts behind the timed ones and is the one
// counted but not listed.
TEST_F(CalendarGlanceServiceTest, ListsTheRestOfTodayTimedFirstAndCountsAllShown) {
    authorize();
    auto& store = sim.eventStore;
    store.addEvent(allDay("All day", today(0)));
    store.addEvent(timed("Ended", today(9), today(10)));
    store.addEvent(timed("Running", today(13, 30), today(14, 30)));
    // Both start at 15:00 and A ends later than B, yet A is expected first, so the earlier end
    // does not decide a tie.
    store.addEvent(timed("Three A", today(15), today(16)));
    store.addEvent(timed("Three B", today(15), today(15, 30)));
    auto canceled = timed("Canceled", today(16), today(17));
    canceled.status = CalendarEvent::canceled;
    store.addEvent(canceled);
    auto declined = timed("Declined", today(16), today(17));
    // Only the first entry for the user counts.
    declined.attendees = std::vector { attendee("mailto:a@x.org", false, EventParticipant::accepted),
                                       attendee("mailto:me@x.org", true, EventParticipant::declined),
                                       attendee("mailto:me@x.org", true, EventParticipant::accepted) };
    store.addEvent(declined);
    // An invitation without an answer still counts as shown; a declined one does not.
    auto unanswered = timed("Unanswered", today(17), today(18));
    unanswered.attendees = std::vector { attendee("mailto:me@x.org", true, EventParticipant::pending) };
    store.addEvent(unanswered);
    store.addEvent(timed("Late", today(20), today(21)));
    store.addEvent(timed("Later", today(22), today(23)));

    Service service;
    service.refresh(false);
    settle();
    EXPECT_EQ(titles(service.todaysEvents.get()),
              (std::vector<std::string> { "Running", "Three A", "Three B", "Unanswered", "Late", "Later" }));
    EXPECT_EQ(service.todaysEventCount.get(), 7);
    EXPECT_EQ(service.firstTimedEvent()->title, "Running");
}

TEST_F(CalendarGlanceServiceTest, TomorrowsFirstEventIsTheEarliestTimedOneEvenWhenItBeganToday) {
    authorize();
    // An empty first means that no event is expected, as when tomorrow holds nothing but an
    // all-day event. The overnight event counts for tomorrow because it runs until 01:00, and its
    // start at 22:00 today puts it ahead of the one at eleven.
    struct Case {
        std::vector<CalendarEvent> events;
        std::optional<std::string> first;
    };
    const std::vector<Case> cases {
        { { allDay("Holiday", tomorrow(0)) }, std::nullopt },
        { { timed("Eleven", tomorrow(11), tomorrow(12)), timed("Half past eight", tomorrow(8, 30), tomorrow(9)),
            allDay("Holiday", tomorrow(0)) },
          "Half past eight" },
        { { timed("Eleven", tomorrow(11), tomorrow(12)), timed("Overnight", today(22), tomorrow(1)) }, "Overnight" },
    };
    for (const auto& c : cases) {
        // The store is emptied and a new service built for every case, so no result carries over
        // from the one before.
        sim.eventStore.clearEvents();
        for (const auto& e : c.events) sim.eventStore.addEvent(e);
        Service service;
        service.refresh(true);
        settle();
        SCOPED_TRACE(c.first.value_or("none"));
        EXPECT_EQ(service.tomorrowFirstEvent.get() ? std::optional(service.tomorrowFirstEvent.get()->title) : std::nullopt,
                  c.first);
    }
}

TEST_F(CalendarGlanceServiceTest, LosingAccessEmptiesEverythingAndMovesTheRevisionOnce) {
    authorize();
    sim.eventStore.addEvent(timed("Running", today(13, 30), today(14, 30)));
    sim.eventStore.addEvent(timed("Tomorrow", tomorrow(9), tomorrow(10)));
    Service service;
    service.refresh(true);
    settle();
    ASSERT_EQ(service.todaysEventCount.get(), 1);
    ASSERT_TRUE(service.tomorrowFirstEvent.get());
    // Taken after the fetch has landed, so the later comparison measures the loss of access alone.
    const auto revision = service.calendarRevision.get();

    sim.eventStore.setAuthorizationStatus(event, EventAuthorizationStatus::denied);
    EXPECT_TRUE(service.intentEvents().empty());  // before any refresh notices
    // There is no settling after this call: the values are emptied within the refresh itself, not
    // by a background query.
    service.refresh(true);
    EXPECT_EQ(service.accessState.get(), Service::AccessState::denied);
    EXPECT_TRUE(service.todaysEvents.get().empty());
    EXPECT_EQ(service.todaysEventCount.get(), 0);
    EXPECT_FALSE(service.tomorrowFirstEvent.get());
    EXPECT_EQ(service.calendarRevision.get(), revision + 1);
    // Access is already known to be denied and nothing is left to empty, so even a forced refresh
    // leaves the revision alone.
    service.refresh(true);
    EXPECT_EQ(service.calendarRevision.get(), revision + 1);
}

TEST_F(CalendarGlanceServiceTest, AnOlderFetchIsDroppedOnceANewerRefreshStarted) {
    authorize();
    sim.eventStore.addEvent(timed("Old", today(15), today(16)));
    Service service;
    sim.eventStore.holdQueries();
    service.refresh(true);
    // Waits until the first fetch has reached the store and is held there. Without this the
    // contents could be swapped before it began, and there would be no older fetch to drop.
    ASSERT_TRUE(loop.runUntil([&] { return sim.eventStore.queryCount() == 1; }));
    sim.eventStore.clearEvents();
    sim.eventStore.addEvent(timed("New", today(15), today(16)));
    service.refresh(true);
    // Two queries now wait, one from each refresh. Both are let go together, and the result has to
    // come from the second refresh whichever finishes first.
    ASSERT_TRUE(loop.runUntil([&] { return sim.eventStore.queryCount() == 2; }));
    sim.eventStore.releaseQueries();
    settle();
    EXPECT_EQ(titles(service.todaysEvents.get()), std::vector<std::string> { "New" });
}

TEST_F(CalendarGlanceServiceTest, RequestingAccessStepsAsideUntilTheAnswerAndThenFetches) {
    sim.eventStore.addEvent(timed("Running", today(13, 30), today(14, 30)));
    // The answer comes after five seconds: one second in, the request is still open and the island
    // steps aside; four more bring the answer.
    sim.eventStore.answerRequests(event, true, std::nullopt, 5);
    Service service;
    ASSERT_EQ(service.accessState.get(), Service::AccessState::notDetermined);
    service.requestAccess();
    loop.advance(1);
    EXPECT_TRUE(SystemPromptYield::shared().isYielding.get());
    EXPECT_EQ(service.accessState.get(), Service::AccessState::notDetermined);
    loop.advance(4);
    settle();
    EXPECT_EQ(service.accessState.get(), Service::AccessState::authorized);
    EXPECT_EQ(service.calendarRevision.get(), 2);  // the access change and the fetch
    EXPECT_EQ(service.todaysEventCount.get(), 1);
    EXPECT_FALSE(SystemPromptYield::shared().isYielding.get());
    EXPECT_EQ(sim.eventStore.requestCount(event), 1);

    service.requestAccess();  // decided: nothing more is asked
    settle();
    EXPECT_EQ(sim.eventStore.requestCount(event), 1);
}

// A refused request that carries an error leaves access denied, puts the error's own sentence
// behind a fixed beginning, and must also end the stepping aside, or the island would stay out of
// the way after the prompt is gone.
TEST_F(CalendarGlanceServiceTest, AFailedRequestKeepsItsSentence) {
    sim.eventStore.answerRequests(event, false, Error("EventStore", 1, "The store is unavailable."));
    Service service;
    service.requestAccess();
    settle();
    EXPECT_EQ(service.lastError.get(), "Calendar request failed: The store is unavailable.");
    EXPECT_EQ(service.accessState.get(), Service::AccessState::denied);
    EXPECT_FALSE(SystemPromptYield::shared().isYielding.get());
}

TEST_F(CalendarGlanceServiceTest, IntentEventsAreTodaysFollowedByTomorrowsFirst) {
    authorize();
    // Five half-hour events from 15:00 to 19:00 are all still ahead at 14:00; tomorrow's first
    // makes six.
    for (int h = 15; h < 20; ++h) sim.eventStore.addEvent(timed("Today " + std::to_string(h), today(h), today(h, 30)));
    sim.eventStore.addEvent(timed("Tomorrow", tomorrow(9), tomorrow(10)));
    Service service;
    service.refresh(true);
    settle();
    const auto intents = service.intentEvents();
    ASSERT_EQ(intents.size(), 6u);
    EXPECT_EQ(intents.back().title, "Tomorrow");
}

TEST_F(CalendarGlanceServiceTest, StartedItHasOneTimerAndOneObserverAndStoppedNeither) {
    authorize();
    Service service;
    EXPECT_EQ(sim.eventStore.observerCount(), 0);
    service.start();
    // The second start must change nothing: the revision goes from 1 at construction to 2, and one
    // observer is registered.
    service.start();
    EXPECT_EQ(service.calendarRevision.get(), 2);  // one refresh
    EXPECT_EQ(sim.eventStore.observerCount(), 1);
    EXPECT_TRUE(service.isRunning());

    sim.eventStore.addEvent(timed("Added", today(15), today(16)));
    sim.eventStore.postChange();
    settle();
    EXPECT_EQ(service.todaysEventCount.get(), 1);
    const auto revision = service.calendarRevision.get();
    // The hour brings exactly one more revision, which also shows that the two start calls did not
    // leave two timers running.
    loop.advance(3600);
    EXPECT_EQ(service.calendarRevision.get(), revision + 1);  // the rollover

    service.stop();
    EXPECT_EQ(sim.eventStore.observerCount(), 0);
    EXPECT_FALSE(service.isRunning());
    // Two further hours pass without a new revision, so stopping has ended the timer as well as
    // the observer.
    loop.advance(7200);
    EXPECT_EQ(service.calendarRevision.get(), revision + 1);
}

// The id joins calendar, item and occurrence with colons. The start date stands in while there is
// no occurrence date, and a whole number of seconds keeps its .0. Without a calendar the first
// part is empty but its colon stays.
TEST_F(CalendarGlanceServiceTest, TheIdNamesCalendarItemAndOccurrenceAndTheColourIsHex) {
    auto e = timed("EVT7", Date::fromTimeIntervalSinceReferenceDate(787482000), Date::fromTimeIntervalSinceReferenceDate(787485600));
    EXPECT_EQ(Service::makeGlanceEvent(e, false).id, "CAL1:EVT7:787482000.0");
    e.occurrenceDate = Date::fromTimeIntervalSinceReferenceDate(787482000.5);
    EXPECT_EQ(Service::makeGlanceEvent(e, false).id, "CAL1:EVT7:787482000.5");
    // 0.5 of 255 is 127.5, which rounds up to 128, or 80 in hex.
    EXPECT_EQ(Service::makeGlanceEvent(e, false).colorHex, "#FF8000");
    e.calendar.reset();
    e.title.reset();
    const auto loose = Service::makeGlanceEvent(e, false);
    EXPECT_EQ(loose.id, ":EVT7:787482000.5");
    EXPECT_EQ(loose.colorHex, "#34C759");
    EXPECT_EQ(loose.title, "Untitled");
    EXPECT_FALSE(loose.calendarIdentifier);
    // Two components are too few for red, green and blue, so the result is the same fallback
    // colour as for an event without a calendar.
    EXPECT_EQ(Service::colorHex(std::vector<double> { 0.5, 0.5 }), "#34C759");
}

TEST_F(CalendarGlanceServiceTest, OpensTheCalendarsPrivacyPane) {
    Service service;
    service.openPrivacySettings();
    ASSERT_FALSE(sim.permissions.openedPanes().empty());
    EXPECT_EQ(sim.permissions.openedPanes().back(),
              "x-apple.systempreferences:com.apple.preference.security?Privacy_Calendars");
}

}
}
