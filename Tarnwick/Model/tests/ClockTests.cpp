/*
 * Runs the model's clock on virtual time and counts what it publishes, how often it ticks and what
 * hangs on its ticks. The central check plays one script twice, with a tick every second and with
 * a tick that rests between minutes, and expects the same result in every second. The remaining
 * tests cover wakes, the readouts that need seconds, the pruning and saving of the notification
 * history, and the time text. Announcements are counted from the moment a counter is made, so it
 * is made after the setup whose changes should not count.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "Tarnwick/Model/tests/StartedModelFixture.hpp"

namespace tarnwick {
namespace {

using Fixture = test::StartedModelFixture;

// An entry can be ingested long after it was delivered. Pruning looks at both dates, so the
// ingestion date is left empty unless a test is about it.
AppNotificationState entry(std::string id, Date delivered, std::optional<Date> ingested = std::nullopt) {
    AppNotificationState n;
    n.identifier = std::move(id);
    n.bundleIdentifier = "org.example.mail";
    n.deliveredAt = delivered;
    n.ingestedAt = ingested;
    return n;
}

TEST_F(Fixture, TenIdleMinutesPublishTheTimeOnceAMinuteAndNothingElse) {
    // The clock's announcements only: the notification capture's reports stay out.
    model->notificationIntegrationEnabled = false;
    model->start();
    addIsland();
    model->syncServicesWithDemand();
    loop.runUntilIdle();
    // Counting begins once the start and the demand sync have settled; their announcements would
    // otherwise be added to the ten of the idle minutes.
    auto counts = countAnnouncements();
    loop.advance(600);
    EXPECT_EQ(counts->clock, 10);
    EXPECT_EQ(counts->model, 0);
    // Ten minutes hold 600 seconds, but only about one tick a minute is allowed. The upper bound
    // of 12 leaves room for a tick or two to get in step.
    EXPECT_GE(model->clockTickCount(), 10) << "the tick rests between minutes";
    EXPECT_LE(model->clockTickCount(), 12) << model->clockTickCount();
}

// One scripted session, second by second: what the clock published and whether the timer rang.
struct ClockRecord {
    // One entry for each second of the script, empty when the clock published nothing in it.
    std::vector<std::optional<Date>> published;
    std::vector<bool> ringing;
    int ticks { 0 };
};

ClockRecord runClockScript(bool keepsEverySecond) {
    // The empty TestBody makes the fixture a concrete class that can be built outside TEST_F, so
    // each call gets its own loop and model. GoogleTest does not run SetUp on an object made this
    // way.
    struct Run : test::StartedModelFixture {
        void TestBody() override {}
    } run;
    ClockRecord record;
    auto& model = *run.model;
    model.clockKeepsEverySecond = keepsEverySecond;
    // The quarter second also keeps the start off a whole second.
    run.loop.advance(17.25);  // start off the minute
    model.start();
    auto& island = run.addIsland();
    model.syncServicesWithDemand();
    std::optional<Date> published;
    // The first value is the current time handed over on subscribing, not a publication, so it is
    // dropped. The sink writes to a local declared before it, which therefore outlives the
    // subscription.
    Cancellable watch = model.clock.now.publisher().dropFirst().sink([&](const Date& d) { published = d; });
    const auto seconds = [&](int n) {
        for (int i = 0; i < n; ++i) {
            // Cleared before each advance, so a value from an earlier second is not recorded
            // again.
            published.reset();
            run.loop.advance(1);
            record.published.push_back(published);
            record.ringing.push_back(model.timerRinging.get());
        }
    };
    seconds(130);
    model.clockShowsSeconds = true;
    seconds(7);
    model.clockShowsSeconds = false;
    seconds(65);
    // Opening the time panel and then the battery panel moves from a readout with seconds to one
    // without, while a panel stays open.
    island.activeCrownSlot = EarSlot::time;
    seconds(4);
    island.activeCrownSlot = EarSlot::battery;
    seconds(3);
    island.activeCrownSlot = std::nullopt;
    model.crownClockShowsSeconds = true;
    seconds(2);
    model.crownClockShowsSeconds = false;
    seconds(50);
    model.startTimer(2);
    seconds(31);
    // The pause stops the countdown but not the script. 31 s run before it and up to 100 s after
    // it, 131 in all, which is enough for the two minutes to end in the next stretch.
    model.toggleTimerPause();
    seconds(95);
    model.toggleTimerPause();
    seconds(100);  // the countdown ends and rings
    model.stopTimerRinging();
    seconds(40);
    model.nowPlaying = NowPlayingState { .title = "Song", .isPlaying = true };
    seconds(12);
    model.nowPlaying = NowPlayingState { .title = "Song" };
    seconds(80);
    // The sleep crosses at least two minute changes and wakes half a second out of step, so the
    // resting tick has to find its place again.
    run.sim.workspace.sleepFor(125.5);
    seconds(130);
    record.ticks = model.clockTickCount();
    return record;
}

TEST(ClockRest, ARestingTickDecidesEverythingOnTheSecondAPlainTimerWould) {
    const ClockRecord plain = runClockScript(true);
    const ClockRecord resting = runClockScript(false);
    // The loop below indexes both records by the same position, so unequal lengths must stop the
    // test here.
    ASSERT_EQ(plain.published.size(), resting.published.size());
    for (std::size_t i = 0; i < plain.published.size(); ++i) {
        SCOPED_TRACE("second " + std::to_string(i + 1));
        EXPECT_EQ(plain.published[i], resting.published[i]);
        EXPECT_EQ(plain.ringing[i], resting.ringing[i]);
    }
    // Two records that both never rang would also agree, so the ringing itself is checked.
    EXPECT_TRUE(std::find(plain.ringing.begin(), plain.ringing.end(), true) != plain.ringing.end()) << "the countdown rang";
    // The script records 749 seconds and the plain tick fires once in each, the time asleep adding
    // none. The resting tick must stay below 374.
    EXPECT_EQ(plain.ticks, int(plain.published.size()));
    EXPECT_LT(resting.ticks, plain.ticks / 2);
}

TEST_F(Fixture, AfterAWakeTheRestingTickPublishesTheNewMinuteAtTheNextSecond) {
    model->start();
    loop.advance(2);
    // This is the last published time, which may lag the real time while the clock rests. The
    // difference after the sleep can therefore exceed 3600 s, and the check is a lower bound.
    const Date before = model->clock.now.get();
    sim.workspace.sleepFor(3600);
    loop.runUntilIdle();
    loop.advance(1);
    EXPECT_GE(model->clock.now->timeIntervalSince(before), 3600);
}

TEST_F(Fixture, TheClockPublishesEverySecondOnlyWhileASecondsReadoutShows) {
    model->start();
    auto& island = addIsland();
    // Each row turns one readout on, names the publications expected in 60 s, and turns it off
    // again so that the next row starts from rest. Paused countdowns and tracks show no moving
    // seconds and stay at one.
    const struct {
        const char* name;
        std::function<void()> show;
        std::function<void()> hide;
        int perMinute;
    } cases[] = {
        { "time panel open", [&] { island.activeCrownSlot = EarSlot::weekdayAndDate; },
          [&] { island.activeCrownSlot = std::nullopt; }, 60 },
        { "battery panel open", [&] { island.activeCrownSlot = EarSlot::battery; },
          [&] { island.activeCrownSlot = std::nullopt; }, 1 },
        { "island clock seconds", [&] { model->clockShowsSeconds = true; }, [&] { model->clockShowsSeconds = false; }, 60 },
        { "crown clock seconds", [&] { model->crownClockShowsSeconds = true; },
          [&] { model->crownClockShowsSeconds = false; }, 60 },
        { "running countdown", [&] { model->startTimer(60); }, [&] { model->cancelTimer(); }, 60 },
        { "paused countdown", [&] { model->startTimer(10); model->toggleTimerPause(); }, [&] { model->cancelTimer(); }, 1 },
        { "playing track", [&] { model->nowPlaying = NowPlayingState { .title = "Song", .isPlaying = true }; },
          [&] { model->nowPlaying = std::nullopt; }, 60 },
        { "paused track", [&] { model->nowPlaying = NowPlayingState { .title = "Song" }; },
          [&] { model->nowPlaying = std::nullopt; }, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.show();
        // Made after show(), so a publication caused by the switch itself is left out. Any 60 s
        // stretch holds exactly one minute change, so the counts are exact wherever the row
        // starts.
        auto counts = countAnnouncements();
        loop.advance(60);
        EXPECT_EQ(counts->clock, c.perMinute);
        c.hide();
        counts = countAnnouncements();
        loop.advance(60);
        EXPECT_EQ(counts->clock, 1) << "back to once a minute";
    }
}

TEST_F(Fixture, TheFirstPruneComesAMinuteAfterTheHistoryLoads) {
    model->start();
    const Date now = model->clock.now.get();
    model->notificationHistory = { entry("preview", now) };
    // The entry is only seconds old, so age cannot remove it; being a preview does, at the first
    // prune. That makes its disappearance mark the moment of the prune.
    model->notificationHistory.modify([](auto& h) { h.front().isPreview = true; });
    loop.advance(59);
    EXPECT_EQ(model->notificationHistory->size(), 1u);
    loop.advance(1);
    EXPECT_TRUE(model->notificationHistory->empty());
}

TEST_F(Fixture, PruningKeepsTheLastDayAndTheNewestTwoHundredFifty) {
    const Date now = model->clock.now.get();
    // Of the 262 entries, "old" is one second past the day and goes. The first was delivered three
    // days ago but ingested 23 hours ago, so it stays. The cap of 250 then leaves it and fresh0 to
    // fresh248.
    std::vector<AppNotificationState> history {
        entry("old but ingested lately", now.addingTimeInterval(-3 * 86400), now.addingTimeInterval(-23 * 3600)),
        entry("old", now.addingTimeInterval(-86401)),
    };
    for (int i = 0; i < 260; ++i) history.push_back(entry("fresh" + std::to_string(i), now.addingTimeInterval(-i)));
    model->notificationHistory = history;
    // These are fresh0 and fresh259. The second falls beyond the cap, so it must leave the queue
    // as well.
    model->notificationQueue = { history[2], history.back() };
    // Removed IDs are kept somewhat longer than the history's one day: 24.5 hours is still held,
    // 26 hours is not.
    model->removedNotificationHistoryIDs = { { "kept", now.addingTimeInterval(-24.5 * 3600) },
                                             { "dropped", now.addingTimeInterval(-26 * 3600) } };
    // A clearing mark two days old lies before everything the history can still hold, so pruning
    // drops it.
    model->notificationHistoryClearedBefore = now.addingTimeInterval(-2 * 86400);

    model->pruneNotificationHistory(false);
    ASSERT_EQ(model->notificationHistory->size(), 250u);
    EXPECT_EQ(model->notificationHistory->front().identifier, "old but ingested lately");
    EXPECT_EQ(model->notificationHistory->back().identifier, "fresh248");
    ASSERT_EQ(model->notificationQueue.size(), 1u) << "a queued notification that left the history goes too";
    EXPECT_EQ(model->notificationQueue.front().identifier, "fresh0");
    EXPECT_EQ(model->removedNotificationHistoryIDs.size(), 1u);
    EXPECT_TRUE(model->removedNotificationHistoryIDs.contains("kept"));
    EXPECT_FALSE(model->notificationHistoryClearedBefore);
    EXPECT_EQ(NotificationHistoryStore::shared().saveCount(), 1);
    EXPECT_EQ(NotificationHistoryStore::shared().pendingSnapshot()->notifications.size(), 250u);

    model->pruneNotificationHistory(false);
    EXPECT_EQ(NotificationHistoryStore::shared().saveCount(), 1) << "nothing changed, nothing saved";
    // The argument forces a save even though this prune removes nothing.
    model->pruneNotificationHistory(true);
    EXPECT_EQ(NotificationHistoryStore::shared().saveCount(), 2);
}

TEST_F(Fixture, AWaitingHistoryIsWrittenBeforeTheMachineSleeps) {
    model->start();
    model->saveNotificationHistory();
    ASSERT_TRUE(NotificationHistoryStore::shared().pendingSnapshot());
    ASSERT_FALSE(std::filesystem::exists(NotificationHistoryStore::fileURL()));
    sim.workspace.sleep();
    // Only work already due is run and no time is advanced, so the write comes from the sleep
    // notice and not from the save delay.
    loop.runUntilIdle();
    EXPECT_FALSE(NotificationHistoryStore::shared().pendingSnapshot());
    EXPECT_TRUE(std::filesystem::exists(NotificationHistoryStore::fileURL())) << "written before the delay ran out";
}

TEST_F(Fixture, TheTimeTextFollowsTheClockLocaleAndTheChosenSecondsFlag) {
    model->clock.now = Date::fromTimeIntervalSince1970(1798761600 + 9 * 3600 + 41 * 60 + 7);  // 09:41:07 UTC
    model->clockLocale = "de_DE";
    model->crownClockShowsSeconds = true;
    // The minutes read 41, so ":07" can only be the seconds. The flag is passed in, which lets one
    // method serve both clocks: the island's setting is left off while the crown's is on.
    EXPECT_EQ(model->formattedClockTime(model->clockShowsSeconds).find(":07"), std::string::npos);
    EXPECT_NE(model->formattedClockTime(model->crownClockShowsSeconds).find(":07"), std::string::npos);
    // The locale is read at each call, so the same instant now comes out in twelve-hour form.
    model->clockLocale = "en_US";
    EXPECT_NE(model->formattedClockTime(model->clockShowsSeconds).find("AM"), std::string::npos);
}

}
}
