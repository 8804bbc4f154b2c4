/*
 * Drives a RecentAppsRail in a test harness with presses, moves and releases and compares what it
 * reports through its callbacks. RailHost builds the rail from RailInputs, so a test changes the
 * rail by setting a published value and letting the run loop settle. RailPointer owns the inputs,
 * the logs and the harness, and its logs keep growing through a test unless the test clears them.
 */
#include <gtest/gtest.h>

#include "Tarnwick/Apps/RecentAppsDock.hpp"
#include "Tarnwick/Apps/RecentAppsRail.hpp"
#include "Tarnwick/Apps/RecentAppsService.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"

namespace tarnwick {
namespace {

Tile railTile(const std::string& id) {
    Tile t;
    t.id = RecentAppsService::stableTileID(id);
    t.label = id;
    t.action = TileAction::openApp(id);
    t.dynamicRole = TileDynamicRole::app;
    return t;
}

struct RailInputs : ObservableObject {
    Published<bool> scrollDisabled { this, false };
    Published<bool> shown { this, true };
    Published<std::vector<Tile>> tiles { this, {} };
};

// A rail 400 × 60 of a launcher, two pinned apps and five recent ones: tiles 58 wide, step 66, divider room 6.
struct RailHost {
    RailInputs* inputs;
    std::function<void(const Tile&, std::optional<int>)> onPin;
    std::function<void(bool)> onDragChange;
    std::function<void(const std::optional<Rect>&)> onViewport;

    ui::View body(const ui::Environment&) const {
        if (!inputs->shown.get()) return ui::View(ui::Color::clear).observe(*inputs);
        return ui::View(RecentAppsRail { .tiles = inputs->tiles.get(),
                                         .spacing = 8,
                                         .fixedCount = 3,
                                         .launcherDividerPadding = 6,
                                         .isScrollDisabled = inputs->scrollDisabled.get(),
                                         .onViewportChange = onViewport,
                                         .onPin = onPin,
                                         .onDragChange = onDragChange,
                                         .cell = [](const Tile& t, std::optional<int> i) {
                                             // The lifted copy is drawn without an index, and its
                                             // suffix tells it apart from the tile's cell in the
                                             // rail.
                                             return ui::View(ui::Color(0.2, 0.4, 0.8)).accessibilityIdentifier(t.label + (i ? "" : "|lifted"));
                                         } })
            .frame(ui::size(400, 60))
            .observe(*inputs);
    }
    TARNWICK_VIEW_MODIFIERS
};

struct RailPointer : ::testing::Test {
    RailInputs inputs;
    std::vector<std::pair<std::string, std::optional<int>>> pins;
    std::vector<bool> dragChanges;
    std::vector<std::optional<Rect>> viewports;
    // Declared last and so destroyed first, while the inputs and logs that its view points to
    // still exist.
    std::unique_ptr<ui::testing::Input> rail;

    void SetUp() override {
        std::vector<Tile> tiles { railTile(launcherBundleIdentifier), railTile("org.example.P1"), railTile("org.example.P2") };
        for (int i = 0; i < 5; ++i) tiles.push_back(railTile("org.example.R" + std::to_string(i)));
        inputs.tiles = tiles;
        rail = std::make_unique<ui::testing::Input>(
            ui::View(RailHost { &inputs, [this](const Tile& t, std::optional<int> i) { pins.emplace_back(t.label, i); },
                                [this](bool d) { dragChanges.push_back(d); }, [this](const std::optional<Rect>& r) { viewports.push_back(r); } }),
            Size { 400, 60 });
    }
    double centerOf(const std::string& label) { return rail->frameOf(ui::testing::identifier(label)).midX(); }
    // Leaves the pointer down, so the test decides where the release happens or what changes
    // before it.
    void dragFrom(double x, std::initializer_list<double> path) {
        rail->down({ x, 30 });
        for (double p : path) rail->drag({ p, 30 });
    }
};

TEST_F(RailPointer, TilesTakeTheirPlaces) {
    EXPECT_DOUBLE_EQ(centerOf("org.example.P2"), 2 * 66 + 29);
    // Three tiles and two gaps end at 3 × 66 − 8 = 190, and the divider takes 6 on both sides,
    // which puts the centre of R0 at 239.
    EXPECT_DOUBLE_EQ(centerOf("org.example.R0"), 190 + 12 + 8 + 29) << "after the fixed section, the divider's room and a gap";
}

TEST_F(RailPointer, DroppingARecentAppOnTheFirstSlotPinsItFirst) {
    const double from = centerOf("org.example.R0");
    // The path runs from 239 over 219 and 139 to 95, the centre of slot 1. That is pin index 0,
    // because the launcher holds slot 0. The three moves give a single start report.
    dragFrom(from, { from - 20, from - 100, 95 });
    EXPECT_EQ(dragChanges, (std::vector<bool> { true }));
    EXPECT_TRUE(rail->find(ui::testing::identifier("org.example.R0|lifted"))) << "the lifted copy follows the pointer";
    rail->up({ 95, 30 });
    EXPECT_EQ(pins, (std::vector<std::pair<std::string, std::optional<int>>> { { "org.example.R0", 0 } }));
    EXPECT_EQ(dragChanges, (std::vector<bool> { true, false }));
    // The drag is reported as over at the release, but the copy stays until dropResponse has
    // passed.
    rail->loop.advance(RecentAppsRail::dropResponse);
    EXPECT_FALSE(rail->find(ui::testing::identifier("org.example.R0|lifted"))) << "the copy goes once it has landed";
}

TEST_F(RailPointer, DraggingAPinnedAppPastTheDividerUnpinsIt) {
    const double from = centerOf("org.example.P2");
    // The end, 161 + 150 = 311, lies well past the divider, whose room runs from 190 to 202. An
    // unpin reaches onPin as a missing index.
    dragFrom(from, { from + 20, from + 150 });
    rail->up({ from + 150, 30 });
    EXPECT_EQ(pins, (std::vector<std::pair<std::string, std::optional<int>>> { { "org.example.P2", std::nullopt } }));
}

TEST_F(RailPointer, PressesThatPickNothingUpAreIgnoredUntilTheyEnd) {
    // The launcher covers 0 to 58, and the gap after it ends at 66. Where a press starts decides
    // what it picks up, so crossing a tile that could be dragged changes nothing, nor does a
    // release on slot 1.
    dragFrom(20, { 40, 150, 250, 95 });  // starts on the launcher, then passes over other tiles
    rail->up({ 95, 30 });
    dragFrom(62, { 70, 250 });  // starts in the gap after the launcher
    rail->up({ 250, 30 });
    EXPECT_TRUE(pins.empty());
    EXPECT_TRUE(dragChanges.empty());
}

TEST_F(RailPointer, DisablingScrollingOrChangingTheTilesEndsADrag) {
    const double from = centerOf("org.example.R1");
    dragFrom(from, { from - 20, 95 });
    ASSERT_EQ(dragChanges, (std::vector<bool> { true }));
    // The drag ends once the change is processed, not at the release. The up that follows must
    // find nothing to drop, although 95 is the centre of a slot.
    inputs.scrollDisabled = true;
    rail->loop.runUntilIdle();
    EXPECT_EQ(dragChanges, (std::vector<bool> { true, false }));
    rail->up({ 95, 30 });
    EXPECT_TRUE(pins.empty()) << "nothing is committed";

    inputs.scrollDisabled = false;
    rail->loop.runUntilIdle();
    dragFrom(from, { from - 20, 95 });
    auto tiles = inputs.tiles.get();
    // Only the order changes, not the set of tiles. A drag knows its tile by index, so going on
    // would act on another one.
    std::swap(tiles[3], tiles[4]);
    inputs.tiles = tiles;
    rail->loop.runUntilIdle();
    EXPECT_EQ(dragChanges, (std::vector<bool> { true, false, true, false }));
    rail->drag({ 60, 30 });
    rail->up({ 60, 30 });
    EXPECT_TRUE(pins.empty()) << "the rest of the press is ignored";
}

TEST_F(RailPointer, RemovalSendsOneReportWithoutARectangle) {
    ASSERT_FALSE(viewports.empty());
    EXPECT_TRUE(viewports.back());
    // Clears the earlier reports, so that the comparison proves a single one is sent on removal.
    viewports.clear();
    inputs.shown = false;
    rail->loop.runUntilIdle();
    EXPECT_EQ(viewports, (std::vector<std::optional<Rect>> { std::nullopt }));
}

}
}
