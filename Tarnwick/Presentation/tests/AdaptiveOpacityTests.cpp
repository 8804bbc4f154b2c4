/*
 * Tests how a picture of what lies behind the island becomes an opacity. The first groups call the
 * region policy, the pixel analysis and the timed response directly, with worked numbers. The
 * Sampler tests run the whole loop on a simulated platform: they set a target, move virtual time
 * with advance, and check availability, progress, failures and the number of capture and content
 * requests. Analysis runs in the background, so these tests wait for it to come back before they
 * read results.
 */
#include <atomic>
#include <cmath>
#include <future>
#include <limits>

#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/Presentation/AdaptiveIslandOpacity.hpp"
#include "Tests/Support/Platform/SimFixture.hpp"

namespace tarnwick {
namespace {

using Availability = AdaptiveIslandOpacity::Availability;
using AdaptiveOpacityPolicy::captureRegion;
using platform::Bitmap;
using platform::Color;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The fill also writes v into the alpha bytes, so every fourth byte is set back to 255; otherwise
// a v of 0 would give transparent pixels instead of opaque black.
std::vector<std::uint8_t> uniform(int w, int h, std::uint8_t v) {
    std::vector<std::uint8_t> px(std::size_t(w) * h * 4, v);
    for (std::size_t i = 3; i < px.size(); i += 4) px[i] = 255;
    return px;
}

// Cells whose column and row numbers add up to an odd number turn black. With cells of 8, pixel
// (8, 0) is in cell 1 + 0 and black, while (8, 8) is in cell 1 + 1 and stays white. Only three
// bytes are cleared, so alpha stays 255.
Bitmap checkerboard(int w, int h, int cell) {
    std::vector<std::uint8_t> px(std::size_t(w) * h * 4, 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((x / cell + y / cell) % 2) std::fill_n(px.begin() + (std::size_t(y) * w + x) * 4, 3, 0);
    return Bitmap(w, h, std::move(px));
}

TEST(AdaptiveOpacityPolicy, SurfacesBecomeDisplayLocalRectanglesInsideOneSourceRect) {
    // The screen spans x 100 to 1100 and y 0 to 800, with y pointing up; its offset of 100 shows
    // whether results are made local to the display.
    const Rect screen { 100, 0, 1000, 800 };
    EXPECT_FALSE(captureRegion({ { 1200, 700, 100, 50 } }, screen)) << "off its screen";
    EXPECT_FALSE(captureRegion({ { 300, 797, 200, 10 } }, screen)) << "3 points of it on screen";
    EXPECT_FALSE(captureRegion({ { 300, 700, nan, 50 } }, screen));
    // One point lower than the refused case above: 796 to 800 leaves 4 points on screen, which is
    // enough. The result is local and measured from the top, so x is 300 - 100 = 200 and y is 0.
    const auto thin = captureRegion({ { 300, 796, 200, 10 } }, screen);
    ASSERT_TRUE(thin);
    EXPECT_EQ(thin->sourceRect, Rect(200, 0, 200, 4));

    // The island at the top and a dock below it, y measured down from the screen's top.
    const auto region = captureRegion({ { 400, 740, 300, 60 }, { 450, 600, 200, 100 }, { 0, 0, 10, 10 } }, screen);
    ASSERT_TRUE(region);
    // The third surface ends at x 10, left of the screen, and is dropped. The other two span x 300
    // to 600 and 0 to 200 down from the top once made local.
    EXPECT_EQ(region->sourceRect, Rect(300, 0, 300, 200));
    // Surface rects are relative to the source rect, so the dock at local (350, 100) becomes (50,
    // 100). In the pixel check that follows, the scales are 128/300 and 85/200: the dock's x runs
    // from 21.33 to 106.67 and widens to 21 to 107, and its y runs from 42.5 to 85 and widens to
    // 42 to 85.
    EXPECT_EQ(region->surfaceRects, (std::vector<Rect> { { 0, 0, 300, 60 }, { 50, 100, 200, 100 } }));

    // At 128 × 85 pixels: scaled, grown to whole pixels, inside the image.
    EXPECT_EQ(region->pixelRects(128, 85), (std::vector<Rect> { { 0, 0, 128, 26 }, { 21, 42, 86, 43 } }));
    EXPECT_TRUE(region->pixelRects(0, 85).empty());
    EXPECT_TRUE(region->pixelRects(nan, 85).empty());
}

TEST(AdaptiveOpacityPolicy, PicturesStayWithinTheirPixelBudget) {
    // The picture keeps the source's proportions within 128 × 96, or 256 × 192 with companions. A
    // 600 × 40 source gives a height of 8.53, so 9; 10 × 10 is enlarged until its height is 96;
    // 2000 × 4 would be 0.256 high and is held at 4.
    const struct {
        Size source;
        bool companions;
        Size pixels;
    } cases[] = {
        { { 600, 40 }, false, { 128, 9 } },  { { 10, 10 }, false, { 96, 96 } }, { { 400, 300 }, false, { 128, 96 } },
        { { 400, 300 }, true, { 256, 192 } }, { { 2000, 4 }, false, { 128, 4 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(AdaptiveOpacityPolicy::captureSize({ {}, c.source }, c.companions), c.pixels) << c.source.width;
}

TEST(AdaptiveOpacityAnalysis, ScoresFollowBrightnessAgainstTheIslandAndBusyness) {
    const auto black = uniform(16, 12, 0), white = uniform(16, 12, 255);
    EXPECT_DOUBLE_EQ(*AdaptiveOpacityAnalysis::analyzePixels(black.data(), black.size(), 16, 12, true), 0);
    // White behind a dark island is the strongest contrast a flat picture can have, yet it scores
    // 0.9; the checkerboard below gets past 0.95 because it is also busy.
    EXPECT_NEAR(*AdaptiveOpacityAnalysis::analyzePixels(white.data(), white.size(), 16, 12, true), 0.9, 1e-12);
    EXPECT_DOUBLE_EQ(*AdaptiveOpacityAnalysis::analyzePixels(white.data(), white.size(), 16, 12, false), 0);
    EXPECT_NEAR(*AdaptiveOpacityAnalysis::analyzePixels(black.data(), black.size(), 16, 12, false), 0.9, 1e-12);

    // Refused input gives an empty result, which differs from a score of 0. The cases are a width
    // of 3, a buffer one byte short of the 16 × 12 × 4 = 768 needed, and a width of 129.
    const auto small = uniform(3, 10, 0);
    EXPECT_FALSE(AdaptiveOpacityAnalysis::analyzePixels(small.data(), small.size(), 3, 10, true));
    EXPECT_FALSE(AdaptiveOpacityAnalysis::analyzePixels(black.data(), black.size() - 1, 16, 12, true));
    const auto wide = uniform(129, 10, 0);
    EXPECT_FALSE(AdaptiveOpacityAnalysis::analyzePixels(wide.data(), wide.size(), 129, 10, true));

    // Cells of 8 pixels survive the blur: high edges and spread, whatever the island's appearance.
    const Bitmap busy = checkerboard(64, 48, 8);
    EXPECT_GT(*AdaptiveOpacityAnalysis::analyzeSurface(busy, true), 0.95);
    EXPECT_GT(*AdaptiveOpacityAnalysis::analyzeSurface(busy, false), 0.95);
}

TEST(AdaptiveOpacityAnalysis, TheBusiestSurfaceDecidesAndOnesOutsideThePictureAreSkipped) {
    // Left half black, right half white, behind a dark island.
    std::vector<std::uint8_t> px = uniform(40, 20, 0);
    for (int y = 0; y < 20; ++y)
        for (int x = 20; x < 40; ++x) std::fill_n(px.begin() + (std::size_t(y) * 40 + x) * 4, 3, 255);
    const Bitmap image(40, 20, std::move(px));
    EXPECT_DOUBLE_EQ(*AdaptiveOpacityAnalysis::analyze(image, { { 0, 0, 20, 20 } }, true), 0);
    // The result is the higher of the two scores, 0 and 0.9, not their average.
    EXPECT_NEAR(*AdaptiveOpacityAnalysis::analyze(image, { { 0, 0, 20, 20 }, { 20, 0, 20, 20 } }, true), 0.9, 1e-9);
    // The first rect starts at x 100 in a picture 40 wide, so it is left out and the black half
    // alone gives 0. With no other rect, as in the next check, there is no score at all.
    EXPECT_DOUBLE_EQ(*AdaptiveOpacityAnalysis::analyze(image, { { 100, 0, 20, 20 }, { 0, 0, 20, 20 } }, true), 0);
    EXPECT_FALSE(AdaptiveOpacityAnalysis::analyze(image, { { 100, 0, 20, 20 } }, true));
    EXPECT_FALSE(AdaptiveOpacityAnalysis::analyze(Bitmap(), { { 0, 0, 20, 20 } }, true));

    // A 2 × 2 crop is drawn up to the least analysed size; its average colour is kept.
    const auto up = AdaptiveOpacityAnalysis::resampled(image, { 19, 0, 2, 2 }, 4, 4);
    // The result is 4 × 4 pixels of 4 bytes. The crop covers columns 19 (black) and 20 (white), so
    // the first pixel of the top row stays black and the fourth stays white.
    ASSERT_EQ(up.size(), 64u);
    EXPECT_EQ(up[0], 0);
    EXPECT_EQ(up[3 * 4], 255);

    // Pixel for pixel, the crop's own pixels, a translucent one weighted by its alpha as any average is.
    std::vector<std::uint8_t> faint = uniform(40, 20, 255);
    // This sets the alpha of the pixel at column 19, row 6. The crop starts at (18, 5), so it
    // appears at (1, 1) in the result.
    faint[(std::size_t(6) * 40 + 19) * 4 + 3] = 128;
    const auto same = AdaptiveOpacityAnalysis::resampled(Bitmap(40, 20, faint), { 18, 5, 4, 3 }, 4, 3);
    ASSERT_EQ(same.size(), 48u);
    EXPECT_EQ(same[0], 255);
    // White at alpha 128 comes out as 128 in the colour bytes, because they are weighted by alpha:
    // 255 * 128 / 255.
    EXPECT_EQ(same[(1 * 4 + 1) * 4], 128) << "the translucent pixel, one row and one column into the crop";
    EXPECT_EQ(same[(1 * 4 + 1) * 4 + 3], 128);
    // The crop takes columns 18 to 21 with no scaling, so the black-to-white edge at column 20
    // must fall exactly between x 1 and x 2; any smoothing or offset would show.
    const auto shifted = AdaptiveOpacityAnalysis::resampled(image, { 18, 5, 4, 3 }, 4, 3);
    ASSERT_EQ(shifted.size(), 48u);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(shifted[(std::size_t(y) * 4 + x) * 4], x < 2 ? 0 : 255) << x << "," << y;
}

TEST(AdaptiveOpacityResponse, TheGoalLiesBetweenTheBaseAndTheCeiling) {
    // The goal runs from the baseline at score 0 to 0.92 at score 1. A baseline already above 0.92
    // stays where it is, a NaN baseline still reaches 0.92 with a full score, and a NaN score
    // leaves the baseline in force.
    const struct {
        double baseline;
        double score;
        double settled;
    } cases[] = { { 0.5, 1, 0.92 }, { 0.95, 1, 0.95 }, { 1, 1, 1 }, { 0.3, 0, 0.3 }, { nan, 1, 0.92 }, { 0.2, nan, 0.2 } };
    for (const auto& c : cases) {
        AdaptiveOpacityResponse r;
        double t = 0;
        // Forty updates 0.8 s apart make 32 s, long enough for the progress to settle on its goal,
        // so it can be compared without a wide tolerance.
        for (int i = 0; i < 40; ++i) r.update(c.baseline, c.score, t += 0.8);
        EXPECT_DOUBLE_EQ(r.progress, c.settled) << c.baseline << " " << c.score;
    }
    AdaptiveOpacityResponse first;
    EXPECT_DOUBLE_EQ(first.update(0.3, 0, 100), 0.3) << "a first sample starts from the base";
}

TEST(AdaptiveOpacityResponse, RisesAtOnceHoldsThenFallsSlowly) {
    AdaptiveOpacityResponse r;
    // This first sample only sets the starting point of 0.5 at time 0; the rise below is measured
    // from it.
    r.update(0.5, 0, 0);
    const double rise = r.update(0.5, 1, 0.8);
    EXPECT_DOUBLE_EQ(*r.demand, 0.92) << "a clear rise is taken in the same update";
    // The gap to the goal is 0.42 and closes with a time constant of 0.65 s: after 0.8 s about 71
    // % of it is gone, which gives about 0.797.
    EXPECT_NEAR(rise, 0.5 + 0.42 * (1 - std::exp(-0.8 / 0.65)), 1e-12);
    for (int k = 2; k < 15; ++k) r.update(0.5, 1, 0.8 * k);
    EXPECT_DOUBLE_EQ(r.progress, 0.92) << "snapped onto the goal";
    const double last = 20;
    r.update(0.5, 1, last);

    // The score drops: the demand holds for 2.4 s after the last sample that still asked for more.
    r.update(0.5, 0, last + 0.8);
    r.update(0.5, 0, last + 1.6);
    EXPECT_DOUBLE_EQ(*r.demand, 0.92);
    EXPECT_DOUBLE_EQ(r.progress, 0.92);
    // The hold ends exactly 2.4 s after the sample at 20. The fall then covers only the 0.8 s
    // since the previous update, with a time constant of 4 s: 0.42 * 0.18 is about 0.076, so the
    // progress is about 0.844.
    r.update(0.5, 0, last + 2.4);
    EXPECT_DOUBLE_EQ(*r.demand, 0.5);
    EXPECT_NEAR(r.progress, 0.92 - 0.42 * (1 - std::exp(-0.8 / 4)), 1e-12);

    // Two updates 10 s apart count as a 2 s step.
    const double before = r.progress;
    // The gap is capped at 2 s so that a long pause does not turn into one big jump: about 39 % of
    // the way to 0.5 is covered, not the 92 % that 10 s would give.
    r.update(0.5, 0, last + 12.4);
    EXPECT_NEAR(r.progress, before + (0.5 - before) * (1 - std::exp(-2 / 4.0)), 1e-12);
}

TEST(AdaptiveOpacity, OnlyAStoredBooleanTrueSwitchesTheEarlierSettingOn) {
    auto& defaults = UserDefaults::standard();
    // This has to come before the loop, while nothing is stored under the key.
    EXPECT_FALSE(storedAdaptiveOpacityEnabled(defaults));
    // The type counts as well as the value: the number 1 and the string "true" do not switch the
    // setting on.
    for (const auto& [stored, expected] : { std::pair { PlistValue(true), true }, { PlistValue(false), false }, { PlistValue(1), false },
                                            { PlistValue("true"), false } }) {
        defaults.set("tarnwick.adaptiveOpacityEnabled.v1", stored);
        EXPECT_EQ(storedAdaptiveOpacityEnabled(defaults), expected);
    }
}

// The island on a 1000 × 800 display with screen recording allowed, over a white background, dark island.
class Sampler : public platform::test::SimFixture {
protected:
    AdaptiveIslandOpacity sampler;
    platform::sim::SimScreenCapture& capture { sim.screenCapture };

    // The content lists this process beside another application, since the filter must be able to
    // find this application to leave it out. The white default picture scores 0.9 against the dark
    // target, which the expected progress values below rely on.
    Sampler() {
        sim.permissions.setScreenCapture(true);
        const auto self = sim.workspace.currentApplication();
        capture.setContent(platform::ShareableContent {
            { { 7, { 0, 0, 1000, 800 } }, { 8, { 1000, 0, 800, 600 } } },
            { { 4242, "com.example.other" }, { self->processIdentifier(), *self->bundleIdentifier() } } });
        capture.setEveryCapture(Bitmap::filled(128, 32, Color { 1, 1, 1, 1 }));
    }

    // The island touches the top of display 7 and is 400 × 100, so a capture of it is 128 × 32.
    static AdaptiveIslandOpacity::Target target(double baseline = 0.5) {
        AdaptiveIslandOpacity::Target t;
        t.displayID = 7;
        t.islandFrame = { 300, 700, 400, 100 };
        t.screenFrame = { 0, 0, 1000, 800 };
        t.baseline = baseline;
        t.isDark = true;
        return t;
    }
    std::size_t captures() const { return capture.captures().size(); }
    // Runs the turns (and the background analysis) until `n` captures were asked for and answered.
    void sampledUpTo(std::size_t n) {
        // The count rises when a capture is asked for, not when it is answered, so settle has to
        // follow before results are read.
        ASSERT_TRUE(loop.runUntil([&] { return captures() >= n; })) << captures();
        settle();
    }
    void advance(double seconds) {
        loop.advance(seconds);
        settle();
    }
    // Until the sample under way (if any) is back on the main thread, however long the analysis takes.
    void settle() { loop.runUntil([&] { return !sampler.isSampleInFlight(); }); }
};

TEST_F(Sampler, SamplesAtOnceThenEveryEightTenthsOfASecond) {
    sampler.updateTarget(target());
    // Repeating the same target must neither start a second loop nor restart the first.
    sampler.updateTarget(target());
    sampledUpTo(1);
    EXPECT_EQ(sampler.availability.get(), Availability::sampling);
    // The score of 0.9 puts the goal at 0.5 + 0.378 = 0.878. The first sample counts as a step of
    // 0.8 s, which closes about 71 % of the gap and gives about 0.768.
    EXPECT_DOUBLE_EQ(sampler.progress.get(), 0.5 + 0.42 * 0.9 * (1 - std::exp(-0.8 / 0.65))) << "from the base towards the goal";
    EXPECT_EQ(capture.captures()[0], (platform::CaptureConfiguration { { 300, 0, 400, 100 }, 128, 32 }));
    EXPECT_EQ(capture.captureFilters()[0].display.displayID, 7u);
    ASSERT_EQ(capture.captureFilters()[0].excludedApplications.size(), 1u);
    EXPECT_EQ(capture.captureFilters()[0].excludedApplications[0].bundleIdentifier, *sim.workspace.currentApplication()->bundleIdentifier());

    // The two advances bracket the 0.8 s interval: nothing at 0.79, the next sample by 0.81.
    advance(0.79);
    EXPECT_EQ(captures(), 1u) << "two updates in a row start one loop";
    advance(0.02);
    sampledUpTo(2);
    EXPECT_EQ(capture.contentRequests(), 1) << "the filter is reused";
}

TEST_F(Sampler, TheFilterIsRebuiltAfterFifteenSecondsOrForAnotherScreen) {
    sampler.updateTarget(target());
    sampledUpTo(1);
    for (int i = 0; i < 18; ++i) advance(0.8);
    EXPECT_EQ(capture.contentRequests(), 1) << "14.4 s: the same filter";
    advance(0.8);
    EXPECT_EQ(capture.contentRequests(), 2) << "15.2 s: a new one";

    sampler.updateTarget(target(0.3));
    advance(0.8);
    EXPECT_EQ(capture.contentRequests(), 2) << "another baseline keeps it";
    auto moved = target();
    // One point of height is the only difference, which is enough to make the cached filter
    // unusable.
    moved.screenFrame = { 0, 0, 1000, 801 };
    sampler.updateTarget(moved);
    advance(0.8);
    EXPECT_EQ(capture.contentRequests(), 3) << "another screen frame drops it";
}

TEST_F(Sampler, PermissionLostStopsAtTheNextSampleAndGrantedResumesWithinTwoSeconds) {
    sampler.updateTarget(target());
    sampledUpTo(1);
    sim.permissions.setScreenCapture(false);
    // The permission is checked before the capture, so the sample due now resets the progress and
    // the capture count stays at 1.
    advance(0.8);
    EXPECT_EQ(sampler.availability.get(), Availability::needsPermission);
    EXPECT_EQ(sampler.progress.get(), 0);
    EXPECT_FALSE(AdaptiveOpacityPermission::shared().isAllowed.get());
    EXPECT_EQ(captures(), 1u) << "nothing is captured without the permission";

    sim.permissions.setScreenCapture(true);
    // While the permission is missing the loop looks again every 2 s, not every 0.8 s; 1.99 and
    // 0.02 bracket that wait.
    advance(1.99);
    EXPECT_EQ(captures(), 1u);
    advance(0.02);
    sampledUpTo(2);
    EXPECT_EQ(sampler.availability.get(), Availability::sampling);
    EXPECT_EQ(capture.contentRequests(), 2) << "the filter was dropped with the permission";
    EXPECT_DOUBLE_EQ(sampler.progress.get(), 0.5 + 0.42 * 0.9 * (1 - std::exp(-0.8 / 0.65))) << "starts from the base again";
}

TEST_F(Sampler, OneFailureChangesNothingTwoFallBackToTheUsersOpacity) {
    // Queued results are used up in order, so the sequence is one good picture, two errors, then
    // the default white picture again.
    capture.queueCapture(Bitmap::filled(128, 32, Color { 1, 1, 1, 1 }));
    capture.queueCapture(Error("test", 1, "no picture"));
    capture.queueCapture(Error("test", 1, "no picture"));
    sampler.updateTarget(target());
    sampledUpTo(1);
    const double sampled = sampler.progress.get();
    advance(0.8);
    sampledUpTo(2);
    EXPECT_EQ(sampler.availability.get(), Availability::sampling);
    // The first failure keeps the last sampled opacity, so a single missed picture causes no
    // visible change.
    EXPECT_EQ(sampler.progress.get(), sampled);
    EXPECT_EQ(sampler.failures(), 1);
    advance(3.99);
    EXPECT_EQ(captures(), 2u) << "4 s after a failure";
    advance(0.02);
    sampledUpTo(3);
    EXPECT_EQ(sampler.availability.get(), Availability::unavailable);
    EXPECT_EQ(sampler.progress.get(), 0);
    // The first request served the good sample and the failed one after it. That failure dropped
    // the filter, so the third sample asked again; the second failure leads to a third request
    // below.
    EXPECT_EQ(capture.contentRequests(), 2) << "each failure drops the filter";

    advance(4);
    sampledUpTo(4);
    EXPECT_EQ(sampler.availability.get(), Availability::sampling);
    // One good sample clears the count, so two new failures in a row would be needed to fall back
    // again.
    EXPECT_EQ(sampler.failures(), 0);
    EXPECT_EQ(capture.contentRequests(), 3);
}

TEST_F(Sampler, AFilterThatCannotLeaveTheIslandOutMakesItUnavailableAfterTwoSamples) {
    capture.setFiltersFail(true);
    sampler.updateTarget(target());
    loop.runUntil([&] { return capture.contentRequests() == 1; });
    // The content request has only been made at this point; a zero advance lets its failure be
    // handled before the state is read.
    advance(0);
    EXPECT_EQ(sampler.availability.get(), Availability::inactive);
    advance(4);
    EXPECT_EQ(capture.contentRequests(), 2);
    EXPECT_EQ(sampler.availability.get(), Availability::unavailable);
    EXPECT_EQ(captures(), 0u);

    // This content has the display but not this application. Capturing would then include the
    // island's own picture, so no capture is made.
    capture.setContent(platform::ShareableContent { { { 7, { 0, 0, 1000, 800 } } }, { { 4242, "com.example.other" } } });
    capture.setFiltersFail(false);
    advance(4);
    EXPECT_EQ(captures(), 0u) << "this application owns no window to leave out: a failure too";
    EXPECT_EQ(sampler.failures(), 3);
}

TEST_F(Sampler, AChangeWhileACaptureIsInFlightThrowsItsPictureAwayWithoutAFailure) {
    capture.captureDelay = 0.5;
    sampler.updateTarget(target());
    // The wait stops once the capture is asked for; settling here would let it finish before the
    // target changes.
    loop.runUntil([&] { return captures() == 1; });
    sampler.updateTarget(target(0.2));
    advance(0.5);
    EXPECT_EQ(sampler.availability.get(), Availability::inactive);
    EXPECT_EQ(sampler.failures(), 0);
    // The discarded picture is followed by the normal wait of 0.8 s, not the 4 s that a failure
    // brings.
    advance(0.79);
    EXPECT_EQ(captures(), 1u);
    // The next capture stays in flight for half a second of virtual time: no settling before it answers.
    loop.advance(0.02);
    ASSERT_TRUE(loop.runUntil([&] { return captures() == 2; }));
    // The capture was asked for at most 0.02 s ago and takes 0.5 s, so this is the earliest time
    // at which its answer can arrive.
    const double answered = Clock::uptime() + 0.5 - 0.02;
    advance(0.5);
    ASSERT_TRUE(loop.runUntil([&] { return sampler.availability.get() == Availability::sampling; }));
    // Stamped when the analysis came back: at the answer or after it, never before.
    EXPECT_GE(sampler.response().lastUpdate.value_or(0), answered - 1e-9);
    EXPECT_LE(sampler.response().lastUpdate.value_or(0), Clock::uptime());
}

TEST_F(Sampler, AChangeWhileTheAnalysisRunsThrowsTheScoreAway) {
    // The promise holds the analyser on its background thread until the test has changed the
    // target. The future is shared because the analyser runs twice; the second run finds it ready
    // and goes straight on. The counter is atomic because both threads use it.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> analysing { 0 };
    sampler.analyzer = [released, &analysing](const Bitmap&, const std::vector<Rect>&, bool) -> std::optional<double> {
        ++analysing;
        released.wait();
        return 1.0;
    };
    sampler.updateTarget(target());
    ASSERT_TRUE(loop.runUntil([&] { return analysing.load() == 1; }));
    sampler.updateTarget(target(0.1));
    // The release must come before any wait for the result, because the analyser blocks until
    // then.
    release.set_value();
    // The condition is never true, so this runs the loop for its full 0.1 s and gives the outdated
    // score time to arrive and be dropped.
    loop.runUntil([] { return false; }, 0.1);
    EXPECT_EQ(sampler.availability.get(), Availability::inactive);
    EXPECT_EQ(sampler.progress.get(), 0);
    EXPECT_EQ(sampler.failures(), 0);
    advance(0.8);
    ASSERT_TRUE(loop.runUntil([&] { return sampler.availability.get() == Availability::sampling; }));
    EXPECT_EQ(analysing.load(), 2);
    EXPECT_GT(sampler.progress.get(), 0.1);
}

TEST_F(Sampler, AnIslandOffItsScreenIsRetriedEveryFourSecondsWithoutAFailure) {
    auto away = target();
    away.islandFrame = { 2000, 700, 400, 100 };
    sampler.updateTarget(away);
    advance(0);
    advance(8);
    // With no part of the island on its screen there is no region, so the sampler does not get as
    // far as asking for content.
    EXPECT_EQ(capture.contentRequests(), 0);
    EXPECT_EQ(sampler.failures(), 0);
    EXPECT_EQ(sampler.availability.get(), Availability::inactive);
    sampler.updateTarget(target());
    // A new target does not cut the current wait short. The last retry came at 8 s, so the next is
    // due at 12 s, and 3.99 and 0.02 bracket it.
    advance(3.99);
    EXPECT_EQ(captures(), 0u);
    advance(0.02);
    sampledUpTo(1);
}

TEST_F(Sampler, StopEndsTheLoopAndResetsAndANewTargetStartsAnother) {
    sampler.updateTarget(target());
    sampledUpTo(1);
    sampler.stop();
    EXPECT_FALSE(sampler.isSampling());
    EXPECT_EQ(sampler.availability.get(), Availability::inactive);
    EXPECT_EQ(sampler.progress.get(), 0);
    EXPECT_FALSE(sampler.target());
    // Ten seconds would cover a dozen sample intervals if the loop were still running.
    advance(10);
    EXPECT_EQ(captures(), 1u);

    auto withDock = target();
    withDock.companionFrames = { { 350, 500, 300, 150 } };
    sampler.updateTarget(withDock);
    sampledUpTo(2);
    EXPECT_EQ(capture.captures()[1].width, 256) << "a companion widens the budget";
    // The companion spans x 350 to 650 and 150 to 300 down from the top. Joined with the island's
    // 300 to 700 and 0 to 100, that gives 400 × 300.
    EXPECT_EQ(capture.captures()[1].sourceRect, Rect(300, 0, 400, 300));
    // An empty target ends the sampling just as stop does.
    sampler.updateTarget(std::nullopt);
    EXPECT_FALSE(sampler.isSampling());
}

TEST_F(Sampler, ReleasingTheSamplerMidCaptureEndsItsLoop) {
    capture.captureDelay = 1;
    {
        AdaptiveIslandOpacity gone;
        gone.updateTarget(target());
        loop.runUntil([&] { return captures() == 1; });
    }
    // The sampler was destroyed while its capture was pending. Five seconds cover the answer at 1
    // s and several intervals after it, so a loop that outlived its owner would show up as a
    // second capture.
    advance(5);
    EXPECT_EQ(captures(), 1u);
}

}
}
