/*
 * Runs the reminders service against a simulated event store and a virtual clock fixed at 14:00 on
 * 16 December 2025. A test first fills the store and sets the authorization, then creates a
 * service, triggers a refresh or an action, lets the loop settle and reads the service's published
 * state. Results arrive through the loop, so a check made before settling sees the old state,
 * except where a test shows that the service answers at once. The due dates are written for that
 * fixed day and change their meaning if it moves.
 */
#include <utility>

#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Glances/RemindersGlanceService.hpp"
#include "Tarnwick/Island/SystemPromptYield.hpp"

namespace tarnwick {
namespace remindersglanceservicetests {
namespace {

using platform::EventAuthorizationStatus;
using platform::EventCalendar;
using platform::StoredReminder;
using Service = RemindersGlanceService;

constexpr auto reminderType = platform::EventEntityType::reminder;

class RemindersGlanceServiceTest : public ::testing::Test {
protected:
    // The date is set before a test can create a service, so today and tomorrow are known from the
    // start. Access is not granted here; tests that need it call authorize().
    RemindersGlanceServiceTest() {
        loop.setWallDate(*calendar.date({ 2025, 12, 16, 14, 0, 0 }));
        sim.eventStore.addCalendar(reminderType, home);
        sim.eventStore.addCalendar(reminderType, work);
    }

    void authorize() { sim.eventStore.setAuthorizationStatus(reminderType, EventAuthorizationStatus::fullAccess); }
    // The condition is never true, so the loop runs for the full 0.15 and pending fetches and
    // saves can finish.
    void settle() { loop.runUntil([] { return false; }, 0.15); }

    // One optional date sets both the completed flag and the completion date, so the two cannot
    // disagree. Returns the string the store answers with.
    std::string add(std::string title, std::optional<DateComponents> due, const EventCalendar& list,
                    std::optional<Date> completedAt = std::nullopt) {
        StoredReminder r;
        r.title = std::move(title);
        r.dueDateComponents = due;
        r.calendar = list;
        r.completed = completedAt.has_value();
        r.completionDate = completedAt;
        return sim.eventStore.addReminder(r);
    }
    // With an hour given, the reminder counts as having a due time; dueOn() leaves the time out,
    // and the reminder is then due on the day as a whole.
    static DateComponents dueAt(int day, int hour) { return { 2025, 12, day, hour, 0, 0 }; }
    static DateComponents dueOn(int day) { return DateComponents::dateOnly(2025, 12, day); }

    static std::vector<std::string> titles(const std::vector<Service::Reminder>& reminders) {
        std::vector<std::string> out;
        for (const auto& r : reminders) out.push_back(r.title);
        return out;
    }

    // The machine is built on the loop, so the loop must stay declared before it.
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    const Calendar calendar = Calendar::current();
    // The colour parts 1, 0.5 and 0 become #FF8000, with the half rounded up to 80 in hex.
    const EventCalendar home { "HOME", "home", std::vector<double> { 1, 0.5, 0 } };
    // It has no colour, so its reminders fall back to #0A84FF. Its title differs from its
    // identifier so that the two orders can be told apart: by identifier HOME would come first, by
    // title Errands does.
    const EventCalendar work { "WORK", "Errands", std::nullopt };
};

TEST_F(RemindersGlanceServiceTest, WithoutAnEventStoreNothingIsShownAndAccessStaysRefused) {
    // The store is taken away before the service is created and put back after the service is
    // gone, so the service never sees one.
    const auto kept = std::exchange(sim.services().eventStore, nullptr);
    {
        Service service;
        EXPECT_EQ(service.accessState.get(), Service::AccessState::denied);
        service.start();
        service.requestAccess();
        service.addReminder("Buy milk");
        settle();
        EXPECT_EQ(service.accessState.get(), Service::AccessState::denied);
        EXPECT_TRUE(service.dueToday->empty());
        EXPECT_TRUE(service.lists->empty());
        EXPECT_EQ(service.dueTodayCount.get(), 0);
        service.stop();
    }
    sim.services().eventStore = kept;
    // The simulated store itself was there all along and can confirm that no request reached it.
    EXPECT_EQ(sim.eventStore.requestCount(reminderType), 0);
}

TEST_F(RemindersGlanceServiceTest, OrdersByDueThenTitleWithOverdueIncludedAndCountsAll) {
    authorize();
    add("Buy milk", dueAt(16, 9), home);
    // Same due time as "Buy milk", so the title decides. It comes first only because case is
    // ignored; in plain character order a capital B goes before a small a.
    add("apples", dueAt(16, 9), home);
    add("Today, no time", dueOn(16), home);
    add("Overdue", dueOn(15), work);
    add("Undated", std::nullopt, home);  // not due by tonight: the store does not deliver it
    // Four evening reminders bring the number due to eight: one overdue, one without a time, two
    // at 09:00 and these. Six are shown, so the list ends at "Evening 19" while the count stays at
    // 8.
    for (int h = 18; h < 22; ++h) add("Evening " + std::to_string(h), dueAt(16, h), home);
    // Added before the earlier one, so order of insertion cannot give the right answer for
    // tomorrow.
    add("Tomorrow late", dueAt(17, 18), home);
    add("Tomorrow early", dueAt(17, 7), work);
    // Finished one minute before midnight, so it does not count as completed today; the next one,
    // finished at 08:00, does.
    add("Done yesterday", dueOn(15), home, *calendar.date({ 2025, 12, 15, 23, 59, 0 }));
    add("Done this morning", dueOn(16), home, *calendar.date({ 2025, 12, 16, 8, 0, 0 }));

    Service service;
    service.refresh(false);
    settle();
    EXPECT_EQ(titles(service.dueToday.get()),
              (std::vector<std::string> { "Overdue", "Today, no time", "apples", "Buy milk", "Evening 18", "Evening 19" }));
    EXPECT_EQ(service.dueTodayCount.get(), 8);
    EXPECT_EQ(service.completedTodayCount.get(), 1);
    ASSERT_TRUE(service.tomorrowFirst.get());
    EXPECT_EQ(service.tomorrowFirst.get()->title, "Tomorrow early");
    EXPECT_EQ(service.tomorrowFirst.get()->colorHex, "#0A84FF");
    EXPECT_TRUE(service.dueToday.get()[2].hasDueTime);
    EXPECT_FALSE(service.dueToday.get()[1].hasDueTime);
    EXPECT_EQ(service.dueToday.get()[2].colorHex, "#FF8000");
    // Lists by title, case ignored.
    ASSERT_EQ(service.lists.get().size(), 2u);
    EXPECT_EQ(service.lists.get()[0].title, "Errands");
}

TEST_F(RemindersGlanceServiceTest, RefreshesAreThrottledAndAccessLossClearsAllButTheLists) {
    authorize();
    add("Due", dueOn(16), home);
    Service service;
    service.refresh(false);
    settle();
    ASSERT_EQ(service.dueTodayCount.get(), 1);
    // The service does not notice this by itself; the count stays at 1 until a refresh gets
    // through.
    add("Second", dueOn(16), home);
    // After 120 seconds the refresh is still held back, and one second more lets it through.
    loop.advance(120);
    service.refresh(false);
    settle();
    EXPECT_EQ(service.dueTodayCount.get(), 1);
    loop.advance(1);
    service.refresh(false);
    settle();
    EXPECT_EQ(service.dueTodayCount.get(), 2);

    sim.eventStore.setAuthorizationStatus(reminderType, EventAuthorizationStatus::denied);
    // Follows the last fetch closely, yet the loss of access takes effect: the throttle does not
    // delay it, and the data is cleared at once, without settling.
    service.refresh(false);
    EXPECT_EQ(service.accessState.get(), Service::AccessState::denied);
    EXPECT_TRUE(service.dueToday.get().empty());
    EXPECT_EQ(service.dueTodayCount.get(), 0);
    EXPECT_EQ(service.lists.get().size(), 2u);
}

TEST_F(RemindersGlanceServiceTest, SelectingAListStoresItAndRefreshesOnlyOnAChange) {
    authorize();
    add("Home thing", dueOn(16), home);
    add("Work thing", dueOn(16), work);
    Service service;
    // With no list picked, reminders from both lists count.
    service.refresh(true);
    settle();
    EXPECT_EQ(service.dueTodayCount.get(), 2);

    // Picking a list starts its own refresh; the test asks for none.
    service.selectList("WORK");
    EXPECT_EQ(UserDefaults::standard().string(Service::listKey), "WORK");
    settle();
    EXPECT_EQ(titles(service.dueToday.get()), std::vector<std::string> { "Work thing" });
    EXPECT_EQ(service.selectedList()->title, "Errands");

    // Compares the number of refreshes asked for, since picking the same list again would leave
    // the visible data unchanged either way.
    const int requests = service.refreshRequests();
    service.selectList("WORK");
    EXPECT_EQ(service.refreshRequests(), requests);

    // Going back to all lists removes the stored key instead of saving an empty value.
    service.selectList(std::nullopt);
    EXPECT_FALSE(UserDefaults::standard().object(Service::listKey));
    EXPECT_EQ(service.refreshRequests(), requests + 1);

    // A deleted pick covers every list and stays stored.
    service.selectList("GONE");
    settle();
    EXPECT_EQ(service.dueTodayCount.get(), 2);
    EXPECT_FALSE(service.selectedList());
    // A second service reads the pick back from the defaults, including one that matches no list.
    Service reopened;
    EXPECT_EQ(reopened.listIdentifier.get(), "GONE");
}

TEST_F(RemindersGlanceServiceTest, AddingTrimsPicksTheListAndReportsFailures) {
    authorize();
    // The default list differs from the picked one, so the saved reminder shows which takes
    // precedence: the pick does.
    sim.eventStore.setDefaultReminderList("HOME");
    Service service;
    service.selectList("WORK");
    settle();
    service.addReminder("  Call the plumber \n");
    settle();
    auto stored = sim.eventStore.reminders();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].title, "Call the plumber");
    EXPECT_EQ(stored[0].calendar->calendarIdentifier, "WORK");
    // A new reminder is due today as a date without a time.
    EXPECT_EQ(stored[0].dueDateComponents, DateComponents::dateOnly(2025, 12, 16));
    EXPECT_EQ(service.dueTodayCount.get(), 1);  // refreshed

    // Nothing is left after trimming, so nothing is saved, and this is not reported as an error.
    service.addReminder(" \n ");
    settle();
    EXPECT_EQ(sim.eventStore.reminders().size(), 1u);
    EXPECT_FALSE(service.lastError.get());

    // Saves keep failing until this is cleared with an empty value below.
    sim.eventStore.failSaves(Error("EventStore", 2, "The disk is full."));
    service.addReminder("Second");
    settle();
    EXPECT_EQ(service.lastError.get(), "Couldn't add \u201CSecond\u201D: The disk is full.");

    sim.eventStore.failSaves(std::nullopt);
    // With both the picked and the default list gone there is nowhere to save. The error is set
    // immediately, before the loop runs.
    sim.eventStore.removeCalendar("WORK");
    sim.eventStore.removeCalendar("HOME");
    service.addReminder("Nowhere");
    EXPECT_EQ(service.lastError.get(), "There's no Reminders list to add to.");
}

TEST_F(RemindersGlanceServiceTest, CompletingUpdatesTheCountsWithoutARefresh) {
    authorize();
    // Seven reminders from 08:00 to 14:00, one more than the list shows.
    for (int h = 8; h < 15; ++h) add("At " + std::to_string(h), dueAt(16, h), home);
    Service service;
    service.refresh(true);
    settle();
    ASSERT_EQ(service.dueTodayCount.get(), 7);
    const auto first = service.dueToday.get()[0];
    // The service adjusts its own figures: shown 6 to 5, due 7 to 6, completed 0 to 1.
    service.complete(first);
    settle();
    EXPECT_EQ(service.dueToday.get().size(), 5u);  // not topped up until the next refresh
    EXPECT_EQ(service.dueTodayCount.get(), 6);
    EXPECT_EQ(service.completedTodayCount.get(), 1);

    // The seventh is beyond the six shown: no count moves.
    Service::Reminder hidden = first;
    for (const auto& r : sim.eventStore.reminders())
        if (r.title == "At 14") hidden.id = r.calendarItemIdentifier;
    service.complete(hidden);
    settle();
    EXPECT_EQ(service.dueTodayCount.get(), 6);
    EXPECT_EQ(service.completedTodayCount.get(), 1);

    sim.eventStore.failSaves(Error("EventStore", 3, "Read-only."));
    // "At 8" is already gone, so "At 9" is first now. The failed save must leave the count at 6.
    service.complete(service.dueToday.get()[0]);
    settle();
    EXPECT_EQ(service.lastError.get(), "Couldn't complete \u201CAt 9\u201D: Read-only.");
    EXPECT_EQ(service.dueTodayCount.get(), 6);
}

TEST_F(RemindersGlanceServiceTest, TheCountNeverGoesBelowZero) {
    authorize();
    add("Only", dueOn(16), home);
    Service service;
    service.refresh(true);
    settle();
    // Completing would now take the count from 0 to -1; it must stop at 0 while the reminder still
    // leaves the list.
    service.dueTodayCount = 0;  // a count already taken down by another path
    service.complete(service.dueToday.get()[0]);
    settle();
    EXPECT_TRUE(service.dueToday.get().empty());
    EXPECT_EQ(service.dueTodayCount.get(), 0);
}

TEST_F(RemindersGlanceServiceTest, RequestingAccessStepsAsideAndThenFetches) {
    add("Due", dueOn(16), home);
    // The store will grant access, with no error, after a delay of 3, which leaves time to look at
    // the state while the prompt is open.
    sim.eventStore.answerRequests(reminderType, true, std::nullopt, 3);
    Service service;
    service.requestAccess();
    loop.advance(1);
    EXPECT_TRUE(SystemPromptYield::shared().isYielding.get());
    // Reaches the delay of 3 in total. Settling afterwards gives the fetch that follows the grant
    // time to finish, without a refresh from the test.
    loop.advance(2);
    settle();
    EXPECT_EQ(service.accessState.get(), Service::AccessState::authorized);
    EXPECT_EQ(service.dueTodayCount.get(), 1);
    // The yield is shared and outlives this service, so it must be released once the answer is in.
    EXPECT_FALSE(SystemPromptYield::shared().isYielding.get());
}

TEST_F(RemindersGlanceServiceTest, OpeningAReminderFallsBackToTheApplication) {
    Service service;
    Service::Reminder r { "SIM-1", "T", "", "#0A84FF", std::nullopt, false };
    service.openReminder(r);  // nothing opens the reminders scheme
    ASSERT_EQ(sim.workspace.openedURLs().size(), 1u);
    EXPECT_EQ(sim.workspace.openedURLs().back(), "file:///System/Applications/Reminders.app/");

    // With a handler for the scheme, the reminder opens directly by its identifier.
    sim.workspace.registerSchemeHandler("x-apple-reminderkit");
    service.openReminder(r);
    EXPECT_EQ(sim.workspace.openedURLs().back(), "x-apple-reminderkit://REMCDReminder/SIM-1");
    // The spaces keep this identifier from forming a link, so the application opens even though
    // the scheme now has a handler.
    r.id = "not a url";
    service.openReminder(r);
    EXPECT_EQ(sim.workspace.openedURLs().back(), "file:///System/Applications/Reminders.app/");

    service.openPrivacySettings();
    EXPECT_EQ(sim.permissions.openedPanes().back(),
              "x-apple.systempreferences:com.apple.preference.security?Privacy_Reminders");
}

}
}  // namespace remindersglanceservicetests
}
