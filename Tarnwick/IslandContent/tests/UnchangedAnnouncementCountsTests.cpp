// The island's root view reads dozens of the model's and the presentation's values: an assignment to either
// that changes nothing costs the island no update, compact or open.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "Tarnwick/Communication/NotificationCenterService.hpp"
#include "Tarnwick/SystemServices/WeatherGlanceService.hpp"
#include "Tarnwick/IslandContent/tests/ContentViewFixture.hpp"

namespace tarnwick::test {
namespace {

class IslandUnchangedAnnouncement : public ContentViewFixture {
protected:
    std::unique_ptr<ui::testing::LaidOutView> laid;

    void show(bool open) {
        if (open) expand();
        laid = laidOut();
        model->start();
        // The notification archive's first read ends on a background thread and changes what the model
        // tells of its sources: it must land before the checks, not during one.
        const auto& notifications = *model->notificationCenterService;
        ASSERT_TRUE(loop.runUntil([&] { return !notifications.isArchivePollInFlight() && !notifications.isPollInFlight(); }, 20));
        loop.runUntilIdle();
        loop.advance(2);  // the opening settles
        loop.runUntilIdle();
        (void)laid->record();
    }
    // The model's and the presentation's equal assignments, as the benchmark makes them.
    void checkNothingIsDone() {
        ui::Root& root = laid->root();
        const std::vector<std::pair<const char*, std::function<void()>>> announcements {
            { "the track", [&] { model->nowPlaying = model->nowPlaying.get(); } },
            { "the opacity", [&] { presentation->adaptiveOpacity.progress = presentation->adaptiveOpacity.progress.get(); } },
        };
        for (const auto& [what, announce] : announcements) {
            const int updates = root.updateCount(), bodies = root.bodyEvaluations(), recordings = root.recordings();
            announce();
            loop.runUntilIdle();
            EXPECT_TRUE(root.damage({ { 0, 0 }, { 700, 300 } }).isEmpty()) << what;
            EXPECT_EQ(root.updateCount(), updates) << what;
            EXPECT_EQ(root.bodyEvaluations(), bodies) << what;
            EXPECT_EQ(root.recordings(), recordings) << what << ": asking what changed records nothing either";
        }
        // The same views see a track that changed.
        NowPlayingState track = model->nowPlaying.get().value_or(NowPlayingState {});
        track.title = "Blue Train";
        track.isPlaying = true;
        const int bodies = root.bodyEvaluations();
        model->nowPlaying = track;
        loop.runUntilIdle();
        EXPECT_GT(root.bodyEvaluations(), bodies);
    }
};

TEST_F(IslandUnchangedAnnouncement, CompactEvaluatesRecordsAndDrawsNothing) {
    show(false);
    checkNothingIsDone();
}

TEST_F(IslandUnchangedAnnouncement, OpenEvaluatesRecordsAndDrawsNothing) {
    show(true);
    checkNothingIsDone();
}

// Open on Home with the track paused, nothing shown moves but the clock's minute: no timer, poll or tick of the
// model updates the island between minutes.
TEST_F(IslandUnchangedAnnouncement, OpenWithATrackPausedUpdatesOnlyForTheMinute) {
    presentation->expandedPage = ContentView::ExpandedPage(2);
    show(true);
    model->nowPlaying = blueTrain(false);
    ui::Root& root = laid->root();
    const auto seconds = [&](int n) {
        for (int i = 0; i < n; ++i) {
            loop.advance(1);
            loop.runUntilIdle();
        }
    };
    seconds(60);  // what the start began settles
    const int updates = root.updateCount(), ticks = model->clockTickCount();
    seconds(180);
    // The minute's three, and under load a reply or two that a real thread delivers late; a timer or a poll
    // would be dozens.
    EXPECT_LE(root.updateCount() - updates, 5) << "one update a minute";
    EXPECT_LE(model->clockTickCount() - ticks, 3) << "the clock ticks once a minute, not every second";
}

// Open on Home, a refresh of the weather that fails, as every opening starts one offline: the weather widget shows
// the progress, then the error's word, and only the few views that read the weather's flag or error are evaluated,
// not the pane and the ledger around them.
TEST_F(IslandUnchangedAnnouncement, AFailingWeatherRefreshEvaluatesOnlyTheWeatherWidget) {
    sim.geocoder.answer("Atlantis", {}, 1);  // no place, a second after it is asked
    presentation->expandedPage = ContentView::ExpandedPage(2);
    show(true);
    model->weather->setManualCity("Atlantis");
    loop.advance(1);
    loop.runUntilIdle();
    ASSERT_TRUE(model->weather->lastError.get());
    ASSERT_TRUE(laid->find(ui::testing::text("Unavailable")));
    ui::Root& root = laid->root();

    // Three refreshes: a reply a busy machine's thread delivers late, once, evaluates the whole island in one of
    // them at most; the fewest bodies are the refresh's own.
    int fewestStarting = std::numeric_limits<int>::max(), fewest = std::numeric_limits<int>::max();
    for (int trial = 0; trial < 3; ++trial) {
        SCOPED_TRACE(trial);
        const int bodies = root.bodyEvaluations();
        model->weather->refreshIfStale();
        ASSERT_TRUE(model->weather->isRefreshing.get());
        loop.runUntilIdle();
        EXPECT_TRUE(laid->find(ui::testing::text("Updating\u2026"))) << "the progress while it refreshes";
        fewestStarting = std::min(fewestStarting, root.bodyEvaluations() - bodies);
        loop.advance(1);
        loop.runUntilIdle();
        EXPECT_FALSE(model->weather->isRefreshing.get());
        EXPECT_EQ(model->weather->lastError.get(), "Weather unavailable: Couldn't find \"Atlantis\".");
        EXPECT_TRUE(laid->find(ui::testing::text("Unavailable"))) << "the error after";
        EXPECT_FALSE(laid->find(ui::testing::text("Updating\u2026")));
        fewest = std::min(fewest, root.bodyEvaluations() - bodies);
    }
    EXPECT_LE(fewestStarting, 6) << "the refresh's start";
    EXPECT_LE(fewest, 12) << "its start and its failure";
}

// The weather tile and the ear slot observe the reading rather than the whole service: a refresh that succeeds
// still shows its temperature.
TEST_F(IslandUnchangedAnnouncement, AReadingThatArrivesReachesTheWeatherTile) {
    const Date now { 1797501600 };
    loop.setWallDate(now);
    platform::WeatherReport report;
    report.current = { 4, platform::WeatherCondition::rain, true, std::nullopt, std::nullopt };
    report.hourly = { { now, 4, platform::WeatherCondition::rain, true, std::nullopt } };
    report.daily = { { Date { now.secondsSince1970 - 3600 }, 1, 6, platform::WeatherCondition::rain, std::nullopt } };
    sim.geocoder.answer("Berlin", { { 52.52, 13.41, "Europe/Berlin", "Berlin", "Berlin, Germany" } }, 1);
    sim.weather.answerWeather(report);
    sim.weather.answerAttribution({ "api.example.org", "https://api.example.org/", std::nullopt, std::nullopt });
    presentation->expandedPage = ContentView::ExpandedPage(2);
    show(true);
    const std::string shown = WeatherGlanceService::formatTemperature(4, model->weather->unit.get());
    EXPECT_FALSE(laid->find(ui::testing::text(shown)));
    model->weather->setManualCity("Berlin");
    loop.advance(1);
    loop.runUntilIdle();
    ASSERT_TRUE(model->weather->reading.get());
    EXPECT_TRUE(laid->find(ui::testing::text(shown)));
    EXPECT_TRUE(laid->find(ui::testing::text("Berlin")));
}

}
}
