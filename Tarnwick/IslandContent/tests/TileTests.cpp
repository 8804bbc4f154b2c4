// Tile faces and their status channel, the tile button's input, and the tiles' entrance, on the virtual clock.
#include <cmath>

#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Tarnwick/IslandContent/TileButton.hpp"
#include "Tarnwick/IslandContent/TileSwoopIn.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

using namespace ui;
using Channel = TileStatusChannel;
using Face = TileButtonFace;

// Each call draws a new random id, so two tiles made here never share one. The label stays "Mute"
// because the tests below find the tile by that text, and appRole sets the role that gives the app
// cells their larger icon scale.
Tile tileWith(TileAppearance appearance, bool appRole = false) {
    Tile t;
    t.id = Uuid::random();
    t.label = "Mute";
    t.systemImage = "speaker.slash.fill";
    t.tintHex = "#FF8800";
    t.action = TileAction::of(TileAction::Kind::toggleMute);
    t.appearance = appearance;
    if (appRole) t.dynamicRole = TileDynamicRole::app;
    return t;
}

TEST(TileStatus, EqualityIsExact) {
    EXPECT_EQ(TileStatus::progress(0.5, true), TileStatus::progress(0.5, true));
    EXPECT_NE(TileStatus::progress(0.5, true), TileStatus::progress(0.5, false));
    EXPECT_NE(TileStatus::idle(), TileStatus::active());
    EXPECT_NE(TileStatus::progress(NAN, false), TileStatus::progress(NAN, false)) << "not a number equals nothing";
    EXPECT_EQ((TileStatus { TileStatus::Kind::idle, 0.3 }), TileStatus::idle()) << "only a progress compares its numbers";
}

// In the progress rows the third number of the shape is the filled part of the first: 0.5 gives 42
// * 0.5 = 21 and 1 gives 42. At 0 the product would be nothing, so the fill stops at 3, the same
// as the second number, and NaN takes that stub too instead of spreading into the drawing. Hover
// raises 0.92 to 1.0 for active and running progress alike, but strengthens the glow only for
// active; pausing dims both the fill and the glow.
TEST(TileStatusChannel, ShapesAndGlowsByStatusAndHover) {
    struct Case {
        const char* name;
        TileStatus status;
        bool hovered;
        Channel::Shape shape;
        std::optional<Channel::Glow> glow;
    } cases[] = {
        { "active", TileStatus::active(), false, { 40, 4, 32, 0.92, 0 }, Channel::Glow { 0.52, 2 } },
        { "active hovered", TileStatus::active(), true, { 40, 4, 32, 1.0, 0 }, Channel::Glow { 0.78, 4 } },
        { "idle", TileStatus::idle(), false, { 22, 2, 22, 0.92, 0 }, std::nullopt },
        { "progress 0 keeps a stub", TileStatus::progress(0, false), false, { 42, 3, 3, 0.92, 0.18 }, Channel::Glow { 0.35, 2 } },
        { "progress half", TileStatus::progress(0.5, false), true, { 42, 3, 21, 1.0, 0.18 }, Channel::Glow { 0.35, 2 } },
        { "progress full paused", TileStatus::progress(1, true), false, { 42, 3, 42, 0.56, 0.2 }, Channel::Glow { 0.16, 1 } },
        { "not a number", TileStatus::progress(NAN, false), false, { 42, 3, 3, 0.92, 0.18 }, Channel::Glow { 0.35, 2 } },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Channel::shape(c.status, c.hovered), c.shape) << c.name;
        EXPECT_EQ(Channel::glow(c.status, c.hovered), c.glow) << c.name;
    }
}

// The larger icon is for an icon that stands alone: a capsule beside it, even without a label,
// brings back the 21 and 34 of the full tile. A single row shortens the padding from 10 to 6 for
// both appearances. The icon scale is a product of two independent factors, 1.14 for an app cell
// and 0.92 for the combined menu, so an app cell there gets 1.14 * 0.92 = 1.0488.
TEST(TileButtonFace, MetricsByAppearanceAndLayout) {
    const TileAppearance full { true, true, true }, iconOnly { true, false, false }, labelOnly { false, true, false },
        iconCapsule { true, false, true };
    struct Case {
        const char* name;
        Tile tile;
        bool oneRow, balanced;
        Face::Metrics m;
    } cases[] = {
        { "icon, label and capsule", tileWith(full), false, false, { 21, 34, 88, 10, 1 } },
        { "icon only", tileWith(iconOnly), false, false, { 33, 54, 74, 10, 1 } },
        { "icon only, one row", tileWith(iconOnly), true, false, { 36, 60, 72, 6, 1 } },
        { "full, one row", tileWith(full), true, false, { 28, 46, 90, 6, 1 } },
        { "label only keeps the full height", tileWith(labelOnly), false, false, { 21, 34, 88, 10, 1 } },
        { "icon and capsule", tileWith(iconCapsule), false, false, { 21, 34, 88, 10, 1 } },
        { "app cell", tileWith(full, true), false, false, { 21, 34, 88, 10, 1.14 } },
        { "app cell in the combined menu", tileWith(full, true), false, true, { 21, 34, 88, 10, 1.14 * 0.92 } },
        { "user tile in the combined menu", tileWith(full), false, true, { 21, 34, 88, 10, 0.92 } },
    };
    for (const auto& c : cases) {
        const Face::Metrics m = Face::metrics(c.tile, c.oneRow, c.balanced);
        EXPECT_EQ(m.symbolSize, c.m.symbolSize) << c.name;
        EXPECT_EQ(m.iconSide, c.m.iconSide) << c.name;
        EXPECT_EQ(m.height, c.m.height) << c.name;
        EXPECT_EQ(m.verticalPadding, c.m.verticalPadding) << c.name;
        // The scale may be a product whose last bits depend on how it is multiplied, so it is
        // compared within a few units in the last place, while the plain constants above must
        // match exactly.
        EXPECT_DOUBLE_EQ(m.iconScale, c.m.iconScale) << c.name;
    }
}

TEST(TileButtonFace, LaysOutItsHeightAndDrawsOnlyTheAppearancesParts) {
    // Declared before the views, which keep using its main loop, so that it is destroyed after
    // them.
    VirtualRunLoop loop;
    const testing::LaidOutView full(View(Face { .tile = tileWith({ true, true, true }), .status = TileStatus::active() }), ProposedSize { 120, 200 }, {},
                                    nullptr, &loop.main());
    // The proposal offers 200, yet the face takes the height its metrics give: 88 here and 74 for
    // the lone icon below.
    EXPECT_EQ(full.size().height, 88);
    EXPECT_TRUE(full.find(testing::text("Mute")));
    const testing::LaidOutView icon(View(Face { .tile = tileWith({ true, false, false }) }), ProposedSize { 120, 200 }, {}, nullptr, &loop.main());
    EXPECT_EQ(icon.size().height, 74);
    EXPECT_FALSE(icon.find(testing::text("Mute")));
}

TEST(TileButton, AClickRunsTheActionAndALongPressDoesNot) {
    int runs = 0;
    testing::Input input(View(TileButton { .tile = tileWith({ true, true, true }), .action = [&] { ++runs; } }), { 120, 120 });
    const Point middle = input.frameOf(testing::text("Mute")).center();
    input.click(middle);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(input.find(testing::label("Mute"))) << "the button carries the tile's label";
    input.move(middle);
    input.loop.advance(1);
    // The view is 120 by 120, so this point lies outside it and the count must stay at the one
    // real click.
    input.click({ 500, 500 });
    EXPECT_EQ(runs, 1) << "a click beside it";
}

// Harness frames are laid-out frames, before scale effects: the growth shows in what the tile draws.
TEST(TileButton, HoverGrowsItBy8PercentThroughASpringAndLeavingShrinksItBack) {
    testing::Input input(View(TileButton { .tile = tileWith({ true, true, true }), .action = [] {} }), { 120, 200 });
    // Records afresh on every call and reads the horizontal scale from the label's transform. A
    // label that was not drawn yields 0, which fails the checks near 1 instead of dereferencing an
    // empty list.
    const auto drawnScale = [&] {
        const auto recording = input.record();
        const auto label = recording.texts("Mute");
        return label.empty() ? 0.0 : label.front()->transform.a;
    };
    EXPECT_DOUBLE_EQ(drawnScale(), 1);
    input.move(input.frameOf(testing::text("Mute")).center());
    // Short enough to catch the spring between its ends: a jump straight to 1.08 would fail the
    // upper bound, and no motion at all the lower one.
    input.loop.advance(0.04);
    const double rising = drawnScale();
    EXPECT_GT(rising, 1.0);
    EXPECT_LT(rising, 1.08) << "the spring is still on its way";
    input.loop.advance(2);
    EXPECT_NEAR(drawnScale(), 1.08, 1e-3);
    // The tile is 88 tall in a space of 200, about 95 when grown, so a point this near the bottom
    // is off it though still inside the view.
    input.move({ 60, 195 });
    input.loop.advance(2);
    EXPECT_NEAR(drawnScale(), 1.0, 1e-3) << "back to its size once the pointer leaves";
}

// Entrance

struct SwoopTest : ::testing::Test {
    VirtualRunLoop loop;
    // Skipping travels through the environment, while index, active and enabled are the view's own
    // values. Nothing here turns the loop, so the returned view is still at its first frame.
    std::unique_ptr<testing::LaidOutView> lay(int index, bool active, bool enabled = true, bool skips = false) {
        Environment env;
        env.set<SkipsTileEntranceKey>(skips);
        return std::make_unique<testing::LaidOutView>(View(TileSwoopIn { .content = Text("Tile"), .index = index, .isActive = active, .isEnabled = enabled }),
                                                      ProposedSize { 100, 100 }, env, nullptr, &loop.main());
    }
    double opacity(const testing::LaidOutView& v) const { return v.get(testing::text("Tile")).opacity(); }
};

TEST_F(SwoopTest, LandsOnTheNextTurnAfterItsDelay) {
    EXPECT_EQ(TileSwoopIn::look(false), (TileSwoopIn::Look { 0, 0.88, -18, 2.5 }));
    // The delay is the index times 0.035 s, so the first tile, index 0, waits for nothing and the
    // twentieth for 0.665 s.
    EXPECT_DOUBLE_EQ(TileSwoopIn::animation(19).delayTime(), 19 * 0.035) << "twenty tiles wait 0.665 s between them";
    auto v = lay(10, true);
    EXPECT_EQ(opacity(*v), 0) << "the first frame waits above";
    loop.runUntilIdle();
    loop.advance(0.3);
    EXPECT_LT(opacity(*v), 0.05) << "still inside its 0.35 s delay";
    loop.advance(2);
    EXPECT_EQ(opacity(*v), 1);
}

// Its spring overshoots once; from 0.55 s on its swings stay within a thousandth of the drop, under what a pixel
// shows: no frame is drawn for them, and it rests landed.
TEST_F(SwoopTest, ItStopsDrawingOnceItsSwingsStayWithinAThousandthOfTheDrop) {
    auto v = lay(0, true);
    int frames = 0;
    // Installed before the loop first turns, so the requests made by the landing itself are
    // counted too.
    v->root().needsDisplay = [&] { ++frames; };
    loop.runUntilIdle();
    // Just past the 0.55 s after which the remaining swings are ignored; with index 0 there is no
    // delay to add. The lower bound on frames shows that the motion was really animated, so the
    // equal counts later cannot come from a tile that never moved.
    loop.advance(0.6);
    const int landed = frames;
    EXPECT_GT(landed, 25);
    loop.advance(2);
    EXPECT_EQ(frames, landed);
    EXPECT_EQ(opacity(*v), 1);
}

// A grid around its tiles, without equality as the pages' views are, counting its bodies.
struct CountedGrid {
    std::function<int()> count;
    // Points at the test's counter because body is const; the counter has to outlive the view.
    int* evaluations;
    View body(const Environment&) const {
        ++*evaluations;
        Views tiles;
        for (int i = 0; i < count(); ++i) tiles.push_back(View(TileSwoopIn { .content = Text("Tile " + std::to_string(i)), .index = i }));
        return VStack(tiles);
    }
};

// The tiles land on the turn after they appear: that update evaluates the tiles, not the grid around them.
TEST_F(SwoopTest, LandingEvaluatesTheTilesAlone) {
    int evaluations = 0;
    testing::LaidOutView grid { View(CountedGrid { [] { return 3; }, &evaluations }), ProposedSize { 100, 300 }, {}, nullptr, &loop.main() };
    // Taken before the loop turns, while the tiles still wait above; the landing is then the only
    // work between the two readings. Three tiles add three bodies, and a fourth would mean that
    // the grid was evaluated again.
    const int bodies = grid.root().bodyEvaluations(), updates = grid.root().updateCount();
    ASSERT_EQ(evaluations, 1);
    loop.runUntilIdle();
    EXPECT_EQ(grid.root().updateCount(), updates + 1) << "one update lands all three";
    EXPECT_EQ(grid.root().bodyEvaluations(), bodies + 3);
    EXPECT_EQ(evaluations, 1);
    loop.advance(2);
    EXPECT_EQ(grid.get(testing::text("Tile 2")).opacity(), 1);
}

TEST_F(SwoopTest, SkippedItIsLandedFromTheFirstFrame) {
    // Index 3 would otherwise wait 0.105 s; the loop is never turned here, so full opacity must
    // come from the first layout.
    auto v = lay(3, true, true, true);
    EXPECT_EQ(opacity(*v), 1);
}

TEST_F(SwoopTest, InactiveItWaitsUntilActivatedAndDisabledItIsUntouched) {
    auto waiting = lay(0, false);
    loop.runUntilIdle();
    loop.advance(2);
    EXPECT_EQ(opacity(*waiting), 0);
    // Inactive as well, which alone would keep it at 0: being disabled wins, and it shows at once
    // without a turn of the loop.
    auto untouched = lay(0, false, false);
    EXPECT_EQ(opacity(*untouched), 1);
}

}
}
