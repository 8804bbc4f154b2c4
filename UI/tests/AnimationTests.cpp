#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "Foundation/Published.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/DisplayRate.hpp"
#include "UI/AnimationTarget.hpp"
#include "UI/Animator.hpp"
#include "UI/Element.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/ScrollVisibility.hpp"
#include "UI/TimelineView.hpp"
#include "UI/UI.hpp"
#include "UI/tests/RenderSupport.hpp"

namespace tarnwick::ui {
namespace {

using testing::identifier;

// The damped oscillator written out from its parameters, independent of the code under test.
double springProgress(double response, double dampingFraction, double t) {
    const double w0 = 2 * std::numbers::pi / response;
    const double wd = w0 * std::sqrt(1 - dampingFraction * dampingFraction);
    const double x = std::exp(-dampingFraction * w0 * t) * (std::cos(wd * t) + dampingFraction * w0 / wd * std::sin(wd * t));
    return 1 - x;
}

// y of the cubic Bézier through (0,0), (x1,y1), (x2,y2), (1,1) where its x is `x`, by bisection.
double bezierAt(double x1, double y1, double x2, double y2, double x) {
    auto b = [](double p1, double p2, double s) { return 3 * (1 - s) * (1 - s) * s * p1 + 3 * (1 - s) * s * s * p2 + s * s * s; };
    double lo = 0, hi = 1;
    for (int i = 0; i < 100; ++i) {
        const double mid = (lo + hi) / 2;
        (b(x1, x2, mid) < x ? lo : hi) = mid;
    }
    return b(y1, y2, (lo + hi) / 2);
}

TEST(AnimationCurve, SpringMatchesTheDampedOscillator) {
    const auto spring = Animation::spring(0.28, 0.7);
    EXPECT_NEAR(spring.stiffness(), std::pow(2 * std::numbers::pi / 0.28, 2), 1e-9);
    EXPECT_NEAR(spring.damping(), 4 * std::numbers::pi * 0.7 / 0.28, 1e-9);
    for (double t : { 0.02, 0.1, 0.14, 0.2, 0.3 }) EXPECT_NEAR(spring.progress(t), springProgress(0.28, 0.7, t), 1e-9) << t;
    EXPECT_GT(spring.progress(0.2), 1.0);  // this spring overshoots
    EXPECT_FALSE(spring.isFinished(0.3));
    EXPECT_TRUE(spring.isFinished(spring.totalDuration()));
    EXPECT_DOUBLE_EQ(spring.progress(spring.totalDuration() + 1), 1);
}

// An under-damped spring rests as soon as its motion stays within a thousandth of its scale, not a swing later,
// whichever way it starts moving.
TEST(AnimationCurve, AnUnderdampedSpringRestsWhenItsMotionLastLeavesAThousandth) {
    struct Case {
        double response, dampingFraction, x0, v0;
    };
    const Case cases[] {
        { 0.42, 0.76, 1, 0 }, { 0.42, 0.76, -0.12, 0 }, { 0.42, 0.76, 1, -5 }, { 0.42, 0.76, 1, 6 },
        { 0.42, 0.76, 0, 3 }, { 0.3, 0.3, 2, -20 },    { 0.55, 0.95, -1, 0 },
    };
    for (const Case& c : cases) {
        const auto spring = Animation::spring(c.response, c.dampingFraction);
        const double k = spring.stiffness(), d = spring.damping();
        const double threshold = 1e-3 * std::max(std::abs(c.x0), std::abs(c.v0) / std::sqrt(k));
        const double rest = springSettlingTime(k, d, c.x0, c.v0);
        double last = 0;  // the last time sampled that it was at least that far out
        for (double t = 0; t < rest + 3; t += 1e-5)
            if (std::abs(springMotion(k, d, c.x0, c.v0, t).offset) >= threshold) last = t;
        EXPECT_LE(last, rest) << c.response << " " << c.dampingFraction << " from " << c.x0 << ", " << c.v0;
        EXPECT_GT(last, rest - 2e-5) << "resting later than its motion needs: " << c.response << " " << c.dampingFraction;
    }
    EXPECT_LT(Animation::spring(0.42, 0.76).totalDuration(), 0.55);
}

TEST(AnimationCurve, CriticalAndOverdampedSpringsApproachWithoutOvershoot) {
    for (double damping : { 1.0, 1.6 }) {
        const auto spring = Animation::spring(0.4, damping);
        double last = 0;
        for (double t = 0.01; t < spring.totalDuration(); t += 0.01) {
            const double p = spring.progress(t);
            EXPECT_GE(p, last - 1e-12) << damping << " at " << t;
            EXPECT_LE(p, 1.0 + 1e-12);
            last = p;
        }
        EXPECT_NEAR(last, 1, 2e-3);
    }
}

TEST(AnimationCurve, TimingCurvesAreSolvedForTime) {
    struct Case {
        Animation animation;
        double x1, y1, x2, y2, duration;
    };
    const Case cases[] {
        { Animation::timingCurve(0.33, 1, 0.68, 1, 0.34), 0.33, 1, 0.68, 1, 0.34 },
        { Animation::easeIn(0.5), 0.42, 0, 1, 1, 0.5 },
        { Animation::easeOut(0.5), 0, 0, 0.58, 1, 0.5 },
        { Animation::easeInOut(), 0.42, 0, 0.58, 1, 0.35 },
        { Animation::linear(2), 0, 0, 1, 1, 2 },
    };
    for (const auto& c : cases)
        for (double f : { 0.1, 0.5, 0.9 })
            EXPECT_NEAR(c.animation.progress(c.duration * f), bezierAt(c.x1, c.y1, c.x2, c.y2, f), 1e-6) << c.x1 << "," << c.y1 << " at " << f;
    EXPECT_NEAR(Animation::linear(2).progress(0.5), 0.25, 1e-9);
    EXPECT_DOUBLE_EQ(Animation::easeIn(0.5).progress(0.6), 1);
}

TEST(AnimationCurve, DelaysSpeedAndRepeatsShiftTheCurve) {
    const auto base = Animation::linear(1);
    EXPECT_DOUBLE_EQ(base.delay(0.5).progress(0.4), 0);
    EXPECT_NEAR(base.delay(0.5).progress(0.75), 0.25, 1e-9);
    EXPECT_NEAR(base.delay(3, 0.035).delayTime(), 0.105, 1e-12);  // a tile's place in its grid
    EXPECT_NEAR(base.delay(0.1).delay(2, 0.05).delayTime(), 0.2, 1e-12);
    EXPECT_NEAR(base.speed(2).progress(0.25), 0.5, 1e-9);
    EXPECT_DOUBLE_EQ(base.speed(2).totalDuration(), 0.5);

    const auto twice = base.repeatCount(2);
    EXPECT_NEAR(twice.progress(0.25), 0.25, 1e-9);
    EXPECT_NEAR(twice.progress(1.25), 0.75, 1e-9);  // coming back
    EXPECT_DOUBLE_EQ(twice.progress(2.5), 1);
    EXPECT_NEAR(base.repeatForever(false).progress(7.25), 0.25, 1e-9);
    EXPECT_FALSE(base.repeatForever().isFinished(1e6));
}

class Model : public ObservableObject {
public:
    Published<bool> on { this, false };
    Published<int> other { this, 0 };
};

// A bar whose every animatable property differs between off and on.
struct Bar {
    Model& model;
    View body(const Environment&) const {
        const bool on = model.on.get();
        return Color(on ? Color(1, 0, 0) : Color(0, 0, 1))
            .frame(ui::size(on ? 200 : 100, 10))
            .accessibilityIdentifier("bar")
            .scaleEffect(on ? 2 : 1)
            .opacity(on ? 1 : 0)
            .offset(on ? 40 : 0, 0)
            .frame(ui::size(400, 50), Alignment::topLeading)
            .observe(model);
    }
};

class AnimationTest : public ::testing::Test {
protected:
    VirtualRunLoop loop;
    Model model;

    std::unique_ptr<testing::LaidOutView> show(View v, Environment env = {}) {
        auto view = std::make_unique<testing::LaidOutView>(std::move(v), ProposedSize(400.0, 50.0), env, nullptr, &loop.main());
        loop.runUntilIdle();
        return view;
    }
    // Lays out again at this moment, so the tree shows exactly this instant's values.
    static testing::Match bar(testing::LaidOutView& view) {
        view.root().update();
        return view.get(identifier("bar"));
    }
    template <class E> static const E* find(const detail::Element& e) {
        if (auto* hit = dynamic_cast<const E*>(&e)) return hit;
        const E* found = nullptr;
        e.forEachChild([&](detail::Element& c) {
            if (!found) found = find<E>(c);
        });
        return found;
    }
    // The animatable values of the first element below `e` that has at least `n` of them.
    static std::vector<double> dataBelow(const detail::Element& e, std::size_t n) {
        if (e.animatableData().size() >= n) return e.animatableData();
        std::vector<double> found;
        e.forEachChild([&](detail::Element& c) {
            if (found.empty()) found = dataBelow(c, n);
        });
        return found;
    }
};

TEST_F(AnimationTest, FramesOpacityScaleOffsetAndColourMoveTogether) {
    auto view = show(Bar { model });
    withAnimation(Animation::linear(1), [&] { model.on = true; });
    loop.runUntilIdle();
    loop.advance(0.5);
    auto m = bar(*view);
    EXPECT_NEAR(m.frame().width(), 150, 1e-6);
    EXPECT_NEAR(m.frame().minX(), 20, 1e-6);  // the offset, half way
    EXPECT_NEAR(m.opacity(), 0.5, 1e-6);
    const auto c = m.color();
    ASSERT_TRUE(c);
    EXPECT_NEAR(c->rgba.red, 0.5, 1e-6);
    EXPECT_NEAR(c->rgba.blue, 0.5, 1e-6);
    const detail::Element* scale = m.element().parent;
    ASSERT_TRUE(scale);
    EXPECT_EQ(scale->animatableData(), (std::vector<double> { 1.5, 1.5 }));

    loop.advance(0.6);
    m = bar(*view);
    EXPECT_DOUBLE_EQ(m.frame().width(), 200);
    EXPECT_DOUBLE_EQ(m.opacity(), 1);
}

TEST_F(AnimationTest, TicksRedrawUntilTheAnimationEnds) {
    auto view = show(Bar { model });
    int displays = 0;
    view->root().needsDisplay = [&] { ++displays; };
    withAnimation(Animation::linear(0.5), [&] { model.on = true; });
    loop.advance(0.25);
    EXPECT_NEAR(view->frameOf(identifier("bar")).width(), 150, 2);  // the last tick, not a re-layout
    loop.advance(1);
    const int settled = displays;
    EXPECT_GE(settled, 25);
    loop.advance(1);
    EXPECT_EQ(displays, settled);
    EXPECT_DOUBLE_EQ(view->frameOf(identifier("bar")).width(), 200);
}

// A panel no one sees draws no frames of its animations: the clock wakes it where the animation ends. Shown
// again mid-flight, it shows the moment's values and its frames go on.
TEST_F(AnimationTest, AHiddenRootDrawsNoFramesAndItsAnimationsEndOnTime) {
    auto view = show(Bar { model });
    int displays = 0;
    view->root().needsDisplay = [&] { ++displays; };
    view->root().setShown(false);
    withAnimation(Animation::linear(0.5), [&] { model.on = true; });
    loop.runUntilIdle();
    const int started = displays;
    loop.advance(0.3);
    EXPECT_EQ(displays, started) << "no frame while hidden";
    loop.advance(0.3);
    EXPECT_LE(displays, started + 1) << "one wake where it ends";
    EXPECT_DOUBLE_EQ(view->frameOf(identifier("bar")).width(), 200);

    withAnimation(Animation::linear(1), [&] { model.on = false; });
    loop.runUntilIdle();
    loop.advance(0.5);
    const int hidden = displays;
    view->root().setShown(true);
    EXPECT_GT(displays, hidden);
    EXPECT_NEAR(view->frameOf(identifier("bar")).width(), 150, 2) << "this moment's value";
    loop.advance(0.25);
    EXPECT_GE(displays, hidden + 10) << "frames again";
    loop.advance(1);
    EXPECT_DOUBLE_EQ(view->frameOf(identifier("bar")).width(), 100);
}

// What the eye cannot see does not tick: an animation of a view wholly outside the panel, or under a view drawn
// fully transparent, draws no frames; it lands on time, and a view on screen beside it still draws its frames.
// A scale around it moves where it lands, and an empty view or a spacer inside it draws nothing anywhere.
TEST_F(AnimationTest, AnimationsNoOneCanSeeDrawNoFramesAndEndOnTime) {
    struct Mover {
        Model& model;
        double x;
        double opacity;
        double scale { 1 };
        bool hollow { false };  // an empty view and a spacer of no size beside the bar
        View body(const Environment&) const {
            const View bar = Color(1, 0, 0).frame(ui::size(model.on.get() ? 200 : 100, 10)).accessibilityIdentifier("bar");
            const View moving = hollow ? VStack(HorizontalAlignment::leading, 0, { bar, View(), Spacer(0) }) : bar;
            return moving.frame(ui::size(200, 10), Alignment::topLeading)
                .offset(x, 0)
                .scaleEffect(scale, UnitPoint::topLeading())
                .opacity(opacity)
                .frame(ui::size(400, 50), Alignment::topLeading)
                .observe(model);
        }
    };
    const struct {
        const char* name;
        double x, opacity, scale;
        bool hollow, seen;
    } cases[] = { { "on screen", 0, 1, 1, false, true },
                  { "off screen", 500, 1, 1, false, false },
                  { "under a transparent view", 0, 0, 1, false, false },
                  { "partly on screen", 350, 1, 1, false, true },
                  { "off screen, scaled", 500, 1, 0.9, false, false },
                  { "off screen, empty views beside it", 500, 1, 1, true, false },
                  { "off screen, scaled, empty views beside it", 500, 1, 0.9, true, false },
                  { "scaled onto the screen", 500, 1, 0.5, true, true },
                  { "on screen, scaled, empty views beside it", 0, 1, 0.9, true, true } };
    for (const auto& c : cases) {
        model.on = false;
        auto view = show(Mover { model, c.x, c.opacity, c.scale, c.hollow });
        int displays = 0;
        view->root().needsDisplay = [&] { ++displays; };
        withAnimation(Animation::linear(0.5), [&] { model.on = true; });
        loop.runUntilIdle();
        const int started = displays;
        loop.advance(0.4);
        if (c.seen) EXPECT_GE(displays, started + 20) << c.name;
        else EXPECT_EQ(displays, started) << c.name << ": no frame";
        loop.advance(0.2);
        EXPECT_LE(displays, started + (c.seen ? 40 : 1)) << c.name;
        EXPECT_DOUBLE_EQ(view->frameOf(identifier("bar")).width(), 200) << c.name << ": it landed";
    }
}

// What reads the time in a panel no one sees waits: no update while hidden, one when it shows again.
TEST_F(AnimationTest, AHiddenRootsClockWaitsUntilItShows) {
    int builds = 0;
    auto view = show(TimelineView(TimelineSchedule::periodic(Date { 0 }, 0.5), [&](const TimelineContext&) {
        ++builds;
        return Color(1, 0, 0).frame(ui::size(10, 10));
    }));
    loop.advance(1);
    EXPECT_GE(builds, 3) << "it ticks while shown";
    view->root().setShown(false);
    loop.runUntilIdle();
    const int hidden = builds;
    loop.advance(5);
    EXPECT_LE(builds, hidden + 1) << "at most the wake that was due";
    const int before = builds;
    view->root().setShown(true);
    loop.runUntilIdle();
    EXPECT_EQ(builds, before + 1) << "this moment's entry";
    loop.advance(1);
    EXPECT_GE(builds, before + 3) << "and on";
}

// A seen reader tells when whether its view can be seen changes: inside the panel, under no transparent view, in
// a panel that is shown.
TEST_F(AnimationTest, ASeenReaderTellsWhetherItsViewCanBeSeen) {
    struct Watched {
        Model& model;
        std::function<void(bool)> told;
        State<bool> seen { true };
        View body(const Environment&) const {
            const int where = model.other.get();
            return onSeenChange(Color(1, 0, 0).frame(ui::size(20, 10)), seen.get(),
                                [told = told, known = seen.binding()](bool now) {
                                    known.set(now);
                                    told(now);
                                })
                .offset(where == 1 ? 450 : 0, 0)
                .opacity(where == 2 ? 0 : 1)
                .frame(ui::size(400, 50), Alignment::topLeading)
                .observe(model);
        }
    };
    std::vector<bool> reports;
    model.other = 0;
    auto view = show(Watched { model, [&](bool seen) { reports.push_back(seen); } });
    EXPECT_TRUE(reports.empty()) << "seen, as it knew";
    model.other = 1;
    loop.runUntilIdle();
    model.other = 2;
    loop.runUntilIdle();
    model.other = 0;
    loop.runUntilIdle();
    EXPECT_EQ(reports, (std::vector<bool> { false, true })) << "off screen, still not under a transparent view, then back";
    view->root().setShown(false);
    loop.runUntilIdle();
    view->root().setShown(true);
    loop.runUntilIdle();
    EXPECT_EQ(reports, (std::vector<bool> { false, true, false, true })) << "hidden, then shown";
}

// An animation draws a frame for each the display shows: 30 a second on a display of 30 Hz, 60 on one of 60 Hz.
TEST_F(AnimationTest, FramesFollowTheDisplaysRate) {
    auto view = show(Bar { model });
    int displays = 0;
    view->root().needsDisplay = [&] { ++displays; };
    for (const double rate : { 30.0, 60.0 }) {
        platform::setDisplayRate(rate);
        withAnimation(Animation::linear(1), [&] { model.on = !model.on.get(); });
        loop.runUntilIdle();
        const int started = displays;
        for (int i = 0; i < 240; ++i) loop.advance(1.0 / 240);
        EXPECT_NEAR(displays - started, rate, 2) << rate << " Hz";
    }
    platform::setDisplayRate(0);  // no rate: the last stays
    EXPECT_DOUBLE_EQ(platform::displayFrameInterval(), 1.0 / 60);
}

// A frame that takes longer than the display's interval makes the next wait for the display's next moment, as a
// display's own clock does, rather than drawing again at once: frames stay on the display's beat.
TEST_F(AnimationTest, AFrameLongerThanTheDisplaysIntervalMakesTheNextWaitForTheDisplay) {
    platform::setDisplayRate(60);
    struct Case {
        double drawing;
        int frames;  // in a second
    };
    for (const auto [drawing, frames] : { Case { 0.010, 60 }, Case { 0.020, 30 }, Case { 0.040, 20 } }) {
        SCOPED_TRACE(drawing);
        model.on = false;
        auto view = show(Bar { model });
        std::vector<double> drawn;
        view->root().needsDisplay = [&] {
            drawn.push_back(loop.uptime());
            loop.spend(drawing);
        };
        withAnimation(Animation::linear(1), [&] { model.on = true; });
        loop.runUntilIdle();
        drawn.clear();
        for (int i = 0; i < 240; ++i) loop.advance(1.0 / 240);
        EXPECT_NEAR(int(drawn.size()), frames, 1);
        double off = 0;
        for (std::size_t i = 1; i < drawn.size(); ++i) off = std::max(off, std::abs(drawn[i] - drawn[i - 1] - 1.0 / frames));
        EXPECT_LT(off, 1e-9) << "each frame a whole number of the display's intervals after the last";
        loop.advance(1);
        EXPECT_DOUBLE_EQ(bar(*view).frame().width(), 200) << "it landed";
    }
}

// A frame paced slower than the display's (30 a second at 60 Hz) that comes late, the loop busy at its moment, is
// drawn as soon as the loop is free: it keeps no beat of the display's, and waiting for one would wake the loop once
// more for nothing. Each frame after it comes one interval after the last.
TEST_F(AnimationTest, ALateFramePacedSlowerThanTheDisplayIsDrawnAtOnce) {
    platform::setDisplayRate(60);
    model.on = false;
    auto view = show(Bar { model });
    std::vector<double> drawn;
    view->root().needsDisplay = [&] { drawn.push_back(loop.uptime()); };
    withAnimation(Animation::linear(1).minimumFrameInterval(1.0 / 30), [&] { model.on = true; });
    loop.runUntilIdle();
    loop.advance(0.1);
    ASSERT_FALSE(drawn.empty());
    const double last = drawn.back();
    // Busy from just before the next frame's moment until 5 ms after it.
    const WorkItem busy = loop.main().after(last + 1.0 / 30 - 0.001 - loop.uptime(), [&] { loop.spend(0.006); });
    drawn.clear();
    loop.advance(0.1);
    ASSERT_GE(drawn.size(), 2u);
    EXPECT_NEAR(drawn[0], last + 1.0 / 30 + 0.005, 1e-9) << "drawn once the loop is free, not on the display's next beat";
    EXPECT_NEAR(drawn[1] - drawn[0], 1.0 / 30, 1e-9);
}

// An animation that asks for fewer frames gets them while it runs alone; beside one at the display's rate the
// display's rate holds, and the slow one still lands where it should.
TEST_F(AnimationTest, AnAnimationAskingForFewerFramesGetsThemUnlessAnotherNeedsMore) {
    struct Pair {
        Model& model;
        View body(const Environment&) const {
            const bool on = model.on.get(), other = model.other.get() == 1;
            return VStack(HorizontalAlignment::leading, 0, {
                       Color(1, 0, 0).frame(ui::size(on ? 200 : 100, 10)).accessibilityIdentifier("slow")
                           .animation(Animation::linear(1).minimumFrameInterval(1.0 / 30), on),
                       Color(0, 0, 1).frame(ui::size(other ? 200 : 100, 10)).animation(Animation::linear(1), other),
                   })
                .frame(ui::size(400, 50), Alignment::topLeading)
                .observe(model);
        }
    };
    platform::setDisplayRate(60);
    model.on = false;
    model.other = 0;
    auto view = show(Pair { model });
    int displays = 0;
    view->root().needsDisplay = [&] { ++displays; };
    const auto second = [&] {
        loop.runUntilIdle();
        const int started = displays;
        for (int i = 0; i < 240; ++i) loop.advance(1.0 / 240);
        return displays - started;
    };
    model.on = true;
    EXPECT_NEAR(second(), 30, 2) << "alone";
    loop.advance(1.0 / 60);  // the steps' sum falls a hair short of the second
    EXPECT_DOUBLE_EQ(view->frameOf(identifier("slow")).width(), 200) << "it landed";
    model.on = false;
    model.other = 1;
    EXPECT_NEAR(second(), 60, 2) << "beside one at the display's rate";
    loop.advance(1.0 / 60);
    EXPECT_DOUBLE_EQ(view->frameOf(identifier("slow")).width(), 100);
}

// A change that lands between the frames of an animation under way (a meter's new heights every 0.18 s, its bars
// at 30 frames a second) is drawn in the next of them: the frames stay at the animation's rate, none in between.
TEST_F(AnimationTest, AChangeBetweenAnAnimationsFramesIsDrawnInTheNext) {
    struct Meter {
        Model& model;
        View body(const Environment&) const {
            const int height = model.other.get();
            return Color(1, 0, 0)
                .frame(ui::size(10, 10 + height % 7))
                .accessibilityIdentifier("meter")
                .animation(Animation::easeInOut(0.28).minimumFrameInterval(1.0 / 30), height)
                .frame(ui::size(400, 50), Alignment::topLeading)
                .observe(model);
        }
    };
    platform::setDisplayRate(60);
    model.other = 0;
    auto view = show(Meter { model });
    int displays = 0;
    view->root().needsDisplay = [&] { ++displays; };
    int changes = 0;
    for (int i = 1; i <= 480; ++i) {
        if (i % 43 == 1) model.other = ++changes;  // every 0.179 s
        loop.advance(1.0 / 240);
    }
    EXPECT_EQ(changes, 12);
    EXPECT_NEAR(displays, 60, 2) << "30 frames a second over 2 s";
    loop.advance(1);
    EXPECT_DOUBLE_EQ(view->frameOf(identifier("meter")).height(), 10 + changes % 7) << "the last change landed";
}

TEST_F(AnimationTest, SpringSampledMidFlightOnTheClock) {
    auto view = show(Bar { model });
    withAnimation(Animation::spring(0.28, 0.7), [&] { model.on = true; });
    loop.runUntilIdle();
    loop.advance(0.1);
    EXPECT_NEAR(bar(*view).frame().width(), 100 + 100 * springProgress(0.28, 0.7, 0.1), 1e-6);
}

TEST_F(AnimationTest, TimingCurveAtHalfItsDurationOnTheClock) {
    auto view = show(Bar { model });
    withAnimation(Animation::timingCurve(0.33, 1, 0.68, 1, 0.34), [&] { model.on = true; });
    loop.runUntilIdle();
    loop.advance(0.17);
    EXPECT_NEAR(bar(*view).frame().width(), 100 + 100 * bezierAt(0.33, 1, 0.68, 1, 0.5), 1e-4);
}

TEST_F(AnimationTest, ANewTargetMidFlightStartsFromTheValueOnScreen) {
    auto view = show(Bar { model });
    withAnimation(Animation::linear(1), [&] { model.on = true; });
    loop.runUntilIdle();
    loop.advance(0.5);
    withAnimation(Animation::linear(1), [&] { model.on = false; });
    loop.runUntilIdle();
    EXPECT_NEAR(bar(*view).frame().width(), 150, 1e-6);
    loop.advance(0.5);
    EXPECT_NEAR(bar(*view).frame().width(), 125, 1e-6);
}

TEST_F(AnimationTest, ChangesJumpWithoutAnAnimationOrWhenItIsSwitchedOff) {
    struct Case {
        const char* name;
        std::function<void(Model&)> change;
        Environment env;
    };
    const Case cases[] {
        { "plain", [](Model& m) { m.on = true; }, {} },
        { "disabled", [](Model& m) { withTransaction(Transaction { Animation::linear(1), true }, [&] { m.on = true; }); }, {} },
        { "explicit none", [](Model& m) { withAnimation(std::nullopt, [&] { m.on = true; }); }, {} },
        { "reduce motion", [](Model& m) { withAnimation(Animation::linear(1), [&] { m.on = true; }); }, Environment {}.with<ReduceMotionKey>(true) },
    };
    for (const auto& c : cases) {
        Model model;
        auto view = show(Bar { model }, c.env);
        c.change(model);
        loop.runUntilIdle();
        EXPECT_DOUBLE_EQ(bar(*view).frame().width(), 200) << c.name;
    }
}

TEST_F(AnimationTest, ReduceMotionCanBeOverriddenByTheTransaction) {
    auto view = show(Bar { model }, Environment {}.with<ReduceMotionKey>(true));
    Transaction t { Animation::linear(1) };
    t.honoursReduceMotion = false;
    withTransaction(t, [&] { model.on = true; });
    loop.runUntilIdle();
    loop.advance(0.5);
    EXPECT_NEAR(bar(*view).frame().width(), 150, 1e-6);
}

// A spring's width written out: from `x0` away from the target moving at `v0`, `t` seconds on.
double springOffset(double response, double dampingFraction, double x0, double v0, double t) {
    const double w0 = 2 * std::numbers::pi / response, a = dampingFraction * w0;
    const double wd = w0 * std::sqrt(1 - dampingFraction * dampingFraction);
    return std::exp(-a * t) * (x0 * std::cos(wd * t) + (v0 + a * x0) / wd * std::sin(wd * t));
}

TEST_F(AnimationTest, ASpringRetargetedMidFlightKeepsItsVelocity) {
    auto view = show(Bar { model });
    withAnimation(Animation::spring(0.28, 0.7), [&] { model.on = true; });
    loop.runUntilIdle();
    loop.advance(0.05);
    withAnimation(Animation::spring(0.4, 0.8), [&] { model.on = false; });
    loop.runUntilIdle();
    // Where the first spring was and how fast it went at 0.05 s: the start of the second.
    const double x0 = 200 + springOffset(0.28, 0.7, -100, 0, 0.05) - 100;
    const double h = 1e-6;
    const double v0 = (springOffset(0.28, 0.7, -100, 0, 0.05 + h) - springOffset(0.28, 0.7, -100, 0, 0.05 - h)) / (2 * h);
    ASSERT_GT(v0, 500);
    double elapsed = 0;
    for (double t : { 0.02, 0.08, 0.15 }) {
        loop.advance(t - elapsed);
        elapsed = t;
        EXPECT_NEAR(bar(*view).frame().width(), 100 + springOffset(0.4, 0.8, x0, v0, t), 1e-6) << t;
    }
    // Without the velocity it would already be on its way back.
    EXPECT_GT(std::abs(springOffset(0.4, 0.8, x0, v0, 0.08) - springOffset(0.4, 0.8, x0, 0, 0.08)), 5);
    loop.advance(3);
    EXPECT_DOUBLE_EQ(bar(*view).frame().width(), 100);
}

// One bar animates whenever `on` changes; its sibling only inside a transaction.
struct Keyed {
    Model& model;
    View body(const Environment&) const {
        const bool on = model.on.get();
        const double w = (on ? 200 : 100) + model.other.get();
        return VStack({
                   Color::red.frame(ui::size(w, 10)).accessibilityIdentifier("keyed").animation(Animation::linear(1), on),
                   Color::red.frame(ui::size(w, 10)).accessibilityIdentifier("quiet").transaction([](Transaction& t) { t.disablesAnimations = true; }),
               })
            .frame(ui::size(400, 50), Alignment::topLeading)
            .observe(model);
    }
};

TEST_F(AnimationTest, AnimationKeyedOnAValueRunsOnlyWhenThatValueChanges) {
    auto view = show(Keyed { model });
    model.on = true;
    loop.runUntilIdle();
    loop.advance(0.5);
    view->root().update();
    EXPECT_NEAR(view->frameOf(identifier("keyed")).width(), 150, 1e-6);
    EXPECT_DOUBLE_EQ(view->frameOf(identifier("quiet")).width(), 200);

    loop.advance(1);
    model.other = 20;  // the key is unchanged: a jump
    loop.runUntilIdle();
    EXPECT_DOUBLE_EQ(view->frameOf(identifier("keyed")).width(), 220);

    withAnimation(Animation::linear(1), [&] { model.other = 40; });
    loop.runUntilIdle();
    loop.advance(0.5);
    view->root().update();
    EXPECT_NEAR(view->frameOf(identifier("keyed")).width(), 230, 1e-6);  // the transaction's animation
    EXPECT_DOUBLE_EQ(view->frameOf(identifier("quiet")).width(), 240);   // switched off below
}

// Two animations keyed on values of different types, one after the other on the same view.
struct ChainedKeys {
    Model& model;
    View body(const Environment&) const {
        return Color::red.frame(ui::size(100 + model.other.get(), 10))
            .accessibilityIdentifier("chained")
            .animation(std::nullopt, model.on.get())
            .animation(Animation::linear(1), model.other.get())
            .frame(ui::size(400, 50), Alignment::topLeading)
            .observe(model);
    }
};

TEST_F(AnimationTest, ChainedKeyedAnimationsEachFollowTheirOwnValue) {
    auto view = show(ChainedKeys { model });
    model.other = 100;
    loop.runUntilIdle();
    loop.advance(0.5);
    view->root().update();
    EXPECT_NEAR(view->frameOf(identifier("chained")).width(), 150, 1e-6) << "the second key changed";
    loop.advance(1);
    model.on = true;
    loop.runUntilIdle();
    EXPECT_DOUBLE_EQ(view->frameOf(identifier("chained")).width(), 200) << "the first key, without an animation";
}

// The view at one place animates on a flag, then on a number: the kept flag is never read as a number.
struct KindChangingKey {
    Model& model;
    View body(const Environment&) const {
        const View box = Color::red.frame(ui::size(100 + model.other.get(), 10)).accessibilityIdentifier("changing");
        return (model.on.get() ? box.animation(Animation::linear(1), model.other.get()) : box.animation(Animation::linear(1), model.on.get()))
            .frame(ui::size(400, 50), Alignment::topLeading)
            .observe(model);
    }
};

TEST_F(AnimationTest, AKeyWhoseValueChangesTypeCountsAsChanged) {
    auto view = show(KindChangingKey { model });
    model.on = true;
    model.other = 100;
    loop.runUntilIdle();
    loop.advance(0.5);
    view->root().update();
    EXPECT_NEAR(view->frameOf(identifier("changing")).width(), 150, 1e-6) << "animated, from a key that held a flag";
}

// A shape with three animatable lengths, drawn from them.
Shape notched(double inset, double height, double radius) {
    return Shape({ inset, height, radius }, [](const Rect& r, const std::vector<double>& v) {
        Path p;
        p.addRoundedRect(r.insetBy(v[0], v[1]), v[2]);
        return p;
    });
}

struct Notched {
    Model& model;
    View body(const Environment&) const {
        const bool on = model.on.get();
        return notched(on ? 10 : 0, on ? 8 : 4, on ? 20 : 10).fill(Color::white).accessibilityIdentifier("bar").frame(ui::size(100, 40)).observe(model);
    }
};

TEST_F(AnimationTest, AShapesAnimatableLengthsInterpolate) {
    auto view = show(Notched { model });
    withAnimation(Animation::easeInOut(1), [&] { model.on = true; });
    loop.runUntilIdle();
    loop.advance(0.5);
    const auto m = bar(*view);
    // Colour, trim ends and inset, then the shape's own three values.
    const auto data = dataBelow(m.element(), 10);
    ASSERT_EQ(data.size(), 10u);
    EXPECT_NEAR(data[7], 5, 1e-6);
    EXPECT_NEAR(data[8], 6, 1e-6);
    EXPECT_NEAR(data[9], 15, 1e-6);
    const auto canvas = view->record();
    const auto fills = canvas.commands(platform::sim::RecordingCanvas::Kind::fill);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_NEAR(fills[0]->path.boundingRect().width(), 90, 1e-6);  // drawn from the lengths on screen
}

}
}

namespace tarnwick::ui {
namespace {

class Shown : public ObservableObject {
public:
    Published<bool> shows { this, false };
};

struct Entering {
    Shown& model;
    AnyTransition transition;
    View body(const Environment&) const {
        Views rows { Color::red.frame(ui::size(40, 10)) };
        if (model.shows.get()) rows.push_back(Color::blue.frame(ui::size(40, 10)).accessibilityIdentifier("new").transition(transition));
        return VStack(HorizontalAlignment::leading, 0, rows).frame(ui::size(100, 100), Alignment::topLeading).observe(model);
    }
};

TEST(Transition, AnInsertedViewEntersFromItsTransition) {
    struct Case {
        const char* name;
        AnyTransition transition;
        double opacity, scale, dx, dy;  // half way
    };
    const Case cases[] {
        { "opacity", AnyTransition::opacity(), 0.5, 1, 0, 0 },
        { "scale", AnyTransition::scale(), 1, 0.5, 0, 0 },
        { "move", AnyTransition::move(Edge::top), 1, 1, 0, -5 },
        { "offset", AnyTransition::offset(20, 0), 1, 1, 10, 0 },
        { "push", AnyTransition::push(), 0.5, 1, 20, 0 },
        { "combined", AnyTransition::opacity().combined(AnyTransition::scale(0.5)), 0.5, 0.75, 0, 0 },
        { "asymmetric", AnyTransition::asymmetric(AnyTransition::move(Edge::leading), AnyTransition::opacity()), 1, 1, -20, 0 },
    };
    for (const auto& c : cases) {
        VirtualRunLoop loop;
        Shown model;
        testing::LaidOutView view(Entering { model, c.transition }, ProposedSize(100.0, 100.0), {}, nullptr, &loop.main());
        withAnimation(Animation::linear(1), [&] { model.shows = true; });
        loop.runUntilIdle();
        loop.advance(0.5);
        view.root().update();
        const auto& entering = *view.get(testing::identifier("new")).element().parent;
        const auto v = entering.animatableData();
        EXPECT_NEAR(v[0], c.opacity, 1e-6) << c.name;
        EXPECT_NEAR(v[1], c.scale, 1e-6) << c.name;
        EXPECT_NEAR(v[2], c.dx, 1e-6) << c.name;
        EXPECT_NEAR(v[3], c.dy, 1e-6) << c.name;
        loop.advance(0.6);
        view.root().update();
        EXPECT_EQ(view.get(testing::identifier("new")).element().parent->animatableData(), (std::vector<double> { 1, 1, 0, 0 })) << c.name;
    }
}

TEST(Transition, InsertionsJumpUnderReduceMotionOrWithoutAnimation) {
    for (bool reduce : { true, false }) {
        VirtualRunLoop loop;
        Shown model;
        testing::LaidOutView view(Entering { model, AnyTransition::opacity() }, ProposedSize(100.0, 100.0),
                                  Environment {}.with<ReduceMotionKey>(reduce), nullptr, &loop.main());
        if (reduce) withAnimation(Animation::linear(1), [&] { model.shows = true; });
        else model.shows = true;
        loop.runUntilIdle();
        EXPECT_DOUBLE_EQ(view.get(testing::identifier("new")).opacity(), 1) << reduce;
    }
}

}
}

namespace tarnwick::ui {
namespace {

using Kind = platform::sim::RecordingCanvas::Kind;

class Leaving : public ObservableObject {
public:
    Published<bool> shows { this, true };
    Published<bool> outer { this, true };
};

// A red row and, while `shows`, a blue one below it (40 by 10 at y 10) with the transition.
struct Rows {
    Leaving& model;
    AnyTransition transition;
    View body(const Environment&) const {
        Views rows { Color::red.frame(ui::size(40, 10)) };
        if (model.shows.get()) rows.push_back(Color::blue.frame(ui::size(40, 10)).accessibilityIdentifier("leaving").transition(transition));
        return VStack(HorizontalAlignment::leading, 0, rows).frame(ui::size(100, 100), Alignment::topLeading).observe(model);
    }
};

// The blue fills drawn, in device coordinates with the opacity they had.
std::vector<const platform::sim::RecordingCanvas::Command*> blueFills(const platform::sim::RecordingCanvas& canvas) {
    std::vector<const platform::sim::RecordingCanvas::Command*> out;
    for (const auto* c : canvas.commands(Kind::fill))
        if (c->paint && std::get_if<platform::Color>(&*c->paint) && *std::get_if<platform::Color>(&*c->paint) == Color::blue.rgba) out.push_back(c);
    return out;
}

class RemovalTest : public ::testing::Test {
protected:
    VirtualRunLoop loop;
    Leaving model;

    std::unique_ptr<testing::LaidOutView> show(View v, Environment env = {}) {
        auto view = std::make_unique<testing::LaidOutView>(std::move(v), ProposedSize(100.0, 100.0), env, nullptr, &loop.main());
        loop.runUntilIdle();
        return view;
    }
};

TEST_F(RemovalTest, ARemovedViewStaysDrawnWhileItsTransitionRunsAndTakesNoHits) {
    struct Case {
        const char* name;
        AnyTransition transition;
        double opacity, scale, dx, dy;  // half way out
    };
    const Case cases[] {
        { "opacity", AnyTransition::opacity(), 0.5, 1, 0, 0 },
        { "scale", AnyTransition::scale(), 1, 0.5, 0, 0 },
        { "move", AnyTransition::move(Edge::bottom), 1, 1, 0, 5 },
        { "offset", AnyTransition::offset(0, -20), 1, 1, 0, -10 },
        { "push", AnyTransition::push(), 0.5, 1, -20, 0 },
        { "combined", AnyTransition::opacity().combined(AnyTransition::scale(0.5)), 0.5, 0.75, 0, 0 },
        { "asymmetric", AnyTransition::asymmetric(AnyTransition::move(Edge::leading), AnyTransition::scale()), 1, 0.5, 0, 0 },
    };
    for (const auto& c : cases) {
        Leaving model;
        auto view = show(Rows { model, c.transition });
        withAnimation(Animation::linear(1), [&] { model.shows = false; });
        loop.runUntilIdle();
        loop.advance(0.5);
        EXPECT_FALSE(view->find(identifier("leaving"))) << c.name;
        EXPECT_FALSE(view->hitTest({ 20, 15 })) << c.name;
        view->root().update();  // another update on the way leaves it be
        const auto canvas = view->record();
        const auto fills = blueFills(canvas);
        ASSERT_EQ(fills.size(), 1u) << c.name;
        EXPECT_NEAR(fills[0]->opacity, c.opacity, 1e-6) << c.name;
        const Rect b = fills[0]->bounds;
        EXPECT_NEAR(b.width(), 40 * c.scale, 1e-6) << c.name;
        EXPECT_NEAR(b.midX(), 20 + c.dx, 1e-6) << c.name;
        EXPECT_NEAR(b.midY(), 15 + c.dy, 1e-6) << c.name;
        loop.advance(0.6);
        EXPECT_TRUE(blueFills(view->record()).empty()) << c.name;
    }
}

TEST_F(RemovalTest, RemovalsJumpUnderReduceMotionWithoutAnimationOrWithoutARemovalEffect) {
    struct Case {
        const char* name;
        bool reduceMotion, animated;
        AnyTransition transition;
    };
    const Case cases[] {
        { "reduce motion", true, true, AnyTransition::opacity() },
        { "no animation", false, false, AnyTransition::opacity() },
        { "identity", false, true, AnyTransition::asymmetric(AnyTransition::opacity(), AnyTransition::identity()) },
    };
    for (const auto& c : cases) {
        Leaving model;
        auto view = show(Rows { model, c.transition }, Environment {}.with<ReduceMotionKey>(c.reduceMotion));
        if (c.animated) withAnimation(Animation::linear(1), [&] { model.shows = false; });
        else model.shows = false;
        loop.runUntilIdle();
        EXPECT_TRUE(blueFills(view->record()).empty()) << c.name;
    }
}

// A leaving stack of `rows` blue rows that fades as one, below a red row.
struct LeavingRows {
    Leaving& model;
    int rows;
    View body(const Environment&) const {
        Views blue;
        for (int i = 0; i < rows; ++i) blue.push_back(Color::blue.frame(ui::size(40, 2)));
        Views stack { Color::red.frame(ui::size(40, 10)) };
        if (model.shows.get()) stack.push_back(VStack(HorizontalAlignment::leading, 0, blue).transition(AnyTransition::opacity()));
        return VStack(HorizontalAlignment::leading, 0, stack).frame(ui::size(100, 100), Alignment::topLeading).observe(model);
    }
};

// Each frame of a removal walks the tracks that play it alone, however much the leaving view holds: its rows fade
// with it.
TEST_F(RemovalTest, AFrameOfARemovalWalksOnlyTheTracksThatPlayItWhateverTheLeavingViewHolds) {
    std::vector<std::size_t> perFrame;
    for (int rows : { 4, 40 }) {
        Leaving model;
        auto view = show(LeavingRows { model, rows });
        withAnimation(Animation::linear(1), [&] { model.shows = false; });
        loop.runUntilIdle();
        const detail::Animator& animator = *view->root().rootElement()->tree->core->animator;
        const std::size_t before = animator.removalTracksWalked();
        constexpr int frames = 12;
        for (int f = 0; f < frames; ++f) loop.advance(1.0 / 60);
        perFrame.push_back((animator.removalTracksWalked() - before) / frames);
        const auto canvas = view->record();
        const auto fills = blueFills(canvas);
        ASSERT_EQ(fills.size(), std::size_t(rows));
        for (const auto* fill : fills) EXPECT_NEAR(fill->opacity, 0.8, 1e-6) << rows;
    }
    EXPECT_EQ(perFrame[0], perFrame[1]);
    EXPECT_GE(perFrame[1], 1u);
    EXPECT_LE(perFrame[1], 2u);
}

TEST_F(RemovalTest, ComingBackMidRemovalStartsFromWhereItIsOnScreen) {
    auto view = show(Rows { model, AnyTransition::opacity() });
    withAnimation(Animation::linear(1), [&] { model.shows = false; });
    loop.runUntilIdle();
    loop.advance(0.6);
    withAnimation(Animation::linear(1), [&] { model.shows = true; });
    loop.runUntilIdle();
    EXPECT_NEAR(view->get(identifier("leaving")).opacity(), 0.4, 1e-6);
    loop.advance(0.5);
    view->root().update();
    EXPECT_NEAR(view->get(identifier("leaving")).opacity(), 0.7, 1e-6);
    ASSERT_EQ(blueFills(view->record()).size(), 1u);  // the leaving copy is gone
    loop.advance(0.6);
    EXPECT_DOUBLE_EQ(view->get(identifier("leaving")).opacity(), 1);
}

// Blue under a red square in a ZStack; and a container with a view of its own that can leave as well.
struct Nested {
    Leaving& model;
    View body(const Environment&) const {
        Views inner;
        if (model.shows.get()) inner.push_back(Color::blue.frame(ui::size(20, 20)).transition(AnyTransition::opacity()));
        inner.push_back(Color::red.frame(ui::size(10, 10)));
        Views rows;
        if (model.outer.get()) rows.push_back(ZStack(inner).transition(AnyTransition::scale()));
        return VStack(rows).frame(ui::size(100, 100)).observe(model);
    }
};

TEST_F(RemovalTest, ALeavingViewKeepsItsPlaceInDrawingAndGoesWithAContainerThatLeaves) {
    auto view = show(Nested { model });
    withAnimation(Animation::linear(1), [&] { model.shows = false; });
    loop.runUntilIdle();
    loop.advance(0.3);
    auto canvas = view->record();
    auto fills = canvas.commands(Kind::fill);
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(std::get<platform::Color>(*fills[0]->paint), Color::blue.rgba);  // still below the red square
    EXPECT_NEAR(fills[0]->opacity, 0.7, 1e-6);

    withAnimation(Animation::linear(1), [&] { model.outer = false; });
    loop.runUntilIdle();
    loop.advance(0.5);
    canvas = view->record();
    fills = canvas.commands(Kind::fill);
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_NEAR(fills[0]->opacity, 0.2, 1e-6);
    EXPECT_NEAR(fills[1]->bounds.width(), 5, 1e-6);  // the container half way out
    loop.advance(0.3);
    EXPECT_EQ(view->record().commands(Kind::fill).size(), 1u);
    loop.advance(0.3);
    EXPECT_TRUE(view->record().commands(Kind::fill).empty());
}

// A blue row with appearance hooks, outside or inside its transition.
struct Hooked {
    Leaving& model;
    AnyTransition transition;
    bool hooksInside;
    int& appeared;
    int& disappeared;
    View body(const Environment&) const {
        Views rows { Color::red.frame(ui::size(40, 10)) };
        if (model.shows.get()) {
            auto hooks = [a = &appeared, d = &disappeared](View v) { return v.onAppear([a] { ++*a; }).onDisappear([d] { ++*d; }); };
            const View blue = Color::blue.frame(ui::size(40, 10));
            rows.push_back(hooksInside ? hooks(blue).transition(transition) : hooks(blue.transition(transition)));
        }
        return VStack(HorizontalAlignment::leading, 0, rows).frame(ui::size(100, 100), Alignment::topLeading).observe(model);
    }
};

TEST_F(RemovalTest, OnDisappearWaitsForTheRemovalTransitionAndNeverComesForAViewBackInTime) {
    struct Case {
        const char* name;
        AnyTransition transition;
        bool hooksInside, animated, reduceMotion, comesBack;
        int disappearedMidway;
    };
    const Case cases[] {
        { "transition", AnyTransition::opacity(), false, true, false, false, 0 },
        { "inside the transition", AnyTransition::scale(), true, true, false, false, 0 },
        { "no removal effect", AnyTransition::asymmetric(AnyTransition::opacity(), AnyTransition::identity()), false, true, false, false, 1 },
        { "no animation", AnyTransition::opacity(), false, false, false, false, 1 },
        { "reduce motion", AnyTransition::opacity(), false, true, true, false, 1 },
        { "back mid-removal", AnyTransition::opacity(), false, true, false, true, 0 },
    };
    for (const auto& c : cases) {
        Leaving model;
        int appeared = 0, disappeared = 0;
        auto view = show(Hooked { model, c.transition, c.hooksInside, appeared, disappeared }, Environment {}.with<ReduceMotionKey>(c.reduceMotion));
        ASSERT_EQ(appeared, 1) << c.name;
        auto set = [&](bool shows) {
            if (c.animated) withAnimation(Animation::linear(1), [&] { model.shows = shows; });
            else model.shows = shows;
            loop.runUntilIdle();
        };
        set(false);
        loop.advance(0.5);
        EXPECT_EQ(disappeared, c.disappearedMidway) << c.name;
        if (c.comesBack) set(true);
        loop.advance(1.5);
        view->root().update();
        EXPECT_EQ(disappeared, c.comesBack ? 0 : 1) << c.name;
        EXPECT_EQ(appeared, 1) << c.name;
        if (!c.comesBack) continue;
        set(false);
        loop.advance(1.1);
        EXPECT_EQ(disappeared, 1) << c.name << ": once it is really gone";
    }
}

TEST_F(RemovalTest, FilmstripOfRemovals) {
    struct Strip {
        Leaving& model;
        View body(const Environment&) const {
            auto tile = [](Color c) { return RoundedRectangle(6).fill(c).frame(ui::size(36, 24)); };
            Views rows;
            rows.push_back(HStack({ tile(Color::gray50), model.shows.get() ? tile(Color::blue).transition(AnyTransition::opacity()) : View() }));
            rows.push_back(HStack({ tile(Color::gray50), model.shows.get() ? tile(Color::green).transition(AnyTransition::scale()) : View() }));
            rows.push_back(HStack({ tile(Color::gray50), model.shows.get() ? tile(Color::orange).transition(AnyTransition::push()) : View() }));
            rows.push_back(HStack({ tile(Color::gray50), model.shows.get() ? tile(Color::red).transition(AnyTransition::move(Edge::bottom).combined(AnyTransition::opacity())) : View() }));
            return VStack(HorizontalAlignment::leading, 6, rows).frame(ui::size(100, 130)).observe(model);
        }
    };
    auto view = show(Strip { model });
    withAnimation(Animation::easeInOut(0.5), [&] { model.shows = false; });
    loop.runUntilIdle();
    ASSERT_TRUE(testing::filmstrip(*view, loop, 6, 0.1, "ui-removal-transitions.png"));
}


// Two views of one id in one list: their elements' identities repeat, and each animates on its own track.
struct Twins {
    Model& model;
    View body(const Environment&) const {
        const double grown = model.on.get() ? 1 : 0;
        return VStack(HorizontalAlignment::leading, 0, { ForEach(std::vector<int> { 0, 1 }, [](int) { return 7; }, [grown](int i) {
                   return View(Color::blue.frame(ui::size(10 + 40 * grown * (i + 1), 10)).accessibilityIdentifier("twin " + std::to_string(i)));
               }) })
            .observe(model);
    }
};

TEST_F(AnimationTest, ViewsWhoseIdsRepeatAnimateApart) {
    auto view = show(Twins { model });
    withAnimation(Animation::linear(1), [&] { model.on = true; });
    loop.runUntilIdle();
    loop.advance(0.5);
    view->root().update();
    EXPECT_NEAR(view->frameOf(identifier("twin 0")).width(), 30, 1e-6);
    EXPECT_NEAR(view->frameOf(identifier("twin 1")).width(), 50, 1e-6);
    model.other = 1;  // an update that changes nothing of theirs leaves both on their way
    loop.runUntilIdle();
    loop.advance(0.25);
    view->root().update();
    EXPECT_NEAR(view->frameOf(identifier("twin 0")).width(), 40, 1e-6);
    EXPECT_NEAR(view->frameOf(identifier("twin 1")).width(), 70, 1e-6);
}

// A list of rows that are views of their own, of which only the third reads the label; the list reads the rest.
class Listed : public ObservableObject {
public:
    Published<std::string> label { this, "Ready" };
    Published<bool> header { this, false };
    Published<bool> footer { this, true };
    // The row whose content a geometry reader builds while it is placed, if any.
    int measuredRow { -1 };
};

struct ListRow {
    int index;
    Listed* model;
    bool operator==(const ListRow&) const = default;
    View body(const Environment&) const {
        const View row = HStack({ Text(verbatim, index == 2 ? model->label.get() : "Row " + std::to_string(index)),
                                  Color::red.frame(ui::size(10, 10)), Color::green.opacity(0.5).frame(ui::size(10, 10)) })
                             .frame(ui::size(100, 20))
                             .accessibilityIdentifier("row " + std::to_string(index));
        if (index == model->measuredRow)
            return GeometryReader([i = index](const GeometryProxy&) { return View(ZStack({ Text(verbatim, "Row " + std::to_string(i)) })); })
                .frame(ui::size(100, 20));
        return index == 2 ? row.observe(*model) : row;
    }
};

struct List {
    Listed* model;
    int rows;
    bool operator==(const List&) const = default;
    View body(const Environment&) const {
        Views list;
        list.push_back(Color::red.frame(ui::size(40, model->header.get() ? 20 : 0)));
        for (int r = 0; r < rows; ++r) list.push_back(ListRow { r, model });
        if (model->footer.get()) list.push_back(Color::blue.frame(ui::size(40, 10)).transition(AnyTransition::opacity()));
        return VStack(HorizontalAlignment::leading, 0, list).frame(ui::size(200, 2000), Alignment::topLeading).observe(*model);
    }
};

// The rows beside a mark that a timeline, built while a geometry reader is placed, moves a point at each entry.
struct DriftBesideList {
    Listed* model;
    int rows;
    bool operator==(const DriftBesideList&) const = default;
    View body(const Environment&) const {
        Views list;
        list.push_back(GeometryReader([](const GeometryProxy&) {
                           return View(TimelineView(TimelineSchedule::periodic(Date {}, 0.1), [](const TimelineContext& c) {
                               return Color::red.frame(ui::size(10, 10)).offset(std::fmod(std::round(c.date.secondsSince1970 * 10), 50), 0);
                           }));
                       }).frame(ui::size(100, 20)));
        for (int r = 0; r < rows; ++r) list.push_back(ListRow { r, model });
        return VStack(HorizontalAlignment::leading, 0, list).frame(ui::size(200, 2000), Alignment::topLeading);
    }
};

// Rows that grow with the header's flag, each moving down further than the one above it.
struct GrowingRows {
    Listed* model;
    int rows;
    bool operator==(const GrowingRows&) const = default;
    View body(const Environment&) const {
        const double height = model->header.get() ? 20 : 10;
        Views list;
        for (int r = 0; r < rows; ++r) list.push_back(Color::red.frame(ui::size(40, height)).accessibilityIdentifier("row " + std::to_string(r)));
        return VStack(HorizontalAlignment::leading, 0, list).frame(ui::size(200, 2000), Alignment::topLeading).observe(*model);
    }
};

class KeptRowsTest : public ::testing::Test {
protected:
    VirtualRunLoop loop;
    Listed model;

    std::unique_ptr<testing::LaidOutView> show(int rows) {
        auto view = std::make_unique<testing::LaidOutView>(List { &model, rows }, ProposedSize(200.0, 2000.0), Environment {}, nullptr, &loop.main());
        loop.runUntilIdle();
        return view;
    }
    static std::size_t visited(const testing::LaidOutView& view) { return view.root().rootElement()->tree->core->animator->elementsVisited(); }
};

// Plain rows, and a kept row whose content a geometry reader builds again in each update: what that replaced, which
// the animator holds until the next, is not taken for a second view of the same identity, which would make the
// animator compare every row again.
TEST_F(KeptRowsTest, AnUpdateThatChangesOneTextComparesWhatWasBuiltAnewWhateverTheListsLength) {
    for (int measured : { -1, 5 }) {
        model.measuredRow = measured;
        std::vector<std::size_t> compared;
        for (int rows : { 10, 80 }) {
            model.label = "Ready";
            auto view = show(rows);
            const std::size_t before = visited(*view);
            model.label = "Going";
            loop.runUntilIdle();
            ASSERT_TRUE(view->find(testing::text("Going"))) << rows;
            compared.push_back(visited(*view) - before);
        }
        EXPECT_EQ(compared[0], compared[1]) << "a reader in row " << measured;
        EXPECT_LT(compared[1], 40u) << "a reader in row " << measured;
    }
}

// A timeline's entry moves one mark beside kept rows: the update the clock starts compares what the reader built
// again and the views that hold it, not each row again (every row of the list, though none moved).
TEST_F(KeptRowsTest, AnUpdateTheClockStartsComparesWhatItBuiltWhateverTheListsLength) {
    std::vector<std::size_t> compared;
    for (int rows : { 10, 80 }) {
        auto view = std::make_unique<testing::LaidOutView>(DriftBesideList { &model, rows }, ProposedSize(200.0, 2000.0), Environment {}, nullptr, &loop.main());
        loop.runUntilIdle();
        const int updates = view->root().updateCount();
        const std::size_t before = visited(*view);
        loop.advance(0.5);
        const int steps = view->root().updateCount() - updates;
        ASSERT_GE(steps, 4) << "the timeline steps";
        compared.push_back((visited(*view) - before) / std::size_t(steps));
    }
    EXPECT_EQ(compared[0], compared[1]);
    EXPECT_LT(compared[1], 40u);
}

TEST_F(KeptRowsTest, KeptRowsThatMoveAnimateAndStayWhereTheyEnd) {
    auto view = show(10);
    const Rect start = view->frameOf(identifier("row 5"));
    withAnimation(Animation::linear(1), [&] { model.header = true; });
    loop.runUntilIdle();
    loop.advance(0.5);
    view->root().update();
    EXPECT_NEAR(view->frameOf(identifier("row 5")).minY(), start.minY() + 10, 1e-6);
    loop.advance(0.6);
    EXPECT_NEAR(view->frameOf(identifier("row 5")).minY(), start.minY() + 20, 1e-6);

    // Kept where they ended, they show their place; a row that moves later animates from there.
    model.label = "Going";
    loop.runUntilIdle();
    EXPECT_NEAR(view->frameOf(identifier("row 5")).minY(), start.minY() + 20, 1e-6);
    withAnimation(Animation::linear(1), [&] { model.header = false; });
    loop.runUntilIdle();
    loop.advance(0.25);
    view->root().update();
    EXPECT_NEAR(view->frameOf(identifier("row 5")).minY(), start.minY() + 15, 1e-6);
}

// A header growing with a spring moves every row under it by one distance: the update that starts it works out once
// when that distance comes to rest, and each frame its step once, however many rows it moves; every row still
// springs to where it was placed.
TEST_F(KeptRowsTest, RowsASpringMovesByOneDistanceShareEachFramesStep) {
    std::vector<std::size_t> atStart, perFrame;
    for (int rows : { 10, 80 }) {
        model.header = false;
        auto view = show(rows);
        const detail::Animator& animator = *view->root().rootElement()->tree->core->animator;
        const Rect first = view->frameOf(identifier("row 0")), last = view->frameOf(identifier("row " + std::to_string(rows - 1)));
        const std::size_t resting = animator.springStepsWorkedOut();
        withAnimation(Animation::spring(0.5, 0.8), [&] { model.header = true; });
        loop.runUntilIdle();
        const std::size_t before = animator.springStepsWorkedOut();
        atStart.push_back(before - resting);
        constexpr int frames = 10;
        for (int f = 0; f < frames; ++f) loop.advance(1.0 / 60);
        perFrame.push_back((animator.springStepsWorkedOut() - before) / frames);
        const double moved = view->frameOf(identifier("row 0")).minY() - first.minY();
        EXPECT_GT(moved, 0) << rows;
        EXPECT_LT(moved, 20) << rows;
        EXPECT_NEAR(view->frameOf(identifier("row " + std::to_string(rows - 1))).minY() - last.minY(), moved, 1e-9) << rows;
        loop.advance(3);
        EXPECT_EQ(view->frameOf(identifier("row 0")).minY(), first.minY() + 20) << rows;
        EXPECT_EQ(view->frameOf(identifier("row " + std::to_string(rows - 1))).minY(), last.minY() + 20) << rows;
    }
    EXPECT_EQ(atStart[0], atStart[1]);
    EXPECT_LE(atStart[1], 3u);
    EXPECT_EQ(perFrame[0], perFrame[1]);
    EXPECT_GE(perFrame[1], 1u);
    EXPECT_LE(perFrame[1], 3u);
}

// Rows that one spring moves each by a distance of its own: every value it moves shares each frame's step, however
// many distances there are, and each row still lands where it was placed.
TEST_F(KeptRowsTest, RowsASpringMovesByManyDistancesShareEachFramesStep) {
    for (int rows : { 10, 80 }) {
        model.header = false;
        auto view = std::make_unique<testing::LaidOutView>(GrowingRows { &model, rows }, ProposedSize(200.0, 2000.0), Environment {}, nullptr, &loop.main());
        loop.runUntilIdle();
        const detail::Animator& animator = *view->root().rootElement()->tree->core->animator;
        const std::string last = "row " + std::to_string(rows - 1);
        withAnimation(Animation::spring(0.5, 0.8), [&] { model.header = true; });
        loop.runUntilIdle();
        const std::size_t before = animator.springStepsWorkedOut();
        constexpr int frames = 10;
        for (int f = 0; f < frames; ++f) loop.advance(1.0 / 60);
        EXPECT_EQ(animator.springStepsWorkedOut() - before, std::size_t(frames)) << rows;
        const double lastMoved = view->frameOf(identifier(last)).minY() - 10.0 * (rows - 1);
        EXPECT_GT(lastMoved, 0) << rows;
        EXPECT_NEAR(view->frameOf(identifier("row 1")).minY() - 10, lastMoved / (rows - 1), 1e-9) << rows;
        loop.advance(3);
        EXPECT_EQ(view->frameOf(identifier(last)).minY(), 20.0 * (rows - 1)) << rows;
        EXPECT_EQ(view->frameOf(identifier(last)).height(), 20) << rows;
    }
}

TEST_F(KeptRowsTest, AViewLeavingBesideKeptRowsPlaysItsRemoval) {
    auto view = show(10);
    withAnimation(Animation::linear(1), [&] { model.footer = false; });
    loop.runUntilIdle();
    loop.advance(0.5);
    model.label = "Going";  // an update on the way keeps the rows and leaves the removal be
    loop.runUntilIdle();
    const auto canvas = view->record();
    const auto fills = blueFills(canvas);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_NEAR(fills[0]->opacity, 0.5, 1e-6);
    EXPECT_NEAR(fills[0]->bounds.minY(), 200, 1e-6);
    loop.advance(0.6);
    EXPECT_TRUE(blueFills(view->record()).empty());
}

}
}

namespace tarnwick::ui {
namespace {

// A bar whose height a target hands straight to the animator, inside a frame that stays.
struct TargetBar {
    Model& model;
    AnimationTarget height;
    View body(const Environment&) const {
        return height.shape([](const Rect& r, const std::vector<double>& v) { return Rectangle().path({ r.minX(), r.minY(), r.width(), v[0] }); })
            .fill(Color(1, 0, 0))
            .frame(ui::size(20, 40))
            .observe(model);
    }
};

double barHeight(const testing::LaidOutView& view) {
    const auto canvas = view.record();
    const auto fills = canvas.commands(platform::sim::RecordingCanvas::Kind::fill);
    return fills.size() == 1 ? fills.front()->bounds.height() : -1;
}

// New targets move the shape from where it is on screen, frame by frame, with no update and no body evaluated; an
// update for something else mid-flight leaves the motion going on; at its end the shape rests on the last target.
TEST_F(AnimationTest, ATargetMovesItsShapeWithoutAnUpdate) {
    const AnimationTarget height({ 10 });
    auto view = show(TargetBar { model, height });
    ASSERT_EQ(barHeight(*view), 10);
    Root& root = view->root();
    const int updates = root.updateCount(), bodies = root.bodyEvaluations();
    int displays = 0;
    root.needsDisplay = [&] { ++displays; };
    height.animate({ 30 }, Animation::linear(1));
    loop.advance(0.5);
    EXPECT_NEAR(barHeight(*view), 20, 0.5);
    height.animate({ 10 }, Animation::linear(1));
    loop.advance(0.5);
    EXPECT_NEAR(barHeight(*view), 15, 1);
    EXPECT_EQ(root.updateCount(), updates);
    EXPECT_EQ(root.bodyEvaluations(), bodies);
    EXPECT_GE(displays, 50);
    model.other = 1;  // observed: the body is evaluated again, built with the latest target
    loop.runUntilIdle();
    EXPECT_EQ(root.updateCount(), updates + 1);
    EXPECT_NEAR(barHeight(*view), 15, 1) << "the motion goes on from where it was";
    loop.advance(0.25);
    EXPECT_NEAR(barHeight(*view), 12.5, 1);
    loop.advance(1);
    EXPECT_DOUBLE_EQ(barHeight(*view), 10);
    const int settled = displays;
    loop.advance(1);
    EXPECT_EQ(displays, settled);
}

// A target handed on late, as begun at the moment it was due, moves the shape frame for frame as one handed on
// then; a moment before the motion under way began counts from its start, one still to come from now.
TEST_F(AnimationTest, ATargetBegunEarlierMovesAsOneSetThen) {
    const AnimationTarget late({ 10 }), onTime({ 10 });
    auto lateView = show(TargetBar { model, late });
    auto onTimeView = show(TargetBar { model, onTime });
    late.animate({ 30 }, Animation::linear(1));
    onTime.animate({ 30 }, Animation::linear(1));
    loop.advance(0.3);
    onTime.animate({ 10 }, Animation::linear(1));
    loop.advance(0.02);
    late.animate({ 10 }, Animation::linear(1), loop.uptime() - 0.02);
    for (int frame = 0; frame < 8; ++frame) {
        loop.advance(1.0 / 30);
        EXPECT_DOUBLE_EQ(barHeight(*lateView), barHeight(*onTimeView)) << frame;
    }

    late.animate({ 40 }, Animation::linear(1), loop.uptime() - 5);
    onTime.animate({ 40 }, Animation::linear(1));
    loop.advance(0.1);
    EXPECT_LT(barHeight(*lateView), 40) << "not before the motion under way began";
    const double before = barHeight(*lateView);
    late.animate({ 20 }, Animation::linear(1), loop.uptime() + 5);
    loop.advance(0.5);
    EXPECT_NEAR(barHeight(*lateView), before + (20 - before) * 0.5, 0.5);
}

// A target dated back under reduce motion jumps alone: what else moves in its root is shown at the present moment.
TEST_F(AnimationTest, ATargetDatedBackUnderReduceMotionLeavesOtherMotionWhereItIs) {
    struct Pair {
        Model& model;
        AnimationTarget still, moving;
        View body(const Environment&) const {
            return VStack(HorizontalAlignment::leading, 0, { View(TargetBar { model, still }).environment<ReduceMotionKey>(true), TargetBar { model, moving } });
        }
    };
    const AnimationTarget still({ 10 }), moving({ 10 });
    auto view = show(Pair { model, still, moving });
    moving.animate({ 30 }, Animation::linear(1));
    loop.advance(0.5);
    still.animate({ 25 }, Animation::linear(1), loop.uptime() - 0.03);
    const auto canvas = view->record();
    const auto fills = canvas.commands(platform::sim::RecordingCanvas::Kind::fill);
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_DOUBLE_EQ(fills[0]->bounds.height(), 25);
    EXPECT_NEAR(fills[1]->bounds.height(), 20, 1e-9);
}

// Under reduce motion a new target shows at once; set while no root shows the shape, it waits for the next build;
// a target that outlives its root hands its values to no one.
TEST_F(AnimationTest, ATargetJumpsUnderReduceMotionAndWaitsWhileItsShapeIsNotShown) {
    const AnimationTarget height({ 10 });
    height.animate({ 25 }, Animation::linear(1));
    auto view = show(TargetBar { model, height }, Environment {}.with<ReduceMotionKey>(true));
    EXPECT_EQ(barHeight(*view), 25);
    const int updates = view->root().updateCount();
    height.animate({ 35 }, Animation::linear(1));
    EXPECT_EQ(barHeight(*view), 35);
    EXPECT_EQ(view->root().updateCount(), updates);
    height.animate({ 1, 2 }, Animation::linear(1));  // not the shape's count of values
    EXPECT_EQ(height.values(), std::vector<double> { 35 });
    view->destroyRoot();
    height.animate({ 5 }, Animation::linear(1));
    loop.advance(1);
    EXPECT_EQ(height.values(), std::vector<double> { 5 });
}

}
}
