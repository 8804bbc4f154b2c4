// The weather backdrop as filmstrips and the attribution link, drawn through the Qt canvas at two layout
// factors over dark and light grounds, written to the build folder and checked against reference pictures.
#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/SystemServicesViews/WeatherAtmosphereView.hpp"
#include "Tarnwick/SystemServicesViews/WeatherAttributionLink.hpp"
#include "Tests/Support/BuildFolder.hpp"
#include "Tests/Support/Desktop/ReferencePictures.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

using namespace ui;

// The name goes into the file name of each picture, the scheme into the views' environment, and
// the color fills the canvas behind them. Renaming a ground therefore makes its tests look for
// another reference file.
struct Ground {
    const char* name;
    ColorScheme scheme;
    platform::Color color;
};
const Ground grounds[] = { { "dark", ColorScheme::dark, { 0, 0, 0, 1 } }, { "light", ColorScheme::light, { 0.95, 0.95, 0.96, 1 } } };

class WeatherPictures : public ::testing::Test {
protected:
    void SetUp() override {
        platform::desktop::QtTextShaper::ensureApplication();
        // The loop's wall clock is pinned, so a view that reads the date draws the same on every
        // run.
        loop.setWallDate(Date { 1797501600 });
    }
    Environment env(double factor, ColorScheme scheme) const {
        return Environment {}.with<IslandLayoutScaleKey>({ factor, 2 }).with<ColorSchemeKey>(scheme);
    }
    // Declared before the simulated machine, which is built on it: members are constructed in this
    // order and destroyed in reverse.
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    platform::desktop::QtTextShaper shaper;
};

// Frames `step` seconds apart side by side, each cell over the ground.
::testing::AssertionResult filmstrip(ui::testing::LaidOutView& view, VirtualRunLoop& loop, int frames, double step, const platform::Color& ground,
               const std::string& file) {
    const Size cell = view.size();
    const double gap = 6;
    // Each frame brings its own gap, the last one too: four cells of 560 make a canvas (560 + 6) *
    // 4 = 2264 wide. The grey base shows only in the gaps, since the ground covers each cell.
    platform::desktop::QPainterCanvas canvas({ (cell.width + gap) * frames, cell.height }, 2, { 0.5, 0.5, 0.5, 1 });
    for (int i = 0; i < frames; ++i) {
        // The first frame shows the view as the caller left it; with a step of 0.4 the others
        // follow at 0.4, 0.8 and 1.2 s of virtual time. `loop` has to be the one the view was laid
        // out on, or its animation stands still.
        if (i > 0) loop.advance(step);
        // Save and restore keep the offsets from adding up: cells of 560 start at 0, 566 and 1132,
        // where without them the third would start at 1698.
        canvas.save();
        canvas.translate((cell.width + gap) * i, 0);
        platform::Path back;
        back.addRect({ 0, 0, cell.width, cell.height });
        canvas.fill(back, ground);
        view.draw(canvas);
        canvas.restore();
    }
    return test::matchesReference(canvas, file);
}

// Two factors, two grounds and five scenes give twenty strips. The loop is shared, so each strip
// leaves the clock 1.2 s further on for the next.
TEST_F(WeatherPictures, RainSnowAndStarsAtBothFactorsOverBothGrounds) {
    struct Scene { const char* name; std::int64_t code; bool isDay; };
    const Scene scenes[] = { { "drizzle", 53, true }, { "rain", 63, true }, { "storm", 95, true },
                             { "snow", 73, true }, { "stars", 0, false } };
    for (const double f : { 1.0, 1.5 })
        for (const auto& g : grounds)
            for (const auto& s : scenes) {
                // The frame is scaled by hand with the same factor the environment carries: at 1.5
                // it is 840 by 234. Scaling only one of them would draw the contents out of
                // proportion to their frame.
                ui::testing::LaidOutView view(View(WeatherAtmosphereView { s.code, s.isDay, true }).frame(width(560 * f).height(156 * f)),
                                          {}, env(f, g.scheme), &shaper, &loop.main());
                loop.runUntilIdle();
                // Rain on the light ground at 1.5 becomes "weather-rain-light-1.5x.png". The exact
                // comparison with 1 holds because `f` comes straight from the literals above.
                const std::string file = std::string("weather-") + s.name + "-" + g.name + (f == 1 ? "-1x" : "-1.5x") + ".png";
                EXPECT_TRUE(filmstrip(view, loop, 4, 0.4, g.color, file)) << file;
            }
}

// Takes the storm's code with the last member false. The two cells lie a second apart and are
// checked against the reference, not against each other, so a new reference must be looked at for
// two equal frames.
TEST_F(WeatherPictures, AnInactiveBackdropIsOneStillFrame) {
    ui::testing::LaidOutView view(View(WeatherAtmosphereView { 95, true, false }).frame(width(560).height(156)), {},
                              env(1, ColorScheme::dark), &shaper, &loop.main());
    loop.runUntilIdle();
    EXPECT_TRUE(filmstrip(view, loop, 2, 1, { 0, 0, 0, 1 }, "weather-storm-inactive.png"));
}

platform::Bitmap markBitmap() {
    // A plain mark: a ring and three bars, opaque on transparent, as a service's artwork would be.
    const int w = 232, h = 40;
    // Four bytes a pixel, all zero, so whatever is not set below stays transparent.
    std::vector<std::uint8_t> px(std::size_t(w) * h * 4, 0);
    auto set = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        std::uint8_t* p = &px[(std::size_t(y) * w + x) * 4];
        p[0] = 40, p[1] = 90, p[2] = 200, p[3] = 255;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 40; ++x) {
            // 19.5 is the middle of pixels 0 to 39; distances between 12 and 19 from it make the
            // ring.
            const double d = std::hypot(x - 19.5, y - 19.5);
            if (d < 19 && d > 12) set(x, y);
        }
    // The bars cover rows 8 to 13, 17 to 22 and 26 to 31 and are 170, 130 and 90 wide. The longest
    // ends at column 221, inside the 232.
    for (int bar = 0; bar < 3; ++bar)
        for (int y = 8 + bar * 9; y < 14 + bar * 9; ++y)
            for (int x = 52; x < 52 + 170 - bar * 40; ++x) set(x, y);
    return platform::Bitmap(w, h, std::move(px));
}

TEST_F(WeatherPictures, TheAttributionWithItsMarkAndWithItsName) {
    // The mark is encoded and served over the simulated HTTP, so the link has to fetch and decode
    // it as it would real artwork. The wildcard answers the light and the dark address with the
    // same bytes.
    const auto mark = platform::sim::SimImageCodec::plainEncoding(markBitmap());
    sim.http.respond("https://marks.example.org/*", 200, std::string(mark.begin(), mark.end()));
    WeatherGlanceService withMark, withName;
    withMark.attribution = platform::WeatherAttribution { "api.example.org", "https://api.example.org/",
                                                          "https://marks.example.org/light.png",
                                                          "https://marks.example.org/dark.png" };
    withName.attribution = platform::WeatherAttribution { "api.example.org", "https://api.example.org/", {}, {} };
    for (const auto& g : grounds) {
        Views rows;
        for (const double f : { 1.0, 1.25 })
            for (const bool caption : { false, true }) {
                Views cells;
                // Pointers, because a braced list of the services themselves would copy them.
                for (const WeatherGlanceService* s : { &withMark, &withName })
                    cells.push_back(View(WeatherAttributionLink { *s, 12, g.scheme == ColorScheme::dark, caption })
                                        .environment<IslandLayoutScaleKey>(IslandLayoutScale { f, 2 }));
                rows.push_back(HStack(VerticalAlignment::center, 24, cells));
            }
        ui::testing::LaidOutView view(VStack(HorizontalAlignment::leading, 12, rows).padding(16).background(Color(g.color)), {},
                                  env(1, g.scheme), &shaper, &loop.main());
        // The mark arrives through the loop, and the tree takes it up only on an update, so the
        // two alternate a few times before drawing.
        for (int i = 0; i < 4; ++i) {
            loop.runUntilIdle();
            view.root().update();
        }
        platform::desktop::QPainterCanvas canvas(view.size(), 2, g.color);
        view.draw(canvas);
        EXPECT_TRUE(test::matchesReference(canvas, std::string("weather-attribution-") + g.name + ".png"));
    }
}

}
}
