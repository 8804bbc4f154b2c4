// The timer, finished-timer and event pop-ups, the now-playing readout and the equalizer bars, on the
// virtual clock.
#include <cmath>

#include <gtest/gtest.h>

#include "Platform/Sim/RecordingCanvas.hpp"
#include "Tarnwick/Island/EqualizerBars.hpp"
#include "Tarnwick/IslandContent/tests/IslandContentFixture.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

using Kind = platform::sim::RecordingCanvas::Kind;
using ui::testing::label;
using ui::testing::LaidOutView;
using ui::testing::symbol;
using ui::testing::text;

// Lays pop-ups out on the fixture's own loop, so a test moves time with loop.advance and reads the
// result from a view that is still alive.
struct Popups : test::IslandContentFixture {
    // The frame fixes the size, because the proposal passed on is empty. The result is held by
    // pointer so that a test can replace one laid-out pop-up with the next, as needed when the
    // state passed to the view has changed.
    std::unique_ptr<LaidOutView> laid(ui::View content, Size size = { 366, 80 }) {
        return std::make_unique<LaidOutView>(content.frame(ui::size(size.width, size.height)), ui::ProposedSize {}, island(), nullptr, &loop.main());
    }
    // The widths of the capsules of a 5 pt bar, track first.
    static std::vector<double> fills(const LaidOutView& view) {
        std::vector<double> widths;
        const auto canvas = view.record();
        // Height is the filter: a symbol's fill is left out as long as it isn't 5 pt high, and the
        // tolerance absorbs rounding in the layout.
        for (const auto* c : canvas.commands(Kind::fill))
            if (std::abs(c->bounds.height() - 5) < 1e-6) widths.push_back(c->bounds.width());
        return widths;
    }
};

// The fraction is one minus what is left over the total, held between 0 and 1. With 300 s left of
// 600 it is 0.5. A paused timer uses its stored remainder and ignores its end date: 150 of 600
// gives 0.75 although the date lies 50 s back. With 900 left of 600 the raw value is -0.5, which
// becomes 0.
TEST(TimerFraction, IsTheElapsedShareOfAtLeastOneSecond) {
    const Date now = Date::fromTimeIntervalSince1970(1000);
    const struct {
        const char* name;
        TimerActivityState timer;
        double total;
        double fraction;
    } cases[] = {
        { "half run", { now.addingTimeInterval(300), false, 0, 600 }, 600, 0.5 },
        { "paused", { now.addingTimeInterval(-50), true, 150, 600 }, 600, 0.75 },
        { "paused with more left than the total: empty", { now, true, 900, 600 }, 600, 0 },
        { "past its end: full", { now.addingTimeInterval(-5), false, 0, 600 }, 600, 1 },
        { "a zero total: full, no division by zero", { now, false, 0, 0 }, 0, 1 },
    };
    // The row's name is printed on failure, since the line number is the same for all rows.
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(ContentView::timerFraction(c.timer, c.total, now), c.fraction) << c.name;
}

TEST(EstimatedFraction, RisesQuicklyThenSlowsAndStopsAtNinetyFivePercent) {
    const Date start = Date::fromTimeIntervalSince1970(1000);
    const ContentView::EventEstimate estimate { start, 10 };
    EXPECT_EQ(ContentView::estimatedFraction(estimate, start), 0);
    // Once the whole estimate has passed the bar stands near 0.8, leaving room for work that
    // overruns.
    EXPECT_NEAR(ContentView::estimatedFraction(estimate, start.addingTimeInterval(10)), 0.8, 0.001);
    // Compared exactly, unlike the value above, because this is the cap and not a point on the
    // curve.
    EXPECT_EQ(ContentView::estimatedFraction(estimate, start.addingTimeInterval(20)), 0.95);
    // A time before the start must not give a negative width.
    EXPECT_EQ(ContentView::estimatedFraction(estimate, start.addingTimeInterval(-3)), 0);
    // A zero estimate gives an empty bar instead of a division by zero.
    EXPECT_EQ(ContentView::estimatedFraction({ start, 0 }, start.addingTimeInterval(5)), 0);
}

TEST_F(Popups, TheTimerPopupFollowsTheClockAndShowsPaused) {
    // The argument is in minutes: 90 reads as 90:00, and 60 s later as 89:00.
    model->startTimer(90);
    const TimerActivityState timer = *model->primaryTimerActivity();
    auto popup = laid(view.timerPopup(timer, std::max(timer.totalDuration, 1.0)));
    EXPECT_TRUE(popup->find(text("Timer")));
    EXPECT_TRUE(popup->find(text("90:00")));
    loop.advance(60);
    // Advancing the loop doesn't set the model's clock here, so the test publishes the new time
    // itself and then lets the loop deliver the change to the pop-up already laid out.
    model->clock.now = Date::now();
    loop.runUntilIdle();
    EXPECT_TRUE(popup->find(text("89:00")));

    model->toggleTimerPause();
    // Laid out again because the pop-up was built from a timer state taken before the pause.
    popup = laid(view.timerPopup(*model->primaryTimerActivity(), timer.totalDuration));
    EXPECT_TRUE(popup->find(text("Paused")));
    // Taken at the moment of the pause; the same text must still be there after 30 s more.
    const std::string paused = timerRemainingText(*model->primaryTimerActivity(), model->clock.now.get());
    loop.advance(30);
    model->clock.now = Date::now();
    loop.runUntilIdle();
    EXPECT_TRUE(popup->find(text(paused)));
}

TEST_F(Popups, TheBarKeepsAFourPointFillAndTheTintPalette) {
    const auto bar = laid(view.progressCapsule(ContentView::tintStyle(IslandEvent::Tint::green), 0.001), { 200, 5 });
    // 0.001 of 200 pt would be 0.2 pt, so the 4 pt minimum takes over. At one half the fill is 100
    // pt and the minimum plays no part.
    EXPECT_EQ(fills(*bar), (std::vector<double> { 200, 4 }));
    EXPECT_EQ(fills(*laid(view.progressCapsule(ui::Color::red, 0.5), { 200, 5 })), (std::vector<double> { 200, 100 }));
    EXPECT_EQ(ContentView::tintStyle(IslandEvent::Tint::amber), ui::ShapeStyle(ui::Color(1.00, 0.78, 0.35)));
    EXPECT_EQ(ContentView::tintStyle(IslandEvent::Tint::blue), ui::ShapeStyle(ui::Color(0.40, 0.74, 1.00)));
    EXPECT_EQ(ContentView::tintStyle(IslandEvent::Tint::neutral), ui::ShapeStyle(ui::primary.opacity(0.82)));
}

TEST_F(Popups, TheFinishedTimerIsDismissedByItsButtonOrATapAndOnlyWhileItRings) {
    // One minute plus a second puts the timer past its end, and the tick then turns that into
    // ringing. A failed ASSERT leaves only this lambda, so the test itself would carry on.
    const auto ring = [&] {
        model->startTimer(1);
        loop.advance(61);
        model->tickTimer();
        ASSERT_TRUE(model->timerRinging.get());
    };
    ring();
    LaidOutView popup(view.timerDonePopup().frame(ui::size(366, 80)), {}, island(), nullptr, &loop.main());
    EXPECT_TRUE(popup.find(label("Dismiss timer")));
    EXPECT_TRUE(popup.click(label("Dismiss timer")));
    EXPECT_FALSE(model->timerRinging.get());

    // The first dismissal ended the ringing, so the tap needs a new one.
    ring();
    LaidOutView tapped(view.timerDonePopup().frame(ui::size(366, 80)), {}, island(), nullptr, &loop.main());
    tapped.click(tapped.frameOf(text("Timer Done")).center());
    EXPECT_FALSE(model->timerRinging.get());
    // Not ringing: nothing changes.
    tapped.click(tapped.frameOf(text("Timer Done")).center());
    EXPECT_FALSE(model->timerRinging.get());
}

TEST_F(Popups, AnEventShowsItsEstimateOverItsLevelAndTheBuildTaskOverItsDetail) {
    IslandEvent event;
    event.systemImage = "hammer.fill";
    event.title = "Building";
    event.detail = "Tool";
    event.tint = IslandEvent::Tint::blue;
    event.level = 0.5;
    auto popup = laid(view.eventPopup(event));
    EXPECT_TRUE(popup->find(text("Tool")));
    // Half the room between title and detail (the track is the first fill after the symbol's).
    const auto levelled = fills(*popup);
    // Must stop the test on a mismatch, as the next line indexes both entries.
    ASSERT_EQ(levelled.size(), 2u);
    EXPECT_DOUBLE_EQ(levelled[1], levelled[0] / 2);

    // With a start and an estimate set, the bar follows elapsed time. The level stays at 0.5, so a
    // reading near 0.8 after 10 s can only come from the estimate.
    event.progressStart = Date::now();
    event.progressEstimate = 10;
    model->buildTaskText = std::string("Compiling");
    popup = laid(view.eventPopup(event));
    EXPECT_TRUE(popup->find(text("Compiling")));
    EXPECT_FALSE(popup->find(text("Tool")));
    loop.advance(10);
    popup->root().update();
    const auto estimated = fills(*popup);
    ASSERT_EQ(estimated.size(), 2u);
    EXPECT_NEAR(estimated[1] / estimated[0], 0.8, 0.02);  // the estimate, not the level
    // Without a build task the text falls back to the event's own detail.
    model->buildTaskText = std::nullopt;
    EXPECT_EQ(view.eventDetailText(event), "Tool");
}

TEST_F(Popups, AnEventWithoutProgressOrDetailCentresItsSymbolAndTitle) {
    IslandEvent event;
    event.systemImage = "moon.fill";
    event.title = "Sleep";
    const auto popup = laid(view.eventPopup(event));
    // Equal margins on both sides mean the pair is centred. A glyph 14 pt wide would start 2 pt
    // into its column, so that slack is taken off to get the column's left edge.
    const Rect symbolFrame = popup->frameOf(symbol("moon.fill")), title = popup->frameOf(text("Sleep"));
    // The symbol's glyph sits centred in its 18 pt column.
    EXPECT_NEAR(symbolFrame.minX() - (18 - symbolFrame.width()) / 2, 366 - title.maxX(), 1e-6);
    // The primary colour at 0.82, whether the match carries the opacity in its colour or around it.
    const auto moon = popup->get(symbol("moon.fill"));
    const platform::Color primary = ui::hierarchicalColor(0, ui::ColorScheme::dark);
    ASSERT_TRUE(moon.color());
    EXPECT_EQ(moon.color()->rgba.red, primary.red);
    EXPECT_NEAR(moon.color()->rgba.alpha * moon.opacity(), primary.alpha * 0.82, 1e-9);
}

TEST_F(Popups, TheNowPlayingReadoutReadsTitleAndArtistAndShowsTheTitleOnlyWithoutANotch) {
    NowPlayingState state;
    state.title = "Blue in Green";
    state.isPlaying = false;
    auto readout = laid(view.nowPlayingReadout(state), { 366, 42 });
    EXPECT_TRUE(readout->find(label("Blue in Green")));
    EXPECT_TRUE(readout->find(symbol("music.note")));
    // In the fixture's starting geometry the title is present in the label only and isn't drawn as
    // text.
    EXPECT_FALSE(readout->find(text("Blue in Green")));
    state.artist = "Bill Evans";
    state.artwork = ui::Bitmap::filled(4, 4, { 1, 0, 0, 1 });
    // Set before the next layout, which then draws the title as text as well.
    presentation->geometry = plainGeometry();
    readout = laid(view.nowPlayingReadout(state), { 400, 42 });
    EXPECT_TRUE(readout->find(label("Blue in Green, Bill Evans")));
    EXPECT_TRUE(readout->find(text("Blue in Green")));
    EXPECT_FALSE(readout->find(symbol("music.note")));
}

TEST(EqualizerBars, BlendsThePaletteInOklabWithExactEnds) {
    // Six bars spread over the palette: bar i sits at i / 5 of its length. Bar 2 of two colours is
    // at 0.4, and with six colours each bar lands exactly on its own entry.
    const ui::Color red(1, 0, 0), blue(0, 0, 1), accent(0.4, 0.74, 1);
    EXPECT_EQ(EqualizerBars::barColor(3, accent, { red }), accent);  // one colour: the bar colour
    EXPECT_EQ(EqualizerBars::barColor(0, accent, { red, blue }), red);
    EXPECT_EQ(EqualizerBars::barColor(5, accent, { red, blue }), blue);
    const ui::Color middle = EqualizerBars::barColor(2, accent, { red, blue });  // 0.4 of the way
    EXPECT_EQ(middle, ui::Color(mixInOklab(red.rgba, blue.rgba, 0.4)));
    EXPECT_GT(middle.rgba.red, middle.rgba.blue);
    EXPECT_NE(middle, red.mix(blue, 0.4));  // perceptual, not a straight sRGB mix
    const std::vector<ui::Color> six { red, blue, accent, red, blue, accent };
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(EqualizerBars::barColor(i, accent, six), six[i]);
}

// Stands in for the model, so that playback can be switched while the bars are on screen.
struct Meter : ObservableObject {
    Published<bool> playing { this, true };
};

struct MeterView {
    // Not owned: the meter has to outlive the view, which the test ensures by declaring it first.
    Meter* meter;
    ui::View body(const ui::Environment&) const {
        return EqualizerBars { ui::Color::blue, meter->playing.get(), {}, 20 }.observe(*meter);
    }
};

TEST(EqualizerBars, ANewRoundEveryEighteenHundredthsWhileAnimatingWithinTheBounds) {
    VirtualRunLoop loop;
    Meter meter;
    // Seeded before the view exists, so the heights it draws are the same on each run.
    EqualizerBars::generator().seed(7);
    LaidOutView view(MeterView { &meter }, {}, {}, nullptr, &loop.main());
    EXPECT_NEAR(view.size().width, 29.33, 0.01);
    EXPECT_EQ(view.size().height, 20);
    const auto heights = [&] {
        std::vector<double> out;
        const auto canvas = view.record();
        for (const auto* c : canvas.commands(Kind::fill)) out.push_back(c->bounds.height());
        return out;
    };
    loop.runUntilIdle();
    const auto first = heights();
    // Just short of the 0.18 s interval, so the heights must not have moved at all.
    loop.advance(0.17);
    view.root().update();
    EXPECT_EQ(heights(), first);
    loop.advance(0.02 + 0.3);  // the round, then past its longest ease
    view.root().update();
    const auto second = heights();
    EXPECT_NE(second, first);
    for (double h : second) {
        // The floor is a share of the height: 0.18 of 20 pt is 3.6 pt.
        EXPECT_GE(h, 0.18 * 20 - 1e-9);
        EXPECT_LE(h, 20 + 1e-9);
    }

    // Stopped mid-round: no further round, the resting profile after its ease.
    loop.advance(0.05);
    meter.playing = false;
    // More than five intervals long, so a round still running after the stop would show up as
    // heights off the resting profile.
    loop.advance(1);
    view.root().update();
    std::vector<double> resting;
    for (std::size_t i = 0; i < 6; ++i) resting.push_back(EqualizerBars::restingHeight(i) * 20);
    const auto rest = heights();
    ASSERT_EQ(rest.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(rest[i], resting[i], 1e-9);
}

TEST(EqualizerBars, EachRoundDrawsWithinTheClosedRangeAndTheFloor) {
    // A local generator with a fixed seed keeps this apart from the shared one seeded above and
    // makes a failure repeatable.
    std::mt19937 random(3);
    for (int round = 0; round < 200; ++round)
        for (const double h : EqualizerBars::nextHeights(random)) {
            // These are shares of the bar height, not points, hence the upper limit of 1.
            EXPECT_GE(h, 0.18);
            EXPECT_LE(h, 1.0);
        }
}

}
}
