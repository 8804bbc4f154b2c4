// The now-playing widget against a real view model: its forms, the transport's scripted fallback, the
// progress row on the clock, one seek per scrub and none for a cancelled one, and the device refresh.
#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include "Tarnwick/Glances/NowPlayingWidget.hpp"
#include "Tarnwick/Glances/tests/ContentWidgetFixture.hpp"

namespace tarnwick {
namespace {

using namespace ui::testing;
using test::ContentWidgets;

TEST_F(ContentWidgets, WithoutATrackOnlyPlayActsAndATapOpensMusic) {
    // Music is installed but not launched, so finding it as an application at the end shows that
    // the tap started it.
    sim.workspace.install({ .bundleIdentifier = "com.apple.Music", .name = "Music" });
    NowPlayingState untitled;  // a state without a title counts as none
    model->nowPlaying = untitled;
    auto view = widget(GlanceModule::nowPlaying, 1);
    EXPECT_TRUE(view->find(text("Not Playing")));
    EXPECT_DOUBLE_EQ(view->get(symbol("backward.fill")).opacity(), 0.35);
    // newScripts() returns what has run since its last call. Calling it here throws away anything
    // the layout caused, so the next check sees the click alone.
    newScripts();
    // The button is dimmed and may not take the click at all, so the result is ignored and the
    // scripts are checked instead.
    view->click(symbol("forward.fill"));
    EXPECT_TRUE(newScripts().empty()) << "next does nothing without a track";
    ASSERT_TRUE(view->click(symbol("play.fill")));
    // With no track to name a player, the command goes to Music.
    EXPECT_EQ(newScripts(), std::vector<std::string> { NowPlayingService::commandScript("Music", "playpause") }) << "the helper is not live";
    EXPECT_FALSE(view->find(text("-:--"))) << "the narrow form has no progress";

    view->click(text("Not Playing"));
    loop.runUntilIdle();
    EXPECT_TRUE(sim.workspace.application("com.apple.Music")) << "the tap opens the fallback player";
}

TEST_F(ContentWidgets, TheWideFormShowsTheLivePositionOrThePlaceholder) {
    // The placeholders belong to the wide form without a track. A track whose duration is 0 shows
    // no times at all, neither placeholders nor 0:00.
    auto empty = widget(GlanceModule::nowPlaying, 2);
    EXPECT_TRUE(empty->find(text("-:--")));
    EXPECT_TRUE(empty->find(text("--:--")));

    model->nowPlaying = track(false, 0, 0);
    auto noDuration = widget(GlanceModule::nowPlaying, 2);
    EXPECT_TRUE(noDuration->find(text("Blue Train")));
    EXPECT_FALSE(noDuration->find(text("-:--")));
    EXPECT_FALSE(noDuration->find(text("0:00")));

    NowPlayingState s = track(true, 30, 200);
    // The player reported 30 s ten seconds ago and has been playing since, so the live position is
    // 40 s and 200 − 40 = 160 s remain, shown as -2:40.
    s.elapsedTimestamp = model->clock.now.get().addingTimeInterval(-10);
    model->nowPlaying = s;
    auto view = widget(GlanceModule::nowPlaying, 2);
    EXPECT_TRUE(view->find(text("0:40")));
    EXPECT_TRUE(view->find(text("-2:40")));
    EXPECT_TRUE(view->find(symbol("pause.fill")));
    EXPECT_TRUE(view->find(label("Pause")));
    // Moves the model's clock and leaves the state as it was, so the extra second can come from
    // nowhere else.
    model->clock.now = model->clock.now.get().addingTimeInterval(1);
    refresh(*view);
    EXPECT_TRUE(view->find(text("0:41"))) << "the row follows the clock";
}

TEST_F(ContentWidgets, AScrubSeeksOnceAtItsEndAndACancelledOneSeeksNothing) {
    for (const double f : { 1.0, 1.25 }) {
        // Paused at 0 of 200 s, so the live position stays at 0:00 and any other time must come
        // from the drag.
        model->nowPlaying = track(false, 0, 200);
        auto view = widget(GlanceModule::nowPlaying, 2, f);
        newScripts();
        // Positions are taken from the bar as laid out, so the same fractions hold at both layout
        // factors.
        const Rect bar = view->frameOf(identifier("now-playing-progress-bar"));
        view->down({ bar.minX(), bar.midY() });
        // Three quarters of 200 s is 150 s, shown as 2:30 and sent as the seek position on
        // release.
        view->drag({ bar.minX() + bar.width() * 0.75, bar.midY() });
        refresh(*view);
        EXPECT_TRUE(view->find(text("2:30"))) << "the texts follow the drag, f " << f;
        EXPECT_TRUE(newScripts().empty()) << "nothing is sent during the drag";
        view->up({ bar.minX() + bar.width() * 0.75, bar.midY() });
        EXPECT_EQ(newScripts(), std::vector<std::string> { NowPlayingService::seekScript("Music", 150) }) << f;
        refresh(*view);
        EXPECT_TRUE(view->find(text("0:00"))) << "back to the live position until the player reports";

        view->down({ bar.minX(), bar.midY() });
        // 40 beyond the right edge is held to the end of the bar, so the text reads 200 s, or
        // 3:20, and no more.
        view->drag({ bar.maxX() + 40, bar.midY() });
        refresh(*view);
        EXPECT_TRUE(view->find(text("3:20")));
        // The cancel comes before the release; the later release must find no scrub left to
        // finish.
        view->root().cancelGestures();
        refresh(*view);
        EXPECT_TRUE(view->find(text("0:00"))) << "a cancelled scrub lets go of the bar";
        view->up({ bar.maxX() + 40, bar.midY() });
        EXPECT_TRUE(newScripts().empty()) << "and seeks nothing";
    }
}

TEST_F(ContentWidgets, TheDevicesAreReadOnAppearAndOncePerChangeOfPlayer) {
    sim.workspace.launch({ .bundleIdentifier = "com.apple.Music", .name = "Music" });
    NowPlayingState s = track(true, 0, 60);
    s.bundleIdentifier = "com.apple.Music";
    model->nowPlaying = s;
    newScripts();
    // Counts the device list scripts since the last call. It empties the record as it reads, so
    // each step is judged on its own and other scripts are dropped.
    const auto reads = [&] {
        const auto fresh = newScripts();
        return std::count(fresh.begin(), fresh.end(), NowPlayingService::airPlayListScript());
    };
    auto view = widget(GlanceModule::nowPlaying, 1);
    EXPECT_EQ(reads(), 1);
    // A new title under the same bundle identifier: the state changes but the player does not.
    s.title = "Moment's Notice";
    model->nowPlaying = s;
    refresh(*view);
    EXPECT_EQ(reads(), 0) << "another track of the same player";
    s.bundleIdentifier = "com.spotify.client";
    model->nowPlaying = s;
    refresh(*view);
    EXPECT_EQ(reads(), 1) << "another player";
}

TEST_F(ContentWidgets, TheOutputButtonShowsTheDevicesAndRoutesBothChoices) {
    std::vector<NowPlayingWidget::Device> shown;
    std::function<void()> soundSettings;
    // Stands in for the real menu and keeps what the widget hands over, so the test can look at
    // the devices and the settings callback without opening anything.
    NowPlayingWidget::showOutputMenu = [&](const std::vector<NowPlayingWidget::Device>& devices, auto, std::function<void()> onSettings) {
        shown = devices;
        soundSettings = std::move(onSettings);
    };
    model->outputDeviceName = "Headphones";
    auto view = widget(GlanceModule::nowPlaying, 1);
    ASSERT_TRUE(view->click(label("Output: Headphones")));
    EXPECT_TRUE(shown.empty()) << "no devices on this desktop";
    // The callback for the sound settings is handed over even when the list of devices is empty.
    ASSERT_TRUE(soundSettings);
    // The hook is static and refers to this test's local variables, so it must be cleared before
    // they go out of scope.
    NowPlayingWidget::showOutputMenu = nullptr;
}

}
}
