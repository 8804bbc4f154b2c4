#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "Foundation/Published.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "UI/Backdrop.hpp"
#include "UI/Materials.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/UI.hpp"
#include "UI/tests/RenderSupport.hpp"

namespace tarnwick::ui {
namespace {

using Kind = platform::sim::RecordingCanvas::Kind;

class MaterialsModel : public ObservableObject {
public:
    Published<double> strength { this, 1 };
};

struct MaterialsPanel {
    MaterialsModel& model;
    View body(const Environment&) const {
        GlassRequest glass { GlassRequest::Kind::glass, Material::regular, GlassStyle::clear, Color::blue, 12 };
        glass.strength = model.strength.get();
        glass.name = "IslandMergedGlassView";
        return VStack(0, {
                   Text("Wi-Fi").padding(8).background(GlassEffectView(glass)),
                   Text("Menu").padding(8).background(GlassEffectView::material(Material::thin, 6)),
               })
            // Something behind them to blur: glass over nothing blurs nothing.
            .background(Color::black)
            .observe(model);
    }
};

TEST(Materials, ViewsRecordWhatTheyAskedForWithTheirFrames) {
    VirtualRunLoop loop;
    MaterialsModel model;
    testing::LaidOutView view(MaterialsPanel { model }, ProposedSize(200.0, 100.0), {}, nullptr, &loop.main());
    const auto glass = recordedGlass(view.root());
    ASSERT_EQ(glass.size(), 2u);
    EXPECT_EQ(glass[0].request.kind, GlassRequest::Kind::glass);
    EXPECT_EQ(glass[0].request.style, GlassStyle::clear);
    EXPECT_EQ(glass[0].request.tint, Color::blue);
    EXPECT_EQ(glass[0].request.name, "IslandMergedGlassView");
    EXPECT_EQ(glass[0].frame, view.frameOf(testing::text("Wi-Fi")).insetBy(-8, -8));
    EXPECT_EQ(glass[1].request.material, Material::thin);
    EXPECT_DOUBLE_EQ(glass[1].request.cornerRadius, 6);

    // Each draws what lies behind it into a surface of its own, then the blurred image, tint and rim.
    const auto canvas = view.record();
    EXPECT_EQ(canvas.commands(Kind::offscreen).size(), 2u);
    EXPECT_EQ(canvas.commands(Kind::image).size(), 2u);
    EXPECT_EQ(canvas.commands(Kind::stroke).size(), 2u);

    withAnimation(Animation::linear(1), [&] { model.strength = 0; });
    loop.runUntilIdle();
    loop.advance(0.5);
    view.root().update();
    EXPECT_NEAR(recordedGlass(view.root())[0].request.strength, 0.5, 1e-6);
    loop.advance(0.6);
    EXPECT_DOUBLE_EQ(recordedGlass(view.root())[0].request.strength, 0);
    EXPECT_EQ(view.record().commands(Kind::offscreen).size(), 1u);  // no strength draws nothing
}

// Red and blue stripes 30 wide (blue from 90 to 120, red from 120), a caption, a material panel over the middle,
// and a caption in front of it.
View striped() {
    Views stripes;
    for (int i = 0; i < 8; ++i) stripes.push_back(Color(i % 2 ? Color::blue : Color::red).frame(ui::size(30, 100)));
    return ZStack({
        HStack(0, stripes),
        Text("Behind").font(Font::system(20, Weight::bold)).foregroundStyle(Color::white),
        GlassEffectView::material(Material::regular, 14).frame(ui::size(150, 50)),
        Text("Front").font(Font::system(16, Weight::semibold)).foregroundStyle(Color::white).offset(0, 36),
    });
}

TEST(Materials, TheBackdropIsWhatLiesBehindDrawnAgainWithinTheShape) {
    testing::LaidOutView view(striped());
    const Rect panel = recordedGlass(view.root()).at(0).frame;
    const auto canvas = view.record();
    const auto surfaces = canvas.commands(Kind::offscreen);
    ASSERT_EQ(surfaces.size(), 1u);
    // The panel with room for the blur: three deviations on each side, in whole points.
    const double margin = std::ceil(18 * 1.5);
    EXPECT_EQ(surfaces[0]->bounds.size, Size(panel.width() + 2 * margin, panel.height() + 2 * margin));
    EXPECT_NEAR(surfaces[0]->resolution, 3.0 / 9, 1e-9);  // no finer than the blur keeps

    ASSERT_EQ(canvas.offscreens().size(), 1u);
    const auto& behind = canvas.offscreens()[0];
    int stripes = 0;
    bool behindText = false, frontText = false;
    for (const auto& c : behind) {
        stripes += c.kind == Kind::fill;
        behindText |= c.kind == Kind::text && c.run.text == "Behind";
        frontText |= c.kind == Kind::text && c.run.text == "Front";
    }
    EXPECT_EQ(stripes, 8);
    EXPECT_TRUE(behindText);
    EXPECT_FALSE(frontText);  // drawn after the material: in front of it
    // Drawn in the surface's own coordinates, from its top left corner.
    EXPECT_NEAR(behind.front().bounds.minX(), 0 - (panel.minX() - margin), 1e-9);

    const auto images = canvas.commands(Kind::image);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0]->bounds, panel.insetBy(-margin, -margin));
    ASSERT_TRUE(images[0]->clipBounds);
    EXPECT_EQ(*images[0]->clipBounds, panel);
}

TEST(Materials, ABlurSpreadsColourAndKeepsItAtTheEdges) {
    // One red column in the middle of a transparent image, and an edge of solid blue.
    std::vector<std::uint8_t> px(40 * 10 * 4, 0);
    for (int y = 0; y < 10; ++y) {
        px[(y * 40 + 20) * 4] = 255, px[(y * 40 + 20) * 4 + 3] = 255;
        for (int x = 35; x < 40; ++x) px[(y * 40 + x) * 4 + 2] = 255, px[(y * 40 + x) * 4 + 3] = 255;
    }
    const platform::Bitmap b = detail::blurred(platform::Bitmap(40, 10, px), 2);
    // Spread over the neighbours and faded, never tinted by the transparent pixels around it.
    EXPECT_LT(b.pixel(20, 5).alpha, 0.3);
    EXPECT_GT(b.pixel(22, 5).alpha, 0.05);
    EXPECT_NEAR(b.pixel(22, 5).red, 1, 0.01);
    EXPECT_DOUBLE_EQ(b.pixel(10, 5).alpha, 0);
    // Beyond the edge the edge repeats, so the blue stays solid there.
    EXPECT_GT(b.pixel(39, 5).alpha, 0.95);
    EXPECT_NEAR(b.pixel(39, 5).blue, 1, 0.01);
    EXPECT_DOUBLE_EQ(b.pixel(20, 0).alpha, b.pixel(20, 5).alpha);
}

// Glass over a flat colour (the welcome's tiles over the set-up's plain ground) blurs a copy of one colour: the
// blur gives that colour back, transparent pixels as clear black, whatever the size, the deviation or the alpha.
TEST(Materials, ACopyOfOneColourBlursToItself) {
    struct Case {
        int w, h;
        double sigma;
        std::vector<int> alphas;
    };
    std::vector<int> every(256);
    for (int a = 0; a < 256; ++a) every[std::size_t(a)] = a;
    const Case cases[] = { { 1, 1, 2, every }, { 7, 3, 0.5, every }, { 40, 10, 6.3, every }, { 105, 140, 4, { 0, 1, 61, 128, 254, 255 } } };
    const std::array<std::uint8_t, 3> colours[] = { { 0, 0, 0 }, { 255, 255, 255 }, { 37, 200, 129 }, { 1, 254, 128 } };
    for (const Case& c : cases)
        for (const int a : c.alphas)
            for (const auto& colour : colours) {
                std::vector<std::uint8_t> px(std::size_t(c.w) * c.h * 4);
                for (std::size_t i = 0; i < px.size(); i += 4) px[i] = colour[0], px[i + 1] = colour[1], px[i + 2] = colour[2], px[i + 3] = std::uint8_t(a);
                const platform::Bitmap b = detail::blurred(platform::Bitmap(c.w, c.h, px), c.sigma);
                std::vector<std::uint8_t> expected = px;
                if (a == 0) std::fill(expected.begin(), expected.end(), 0);
                ASSERT_EQ(b.width(), c.w);
                ASSERT_EQ(b.height(), c.h);
                ASSERT_TRUE(std::equal(expected.begin(), expected.end(), b.pixels()))
                    << c.w << "x" << c.h << " sigma " << c.sigma << " alpha " << a << " colour " << int(colour[0]) << "," << int(colour[1]) << "," << int(colour[2]);
            }
}

// The blur as its definition reads: the whole image in floats, premultiplied, one channel of one row or column at
// a time through three boxes along and down, each window summed and scaled in order, the ends repeated beyond.
std::vector<std::uint8_t> blurredOneChannelAtATime(const std::vector<std::uint8_t>& in, int w, int h, double sigma) {
    std::vector<float> px(in.size());
    for (std::size_t i = 0; i < in.size(); i += 4) {
        const float a = float(in[i + 3]) / 255.0f;
        for (int c = 0; c < 3; ++c) px[i + c] = float(in[i + c]) / 255.0f * a;
        px[i + 3] = a;
    }
    const int r = std::max(1, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    const float scale = 1.0f / float(2 * r + 1);
    const auto box = [&](int lines, int length, std::size_t lineStep, std::size_t step) {
        std::vector<float> was(static_cast<std::size_t>(length));
        for (int line = 0; line < lines; ++line)
            for (int c = 0; c < 4; ++c) {
                float* at = px.data() + std::size_t(line) * lineStep + c;
                for (int j = 0; j < length; ++j) was[std::size_t(j)] = at[j * step];
                float s = 0;
                for (int k = -r; k <= r; ++k) s = s + was[std::size_t(std::clamp(k, 0, length - 1))];
                for (int j = 0; j < length; ++j) {
                    at[j * step] = s * scale;
                    s = s + (was[std::size_t(std::min(j + r + 1, length - 1))] - was[std::size_t(std::max(j - r, 0))]);
                }
            }
    };
    for (int pass = 0; pass < 3; ++pass) {
        box(h, w, std::size_t(w) * 4, 4);
        box(w, h, 4, std::size_t(w) * 4);
    }
    const auto byte = [](float v) { return std::uint8_t(std::clamp(v * 255 + 0.5f, 0.0f, 255.0f)); };
    std::vector<std::uint8_t> out(in.size());
    for (std::size_t i = 0; i < px.size(); i += 4) {
        const float a = px[i + 3];
        for (int c = 0; c < 3; ++c) out[i + c] = a > 1e-6f ? byte(px[i + c] / a) : 0;
        out[i + 3] = byte(a);
    }
    return out;
}

// However the blur lays its work out, every byte is the one the definition gives: images one pixel wide or high,
// shorter than the window, of widths and row counts odd and even, with clear and opaque pixels among the rest, and
// with a clear part wide enough that pixels blurred to clear lie beside pixels blurred to almost clear.
TEST(Materials, ABlurGivesTheBytesItsDefinitionGives) {
    struct Case {
        int w, h;
        double sigma;
        int clearColumns { 0 };
    };
    const Case cases[] = { { 1, 1, 2 },        { 1, 9, 3 },     { 9, 1, 3 },        { 2, 5, 1 },         { 3, 4, 0.8 },
                           { 5, 3, 4 },        { 13, 7, 2.5 },  { 37, 6, 1.2 },     { 64, 41, 5 },       { 120, 9, 26 },
                           { 203, 157, 12 },   { 31, 5, 1.5, 17 }, { 48, 9, 2, 21 }, { 97, 13, 6, 60 } };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> px(std::size_t(c.w) * c.h * 4);
        std::uint32_t seed = 12345;
        for (std::size_t i = 0; i < px.size(); ++i) {
            seed = seed * 1103515245u + 12345u;
            px[i] = std::uint8_t(seed >> 16);
        }
        // Some pixels clear and some opaque.
        for (std::size_t i = 3; i < px.size(); i += 4 * 5) px[i] = 0;
        for (std::size_t i = 7; i < px.size(); i += 4 * 7) px[i] = 255;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.clearColumns; ++x) px[(std::size_t(y) * c.w + x) * 4 + 3] = 0;
        const platform::Bitmap b = detail::blurred(platform::Bitmap(c.w, c.h, px), c.sigma);
        const std::vector<std::uint8_t> expected = blurredOneChannelAtATime(px, c.w, c.h, c.sigma);
        ASSERT_EQ(b.width(), c.w);
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), b.pixels())) << c.w << "x" << c.h << " sigma " << c.sigma;
    }
}

TEST(Materials, DrawnThroughTheDesktopCanvasTheStripesBlurUnderThePanelOnly) {
    platform::desktop::QtTextShaper::ensureApplication();
    platform::desktop::QtTextShaper shaper;
    testing::LaidOutView view(striped(), {}, {}, &shaper);
    platform::desktop::QPainterCanvas canvas(view.size(), 2);
    view.draw(canvas);
    ASSERT_TRUE(canvas.writePng(testing::pngFolder() / "ui-materials.png"));
    const platform::Bitmap b = canvas.bitmap();
    const Rect panel = recordedGlass(view.root()).at(0).frame;
    auto at = [&](double x, double y) { return b.pixel(int(x * 2), int(y * 2)); };
    // Outside the panel a stripe edge is sharp: blue, then red a point later.
    const double y = panel.minY() - 10;
    EXPECT_GT(at(119, y).blue, 0.9);
    EXPECT_GT(at(121, y).red, 0.9);
    // Under it the colours run into each other, yet still follow the stripes beneath.
    const double inside = panel.midY() + 12;
    EXPECT_LT(std::abs(at(119, inside).red - at(121, inside).red), 0.1);
    EXPECT_GT(at(100, inside).blue, at(100, inside).red + 0.1);
    EXPECT_GT(at(140, inside).red, at(140, inside).blue + 0.1);
}


// Each panel's backdrop draws only what reaches it: a view far from every panel is drawn once a frame, however
// many panels there are.
TEST(Materials, ABackdropDrawsOnlyWhatReachesItsArea) {
    platform::desktop::QtTextShaper::ensureApplication();
    platform::desktop::QtTextShaper shaper;
    int farDraws = 0, nearDraws = 0;
    const auto counting = [](int& count) {
        return View(CanvasView([&count](DrawingContext& c) {
            c.canvas.fill(platform::Path::rect({ {}, c.size }), Color::red);
            if (!c.recording) ++count;
        }));
    };
    Views panels;
    for (int i = 0; i < 4; ++i) panels.push_back(GlassEffectView::material(Material::regular, 6).frame(ui::size(40, 30)));
    // Drawn before the panels, so each backdrop passes it on the way to its panel.
    View view = VStack(300, { counting(farDraws).frame(ui::size(400, 100)),
                            ZStack({ counting(nearDraws).frame(ui::size(400, 60)), HStack(20, panels) }) });
    testing::LaidOutView laidOut(view, {}, {}, &shaper);
    platform::desktop::QPainterCanvas canvas(laidOut.size(), 1);
    laidOut.draw(canvas);
    // The frame, behind each panel, behind them all, and behind the first again over each later panel's area, to
    // learn whether what was drawn behind them all serves it.
    EXPECT_EQ(nearDraws, 9);
    EXPECT_EQ(farDraws, 1);
}

// Four glass tiles over stripes, two blurred finer than the others, as a page's tiles on the shell: `shown` says
// which show (the others are drawn transparent), and `between` puts a square after the first tile, over the
// second's area.
struct TilesOnStripes {
    std::array<bool, 4> shown { true, true, true, true };
    bool between { false };
    View body(const Environment&) const {
        Views stripes;
        for (Color c : { Color::red, Color::green, Color::blue, Color::yellow, Color::orange, Color::black }) stripes.push_back(View(c).frame(ui::size(32, 170)));
        Views tiles;
        for (int i = 0; i < 4; ++i) {
            GlassRequest glass { GlassRequest::Kind::glass, Material::regular, i < 2 ? GlassStyle::clear : GlassStyle::regular, std::nullopt, 10 };
            tiles.push_back(GlassEffectView(glass).frame(ui::size(60, 50)).opacity(shown[std::size_t(i)] ? 1 : 0).position(40 + 100 * (i % 2), 40 + 80 * (i / 2)));
        }
        Views layers { HStack(0, stripes), tiles[0] };
        if (between) layers.push_back(View(Color::white).frame(ui::size(20, 20)).position(175, 40));
        for (int i = 1; i < 4; ++i) layers.push_back(tiles[std::size_t(i)]);
        return ZStack(Alignment::topLeading, layers).frame(ui::size(190, 170), Alignment::topLeading);
    }
};

struct DrawnTiles {
    platform::Bitmap pixels;
    int blurs { 0 };
    int replays { 0 };
};
DrawnTiles drawTiles(const TilesOnStripes& tiles) {
    platform::desktop::QtTextShaper shaper;
    testing::LaidOutView view(tiles, {}, {}, &shaper);
    platform::desktop::QPainterCanvas canvas(view.size(), 2);
    view.draw(canvas);
    return { canvas.bitmap(), view.root().backdropBlurs(), view.root().backdropReplays() };
}

// Whether `a` and `b` hold the same pixels within `r` (points, two pixels a point).
bool samePixelsWithin(const platform::Bitmap& a, const platform::Bitmap& b, const Rect& r) {
    for (int y = int(r.minY() * 2); y < int(r.maxY() * 2); ++y)
        for (int x = int(r.minX() * 2); x < int(r.maxX() * 2); ++x)
            if (!(a.pixel(x, y) == b.pixel(x, y))) return false;
    return true;
}

// Glass of one frame over the same drawing has it drawn once for all of the same blur, at that blur's resolution:
// each tile shows the very pixels it would alone, the wider blur no finer than alone.
TEST(Materials, TilesOverTheSameDrawingHaveItDrawnOnceForEachBlur) {
    platform::desktop::QtTextShaper::ensureApplication();
    const DrawnTiles all = drawTiles({});
    EXPECT_EQ(all.blurs, 4);
    EXPECT_EQ(all.replays, 2);
    for (int i = 0; i < 4; ++i) {
        TilesOnStripes one;
        one.shown = { i == 0, i == 1, i == 2, i == 3 };
        const DrawnTiles alone = drawTiles(one);
        EXPECT_EQ(alone.replays, 1);
        EXPECT_TRUE(samePixelsWithin(all.pixels, alone.pixels, { 10.0 + 100 * (i % 2), 15.0 + 80 * (i / 2), 60, 50 })) << i;
    }
}

// What is drawn between two tiles and reaches the later one's area is behind that one alone: it has what lies
// behind it drawn on its own, the square blurred in, while the others still share (one surface for each blur).
TEST(Materials, ATileWithMoreBehindItThanTheOthersHasItDrawnOnItsOwn) {
    platform::desktop::QtTextShaper::ensureApplication();
    TilesOnStripes tiles;
    tiles.between = true;
    const DrawnTiles all = drawTiles(tiles);
    EXPECT_EQ(all.blurs, 4);
    EXPECT_EQ(all.replays, 3);
    tiles.shown = { false, true, false, false };
    EXPECT_TRUE(samePixelsWithin(all.pixels, drawTiles(tiles).pixels, { 110, 15, 60, 50 }));
}

// Two glass tiles in a strip over stripes that reach past it, as the welcome's drifting rows: `shownWidth` of the
// strip shows, and the second tile runs on past it.
// Ten stripes 30 points wide, every `blueEvery`th blue and the others red, and two clear glass tiles 50 high, the
// first `firstWidth` wide, centred at `first` and `second`.
View stripesBehindStrip(int blueEvery) {
    Views stripes;
    for (int i = 0; i < 10; ++i) stripes.push_back(View(i % blueEvery ? Color::red : Color::blue).frame(ui::size(30, 90)));
    return HStack(0, stripes);
}
View twoGlassTiles(double firstWidth, double first, double second) {
    const GlassRequest glass { GlassRequest::Kind::glass, Material::regular, GlassStyle::clear, std::nullopt, 10 };
    return ZStack(Alignment::topLeading, { GlassEffectView(glass).frame(ui::size(firstWidth, 50)).position(first, 45),
                                           GlassEffectView(glass).frame(ui::size(180, 50)).position(second, 45) });
}

struct TilesInAStrip {
    double shownWidth { 300 };
    View body(const Environment&) const {
        const View strip = twoGlassTiles(60, 50, 190)
                               .frame(ui::size(shownWidth, 90), Alignment::topLeading)
                               .clipped();
        return ZStack(Alignment::topLeading, { stripesBehindStrip(2), strip }).frame(ui::size(300, 90), Alignment::topLeading);
    }
};

// The strip drawn at `scale` pixels a point, with what its glass drew behind it and blurred.
struct DrawnStrip {
    platform::Bitmap pixels;
    long replayed, blurred;
    int replays;
};
DrawnStrip drawnStrip(const TilesInAStrip& strip, double scale, const platform::desktop::QtTextShaper& shaper) {
    testing::LaidOutView view(strip, {}, {}, &shaper);
    platform::desktop::QPainterCanvas canvas(view.size(), scale);
    view.draw(canvas);
    return { canvas.bitmap(), view.root().backdropPixelsReplayed(), view.root().backdropPixelsBlurred(), view.root().backdropReplays() };
}

// Glass that the strip's clip cuts draws again and blurs only what shows of it and the blur's reach (9 points at
// this radius), not the whole of its shape: the same pixels where it shows, from a smaller surface.
TEST(Materials, GlassCutByAClipDrawsBehindWhatShowsOfItAlone) {
    platform::desktop::QtTextShaper::ensureApplication();
    platform::desktop::QtTextShaper shaper;
    const auto draw = [&](double shownWidth) { return drawnStrip({ shownWidth }, 2, shaper); };
    const DrawnStrip whole = draw(300), cut = draw(200);
    ASSERT_EQ(whole.replays, 1);
    ASSERT_EQ(cut.replays, 1) << "both tiles still share one surface";
    // From the first tile's reach to the clip's, 68 points high, on a surface of one pixel a point (three pixels
    // to this blur's deviation of three points, on a canvas of two pixels a point).
    const long shown = (200 + 9 - (20 - 9)) * 68;
    EXPECT_LE(cut.replayed, shown) << whole.replayed;
    EXPECT_LE(cut.blurred, (60 + 18) * 68 + (200 - 100 + 18) * 68) << whole.blurred;
    EXPECT_GT(whole.replayed, shown) << "the whole strip's surface is wider, as a check";
    EXPECT_TRUE(samePixelsWithin(whole.pixels, cut.pixels, { 0, 0, 200, 90 }));
}

// A blur leaves no detail finer than about a third of its deviation in pixels, so on a canvas of two pixels a point
// what lies behind glass is drawn and blurred on as many pixels as on a canvas of one (a quarter of its own): the
// same glass costs a dense display no more, and looks the same within a few levels of a channel.
TEST(Materials, GlassOnADenseCanvasDrawsWhatLiesBehindOnAsManyPixelsAsOnAPlainOne) {
    platform::desktop::QtTextShaper::ensureApplication();
    platform::desktop::QtTextShaper shaper;
    const DrawnStrip plain = drawnStrip({}, 1, shaper), dense = drawnStrip({}, 2, shaper);
    ASSERT_GT(plain.replayed, 0);
    EXPECT_LE(dense.replayed, plain.replayed * 11 / 10) << plain.replayed;
    EXPECT_LE(dense.blurred, plain.blurred * 11 / 10) << plain.blurred;
    // Inside the second tile, away from its rim, each pixel of the plain drawing is within a few levels of the four
    // of the dense drawing over it.
    int most = 0;
    const auto channel = [](const platform::Bitmap& b, int x, int y, int c) { return int(b.pixels()[(std::size_t(y) * b.width() + x) * 4 + c]); };
    for (int y = 35; y < 55; ++y)
        for (int x = 120; x < 260; ++x)
            for (int c = 0; c < 3; ++c) {
                const int four = channel(dense.pixels, 2 * x, 2 * y, c) + channel(dense.pixels, 2 * x + 1, 2 * y, c)
                                 + channel(dense.pixels, 2 * x, 2 * y + 1, c) + channel(dense.pixels, 2 * x + 1, 2 * y + 1, c);
                most = std::max(most, std::abs((four + 2) / 4 - channel(plain.pixels, x, y, c)));
            }
    EXPECT_LE(most, 6);
}

// Two shadowed glass tiles in a strip clipped 150 points wide, the second from `second` on (none where it is
// absent), as the tiles at the ends of the welcome's strips.
struct ShadowedTilesInAStrip {
    std::optional<double> second;
    View body(const Environment&) const {
        const GlassRequest glass { GlassRequest::Kind::glass, Material::regular, GlassStyle::clear, std::nullopt, 10 };
        const auto tile = [&](double left) {
            return GlassEffectView(glass).frame(ui::size(60, 50)).shadow(Color::black.opacity(0.4), 6, 0, 3).position(left + 30, 45);
        };
        Views tiles { tile(20) };
        if (second) tiles.push_back(tile(*second));
        const View strip = ZStack(Alignment::topLeading, tiles).frame(ui::size(150, 90), Alignment::topLeading).clipped();
        return ZStack(Alignment::topLeading, { stripesBehindStrip(2), strip }).frame(ui::size(300, 90), Alignment::topLeading);
    }
};

// A tile past the strip's clip by more than its shadow carries draws nothing behind it and blurs nothing: the
// strip's pixels are those without it. One within its shadow's reach of the clip still blurs what lies behind it.
TEST(Materials, GlassPastTheClipsByMoreThanItsLayersCarryDrawsNothingBehindIt) {
    platform::desktop::QtTextShaper::ensureApplication();
    platform::desktop::QtTextShaper shaper;
    const auto draw = [&](std::optional<double> second, int* blurs = nullptr) {
        testing::LaidOutView view(ShadowedTilesInAStrip { second }, {}, {}, &shaper);
        platform::desktop::QPainterCanvas canvas(view.size(), 2);
        view.draw(canvas);
        if (blurs) *blurs = view.root().backdropBlurs();
        return canvas.bitmap();
    };
    const platform::Bitmap alone = draw(std::nullopt);
    struct Case {
        double second;
        int blurs;
    };
    // The shadow carries 6 × 1.5 + 3 + 1 = 13 points beyond the tile.
    for (const Case c : { Case { 160, 2 }, Case { 175, 1 }, Case { 230, 1 } }) {
        int blurs = 0;
        const platform::Bitmap pixels = draw(c.second, &blurs);
        EXPECT_EQ(blurs, c.blurs) << "second tile from " << c.second;
        if (c.blurs == 1) EXPECT_TRUE(samePixelsWithin(alone, pixels, { 0, 0, 300, 90 })) << c.second;
    }
}

// A glass on an opaque shell that casts two shadows, as the island's tiles: what lies behind it, drawn again, is the
// shell's pixels, opaque over all of that drawing though not over all that the outer shadow's layer reaches, so
// neither shadow is cast there.
TEST(Materials, WhatLiesBehindGlassOnAnOpaqueShadowedShellCastsNoShadow) {
    platform::desktop::QtTextShaper::ensureApplication();
    platform::desktop::QtTextShaper shaper;
    const auto casts = [&](bool glass) {
        GlassRequest request { GlassRequest::Kind::glass, Material::regular, GlassStyle::regular, std::nullopt, 10 };
        const View shell = View(Color::red).frame(ui::size(200, 150)).shadow(Color::black.opacity(0.2), 2, 0, 1).shadow(Color::black.opacity(0.3), 12, 0, 4);
        Views layers { shell };
        if (glass) layers.push_back(GlassEffectView(request).frame(ui::size(60, 50)).position(60, 55));
        testing::LaidOutView view(ZStack(Alignment::topLeading, layers).frame(ui::size(260, 210), Alignment::topLeading), {}, {}, &shaper);
        platform::desktop::QPainterCanvas::releaseLayerBuffers();
        const long before = platform::desktop::QPainterCanvas::counts().shadowsCast;
        platform::desktop::QPainterCanvas canvas(view.size(), 2);
        view.draw(canvas);
        EXPECT_EQ(view.root().backdropReplays(), glass ? 1 : 0);
        return platform::desktop::QPainterCanvas::counts().shadowsCast - before;
    };
    const long alone = casts(false);
    EXPECT_EQ(alone, 2);
    EXPECT_EQ(casts(true), alone);
}

class Scroll : public ObservableObject {
public:
    Published<double> offset { this, 0 };  // moves the stripes and the panels on them together
    Published<double> panels { this, 0 };  // moves the panels alone
};

// Four rows of stripes, each with a glass panel on it, between two bands, scrolled inside a clip that stays,
// over one colour.
struct ScrolledPanels {
    Scroll& scroll;
    // Under a mask that stays, as a pane's edge fades: behind a panel inside it nothing of the masked content shows.
    bool masked { false };
    View body(const Environment&) const {
        Views rows;
        for (int r = 0; r < 4; ++r) {
            Views stripes;
            for (Color c : { Color::red, Color::green, Color::blue, Color::yellow }) stripes.push_back(View(c).frame(ui::size(60, 50)));
            rows.push_back(ZStack({ HStack(0, stripes), GlassEffectView::material(Material::regular, 8).frame(ui::size(120, 30)).offset(scroll.panels.get(), 0) })
                               .frame(ui::size(240, 50)));
        }
        View content = VStack(0, { View(Color::orange).frame(ui::size(240, 30)), VStack(20, rows), View(Color::orange).frame(ui::size(240, 30)) })
                           .offset(0, scroll.offset.get())
                           .frame(ui::size(240, 320), Alignment::top);
        if (masked) content = content.mask(VStack(0, { View(Color::black).frame(ui::size(240, 300)), View(Color::black.opacity(0.5)).frame(ui::size(240, 20)) }));
        return ZStack(Alignment::top, { View(Color::black).frame(ui::size(240, 420)), content.clipped().padding(EdgeInsets { 50, 0, 0, 0 }) })
            .observe(scroll);
    }
};

// A glass panel over one colour, as the set-up's tiles over its plain ground, moved by `scroll.panels`.
struct PanelOnOneColour {
    Scroll& scroll;
    View body(const Environment&) const {
        return ZStack(Alignment::topLeading, { View(Color::blue).frame(ui::size(300, 120)),
                                               GlassEffectView::material(Material::regular, 8).frame(ui::size(120, 30)).offset(40 + scroll.panels.get(), 40) })
            .observe(scroll);
    }
};

// Two glass tiles drifting in a clipped strip over stripes, as the welcome's rows: `scroll.panels` moves the tiles,
// `scroll.offset` the stripes behind them.
struct DriftingTiles {
    Scroll& scroll;
    View body(const Environment&) const {
        // Each runs on past an end of the strip, as the tiles at a row's ends.
        const View strip = twoGlassTiles(180, 40, 250)
                               .offset(scroll.panels.get(), 0)
                               .frame(ui::size(240, 90), Alignment::topLeading)
                               .clipped();
        return ZStack(Alignment::topLeading, { stripesBehindStrip(3).offset(scroll.offset.get(), 0), strip.offset(30, 0) })
            .frame(ui::size(300, 90), Alignment::topLeading)
            .observe(scroll);
    }
};

// Tiles drifting over a drawing that stays take what lies behind them from the surface drawn for them at the first
// step, each step the very pixels a root drawing that step afresh gives; once the drawing behind moves, the
// surface is drawn again.
TEST(Materials, TilesDriftingOverADrawingThatStaysHaveItDrawnOnce) {
    platform::desktop::QtTextShaper::ensureApplication();
    VirtualRunLoop loop;
    platform::desktop::QtTextShaper shaper;
    Scroll scroll;
    testing::LaidOutView view(DriftingTiles { scroll }, ProposedSize {}, Environment {}, &shaper, &loop.main());
    const auto step = [&](double panels, double offset) {
        scroll.panels = panels;
        scroll.offset = offset;
        loop.runUntilIdle();
        view.root().damage({ {}, view.size() });
        platform::desktop::QPainterCanvas canvas(view.size(), 2);
        view.draw(canvas);
        Scroll alone;
        alone.panels = panels;
        alone.offset = offset;
        testing::LaidOutView fresh(DriftingTiles { alone }, ProposedSize {}, Environment {}, &shaper);
        platform::desktop::QPainterCanvas afresh(view.size(), 2);
        fresh.draw(afresh);
        const platform::Bitmap a = canvas.bitmap(), b = afresh.bitmap();
        return a.width() == b.width() && a.height() == b.height() && samePixelsWithin(a, b, { {}, view.size() });
    };
    EXPECT_TRUE(step(0, 0));
    ASSERT_EQ(view.root().backdropReplays(), 1);
    const int blurs = view.root().backdropBlurs();
    for (double x : { -1.0, -2.0, -3.0, -7.0, -20.0 }) EXPECT_TRUE(step(x, 0)) << x;
    EXPECT_EQ(view.root().backdropBlurs(), blurs + 10) << "each tile that moved blurs again";
    EXPECT_EQ(view.root().backdropReplays(), 1) << "what lies behind them was drawn once";
    EXPECT_TRUE(step(-21, 5));
    EXPECT_EQ(view.root().backdropReplays(), 2) << "the stripes moved";
    EXPECT_TRUE(step(-22, 5));
    EXPECT_EQ(view.root().backdropReplays(), 2);
}

// Wherever the panel moves, what lies behind it is a copy of one colour, which blurs to itself: no pixel of it is
// blurred.
TEST(Materials, GlassOverOneColourBlursNoPixelWhereverItMoves) {
    platform::desktop::QtTextShaper::ensureApplication();
    VirtualRunLoop loop;
    platform::desktop::QtTextShaper shaper;
    Scroll scroll;
    testing::LaidOutView view(PanelOnOneColour { scroll }, ProposedSize {}, Environment {}, &shaper, &loop.main());
    for (double x : { 0.0, 7.0, 13.5, 60.0 }) {
        scroll.panels = x;
        loop.runUntilIdle();
        view.root().damage({ {}, view.size() });
        platform::desktop::QPainterCanvas canvas(view.size(), 2);
        view.draw(canvas);
    }
    EXPECT_GE(view.root().backdropBlurs(), 2) << "the panel is given what lies behind it where that changed around it";
    EXPECT_EQ(view.root().backdropPixelsBlurred(), 0);
}

// Glass of three widths over one colour, as a strip's tiles over the set-up's ground: their blurs are all of that
// colour, and those made after the widest share its pixels (one made before a wider one keeps its own).
TEST(Materials, BlursOfOneColourKeptHoldOneImageBetweenThem) {
    platform::desktop::QtTextShaper::ensureApplication();
    VirtualRunLoop loop;
    platform::desktop::QtTextShaper shaper;
    const auto bytesKept = [&](std::vector<double> widths) {
        Views tiles;
        for (double w : widths) tiles.push_back(GlassEffectView::material(Material::regular, 8).frame(ui::size(w, 30)));
        testing::LaidOutView view(ZStack(Alignment::topLeading, { View(Color::blue).frame(ui::size(900, 200)), HStack(80, tiles).offset(80, 80) }),
                                  ProposedSize {}, Environment {}, &shaper, &loop.main());
        platform::desktop::QPainterCanvas canvas(view.size(), 2);
        view.draw(canvas);
        EXPECT_GE(view.root().backdropsKept(), int(widths.size()));
        EXPECT_EQ(view.root().backdropPixelsBlurred(), 0);
        return view.root().backdropBytesKept();
    };
    const long widest = bytesKept({ 120 });
    EXPECT_GT(widest, 0);
    // Each its own, they would hold more than twice the widest's.
    EXPECT_LT(bytesKept({ 120, 60, 90 }), widest * 3 / 2);
    // Widening a point at a time, as a tile slides in from a strip's edge, they make a few images, not one each.
    const long last = bytesKept({ 65 });
    EXPECT_LT(bytesKept({ 60, 61, 62, 63, 64, 65 }), 3 * last);
}

class ScrolledGlass : public ::testing::Test {
protected:
    ScrolledGlass() { platform::desktop::QtTextShaper::ensureApplication(); }

    // The next frame as a panel draws it, with the blurs kept from the frames before.
    platform::Bitmap frame() {
        loop.runUntilIdle();
        view->root().damage({ {}, view->size() });
        return drawn(*view);
    }
    // The same views drawn by a root of their own, every backdrop blurred anew.
    platform::Bitmap fresh() {
        testing::LaidOutView anew(ScrolledPanels { scroll, masked }, {}, {}, &shaper);
        return drawn(anew);
    }
    static platform::Bitmap drawn(testing::LaidOutView& v) {
        platform::desktop::QPainterCanvas canvas(v.size(), 2);
        v.draw(canvas);
        return canvas.bitmap();
    }
    static bool same(const platform::Bitmap& a, const platform::Bitmap& b) {
        return a.width() == b.width() && a.height() == b.height() && std::equal(a.pixels(), a.pixels() + std::size_t(a.width()) * a.height() * 4, b.pixels());
    }
    int blurs() const { return view->root().backdropBlurs(); }
    Rect panel(int i) const { return recordedGlass(view->root()).at(i).frame; }
    void mask() {
        masked = true;
        view.emplace(ScrolledPanels { scroll, true }, ProposedSize {}, Environment {}, &shaper, &loop.main());
    }

    VirtualRunLoop loop;
    platform::desktop::QtTextShaper shaper;
    Scroll scroll;
    bool masked { false };
    std::optional<testing::LaidOutView> view { std::in_place, ScrolledPanels { scroll }, ProposedSize {}, Environment {}, &shaper, &loop.main() };
};

// A scroll by whole points moves each panel with all that lies behind it: its blur is drawn again where it is
// now, as it would be blurred anew, and the frame still damages where it was and where it is.
TEST_F(ScrolledGlass, AScrolledPanelKeepsItsBlurAndDrawsAsIfBlurredAnew) {
    ASSERT_TRUE(same(frame(), fresh()));
    ASSERT_EQ(blurs(), 4);
    for (double offset : { -3.0, -8.0, 5.0, 8.0, 0.0 }) {
        const Rect before = panel(1);
        scroll.offset = offset;
        loop.runUntilIdle();
        const Rect damaged = view->root().damage({ {}, view->size() });
        const platform::Bitmap drawn = frame();
        EXPECT_TRUE(same(drawn, fresh())) << offset;
        EXPECT_EQ(blurs(), 4) << offset;
        if (panel(1) != before) {
            EXPECT_TRUE(damaged.contains(before.united(panel(1)))) << offset;
        }
    }
    scroll.offset = -8;
    loop.runUntilIdle();
    view->root().damage({ {}, view->size() });
    platform::desktop::QPainterCanvas canvas(view->size(), 2);
    view->draw(canvas);
    EXPECT_TRUE(canvas.writePng(testing::pngFolder() / "ui-materials-scrolled.png"));
    EXPECT_EQ(blurs(), 4);
}

// Where what lies behind a panel changed relative to it, the panel blurs again, and draws as blurred anew.
TEST_F(ScrolledGlass, APanelBlursAgainWhereWhatLiesBehindItChangedAroundIt) {
    ASSERT_TRUE(same(frame(), fresh()));
    // Panels whose areas hold the same picture share one blur: where the four move, their areas hold two pictures.
    struct Case {
        const char* what;
        double offset, panels;
        int blurs;  // made for this frame
    } cases[] = {
        { "the panels moved over stripes that stayed", 0, 5, 2 },
        { "and back: each kept only the blur it made last", 0, 0, 2 },
        { "a scroll by half a point", 0.5, 0, 2 },
        { "a point more: the same half point into each area", 1.5, 0, 0 },
        { "back to whole points", 0, 0, 2 },
        { "the clip's top edge inside the first panel's area", -15, 0, 1 },
        { "back: the first panel's kept blur was of the clipped picture", 0, 0, 1 },
        { "the clip's bottom edge inside the last panel's area", 15, 0, 1 },
    };
    for (const Case& c : cases) {
        const int before = blurs();
        scroll.offset = c.offset;
        scroll.panels = c.panels;
        const platform::Bitmap drawn = frame();
        EXPECT_EQ(blurs() - before, c.blurs) << c.what;
        EXPECT_TRUE(same(drawn, fresh())) << c.what;
    }
}

// Inside a layer whose mask comes after the panel (a pane's edge fades), nothing of the layer shows behind the
// panel, as its mask is not drawn there: the backdrop leaves the layer out. The layer stays while its content
// scrolls, and each blur is kept.
TEST_F(ScrolledGlass, APanelUnderAMaskThatStaysKeepsItsBlurAsItScrolls) {
    mask();
    const auto recorded = testing::LaidOutView(ScrolledPanels { scroll, true }).record();
    // A surface behind each panel, or one behind several.
    ASSERT_FALSE(recorded.offscreens().empty());
    ASSERT_LE(recorded.offscreens().size(), 4u);
    for (const auto& behind : recorded.offscreens()) {
        int fills = 0, layers = 0;
        for (const auto& c : behind) fills += c.kind == Kind::fill, layers += c.kind == Kind::beginLayer;
        EXPECT_EQ(fills, 1);  // the colour under all
        EXPECT_EQ(layers, 0);
    }

    ASSERT_TRUE(same(frame(), fresh()));
    ASSERT_EQ(blurs(), 4);
    for (double offset : { -4.0, 6.0 }) {
        scroll.offset = offset;
        EXPECT_TRUE(same(frame(), fresh())) << offset;
        EXPECT_EQ(blurs(), 4) << offset;
    }
}

class Growth : public ObservableObject {
public:
    Published<double> height { this, 60 };
    Published<bool> red { this, true };
};

// Glass over a shape filled with a gradient, both the height the model gives, as the island's shell grows.
struct GrowingShell {
    Growth& growth;
    View body(const Environment&) const {
        const Color top = growth.red.get() ? Color::red : Color::green;
        return ZStack({ RoundedRectangle(16).fill(LinearGradient { Gradient::colors({ top, Color::blue }) }),
                        GlassEffectView::material(Material::regular, 16) })
            .frame(ui::size(200, growth.height.get()))
            .frame(ui::size(240, 360), Alignment::top)
            .observe(growth);
    }
};

class GrowingGlass : public ScrolledGlass {
protected:
    GrowingGlass() { view.emplace(GrowingShell { growth }, ProposedSize {}, Environment {}, &shaper, &loop.main()); }
    platform::Bitmap freshShell() {
        testing::LaidOutView anew(GrowingShell { growth }, {}, {}, &shaper);
        return drawn(anew);
    }
    // Frames of 1/60 s while the animation runs; the blurs made in them.
    int grow(double to, int frames, const std::function<void(int)>& during = {}) {
        withAnimation(Animation::linear(frames / 60.0), [&] { growth.height = to; });
        const int before = blurs();
        for (int i = 0; i < frames - 1; ++i) {
            if (during) during(i);
            loop.advance(1.0 / 60);
            frame();
        }
        return blurs() - before;
    }
    Growth growth;
};

// An animation that grows the glass with what lies behind it blurs it again in steps, each blur serving the frames
// that stay within a quarter of its size; the frame at rest blurs it whole and draws what a new root draws.
TEST_F(GrowingGlass, GlassGrownWithWhatLiesBehindItBlursInSteps) {
    ASSERT_TRUE(same(frame(), freshShell()));
    const int atRest = blurs();
    // From 60 to 300 points in 20 frames: a quarter more is reached again every few frames, not every frame.
    const int inMotion = grow(300, 20);
    EXPECT_GE(inMotion, 3);
    EXPECT_LE(inMotion, 10);
    loop.advance(1);
    const platform::Bitmap settled = frame();
    EXPECT_EQ(blurs() - atRest, inMotion + 1) << "the frame at rest blurs it again";
    EXPECT_TRUE(same(settled, freshShell()));
}

// What lies behind changing while the glass grows (another colour) is blurred again at once: a kept blur serves
// only the same drawing resized.
TEST_F(GrowingGlass, WhatChangesBehindGrowingGlassIsBlurredAgain) {
    frame();
    const int steady = grow(72, 10);  // within a quarter of the area blurred: the blur at rest serves every frame
    EXPECT_EQ(steady, 0);
    loop.advance(1);
    frame();
    const int before = blurs();
    int blurredOnChange = -1;
    grow(96, 10, [&](int i) {
        if (i == 4) growth.red = false, blurredOnChange = blurs();
        if (i == 5) blurredOnChange = blurs() - blurredOnChange;
    });
    EXPECT_EQ(blurredOnChange, 1);
    EXPECT_EQ(blurs() - before, 1);
}

}
}
