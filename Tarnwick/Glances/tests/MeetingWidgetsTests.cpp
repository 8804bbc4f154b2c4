// The Teams, today and next-meeting widgets against a real view model on the Sim machine.
#include <memory>

#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Glances/CalendarCompactFace.hpp"
#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Glances/GlanceWidgetEditChrome.hpp"
#include "Tarnwick/Glances/GlanceWidgetView.hpp"
#include "Tarnwick/Glances/NextMeetingGlanceWidget.hpp"
#include "Tarnwick/Glances/TeamsGlanceWidget.hpp"
#include "Tarnwick/Glances/TodayGlanceWidget.hpp"
#include "Tarnwick/Intents/IslandSiriContext.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"

namespace tarnwick {
namespace {

using namespace ui::testing;
using Event = CalendarGlanceService::GlanceEvent;
using Access = CalendarGlanceService::AccessState;
using Presence = TeamsLocalService::Presence;

// Time is cut down to whole minutes, so 59 min 59 s reads 59 and not 60. A start less than a
// minute ahead would truncate to 0 and is raised to 1. At 3600 s the text changes to hours and
// minutes and has no unit for days, so 25 h 1 min stays "25H 1M".
TEST(MeetingCountdown, WholeMinutesTruncatedNeverZeroAndNowFromTheStart) {
    const Date now = Date::fromTimeIntervalSince1970(1'800'000'000);
    const std::pair<double, const char*> cases[] = {
        { -3600, "NOW" }, { 0, "NOW" }, { 20, "IN 1 MIN" }, { 30, "IN 1 MIN" }, { 59, "IN 1 MIN" }, { 60, "IN 1 MIN" },
        { 45 * 60, "IN 45 MIN" }, { 59 * 60 + 59, "IN 59 MIN" }, { 3600, "IN 1H 0M" }, { 65 * 60, "IN 1H 5M" },
        { 90 * 60, "IN 1H 30M" }, { 25 * 3600 + 60, "IN 25H 1M" },
    };
    for (const auto& [ahead, text] : cases) EXPECT_EQ(meetingCountdownText(now.addingTimeInterval(ahead), now), text) << ahead;
}

// Both functions are static, so the table needs neither a view nor a model. The running flag
// matters when there is no presence: it then decides between RUNNING and OFFLINE, both in the
// secondary ink.
TEST(TeamsPresence, LabelsAndColoursByPresence) {
    const auto scheme = ui::ColorScheme::dark;
    struct Case {
        std::optional<Presence> presence;
        bool running;
        const char* label;
        ui::Color colour;
    };
    const Case cases[] = {
        { Presence::available, true, "AVAILABLE", glanceGreen },
        { Presence::busy, true, "BUSY", glanceRed },
        { Presence::doNotDisturb, true, "DO NOT DISTURB", glanceRed },
        { Presence::inAMeeting, true, "IN A MEETING", glanceRed },
        { Presence::inACall, true, "IN A CALL", glanceRed },
        { Presence::presenting, true, "PRESENTING", glanceRed },
        { Presence::away, true, "AWAY", glanceOrange },
        { Presence::beRightBack, true, "BE RIGHT BACK", glanceOrange },
        { Presence::offline, true, "OFFLINE", glanceSecondaryInk(scheme) },
        { std::nullopt, true, "RUNNING", glanceSecondaryInk(scheme) },
        { std::nullopt, false, "OFFLINE", glanceSecondaryInk(scheme) },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TeamsWidget::presenceLabel(c.presence, c.running), c.label);
        EXPECT_EQ(TeamsWidget::presenceColor(c.presence, scheme), c.colour) << c.label;
    }
}

// Member order matters here: the machine is built on the loop, so the loop comes first and is
// destroyed after it, and the start of today is computed from the calendar declared just above.
struct MeetingWidgets : ::testing::Test {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    std::shared_ptr<IslandViewModel> model = std::make_shared<IslandViewModel>();
    const Calendar calendar = Calendar::current();
    Date today = calendar.startOfDay(Date::now());

    // A destructor body runs before the members are destroyed, so the defaults are written out
    // while the loop and the machine still exist.
    ~MeetingWidgets() override { (void)UserDefaults::standard().synchronize(); }
    // Builds an event from hours counted from today's midnight. Values past 24 fall on the next
    // day: 33 is 09:00 tomorrow and 24.5 is half past midnight. The id comes from the title, so
    // two events with the same title share an id. The calendar and the Siri details stay unset,
    // and a test that needs them must fill them in.
    Event event(const char* title, double startHours, double endHours, bool allDay = false, const char* link = nullptr) {
        Event e;
        e.id = std::string("id-") + title;
        e.title = title;
        e.start = today.addingTimeInterval(startHours * 3600);
        e.end = today.addingTimeInterval(endHours * 3600);
        e.isAllDay = allDay;
        e.colorHex = "#3366FF";
        if (link) e.joinURL = Url::parse(link);
        return e;
    }
    // Writes the calendar service's state directly, with no fetch from the event store, and grants
    // access as part of it. The count is passed apart from the list, so a test can claim more
    // events than it supplies. Leaving out the last argument clears an earlier event for tomorrow.
    void setDay(std::vector<Event> events, std::int64_t count, std::optional<Event> tomorrow = std::nullopt) {
        auto& c = *model->calendarGlance;
        c.accessState = Access::authorized;
        c.todaysEvents = std::move(events);
        c.todaysEventCount = count;
        c.tomorrowFirstEvent = std::move(tomorrow);
    }
    // Holds the ids last reported by the preference callback that laidOut() installs. It lives in
    // the fixture because that callback captures the fixture and not the view.
    std::vector<std::string> entities;
    // Lays out one widget over the shared model. Span 1 is 140 wide, while 2 and 3 both get 292.
    // The editing face goes on first and the Siri scope around it, with the callback outermost so
    // that it sees the ids coming up from inside. The Siri key in the environment is on in each
    // case, which leaves the siri argument to switch the scope.
    std::unique_ptr<LaidOutView> laidOut(GlanceModule module, int span, bool editing = false, bool siri = false) {
        const double width = span == 1 ? 140 : 292;
        ui::View v = glanceWidgetEditingFace(ui::View(GlanceWidgetView { module, span, model }).frame(ui::size(width, 140)), editing);
        v = islandSiriContextScope(v, siri).onPreferenceChange<IslandSiriEntitiesKey>([this](const std::vector<std::string>& ids) { entities = ids; });
        auto out = std::make_unique<LaidOutView>(v, ui::ProposedSize { width, 140 },
                                                 ui::Environment {}.with<IslandLayoutScaleKey>({ 1, 2 }).with<IslandSiriContextEnabledKey>(true), nullptr,
                                                 &loop.main());
        // Runs whatever the first layout put on the loop, so callers see a settled view.
        loop.runUntilIdle();
        return out;
    }
    // Moves the model's clock to an hour of today, not the loop's own time, and then lets views
    // that are already laid out catch up.
    void at(double hours) {
        model->clock.now = today.addingTimeInterval(hours * 3600);
        loop.runUntilIdle();
    }
};

// The blocks drop each view before the model changes, so the first three states are read from a
// fresh layout. The last view is kept while the clock moves, which also checks that it updates in
// place.
TEST_F(MeetingWidgets, TeamsShowsItsStatusWithoutAMeetingAndTheMeetingWithItsCountdownWhileItRuns) {
    auto& teams = *model->teamsLocal;
    {
        auto v = laidOut(GlanceModule::teams, 2);
        EXPECT_TRUE(v->find(text("Not running")));
        EXPECT_TRUE(v->find(text("OPEN TEAMS →")));
        EXPECT_TRUE(v->find(text("OFFLINE")));
    }
    // The presence is still unset here, so the label comes from the running flag alone.
    teams.isRunning = true;
    teams.accessibilityBlocked = true;
    {
        auto v = laidOut(GlanceModule::teams, 1);
        EXPECT_TRUE(v->find(text("RUNNING")));
        EXPECT_TRUE(v->find(text("Teams")));
        EXPECT_TRUE(v->find(text("ACCESS NEEDED")));
    }
    teams.accessibilityBlocked = false;
    teams.presence = Presence::busy;
    teams.unreadBadge = std::string("3");
    {
        auto v = laidOut(GlanceModule::teams, 1);
        EXPECT_TRUE(v->find(text("3 unread")));
        EXPECT_TRUE(v->find(text("ALL CAUGHT UP")));
        EXPECT_TRUE(v->find(text("BUSY")));
    }
    // With a timed event the event takes the main block, access or not; the badge stays in the header only.
    teams.accessibilityBlocked = true;
    // 8.9 h is 08:54, six minutes before the 09:00 Standup.
    at(8.9);
    setDay({ event("Standup", 9, 9.5), event("Review", 14, 15) }, 2);
    auto v = laidOut(GlanceModule::teams, 2);
    EXPECT_TRUE(v->find(text("Standup")));
    EXPECT_TRUE(v->find(text("IN 6 MIN")));
    EXPECT_FALSE(v->find(text("ACCESS NEEDED")));
    EXPECT_FALSE(v->find(text("3 unread")));
    EXPECT_FALSE(v->find(text("Join"))) << "no link, no button";
    // Standup ended at 09:30, yet at 10:00 it keeps its place and Review at 14:00 does not take
    // over.
    at(10);
    EXPECT_TRUE(v->find(text("NOW"))) << "the first timed event stays all day";
    EXPECT_FALSE(v->find(text("Review")));
}

TEST_F(MeetingWidgets, JoinOpensTheLinkEvenWhileTeamsIsNotRunningButNotWhileEditing) {
    at(8);
    setDay({ event("Sync", 9, 10, false, "msteams:/l/meetup-join/abc") }, 1);
    for (const auto module : { GlanceModule::teams, GlanceModule::nextMeeting }) {
        // The list of opened links grows across both modules, so each pass compares with its own
        // starting size: 0 to 1 for Teams, then 1 to 2 for the next meeting.
        const std::size_t before = sim.workspace.openedURLs().size();
        {
            auto editing = laidOut(module, 2, true);
            // The result of the click is ignored, because a click may or may not land on something
            // while editing. What counts is that no link is opened.
            editing->click(text("Join"));
            loop.runUntilIdle();
            EXPECT_EQ(sim.workspace.openedURLs().size(), before) << toRaw(module);
        }
        auto v = laidOut(module, 2);
        if (module == GlanceModule::teams) EXPECT_TRUE(v->find(text("Not running")));
        // The click must hit the button, otherwise the count below would say nothing about the
        // link.
        ASSERT_TRUE(v->click(text("Join"))) << toRaw(module);
        loop.runUntilIdle();
        ASSERT_EQ(sim.workspace.openedURLs().size(), before + 1) << toRaw(module);
        EXPECT_EQ(sim.workspace.openedURLs().back(), "msteams:/l/meetup-join/abc");
    }
}

TEST_F(MeetingWidgets, NextMeetingStates) {
    {
        // setDay() has not been called yet, so the calendar is still without access.
        auto v = laidOut(GlanceModule::nextMeeting, 1);
        EXPECT_TRUE(v->find(text("MEETING")));
        EXPECT_TRUE(v->find(text("Needs Calendar")));
        // A tap in the middle of the 140 by 140 face. The today widget does ask for access when
        // tapped in this state; this one must not.
        v->click({ 70, 70 });
        loop.runUntilIdle();
        EXPECT_EQ(sim.eventStore.requestCount(platform::EventEntityType::event), 0) << "no action without access";
    }
    setDay({ event("Holiday", 0, 24, true) }, 1);
    {
        auto v = laidOut(GlanceModule::nextMeeting, 1);
        EXPECT_TRUE(v->find(text("Clear"))) << "all-day events count as none";
        EXPECT_TRUE(v->find(text("NOTHING SCHEDULED")));
    }
    at(8 + 55.0 / 60);
    // Holiday starts at midnight, before Standup, but is skipped as an all-day event, so the
    // countdown runs from 08:55 to 09:00.
    setDay({ event("Standup", 9, 9.5), event("Holiday", 0, 24, true) }, 2);
    auto v = laidOut(GlanceModule::nextMeeting, 2);
    EXPECT_TRUE(v->find(text("IN 5 MIN")));
    // The expected text comes from the widget's own formatter, so the check holds whatever the
    // machine's locale.
    EXPECT_TRUE(v->find(text(NextMeetingWidget::startText(event("Standup", 9, 9.5)))));
    EXPECT_FALSE(v->find(text("Join")));
}

TEST_F(MeetingWidgets, TodayFacesBySpanAndCompactFace) {
    setDay({ event("Standup", 9, 9.5) }, 1);
    // The expected names are made with the widget's own function, which keeps the test independent
    // of the current day and language.
    const std::string weekday = TodayWidget::upperDateText(Date::now(), "EEEE");
    const std::string month = TodayWidget::upperDateText(Date::now(), "MMMM");
    // The compact face setting picks between month and day at span 1. The wide spans below run
    // with it still set to day and show both.
    model->calendarCompactFace = CalendarCompactFace::month;
    {
        auto v = laidOut(GlanceModule::today, 1);
        EXPECT_TRUE(v->find(text(month)));
        EXPECT_FALSE(v->find(text(weekday)));
        EXPECT_FALSE(v->find(text("Standup")));
    }
    model->calendarCompactFace = CalendarCompactFace::day;
    {
        auto v = laidOut(GlanceModule::today, 1);
        EXPECT_TRUE(v->find(text(weekday)));
        EXPECT_TRUE(v->find(text("Standup")));
        EXPECT_FALSE(v->find(text(month)));
        EXPECT_FALSE(v->find(text("1 EVENTS"))) << "the count is the wide face's";
    }
    for (const int span : { 2, 3 }) {
        auto v = laidOut(GlanceModule::today, span);
        EXPECT_TRUE(v->find(text(weekday))) << span;
        EXPECT_TRUE(v->find(text(month))) << span;
        EXPECT_TRUE(v->find(text("1 EVENTS"))) << span;
        // Compares the right edge of the event with the left edge of the month name, so the two
        // columns may not overlap.
        EXPECT_LT(v->frameOf(text("Standup")).maxX(), v->frameOf(text(month)).minX()) << "events left, month right";
    }
}

TEST_F(MeetingWidgets, TodayCountsTheRestAndFallsBackToTomorrow) {
    // The count, not the list, drives both texts: 9 events with one shown leaves "+8 MORE TODAY",
    // although three events are supplied.
    setDay({ event("Standup", 9, 9.5), event("Lunch", 12, 13), event("Holiday", 0, 24, true) }, 9);
    {
        auto v = laidOut(GlanceModule::today, 2);
        EXPECT_TRUE(v->find(text("+8 MORE TODAY")));
        EXPECT_TRUE(v->find(text("9 EVENTS")));
        EXPECT_FALSE(v->find(text("Lunch"))) << "only the first event shows";
    }
    // One event leaves nothing more to announce, and zero must not turn into a negative number;
    // both give an empty text.
    EXPECT_EQ(TodayWidget::moreText(1), "");
    EXPECT_EQ(TodayWidget::moreText(0), "");
    // An all-day event is shown here, whereas the next-meeting widget treats it as none.
    setDay({ event("Holiday", 0, 24, true) }, 1);
    {
        auto v = laidOut(GlanceModule::today, 1);
        EXPECT_TRUE(v->find(text("ALL-DAY")));
        EXPECT_FALSE(v->find(text("+0 MORE TODAY")));
    }
    setDay({}, 0);
    {
        auto v = laidOut(GlanceModule::today, 2);
        EXPECT_TRUE(v->find(text("NO MORE EVENTS TODAY")));
        EXPECT_TRUE(v->find(text("0 EVENTS")));
    }
    // Only an event with its calendar and its details makes an entity.
    auto standup = event("Standup", 33, 34);
    standup.calendarIdentifier = "cal-1";
    standup.calendarTitle = "Work";
    // Details with nothing filled in are enough; it is their presence that counts.
    standup.siriDetails = CalendarGlanceService::SiriDetails {};
    setDay({}, 0, standup);
    auto v = laidOut(GlanceModule::today, 1, false, true);
    EXPECT_TRUE(v->find(text("TOMORROW \u2014 STANDUP")));
    // Brings the view tree up to date before the ids are read, since they arrive through the
    // preference callback.
    v->root().update();
    EXPECT_EQ(entities, (std::vector<std::string> { "id-Standup" }));
}

TEST_F(MeetingWidgets, TodayTimesInBothHourCyclesWithoutTheDate) {
    // Ends at 00:30 the next day. The range still shows two plain times, with no date to mark the
    // change of day.
    const Event late = event("Late", 23, 24.5);
    EXPECT_EQ(TodayWidget::timeRangeText(late, "en_GB", calendar.timeZone()), "23:00\u201300:30");
    // For the 12-hour form just the AM marker and the en dash are checked, so the exact spacing
    // around them is left open.
    const std::string twelve = TodayWidget::timeRangeText(event("Early", 9, 9.5), "en_US", calendar.timeZone());
    EXPECT_NE(twelve.find("AM"), std::string::npos) << twelve;
    EXPECT_NE(twelve.find("\u2013"), std::string::npos) << twelve;
}

TEST_F(MeetingWidgets, TodayWithoutAccessAsksOrOpensTheSettings) {
    {
        auto v = laidOut(GlanceModule::today, 2);
        EXPECT_TRUE(v->find(text("Calendar access needed")));
        EXPECT_TRUE(v->find(text("Grant access")));
        // With access not yet decided, a tap on the face sends one request to the event store.
        v->click({ 20, 120 });
        loop.runUntilIdle();
        EXPECT_EQ(sim.eventStore.requestCount(platform::EventEntityType::event), 1);
    }
    // Once access is denied a tap opens a settings pane instead, and the request count checked at
    // the end stays at 1.
    model->calendarGlance->accessState = Access::denied;
    auto v = laidOut(GlanceModule::today, 1);
    EXPECT_TRUE(v->find(text("Open Settings")));
    v->click({ 20, 20 });
    loop.runUntilIdle();
    EXPECT_EQ(sim.permissions.openedPanes().size(), 1u);
    EXPECT_EQ(sim.eventStore.requestCount(platform::EventEntityType::event), 1);
}

}
}
