// The same tree drawn through the Qt canvas under the offscreen platform, checked by pixel probes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/UI.hpp"
#include "UI/tests/RenderSupport.hpp"

namespace tarnwick::ui {
namespace {

using platform::desktop::QPainterCanvas;
using platform::desktop::QtTextShaper;

// The sample draws with these two colours and the probes compare against them, so changing one
// here changes both sides.
const Color backdrop { 0.2, 0.3, 0.5 };
const Color charge { 0.2, 0.85, 0.4 };

// A battery: a track, a fill masked from the leading edge to the level, and a nub.
View battery(double level, double h) {
    // All measures scale with `h`. At 13 and level 0.5 the track is 24.96 wide, the mask lets
    // 12.48 of the fill through, and the nub is 1.3 by 4.68.
    const double w = 1.92 * h;
    // The clear frame sets the size and the drawing sits behind it as a background. The identifier
    // is on that frame alone, so the probes measure the track without the nub.
    return HStack(0.08 * h, {
        Color::clear.frame(size(w, h)).background(ZStack({
            RoundedRectangle(0.3 * h, CornerStyle::continuous).fill(primary.opacity(0.48)),
            RoundedRectangle(0.3 * h, CornerStyle::continuous).fill(charge)
                .mask(Rectangle().frame(size(level * w, h)), Alignment::leading),
        }).compositingGroup()).accessibilityIdentifier("battery"),
        UnevenRoundedRectangle(0, 0, 0.1 * h, 0.1 * h, CornerStyle::continuous).fill(primary.opacity(0.48)).frame(size(0.1 * h, 0.36 * h)),
    });
}

// The 16 points of padding put the shell at x 16 to 216 and y 16 to 56, and leave the shadow room
// to show on the backdrop.
View sample() {
    return ZStack({
        UnevenRoundedRectangle(0, 14, 14, 0, CornerStyle::continuous)
            .fill(LinearGradient { Gradient::colors({ Color::black, Color::gray(0.18) }), UnitPoint::top(), UnitPoint::bottom() }),
        HStack({ Text("12:34").font(Font::system(13, Weight::medium).monospacedDigit()).foregroundStyle(Color::white),
                 Spacer(),
                 battery(0.5, 13) })
            .padding(Edge::horizontal, 14),
    })
        .frame(size(200, 40))
        .shadow(Color::black.opacity(0.6), 8, 0, 4)
        .padding(16)
        .background(backdrop)
        .colorScheme(ColorScheme::dark);
}

TEST(Render, SampleViewDrawsWhatItDescribes) {
    // Qt needs its application object before fonts are used, so this comes ahead of the shaper.
    QtTextShaper::ensureApplication();
    QtTextShaper shaper;
    testing::LaidOutView view(sample(), {}, {}, &shaper);
    // 200 + 2 * 16 by 40 + 2 * 16. The fixed probe points below rest on this size, so a mismatch
    // ends the test.
    ASSERT_EQ(view.size(), (Size { 232, 72 }));
    QPainterCanvas canvas(view.size(), 2);
    view.draw(canvas);
    const auto png = testing::pngFolder() / "ui-render-sample.png";
    ASSERT_TRUE(canvas.writePng(png));
    const platform::Bitmap b = canvas.bitmap();
    // Takes points and reads pixels at the canvas's scale of 2: (16.5, 16.5) is pixel (33, 33),
    // just inside the shell's corner at pixel 32.
    auto at = [&](double x, double y) { return b.pixel(int(x * 2), int(y * 2)); };
    auto near = [](platform::Color c, platform::Color e) {
        return std::abs(c.red - e.red) < 0.04 && std::abs(c.green - e.green) < 0.04 && std::abs(c.blue - e.blue) < 0.04;
    };

    EXPECT_TRUE(near(at(2, 2), backdrop)) << "backdrop in the corner";
    // Two points down a 40-point gradient that ends at 0.18 gives about 0.01, well within the
    // tolerance for black.
    EXPECT_TRUE(near(at(116, 18), platform::Color::rgb(0, 0, 0))) << "the shell's top is black";
    EXPECT_LT(at(116, 62).blue, backdrop.rgba.blue - 0.08) << "shadow below the shell";
    EXPECT_TRUE(near(at(16.5, 16.5), platform::Color::rgb(0, 0, 0))) << "the top corners are square";
    // The shell is no brighter than 0.18 at its lower edge, so more than 0.2 of blue means that
    // the backdrop shows through the corner.
    EXPECT_GT(at(16.5, 55.5).blue, 0.2) << "the bottom corners are rounded";

    const Rect track = view.frameOf(testing::identifier("battery"));
    // At level 0.5, a quarter of the way along is inside the fill and three quarters is past it.
    const auto charged = at(track.minX() + track.width() * 0.25, track.midY());
    EXPECT_TRUE(near(charged, charge.rgba)) << "charged half " << charged.red << " " << charged.green << " " << charged.blue;
    const auto empty = at(track.minX() + track.width() * 0.75, track.midY());
    EXPECT_FALSE(near(empty, charge.rgba)) << "the mask stops the fill half way";
    EXPECT_GT(empty.red, 0.3) << "the track shows there";

    const Rect clock = view.frameOf(testing::text("12:34"));
    int bright = 0;
    // Half a point is one pixel at scale 2, so this counts pixels rather than samples of them.
    for (double x = clock.minX(); x < clock.maxX(); x += 0.5)
        for (double y = clock.minY(); y < clock.maxY(); y += 0.5) bright += at(x, y).red > 0.8;
    EXPECT_GT(bright, 20) << "the clock's glyphs are drawn in white";
}


// A clipped draw skips what lands outside the clip, but not what spreads into it from outside (a shadow).
TEST(Render, AClippedDrawMatchesTheSamePixelsOfAFullDraw) {
    QtTextShaper::ensureApplication();
    QtTextShaper shaper;
    Views rows;
    for (int r = 0; r < 6; ++r)
        rows.push_back(HStack(4, { Text(verbatim, "Row " + std::to_string(r)), Image::system("star.fill"),
                                   Circle().fill(Color::blue).frame(size(10, 10)) }));
    // The white shape is centred in 160 by 140 and then offset by 40, so it covers x 100 to 140
    // and y 60 to 80. The clips below are placed by these numbers; the last begins at y 81, past
    // its edge.
    const View tree = ZStack({ Color::gray(0.3), VStack(2, rows).padding(8),
                               RoundedRectangle(6).fill(Color::white).frame(size(40, 20)).shadow(Color::black, 6).offset(40, 0) });
    Root root(tree, shaper, nullptr);
    root.layout({ 160, 140 });
    // Each draw gets a fresh canvas of the same size, so equal indexes mean equal pixels. The clip
    // must be set before the root draws.
    const auto draw = [&](std::optional<Rect> clip) {
        QPainterCanvas canvas({ 160, 140 }, 2);
        if (clip) canvas.clip(platform::Path::rect(*clip));
        root.draw(canvas);
        return canvas.snapshot();
    };
    const platform::Bitmap full = draw(std::nullopt);
    // Texts and a star; the shape's edge; inside it; only its shadow, below it.
    for (const Rect clip : { Rect { 0, 0, 60, 30 }, Rect { 90, 55, 30, 30 }, Rect { 100, 65, 8, 8 }, Rect { 104, 81, 10, 5 } }) {
        const platform::Bitmap part = draw(clip);
        int differing = 0;
        // Only pixels inside the clip are compared, since the partial draw leaves the rest blank.
        // A difference of one step in a channel is let through as rounding.
        for (int y = int(clip.minY() * 2); y < int(clip.maxY() * 2); ++y)
            for (int x = int(clip.minX() * 2); x < int(clip.maxX() * 2); ++x)
                for (int c = 0; c < 4; ++c) {
                    const std::size_t at = (std::size_t(y) * full.width() + x) * 4 + c;
                    differing += std::abs(int(full.pixels()[at]) - int(part.pixels()[at])) > 1;
                }
        EXPECT_EQ(differing, 0) << ::testing::PrintToString(clip);
    }
}
}
}
