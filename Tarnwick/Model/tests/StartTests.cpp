/*
 * Checks what IslandViewModel sets running in start(), what it publishes from its services there,
 * and what is left once it is released. The tests prepare the simulated machine, call start() and
 * then turn the virtual run loop, because changes on the machine are announced on a later turn and
 * timers fire only as time is advanced. Several services and the notification centre are shared by
 * the process, so their counts are compared with a value taken beforehand.
 */
#include <gtest/gtest.h>

#include "Foundation/NotificationCenter.hpp"
#include "Foundation/Text.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/Model/tests/StartedModelFixture.hpp"
#include "Tarnwick/Island/RunningAppsMonitor.hpp"
#include "Tarnwick/SystemServices/AudioService.hpp"
#include "Tarnwick/SystemServices/BrightnessService.hpp"
#include "Tarnwick/SystemServices/NowPlayingService.hpp"

namespace tarnwick {
namespace {

using Fixture = test::StartedModelFixture;
using test::internalBattery;

// A slot count above zero would reveal a subscription made in the constructor, and advancing a
// minute would reveal a timer.
TEST_F(Fixture, ConstructionStartsNothing) {
    EXPECT_EQ(sim.power.powerSourcesDidChange.slotCount(), 0u);
    EXPECT_EQ(sim.power.powerStateDidChange.slotCount(), 0u);
    EXPECT_EQ(sim.workspace.willSleep.slotCount(), 0u);
    EXPECT_EQ(sim.audioOutputs.defaultDeviceDidChange.slotCount(), 0u);
    EXPECT_FALSE(model->brightness->isStarted());
    loop.advance(60);
    EXPECT_EQ(model->clockTickCount(), 0);
    EXPECT_EQ(model->batteryRefreshCount(), 0);
    EXPECT_FALSE(model->tilesAutosave || model->actionDockTilesAutosave || model->slotsAutosave);
}

TEST_F(Fixture, TwoStartsLeaveOneOfEachTimerObserverAndSubscription) {
    // The shared services may have been started by earlier tests, so only the increase counts.
    const int monitorStarts = PhoneBatteryMonitor::shared().startCount();
    const int recentStarts = RecentAppsService::shared().startCount();
    model->start();
    model->start();

    EXPECT_EQ(sim.power.powerSourcesDidChange.slotCount(), 1u);
    EXPECT_EQ(sim.power.powerStateDidChange.slotCount(), 1u);
    EXPECT_EQ(sim.workspace.willSleep.slotCount(), 1u);
    EXPECT_EQ(sim.workspace.runningApplicationsDidChange.slotCount(), 1u);
    EXPECT_EQ(model->serviceCancellables.size(), 1u);
    EXPECT_EQ(sim.audioOutputs.defaultDeviceDidChange.slotCount(), 1u);
    EXPECT_EQ(sim.audioOutputs.deviceListDidChange.slotCount(), 1u);
    EXPECT_TRUE(model->brightness->isStarted());
    EXPECT_TRUE(model->media->hasRefreshTimer()) << "the now-playing service was started";
    EXPECT_EQ(PhoneBatteryMonitor::shared().startCount(), monitorStarts + 1);
    // The recent-apps service is asked to start on each start; its own start returns at once.
    EXPECT_EQ(RecentAppsService::shared().startCount(), recentStarts + 2);

    model->clockShowsSeconds = true;  // so the clock ticks every second
    // Thirty seconds give 30 ticks and one battery refresh.
    loop.advance(30);
    EXPECT_EQ(model->clockTickCount(), 30);
    EXPECT_EQ(model->batteryRefreshCount(), 1);
    // From here a timer fires only if it also runs during event tracking: the ticks go on to 60,
    // the battery count stays at 1.
    loop.setState(RunLoopState::eventTracking);
    loop.advance(30);
    EXPECT_EQ(model->clockTickCount(), 60) << "the clock ticks while a menu tracks";
    EXPECT_EQ(model->batteryRefreshCount(), 1) << "the battery waits";
}

// Three kinds of work are queued, then the model is destroyed before the loop turns. None of it
// may reach the model any more.
TEST_F(Fixture, WorkQueuedBeforeTheReleaseDoesNothing) {
    model->start();
    SystemActivity::shared().isDormant = true;  // queues a sampling refresh
    RecentAppsService::shared().recentBundleIDs = std::vector<std::string> { "org.example.editor" };
    sim.power.setPowerSources({ internalBattery(50, false) });  // announced on the next turn
    // Taken just before the release, so the difference is due to the model alone.
    const auto observers = NotificationCenter::defaultCenter().observerCount();
    model.reset();
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount(), observers - 1) << "the locale observer";
    loop.runUntilIdle();
    // Gives a timer that survived the release the time to fire.
    loop.advance(60);
    EXPECT_EQ(sim.power.powerSourcesDidChange.slotCount(), 0u);
    EXPECT_EQ(sim.power.powerStateDidChange.slotCount(), 0u);
    EXPECT_EQ(sim.workspace.runningApplicationsDidChange.slotCount(), 0u);
    // Would call the locale observer if it were still registered.
    NotificationCenter::defaultCenter().post(std::string(text::currentLocaleDidChangeNotification));
}

TEST_F(Fixture, TheFirstBatteryReadingAtStartAnnouncesNothing) {
    // Delivered before the start, so the model meets a charger already connected.
    sim.power.setPowerSources({ internalBattery(80, true, "AC Power") });
    loop.runUntilIdle();
    model->start();
    EXPECT_TRUE(model->hasSeenFirstBattery);
    EXPECT_TRUE(model->battery->isCharging);
    EXPECT_FALSE(model->activeEvent.get());
    // The level stays at 80 and only the power source changes, so the event comes from that
    // change.
    sim.power.setPowerSources({ internalBattery(80, false) });
    loop.runUntilIdle();
    ASSERT_TRUE(model->activeEvent.get());
    EXPECT_EQ(model->activeEvent.get()->title, "On Battery");
}

TEST_F(Fixture, StartPublishesTheServicesReadingsAndRestoresTheRunDestinationWithoutWritingIt) {
    sim.audioOutputs.add("Speakers", 0.4f);
    loop.runUntilIdle();
    UserDefaults::standard().set("tarnwick.selectedRunDestination.v1", "My Mac");
    NowPlayingState playing { .title = "Song", .artist = "Artist", .isPlaying = true };
    // Set before the start, so the model has to fetch the state itself instead of waiting for a
    // change.
    model->media->state = playing;
    model->start();
    EXPECT_FLOAT_EQ(model->volume.get(), 0.4f);
    EXPECT_EQ(model->outputDeviceName.get(), "Speakers");
    EXPECT_EQ(model->outputDevices->size(), 1u);
    EXPECT_EQ(model->nowPlaying.get(), playing);
    EXPECT_EQ(model->selectedXcodeRunDestination.get(), "My Mac");
    // The name is also kept as pending, beside the visible selection.
    EXPECT_EQ(model->pendingRestoreDestination, "My Mac");
    EXPECT_TRUE(model->audio->hasInitialReading);
}

TEST_F(Fixture, RunningApplicationsArePublishedWhenTheSetChanges) {
    sim.workspace.launch(platform::sim::AppSpec::named("Editor", "org.example.editor"));
    model->start();
    EXPECT_TRUE(model->runningBundleIDs->contains("org.example.editor"));
    // A second instance with the same bundle identifier; its process identifier lets the test quit
    // just this one.
    const auto pid = sim.workspace.launch(platform::sim::AppSpec::named("Editor", "org.example.editor"))->processIdentifier();
    loop.runUntilIdle();
    // Counting starts after the second launch has been delivered, so only the quit is measured.
    auto counts = countAnnouncements();
    sim.workspace.quit(pid);
    loop.runUntilIdle();
    EXPECT_EQ(counts->model, 0) << "another instance still runs";
    EXPECT_TRUE(model->runningBundleIDs->contains("org.example.editor"));
}

TEST_F(Fixture, AFreshHomeIsWrittenOnceAndASecondStartReadsItBack) {
    model->start();
    EXPECT_TRUE(model->seededFreshInstallTiles);
    // The whole store is kept, so any later write that alters it is noticed.
    const auto written = UserDefaults::standard().dictionaryRepresentation();
    for (const char* key : { "tarnwick.tiles.v1", "tarnwick.pages.v1", "tarnwick.crownLayout.v1" })
        EXPECT_TRUE(written.contains(key)) << key;
    const auto tiles = model->tiles.get();
    const auto pages = model->pageLibrary.get();
    const auto crown = model->crownLayout.get();

    model->start();
    EXPECT_EQ(UserDefaults::standard().dictionaryRepresentation(), written);
    // Stands for a relaunch: a new model on the same store.
    model = std::make_unique<IslandViewModel>();
    // The provider belongs to the model, so the replacement needs it set again before its start.
    model->islandPresentations = [this] { return islands; };
    model->start();
    // Stored tiles are found this time, so the first-install content is not created again.
    EXPECT_FALSE(model->seededFreshInstallTiles);
    EXPECT_EQ(model->tiles.get(), tiles);
    EXPECT_EQ(model->pageLibrary.get(), pages);
    EXPECT_EQ(model->crownLayout.get(), crown);
    EXPECT_EQ(UserDefaults::standard().dictionaryRepresentation(), written);
}

}
}
