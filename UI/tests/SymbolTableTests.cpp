/*
 * Checks that symbol names resolve to glyphs and that rendering mode, weight and scale change what
 * is drawn. Names come from a text file, through symbolNames(), and from the shared SymbolTable.
 * Tests of structure record canvas commands through drawn() and count fills, strokes and layers.
 * Tests of coverage rasterise on the desktop canvas instead, through ink() or a whole laid-out
 * sheet, and read pixels back. Both sheets are also written as PNGs to the folder pngFolder()
 * gives, for looking at.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "Platform/Sim/RecordingCanvas.hpp"
#include "UI/Symbols.hpp"
#include "UI/tests/RenderSupport.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/UI.hpp"

namespace tarnwick::ui {
namespace {

using platform::sim::RecordingCanvas;
using Kind = RecordingCanvas::Kind;

// Every symbol name the system uses, one a line.
std::vector<std::string> symbolNames() {
    // A file that cannot be opened gives an empty list, not an error. The size check in
    // KnowsEveryNameTheSystemUses turns that into a failure.
    std::ifstream in(std::filesystem::path(TARNWICK_UI_TESTS_DIR) / "SymbolNames.txt");
    std::vector<std::string> names;
    // Blank lines are skipped, so a gap in the file does not become an empty symbol name.
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) names.push_back(line);
    return names;
}

std::string joined(const std::vector<std::string>& names) {
    std::string s;
    for (const auto& n : names) s += (s.empty() ? "" : " ") + n;
    return s;
}

// The limits in the tests below are fractions of this square: 10 is half its height, and 5 to 15
// is its middle half.
const Rect cell { 0, 0, 20, 20 };
const platform::Paint white = platform::Color::rgb(1, 1, 1);

// Tests that keep a command list also keep the returned canvas in a local, and the one-line uses
// finish within a single expression, so no command is read after its canvas is gone.
RecordingCanvas drawn(const std::string& name, SymbolStyle style = {}) {
    RecordingCanvas canvas;
    drawSymbol(canvas, name, cell, white, style);
    return canvas;
}

TEST(SymbolTable, KnowsEveryNameTheSystemUses) {
    const auto names = symbolNames();
    // Without this, an empty list would pass both loops' checks with nothing tested.
    ASSERT_GT(names.size(), 200u);
    std::vector<std::string> unknown, glyphless;
    for (const auto& n : names) {
        // An unknown name goes into the first list only, so the second holds just names that are
        // known but have no layer to draw.
        if (!isKnownSymbol(n)) unknown.push_back(n);
        else if (SymbolTable::shared().layers(n, SymbolRenderingMode::monochrome).empty()) glyphless.push_back(n);
    }
    EXPECT_TRUE(unknown.empty()) << "unknown: " << joined(unknown);
    // Unknown names are reported before this stops the test. Without the font, the glyphless list
    // would blame the names for a missing package.
    ASSERT_TRUE(SymbolTable::shared().fontInstalled()) << "the icon font package is not installed";
    EXPECT_TRUE(glyphless.empty()) << "mapped to no glyph of the font: " << joined(glyphless);
}

TEST(SymbolTable, EveryNameOfTheTableDrawsAGlyphOrAnOutlineOfItsOwn) {
    ASSERT_TRUE(SymbolTable::shared().fontInstalled()) << "the icon font package is not installed";
    // The binary_search at the end needs this list in ascending order. On an unsorted one it could
    // miss a name that is there, leaving the check to isKnownSymbol() alone.
    const auto names = SymbolTable::shared().names();
    ASSERT_GT(names.size(), 200u);
    std::vector<std::string> missing, missingLayers;
    for (const auto& n : names) {
        // Both modes are asked for because a name could have a glyph in one and no layers in the
        // other.
        if (SymbolTable::shared().layers(n, SymbolRenderingMode::monochrome).empty()) missing.push_back(n);
        if (SymbolTable::shared().layers(n, SymbolRenderingMode::hierarchical).empty()) missingLayers.push_back(n);
    }
    EXPECT_TRUE(missing.empty()) << "fall back to the neutral outline: " << joined(missing);
    EXPECT_TRUE(missingLayers.empty()) << "no layers: " << joined(missingLayers);
    // Every name the system uses is in the table.
    for (const auto& n : symbolNames()) EXPECT_TRUE(std::binary_search(names.begin(), names.end(), n) || isKnownSymbol(n)) << n;
}

TEST(SymbolTable, KeepsThePathDataOfTheGlyphsItsNamesMapToAlone) {
    const auto& t = SymbolTable::shared();
    ASSERT_TRUE(t.fontInstalled()) << "the icon font package is not installed";
    // A name maps to a glyph, and a layered one to an enclosure and a mark besides; the font holds over 1,600.
    EXPECT_GT(t.glyphsKept(), 100u);
    // The limit allows three glyphs a name. With 210 names it is 630, so keeping the path data of
    // the whole font would fail here.
    EXPECT_LE(t.glyphsKept(), 3 * t.names().size());
}

// Symbols shown side by side, or standing for different things, must not look alike.
TEST(SymbolTable, SymbolsThatMeanDifferentThingsDrawDifferentGlyphs) {
    const std::pair<const char*, const char*> pairs[] {
        { "wave.3.forward", "wifi" },        // the Bluetooth and Wi-Fi readouts
        { "forward.fill", "arrow.right" },   // next track is a media glyph, not an arrow
        { "switch.2", "pin" },               // the action dock's toggle beside the pin
        { "zzz", "app.dashed" },             // Sleep is not an empty square
        { "sparkles", "wand.and.stars" },    // Standby is not the Shortcuts wand
        { "lightbulb.slash.fill", "lightbulb" },
        { "wifi.exclamationmark", "wifi" },
    };
    const auto& t = SymbolTable::shared();
    for (const auto& [a, b] : pairs) {
        // Two names may share a glyph if the number of layers tells them apart: one layer against
        // two passes, the same glyph with equal counts fails.
        EXPECT_TRUE(t.glyphName(a) != t.glyphName(b) || t.layers(a, SymbolRenderingMode::monochrome).size() != t.layers(b, SymbolRenderingMode::monochrome).size())
            << a << " and " << b << " both draw " << t.glyphName(a);
    }
    // The pair check accepts any two distinct glyphs, so these three names are tied to the exact
    // glyph they must map to.
    EXPECT_EQ(t.glyphName("wave.3.forward"), "bluetooth");
    EXPECT_EQ(t.glyphName("forward.fill"), "fast-forward");
    EXPECT_EQ(t.glyphName("backward.fill"), "rewind");
}

TEST(SymbolTable, AnUnknownNameDrawsTheNeutralOutline) {
    EXPECT_FALSE(isKnownSymbol("no.such.symbol"));
    const auto canvas = drawn("no.such.symbol");
    EXPECT_TRUE(canvas.commands(Kind::fill).empty());
    // One stroke and no fill marks the fallback, since a font glyph in the default style arrives
    // as a fill without a stroke. The assertion also guards the index on the next line.
    ASSERT_EQ(canvas.commands(Kind::stroke).size(), 1u);
    EXPECT_TRUE(cell.contains(canvas.commands(Kind::stroke)[0]->bounds));
}

TEST(SymbolTable, GlyphsFillTheirFrameFromTheFontOutline) {
    const auto canvas = drawn("lock.fill");
    const auto fills = canvas.commands(Kind::fill);
    ASSERT_EQ(fills.size(), 1u);
    const Rect b = fills[0]->path.boundingRect();
    // A negative inset grows the cell, here to the span from -0.5 to 20.5, so a curve that reaches
    // slightly past the edge still passes.
    EXPECT_TRUE(cell.insetBy(-0.5, -0.5).contains(b)) << b.minX() << "," << b.minY() << " " << b.width() << "x" << b.height();
    EXPECT_GT(b.height(), 10);
    EXPECT_GT(b.midY(), 5);  // upright: the font's y-up outline is flipped
    EXPECT_LT(b.midY(), 15);
}

TEST(SymbolTable, RenderingModesColourTheLayers) {
    const auto mono = drawn("xmark.circle.fill");
    EXPECT_EQ(mono.commands(Kind::fill).size(), 1u);

    const auto hierarchical = drawn("xmark.circle.fill", { .mode = SymbolRenderingMode::hierarchical });
    const auto layers = hierarchical.commands(Kind::fill);
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_DOUBLE_EQ(std::get<platform::Color>(*layers[0]->paint).alpha, 0.5);  // the enclosure, secondary
    EXPECT_DOUBLE_EQ(std::get<platform::Color>(*layers[1]->paint).alpha, 1);
    // The narrower second layer shows the drawing order: the enclosure goes down first and the
    // mark lands on top of it.
    EXPECT_LT(layers[1]->path.boundingRect().width(), layers[0]->path.boundingRect().width());

    const platform::Color red = platform::Color::rgb(1, 0, 0), blue = platform::Color::rgb(0, 0, 1);
    const auto palette = drawn("xmark.circle.fill", { .mode = SymbolRenderingMode::palette, .palette = { red, blue } });
    ASSERT_EQ(palette.commands(Kind::fill).size(), 2u);
    // The palette counts from the front and the fills from the back. Its first colour, red,
    // therefore goes to the mark in fill 1, and its second, blue, to the enclosure in fill 0.
    EXPECT_EQ(std::get<platform::Color>(*palette.commands(Kind::fill)[0]->paint), blue);
    EXPECT_EQ(std::get<platform::Color>(*palette.commands(Kind::fill)[1]->paint), red);
    // A single-layer glyph takes the primary paint in any mode.
    const auto plain = drawn("lock.fill", { .mode = SymbolRenderingMode::palette, .palette = { red, blue } });
    EXPECT_EQ(std::get<platform::Color>(*plain.commands(Kind::fill)[0]->paint), red);
}

TEST(SymbolTable, WeightThickensAndScaleResizes) {
    EXPECT_TRUE(drawn("bolt.fill").commands(Kind::stroke).empty());
    const auto bold = drawn("bolt.fill", { .weight = platform::FontWeight::bold });
    // A heavier weight shows up as one extra stroke with a positive width, which the default style
    // does not record.
    ASSERT_EQ(bold.commands(Kind::stroke).size(), 1u);
    EXPECT_GT(bold.commands(Kind::stroke)[0]->strokeStyle.lineWidth, 0);

    // The temporary canvas lives until the end of the return expression, and only a number leaves
    // the lambda.
    auto width = [](SymbolScale s) { return drawn("bolt.fill", { .scale = s }).commands(Kind::fill)[0]->path.boundingRect().width(); };
    EXPECT_LT(width(SymbolScale::small), width(SymbolScale::medium));
    EXPECT_GT(width(SymbolScale::large), width(SymbolScale::medium));
}

// Runs from lightest to heaviest, as the coverage test compares each entry with the one before it.
// That test also has the count of nine written into its array and its loop, so an added weight
// must change those too.
constexpr platform::FontWeight allWeights[] {
    platform::FontWeight::ultraLight, platform::FontWeight::thin, platform::FontWeight::light,
    platform::FontWeight::regular, platform::FontWeight::medium, platform::FontWeight::semibold,
    platform::FontWeight::bold, platform::FontWeight::heavy, platform::FontWeight::black,
};

// The coverage a symbol leaves in a 40-point cell at two pixels a point.
double ink(const std::string& name, platform::FontWeight weight, SymbolScale scale) {
    // Forty points at two pixels a point make an 80 by 80 bitmap, so a completely covered cell
    // would sum to 6400.
    platform::desktop::QPainterCanvas canvas({ 40, 40 }, 2);
    drawSymbol(canvas, name, { 0, 0, 40, 40 }, white, { .weight = weight, .scale = scale });
    const platform::Bitmap b = canvas.bitmap();
    // Summing alpha lets a partly covered edge pixel count in part, so small changes of outline
    // register even where no whole pixel flips.
    double sum = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) sum += b.pixel(x, y).alpha;
    return sum;
}

TEST(SymbolTable, LighterWeightsErodeTheOutlineAndHeavierOnesGrowItAtEveryScale) {
    platform::desktop::QtTextShaper::ensureApplication();
    for (const std::string name : { "circle", "bell", "lock.fill" }) {
        // Holds each weight's coverage at the previous scale. It starts at zero, so at the small
        // scale the second check below asks only for some ink.
        double smaller[9] {};
        for (SymbolScale scale : { SymbolScale::small, SymbolScale::medium, SymbolScale::large }) {
            double last = 0;
            for (int i = 0; i < 9; ++i) {
                const double covered = ink(name, allWeights[i], scale);
                // Each weight must cover over 2 percent more than the one before: after 1000, the
                // next has to exceed 1020.
                EXPECT_GT(covered, last * 1.02) << name << " weight " << i << " scale " << int(scale);
                // The same weight must gain over 10 percent from one scale to the next: 1000 at
                // small needs more than 1100 at medium.
                EXPECT_GT(covered, smaller[i] * 1.1) << name << " weight " << i << " scale " << int(scale);
                last = smaller[i] = covered;
            }
        }
    }
    // The regular weight draws the glyph as the font has it; a light one erases inside its own layer only.
    EXPECT_TRUE(drawn("circle").commands(Kind::beginLayer).empty());
    const auto light = drawn("circle", { .weight = platform::FontWeight::light });
    const auto layers = light.commands(Kind::beginLayer);
    ASSERT_EQ(layers.size(), 2u);
    // destinationOut removes coverage from whatever it is composited onto. The layer begun first
    // confines that to the symbol; without it, content already on the canvas would be cut as well.
    EXPECT_EQ(layers[1]->layer.blendMode, platform::BlendMode::destinationOut);
    EXPECT_EQ(light.commands(Kind::endLayer).size(), 2u);
}

TEST(SymbolTable, SheetOfOneSymbolAcrossWeightsAndScales) {
    // Qt's font classes need an application object, so this comes before the shaper is built.
    platform::desktop::QtTextShaper::ensureApplication();
    platform::desktop::QtTextShaper shaper;
    Views rows;
    for (const char* name : { "gearshape", "bell", "wifi", "heart.fill" })
        for (SymbolScale scale : { SymbolScale::small, SymbolScale::medium, SymbolScale::large }) {
            // One row for each name and scale, one 44-point cell for each weight: 4 names by 3
            // scales give 12 rows of 9 cells.
            Views row;
            for (auto w : allWeights)
                row.push_back(Image::system(name).font(Font::system(26, w)).environment<SymbolScaleKey>(scale).frame(size(44, 44)));
            rows.push_back(HStack(0, row));
        }
    // The view is handed the shaper's address, so the shaper is declared before it and destroyed
    // after it.
    testing::LaidOutView view(VStack(HorizontalAlignment::leading, 0, rows).foregroundStyle(Color::white).padding(8).background(Color::black), {},
                              {}, &shaper);
    platform::desktop::QPainterCanvas canvas(view.size(), 2);
    view.draw(canvas);
    // Only the writing is asserted here; how the weights look is left to whoever opens the image.
    ASSERT_TRUE(canvas.writePng(testing::pngFolder() / "ui-symbol-weights.png"));
}

TEST(SymbolTable, ImagesReadTheirStyleFromTheEnvironment) {
    testing::LaidOutView view(Image::system("xmark.circle.fill")
                                  .font(Font::system(20, Weight::regular))
                                  .environment<SymbolRenderingModeKey>(SymbolRenderingMode::hierarchical));
    // Two fills prove that the mode reached the image, as the same symbol in monochrome records
    // one.
    EXPECT_EQ(view.record().commands(Kind::fill).size(), 2u);
}

TEST(SymbolTable, SheetOfEveryNameRendersThroughTheDesktopCanvas) {
    platform::desktop::QtTextShaper::ensureApplication();
    platform::desktop::QtTextShaper shaper;
    const auto names = symbolNames();
    constexpr std::size_t columns = 14;
    Views rows;
    for (std::size_t i = 0; i < names.size(); i += columns) {
        Views row;
        // The last row may be short: with 205 names it starts at index 196 and holds 9.
        for (std::size_t j = i; j < std::min(names.size(), i + columns); ++j)
            row.push_back(VStack(3, {
                Image::system(names[j]).font(Font::system(22)).foregroundStyle(Color::white).accessibilityIdentifier(names[j]),
                Text(verbatim, names[j]).font(Font::system(6)).foregroundStyle(Color::gray(0.7)).lineLimit(1).truncation(Truncation::middle),
            }).frame(size(78, 46)));
        rows.push_back(HStack(VerticalAlignment::top, 0, row));
    }
    testing::LaidOutView view(VStack(HorizontalAlignment::leading, 4, rows).padding(8).background(Color::black), {}, {}, &shaper);
    platform::desktop::QPainterCanvas canvas(view.size(), 2);
    view.draw(canvas);
    ASSERT_TRUE(canvas.writePng(testing::pngFolder() / "ui-symbol-sheet.png"));

    // Every symbol leaves bright pixels in its frame.
    const platform::Bitmap b = canvas.bitmap();
    std::vector<std::string> blank;
    for (const auto& n : names) {
        // The identifier sits on the image and not on its caption. The caption's gray of 0.7 would
        // pass the 0.6 threshold below and hide a blank symbol.
        const Rect f = view.frameOf(testing::identifier(n));
        int lit = 0;
        // Half-point steps match two pixels a point, so each pixel is sampled about once: x = 10.5
        // reads pixel column 21.
        for (double x = f.minX(); x < f.maxX(); x += 0.5)
            for (double y = f.minY(); y < f.maxY(); y += 0.5) lit += b.pixel(int(x * 2), int(y * 2)).red > 0.6;
        // Eight pixels are two square points at this resolution, so a few stray bright ones do not
        // count as a symbol.
        if (lit < 8) blank.push_back(n);
    }
    EXPECT_TRUE(blank.empty()) << "drew nothing: " << joined(blank);
}

}
}
