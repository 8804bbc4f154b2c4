// The recent-apps dock, its container and the rail during a drag, drawn through the Qt canvas and checked
// against a reference picture.
#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Apps/RecentAppsDock.hpp"
#include "Tarnwick/Apps/RecentAppsDockContainer.hpp"
#include "Tarnwick/Apps/RecentAppsRail.hpp"
#include "Tarnwick/Apps/RecentAppsService.hpp"
#include "Tarnwick/EdgeDock/DetachedDockActivityState.hpp"
#include "Tests/Support/Desktop/PictureSheet.hpp"
#include "Tests/Support/TemporaryHome.hpp"

namespace tarnwick {
namespace {

using Orientation = RecentAppsDockOrientation;

Tile pictureApp(const std::string& id, const std::string& tint) {
    Tile t;
    t.id = RecentAppsService::stableTileID(id);
    // Takes what follows the last dot: org.example.Mail becomes Mail. With no dot, rfind gives
    // npos, adding 1 wraps to 0, and the whole id is the label.
    t.label = id.substr(id.rfind('.') + 1);
    t.systemImage = "app.fill";
    t.tintHex = tint;
    t.action = TileAction::openApp(id);
    t.dynamicRole = TileDynamicRole::app;
    t.appearance = { true, false, false };
    return t;
}

// The docks and containers keep pointers to active, so it lives in the fixture and outlasts the
// views made in the test body.
struct RecentAppsPictures : ::testing::Test {
    VirtualRunLoop loop;
    test::TemporaryHome home;
    platform::sim::SimMachine sim { loop };
    DetachedDockActivityState active;
    std::vector<Tile> tiles;

    void SetUp() override {
        active.isActive = true;
        Tile launcher = RecentAppsService::launcherTile({ true, false, false });
        // The launcher and these two apps are the fixed section. The fixedCount of 3 given to the
        // dock and the rail counts them, and the first recent app is therefore tiles[3].
        tiles = { launcher, pictureApp("org.example.Mail", "#0A84FF"), pictureApp("org.example.Notes", "#FFCC00") };
        const char* tints[] = { "#FF375F", "#30D158", "#BF5AF2", "#FF9F0A", "#64D2FF", "#5E5CE6" };
        for (int i = 0; i < 6; ++i) tiles.push_back(pictureApp("org.example.Recent" + std::to_string(i), tints[i]));
    }
    RecentAppsDock dock(Orientation orientation) {
        // The length of 360 equals the default length in framed(), so the dock fills its
        // container; change both together.
        return RecentAppsDock { .activityState = &active,
                                .windowCounts = { [](const std::string& id) -> std::optional<int> {
                                                     // One count of a single digit and one of two digits,
                                                     // so the picture shows both widths of badge text.
                                                     if (id == "org.example.Mail") return 3;
                                                     if (id == "org.example.Recent1") return 12;
                                                     // No value means that no count is known for the app,
                                                     // which is distinct from a count of zero.
                                                     return std::nullopt;
                                                 },
                                                  [](const std::string& id) { return id == "org.example.Recent1"; } },
                                .tiles = tiles,
                                .fixedCount = 3,
                                .orientation = orientation,
                                .length = 360 };
    }
    ui::View framed(ui::View content, Orientation o, double length = 360) {
        // The left and right docks get the same 360 by 96 as the horizontal one; the orientation
        // alone tells them apart.
        return ui::View(RecentAppsDockContainer { .activityState = &active, .size = { length, 96 }, .orientation = o, .content = std::move(content) });
    }
};

TEST_F(RecentAppsPictures, DocksContainerAndDrag) {
    test::PictureSheet sheet(loop);
    ui::Environment env;
    env.set<ui::ColorSchemeKey>(ui::ColorScheme::dark);

    // Row 0: the horizontal dock at rest, then with the pointer over a recent app.
    sheet.cell(framed(dock(Orientation::horizontal), Orientation::horizontal), env, 0);
    // The pointer over the first recent app, at full hover.
    RecentAppsDock hovered = dock(Orientation::horizontal);
    // The hover is set as plain values on the view, with no pointer events, so the picture does
    // not depend on how a pointer would have got there.
    hovered.pointerPosition = 208.0;
    hovered.hoverAmount = 1.0;
    sheet.cell(framed(hovered, Orientation::horizontal), env, 0);
    // Row 1: the left and right docks, the menu form with its highlight ring, and an idle dock.
    sheet.cell(framed(dock(Orientation::left), Orientation::left), env, 1);
    sheet.cell(framed(dock(Orientation::right), Orientation::right), env, 1);
    // The menu form takes its size from gridSize for 7 instead of a fixed one. Its content is a
    // flat, faint white, which leaves the container's own frame and ring easy to judge.
    sheet.cell(ui::View(RecentAppsDockContainer { .activityState = &active,
                                                  .size = RecentAppsDock::gridSize(7, false),
                                                  .isMenu = true,
                                                  .isHighlighted = true,
                                                  .content = ui::Color(1, 1, 1, 0.08) }),
               env, 1);
    // Static because the view keeps its address: the sheet is declared earlier, so it is destroyed
    // after any local made here. Its isActive is never set, unlike that of the fixture's state.
    static DetachedDockActivityState idle;
    sheet.cell(ui::View(RecentAppsDockContainer { .activityState = &idle, .size = { 360, 96 }, .isHighlighted = true, .content = ui::View(dock(Orientation::horizontal)) }),
               env, 1);
    // Row 2: the rail with a recent app lifted and dragged over the fixed section, the tiles after its slot
    // moved on and the divider with them.
    RecentAppsRail rail { .tiles = tiles,
                          .spacing = 8,
                          .fixedCount = 3,
                          .launcherDividerPadding = 6,
                          .onPin = [](const Tile&, std::optional<int>) {},
                          .cell = [](const Tile& t, std::optional<int>) {
                              // A flat rounded square in the tile's tint stands for the app icon,
                              // so positions can be read off the picture by colour.
                              return ui::View(ui::RoundedRectangle(12, ui::CornerStyle::continuous).fill(ui::Color(colorFromHex(t.tintHex))))
                                  .frame(ui::size(50, 50));
                          } };
    RecentAppsRailCenters centers;
    // The dragged tile's centre is the one reported, and it equals the point where the drag
    // starts, so the tile is picked up at its middle.
    centers.report(tiles[3].id, { 239, 30 }, Uuid::random());
    // The 400, 8 and 6 equal the rail's frame width, spacing and divider padding, and 58 is the 50
    // wide cell plus the spacing of 8. If one side changes alone, the drag and the drawing measure
    // different rails.
    auto lifted = RecentAppsRailDrag::make({ 239, 30 }, { 3, 3, 5, { 400, 58, 8, 6 }, 30 }, tiles, centers, false);
    // The drag is optional and is dereferenced below, so a refused lift must stop the test here.
    ASSERT_TRUE(lifted);
    // Moves 110 to the left and 4 down, to x 129.
    lifted->moveTo({ 239 - 110, 34 });
    rail.drag = *lifted;
    sheet.cell(ui::View(rail).frame(ui::size(400, 60)).background(ui::Color(0, 0, 0, 0.6)), env, 2);
    loop.advance(1);  // the hover and the lift settle
    EXPECT_TRUE(sheet.write("recent-apps.png"));
}

}
}
