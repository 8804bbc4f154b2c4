// The expanded now-playing card: its times and position on the clock, the scrubber's one seek, the
// transport's fallback, the player links and the output list's refresh.
#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Platform/Sim/SimScriptRunner.hpp"
#include "Tarnwick/IslandContent/NowPlayingExpandedView.hpp"
#include "Tarnwick/IslandContent/tests/ContentViewFixture.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/SystemServices/NowPlayingService.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

using V = NowPlayingExpandedView;

NowPlayingState track(bool playing, double elapsed, double duration, Date at) {
    NowPlayingState s;
    s.title = "Blue Train";
    s.artist = "";
    s.isPlaying = playing;
    s.elapsed = elapsed;
    s.duration = duration;
    s.elapsedTimestamp = at;
    return s;
}

// Seconds are rounded before they are split, so 59.5 becomes a full minute, and minutes run on
// past 60 because there is no hours field: 3725 is 62 * 60 + 5. Negative, infinite, NaN and too
// large values all read as zero. The last row lies just under the 1e9 limit and rounds to
// 999999999, which is 16666666 * 60 + 39.
TEST(NowPlayingCard, PlaybackTimes) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {
        { 0, "0:00" },       { -0.0, "0:00" },  { 59.5, "1:00" },    { 3725, "62:05" }, { 4500, "75:00" },
        { -1, "0:00" },      { inf, "0:00" },   { -inf, "0:00" },    { std::nan(""), "0:00" },
        { 1e9, "0:00" },     { 1e300, "0:00" }, { 999999999.4, "16666666:39" },
    };
    for (const auto& c : cases) EXPECT_EQ(V::formatPlaybackTime(c.seconds), c.text) << c.seconds;
}

// A playing track's position is its elapsed time plus the time since its timestamp, here 30 + 10,
// held between 0 and the duration. With -20 the sum is -10, so it reads 0. One `now` serves for
// both the timestamp and the query, which keeps the difference at ten seconds however long the
// test takes.
TEST(NowPlayingCard, PositionAndProgressOnTheClock) {
    const Date now = Date::now();
    const Date tenAgo = now.addingTimeInterval(-10);
    EXPECT_DOUBLE_EQ(V::playbackPosition(track(true, 30, 60, tenAgo), now), 40);
    EXPECT_DOUBLE_EQ(V::playbackPosition(track(true, 30, 35, tenAgo), now), 35) << "clamped to the duration";
    EXPECT_DOUBLE_EQ(V::playbackPosition(track(false, 30, 60, tenAgo), now), 30) << "paused: not extrapolated";
    EXPECT_DOUBLE_EQ(V::playbackPosition(track(true, -20, 60, tenAgo), now), 0);
    EXPECT_DOUBLE_EQ(V::playbackPosition(track(false, 30, 0, tenAgo), now), 0) << "no duration";
    EXPECT_DOUBLE_EQ(V::progress(track(true, 30, 60, tenAgo), now, std::nullopt), 40.0 / 60);
    EXPECT_DOUBLE_EQ(V::progress(track(true, 30, 60, tenAgo), now, 0.25), 0.25) << "the drag's place";
    EXPECT_DOUBLE_EQ(V::progress(track(false, 5, 0, tenAgo), now, std::nullopt), 0) << "no duration: the start, not a division by 0";
    EXPECT_DOUBLE_EQ(V::scrubFraction(-30, 300), 0);
    EXPECT_DOUBLE_EQ(V::scrubFraction(400, 300), 1);
}

// Having no state at all names Music, while a state whose player is unset or unknown gets the
// neutral label.
TEST(NowPlayingCard, PlayerLinks) {
    EXPECT_EQ(V::playerLinkLabel(std::nullopt), "Open Music");
    NowPlayingState s;
    EXPECT_EQ(V::playerLinkLabel(s), "Open player");
    s.bundleIdentifier = "com.spotify.client";
    EXPECT_EQ(V::playerLinkLabel(s), "Open in Spotify");
    s.bundleIdentifier = "com.apple.Music";
    EXPECT_EQ(V::playerLinkLabel(s), "Open in Music");
    s.bundleIdentifier = "org.example.player";
    EXPECT_EQ(V::playerLinkLabel(s), "Open player");
}

// Builds the card on the simulated machine and counts the scripts it causes. The counting helpers
// share one mark into the script history, so calling either newScripts() or listReads() uses up
// what ran before it.
class NowPlayingCardTest : public test::ContentViewFixture {
protected:
    // The frame and the layout scale grow together with `f`, as they do in a scaled island. The
    // loop runs before the update so that work started by the card's appearance has finished and
    // its result is in the tree that is returned.
    std::unique_ptr<ui::testing::LaidOutView> card(std::optional<NowPlayingState> t, double f = 1) {
        const ui::View shown = ui::View(V { .track = std::move(t), .model = model, .isActive = true })
                                   .frame(ui::size(560 * f, 172 * f))
                                   .environment<IslandLayoutScaleKey>({ f, 2 })
                                   .observe(*model);
        auto laid = std::make_unique<ui::testing::LaidOutView>(shown, ui::ProposedSize { 560 * f, 172 * f }, ui::Environment {}, nullptr, &loop.main());
        loop.runUntilIdle();
        laid->root().update();
        return laid;
    }
    std::vector<std::string> scripts() {
        // The script queue is emptied first and the loop run second, so that results the scripts
        // post back to the loop are handled too before the history is read.
        EXPECT_TRUE(NowPlayingService::scriptQueue().drain());
        loop.runUntilIdle();
        return sim.scriptRunner.executed();
    }
    // Of the scripts run since the last call.
    std::vector<std::string> newScripts() {
        auto all = scripts();
        // The start is held to the history's length, since an iterator past the end would be
        // undefined if the history ever got shorter than the mark.
        std::vector<std::string> fresh(all.begin() + std::ptrdiff_t(std::min(m_seen, all.size())), all.end());
        m_seen = all.size();
        return fresh;
    }
    long listReads() {
        const auto fresh = newScripts();
        return std::count(fresh.begin(), fresh.end(), NowPlayingService::airPlayListScript());
    }

private:
    std::size_t m_seen { 0 };
};

TEST_F(NowPlayingCardTest, WithoutATrackTheCardRestsAndStillTogglesPlayback) {
    auto laid = card(std::nullopt);
    EXPECT_TRUE(laid->find(ui::testing::text("Not Playing")));
    EXPECT_TRUE(laid->find(ui::testing::text("-:--")));
    EXPECT_TRUE(laid->find(ui::testing::text("--:--")));
    EXPECT_TRUE(laid->find(ui::testing::symbol("play.fill")));
    EXPECT_DOUBLE_EQ(laid->get(ui::testing::symbol("backward.fill")).opacity(), 0.35);
    EXPECT_FALSE(laid->click(ui::testing::symbol("forward.fill"))) << "disabled";
    ASSERT_TRUE(laid->click(ui::testing::symbol("play.fill")));
    const auto ran = scripts();
    EXPECT_EQ(std::count(ran.begin(), ran.end(), NowPlayingService::commandScript("Music", "next track")), 0) << "disabled";
    EXPECT_EQ(std::count(ran.begin(), ran.end(), NowPlayingService::commandScript("Music", "playpause")), 1) << "the helper is not live";
}

// The track itself stays as it was; moving the model's clock is enough, because the position is
// worked out from the timestamp. Ten seconds after `start` the elapsed text goes from 0:30 to
// 0:40.
TEST_F(NowPlayingCardTest, ThePositionAdvancesOnTheClocksTick) {
    const Date start = model->clock.now.get();
    auto laid = card(track(true, 30, 60, start));
    EXPECT_TRUE(laid->find(ui::testing::text("0:30")));
    EXPECT_TRUE(laid->find(ui::testing::text("1:00")));
    model->clock.now = start.addingTimeInterval(10);
    loop.runUntilIdle();
    laid->root().update();
    EXPECT_TRUE(laid->find(ui::testing::text("0:40")));
}

TEST_F(NowPlayingCardTest, TheScrubberSeeksOnceWhenTheDragEnds) {
    for (const double f : { 1.0, 1.25 }) {
        auto laid = card(track(false, 0, 200, model->clock.now.get()), f);
        // Uses up the scripts the card ran while appearing, so that the later counts hold the
        // drag's alone.
        newScripts();
        // The places are taken from the laid-out bar, so the same fractions hold at both scales:
        // half of 200 seconds is 1:40.
        const Rect bar = laid->frameOf(ui::testing::identifier("now-playing-scrubber"));
        laid->down({ bar.minX() + 2, bar.midY() });
        laid->drag({ bar.minX() + bar.width() / 4, bar.midY() });
        laid->drag({ bar.minX() + bar.width() / 2, bar.midY() });
        EXPECT_TRUE(laid->find(ui::testing::text("1:40"))) << "the elapsed text follows the knob, f " << f;
        EXPECT_TRUE(newScripts().empty()) << "nothing is sent during the drag";
        laid->up({ bar.maxX() + 50, bar.midY() });
        const auto ran = newScripts();
        ASSERT_EQ(ran.size(), 1u) << f;
        EXPECT_EQ(ran.front(), NowPlayingService::seekScript("Music", 200)) << "released past the end: the duration";
        // Once the knob is released the drag's place no longer counts, and the text shows the
        // track's own elapsed time, still 0 as the paused track was not changed.
        EXPECT_TRUE(laid->find(ui::testing::text("0:00")));
    }
}

TEST_F(NowPlayingCardTest, TheOutputListIsReadOnAppearAndWhenThePlayerChanges) {
    sim.workspace.launch({ .bundleIdentifier = NowPlayingService::info(NowPlayingService::Player::music).bundleIdentifier, .name = "Music" });
    NowPlayingState s = track(true, 0, 60, model->clock.now.get());
    s.bundleIdentifier = "com.apple.Music";
    model->nowPlaying = s;
    // Moves the mark up to the present, so that the next count covers just what the card's
    // appearance causes.
    newScripts();
    auto laid = card(s);
    EXPECT_EQ(listReads(), 1) << "read once the button appears";
    // The card was built with a copy of `s`, so these changes reach it through the model. A new
    // elapsed time is a new state of the same player and must not cause another read; a new bundle
    // identifier must.
    s.elapsed = 5;
    model->nowPlaying = s;
    loop.runUntilIdle();
    laid->root().update();
    EXPECT_EQ(listReads(), 0) << "the same player";
    s.bundleIdentifier = "com.spotify.client";
    model->nowPlaying = s;
    loop.runUntilIdle();
    laid->root().update();
    EXPECT_EQ(listReads(), 1) << "another player";
}

}
}
