/*
 * Checks how weather codes turn into particle scenes, how those scenes are drawn and animated, and
 * how the attribution link sizes itself, loads its mark and opens its page. The scene rules are
 * tested as plain values. The views are laid out by show() on the simulated run loop and judged by
 * the recorded canvas commands, their frames and the requests and URLs that reach the simulator.
 * The link tests share one service with their views, so an attribution set on it shows in a view
 * once the loop has run.
 */
#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Platform/Sim/RecordingCanvas.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/SystemServicesViews/WeatherAtmosphereView.hpp"
#include "Tarnwick/SystemServicesViews/WeatherAttributionLink.hpp"
#include "Tests/Support/Platform/SimFixture.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"

namespace tarnwick {
namespace weatherviewstests {
namespace {

using Kind = platform::sim::RecordingCanvas::Kind;
using Scene = AtmosphereScene;

class WeatherViews : public platform::test::SimFixture {
protected:
    // Pins the wall clock before the view exists, so a run does not depend on the day it is
    // started.
    void SetUp() override { loop.setWallDate(Date { 1797501600 }); }
    // Lays the view out on the fixture's loop and drains it before returning, so work queued by
    // the first layout is done when a test starts to measure. Frames and timers then move when the
    // test advances the loop.
    std::unique_ptr<ui::testing::LaidOutView> show(ui::View v, double factor = 1, bool reduceMotion = false,
                                                   ui::ProposedSize size = ui::ProposedSize(560.0, 156.0)) {
        const auto env = ui::Environment {}
                             .with<IslandLayoutScaleKey>({ factor, 2 })
                             .with<ui::ReduceMotionKey>(reduceMotion);
        auto view = std::make_unique<ui::testing::LaidOutView>(std::move(v), size, env, nullptr, &loop.main());
        loop.runUntilIdle();
        return view;
    }
    // Reduces a recording to the bounds of its fills and strokes in drawing order. Two equal lists
    // mean that nothing moved between two recordings; images and other commands are left out.
    static std::vector<Rect> drawn(const platform::sim::RecordingCanvas& c) {
        std::vector<Rect> out;
        for (const auto& cmd : c.commands())
            if (cmd.kind == Kind::fill || cmd.kind == Kind::stroke) out.push_back(cmd.bounds);
        return out;
    }
};

TEST(AtmosphereScenes, FollowTheCodeAndTheTimeOfDay) {
    struct Case { std::optional<std::int64_t> code; bool isDay; Scene scene; int particles; };
    // A missing code and codes outside the table (-1, 100) give the default scene with no
    // particles. Code 0 depends on the hour: stars at night, nothing by day. For rain the count
    // follows the intensity, 0.4, 0.7 and 1.0 giving 28, 36 and 44, while snow and stars have
    // fixed counts.
    for (const Case& c : std::initializer_list<Case> {
             { std::nullopt, false, {}, 0 }, { 0, true, {}, 0 }, { 0, false, { Scene::Kind::stars }, 22 },
             { 1, false, { Scene::Kind::stars }, 22 }, { 2, false, {}, 0 }, { 3, true, {}, 0 }, { 45, false, {}, 0 },
             { 48, true, {}, 0 }, { 53, true, { Scene::Kind::rain, 0.4 }, 28 }, { 57, false, { Scene::Kind::rain, 0.4 }, 28 },
             { 63, true, { Scene::Kind::rain, 0.7 }, 36 }, { 80, true, { Scene::Kind::rain, 0.7 }, 36 },
             { 95, true, { Scene::Kind::rain, 1.0 }, 44 }, { 82, false, { Scene::Kind::rain, 1.0 }, 44 },
             { 77, true, { Scene::Kind::snow }, 26 }, { 86, false, { Scene::Kind::snow }, 26 }, { -1, false, {}, 0 },
             { 100, false, {}, 0 } }) {
        const Scene s = Scene::forWeather(c.code, c.isDay);
        // A missing code prints as -999, because -1 is a case of its own here.
        EXPECT_EQ(s, c.scene) << c.code.value_or(-999);
        EXPECT_EQ(s.particleCount(), c.particles) << c.code.value_or(-999);
    }
}

TEST_F(WeatherViews, DrawOneStrokeOrFillPerParticleAndNothingWithoutAScene) {
    struct Case { std::optional<std::int64_t> code; bool isDay; Kind kind; std::size_t count; };
    // Rain is stroked, while snow and stars are filled. The two rows without a scene expect zero
    // fills.
    for (const Case& c : std::initializer_list<Case> { { 95, true, Kind::stroke, 44 }, { 53, true, Kind::stroke, 28 },
                                                       { 73, true, Kind::fill, 26 }, { 0, false, Kind::fill, 22 },
                                                       { 0, true, Kind::fill, 0 }, { std::nullopt, true, Kind::fill, 0 } }) {
        auto view = show(ui::View(WeatherAtmosphereView { c.code, c.isDay, true }));
        const auto canvas = view->record();
        // Counts all commands of that kind, so an extra background fill or a particle drawn in two
        // parts would break the equality.
        EXPECT_EQ(canvas.commands(c.kind).size(), c.count) << c.code.value_or(-1);
    }
}

TEST_F(WeatherViews, AtFactorOneAndAHalfEveryLengthGrowsAndTheParticlesStillSpanTheCanvas) {
    platform::sim::RecordingCanvas one, larger;
    // Both canvases are drawn for the same moment, so particle i is at the same phase in each and
    // the commands can be compared by index.
    const double t = 12345.6;
    const platform::Color white { 1, 1, 1, 1 };
    WeatherAtmosphereView::drawScene(one, { Scene::Kind::rain, 1.0 }, { 560, 156 }, 1, t, white);
    // The size grows with the factor: 560 × 1.5 = 840 and 156 × 1.5 = 234.
    WeatherAtmosphereView::drawScene(larger, { Scene::Kind::rain, 1.0 }, { 840, 234 }, 1.5, t, white);
    const auto a = one.commands(Kind::stroke);
    const auto b = larger.commands(Kind::stroke);
    ASSERT_EQ(a.size(), b.size());
    // The start values lie far outside the canvas, so the first particle replaces both.
    double minX = 1e9, maxX = -1e9;
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(b[i]->bounds.height(), a[i]->bounds.height() * 1.5, 1e-6) << i;
        EXPECT_NEAR(b[i]->transform.a, 1.5, 1e-9) << "the 1.1 line width is scaled with the context";
        // The recorded width stays 1.1 because the transform does the scaling: on screen it is 1.1
        // × 1.5 = 1.65. A width multiplied beforehand would be scaled twice.
        EXPECT_EQ(b[i]->strokeStyle.lineWidth, 1.1);
        EXPECT_EQ(b[i]->strokeStyle.cap, platform::LineCap::round);
        minX = std::min(minX, b[i]->bounds.minX());
        maxX = std::max(maxX, b[i]->bounds.maxX());
    }
    // The particles must come left of 126 and right of 714. If positions were still spread over
    // the unscaled width they would end near 560 and fail the second check.
    EXPECT_LT(minX, 840 * 0.15);
    EXPECT_GT(maxX, 840 * 0.85);

    platform::sim::RecordingCanvas stars1, stars15;
    WeatherAtmosphereView::drawScene(stars1, { Scene::Kind::stars }, { 560, 156 }, 1, t, white);
    WeatherAtmosphereView::drawScene(stars15, { Scene::Kind::stars }, { 840, 234 }, 1.5, t, white);
    const auto s1 = stars1.commands(Kind::fill);
    const auto s15 = stars15.commands(Kind::fill);
    ASSERT_EQ(s1.size(), 22u);
    for (std::size_t i = 0; i < s1.size(); ++i) {
        EXPECT_NEAR(s15[i]->bounds.width(), s1[i]->bounds.width() * 1.5, 1e-6);
        // The limit is 156 × 0.82 = 127.92 and applies to the centre of a star, so its lower half
        // may reach past it.
        EXPECT_LE(s1[i]->bounds.midY(), 156 * 0.82 + 1e-9) << "stars keep to the upper 82 %";
    }
}

TEST_F(WeatherViews, StandStillWhileInactiveOrWithReduceMotionAndMoveOtherwise) {
    for (const bool reduce : { false, true }) {
        // The two passes isolate one reason each: with reduce false the view is inactive though
        // motion is allowed, with reduce true it is active but motion is reduced.
        auto view = show(ui::View(WeatherAtmosphereView { 73, true, !reduce ? false : true }), 1, reduce);
        const auto before = drawn(view->record());
        const int updates = view->root().updateCount();
        loop.advance(2);
        EXPECT_EQ(view->root().updateCount(), updates) << "paused: no frame is asked for";
        EXPECT_EQ(drawn(view->record()), before);
    }
    auto moving = show(ui::View(WeatherAtmosphereView { 73, true, true }));
    const auto before = drawn(moving->record());
    const int updates = moving->root().updateCount();
    loop.advance(1);
    // One second at 30 frames gives 30 updates; the bound of 31 leaves room for one more at the
    // edge of the interval.
    EXPECT_LE(moving->root().updateCount() - updates, 31) << "at most 30 frames a second";
    EXPECT_NE(drawn(moving->record()), before);
}

TEST_F(WeatherViews, AClickOnTheBackdropReachesTheViewBeneath) {
    int taps = 0;
    // The backdrop is the later child of the stack and so lies in front of the tappable colour. If
    // it took part in hit testing, the click at the centre would stop there and taps would stay 0.
    auto view = show(ui::View(ui::ZStack({ ui::View(ui::Color(0.2, 0.2, 0.2)).onTapGesture([&] { ++taps; }),
                                           ui::View(WeatherAtmosphereView { 95, true, true }) }))
                         .frame(ui::width(560).height(156)));
    view->click(Point { 280, 78 });
    EXPECT_EQ(taps, 1);
}

class AttributionLink : public WeatherViews {
protected:
    // The views were built on the service, so they go first. The loop then runs what both left
    // queued, before the defaults are written out.
    void TearDown() override {
        views.clear();
        service.reset();
        loop.runUntilIdle();
        (void)UserDefaults::standard().synchronize();
    }
    // Proposes no size, so the row takes its own and size() can be compared with the expected
    // frame. The returned reference survives later calls, since the vector holds pointers and
    // growing it does not move the views.
    ui::testing::LaidOutView& link(double factor, bool light, bool dataSources, double markHeight = 12) {
        views.push_back(show(ui::View(WeatherAttributionLink { *service, markHeight, light, dataSources }), factor, false,
                             ui::ProposedSize {}));
        return *views.back();
    }
    std::unique_ptr<WeatherGlanceService> service { std::make_unique<WeatherGlanceService>() };
    // Declared after the service, so plain member destruction would also drop the views first.
    std::vector<std::unique_ptr<ui::testing::LaidOutView>> views;
};

TEST_F(AttributionLink, TakesNoRoomWithoutAnAttribution) {
    auto& v = link(1, false, true);
    EXPECT_EQ(v.size(), (Size { 0, 0 }));
    EXPECT_TRUE(drawn(v.record()).empty());
    EXPECT_FALSE(v.find(ui::testing::text("Data sources")));
    // The view already exists here; the change has to reach it through the service.
    service->attribution = platform::WeatherAttribution { "api.example.org", "https://api.example.org/", {}, {} };
    loop.runUntilIdle();
    EXPECT_TRUE(v.find(ui::testing::text("Data sources"))) << "the link appears with the attribution";
}

TEST_F(AttributionLink, FramesTheMarkAndSizesTheNameByTheFactor) {
    service->attribution = platform::WeatherAttribution { "Meteo", "https://api.example.org/", {}, {} };
    struct Case { double factor; Size frame; double text; };
    // At factor 1 the mark height of 12 gives a frame 12 × 5.8 = 69.6 wide and a name of 12 × 0.8
    // = 9.6. Factor 1.25 multiplies all three, to 87, 15 and 12.
    for (const Case& c : std::initializer_list<Case> { { 1, { 69.6, 12 }, 9.6 }, { 1.25, { 87, 15 }, 12 } }) {
        auto& v = link(c.factor, false, false);
        const auto name = v.get(ui::testing::text("Meteo"));
        EXPECT_NEAR(name.font()->size, c.text, 1e-9) << c.factor;
        EXPECT_NEAR(v.size().width, c.frame.width, 1e-9) << c.factor << ": the row holds the mark alone";
        EXPECT_NEAR(v.size().height, c.frame.height, 1e-9) << c.factor;
    }
    // A name too long for the frame shrinks, but to no less than 0.8 of its size.
    service->attribution = platform::WeatherAttribution { "api.example.org", "https://api.example.org/", {}, {} };
    loop.runUntilIdle();
    // The front view is the one made at factor 1, so its full size is 9.6 and its smallest 7.68.
    const double shrunk = views.front()->get(ui::testing::text("api.example.org")).font()->size;
    EXPECT_LT(shrunk, 9.6);
    EXPECT_GE(shrunk, 9.6 * 0.8 - 1e-9);
    auto& withCaption = link(1, false, true);
    EXPECT_NEAR(withCaption.get(ui::testing::text("Data sources")).font()->size, 11, 1e-9);
    // The caption starts 8 after the mark's frame, at 77.6, however narrow the name inside the
    // frame is.
    EXPECT_NEAR(withCaption.frameOf(ui::testing::text("Data sources")).minX(), 69.6 + 8, 1e-6);
}

TEST_F(AttributionLink, LoadsTheMarkOfItsShadeAndFallsBackToTheNameWhenItCannot) {
    const platform::Bitmap mark = platform::Bitmap::filled(58, 10, { 0.3, 0.6, 0.9, 1 });
    // The response body is a string, so the encoded bytes are copied into one.
    sim.http.respond("https://marks.example.org/light.png", 200,
                     [&] { auto b = platform::sim::SimImageCodec::plainEncoding(mark); return std::string(b.begin(), b.end()); }());
    sim.http.respond("https://marks.example.org/dark.png", 404, "");
    service->attribution = platform::WeatherAttribution { "api.example.org", "https://api.example.org/",
                                                          "https://marks.example.org/light.png",
                                                          "https://marks.example.org/dark.png" };
    auto& light = link(1, true, false);
    loop.runUntilIdle();
    EXPECT_FALSE(light.find(ui::testing::text("api.example.org"))) << "the mark has loaded";
    const auto images = light.record().commands(Kind::image);
    ASSERT_EQ(images.size(), 1u);
    // Made after the light mark has loaded, so the last request in the log is the one of this
    // link.
    auto& dark = link(1, false, false);
    loop.runUntilIdle();
    EXPECT_TRUE(dark.find(ui::testing::text("api.example.org"))) << "the dark mark failed: the name shows";
    EXPECT_EQ(sim.http.requests().back().url, "https://marks.example.org/dark.png");
}

TEST_F(AttributionLink, AClickAnywhereInTheRowOpensOnlyAWebPage) {
    service->attribution = platform::WeatherAttribution { "api.example.org", "https://api.example.org/legal", {}, {} };
    auto& v = link(1, false, true);
    const Rect caption = v.frameOf(ui::testing::text("Data sources"));
    // The gap is 8 wide, so 4 left of the caption is its middle, where neither text lies.
    v.click(Point { caption.minX() - 4, caption.midY() });  // the gap between the name and the caption
    ASSERT_EQ(sim.workspace.openedURLs().size(), 1u);
    EXPECT_EQ(sim.workspace.openedURLs()[0], "https://api.example.org/legal");

    service->attribution = platform::WeatherAttribution { "api.example.org", "file:///etc/passwd", {}, {} };
    loop.runUntilIdle();
    // The same view now holds a file URL. The count below stays at 1, which is the page opened
    // before.
    v.click(Point { 10, caption.midY() });
    EXPECT_EQ(sim.workspace.openedURLs().size(), 1u) << "another scheme opens nothing";
    EXPECT_TRUE(v.find(ui::testing::text("api.example.org"))) << "the name still shows";
}

}
}  // namespace weatherviewstests
}
