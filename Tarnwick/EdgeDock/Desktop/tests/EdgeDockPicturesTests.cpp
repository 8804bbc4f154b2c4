// The edge docks on each edge at two scales, in the apps view and the widget view, drawn through the Qt
// canvas and checked against a reference picture.
#include <gtest/gtest.h>

#include "Tarnwick/Apps/RecentAppsService.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockHost.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockMenu.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockResizeHandles.hpp"
#include "Tarnwick/EdgeDock/EdgeDockModeStrip.hpp"
#include "Tarnwick/EdgeDock/tests/EdgeDockTestSupport.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tests/Support/Desktop/PictureSheet.hpp"

namespace tarnwick {
namespace {

Tile pictureDockApp(const std::string& id, const std::string& tint) {
    Tile t;
    t.id = RecentAppsService::stableTileID(id);
    t.label = id.substr(id.rfind('.') + 1);
    t.systemImage = "app.fill";
    t.tintHex = tint;
    t.action = TileAction::openApp(id);
    t.dynamicRole = TileDynamicRole::app;
    t.appearance = { true, false, false };
    return t;
}

// A view model link with a launcher, a pinned app and four recent ones, one of them running.
class PictureDockModel final : public test::RecordingDockModel {
public:
    std::vector<Tile> tiles;
    PictureDockModel() {
        tiles = { RecentAppsService::launcherTile({ true, false, false }), pictureDockApp("org.example.Mail", "#0A84FF") };
        const char* tints[] = { "#FF375F", "#30D158", "#BF5AF2", "#FF9F0A" };
        for (int i = 0; i < 4; ++i) tiles.push_back(pictureDockApp("org.example.Recent" + std::to_string(i), tints[i]));
    }
    std::vector<Tile> appsDockTiles() const override { return tiles; }
    int pinnedAppCount() const override { return 1; }
    bool isAppRunning(const std::string& id) const override { return id == "org.example.Mail"; }
    std::optional<bool> prefersDark() const override { return true; }
};

struct DockPictures : test::DockFixture {
    std::shared_ptr<PictureDockModel> pictureModel { std::make_shared<PictureDockModel>() };
    DockPictures() {
        model = pictureModel;
        auto& m = start();
        m.setEnabled(true, test::R);
        m.setEnabled(true, test::B);
        loop.runUntilIdle();
    }
    void reveal(AppDockEdge edge) {
        const auto surface = *dock(edge).dockSurfaceFrame();
        const auto screen = *dock(edge).dockScreen();
        const Point strip = edge == test::B ? Point { surface.midX(), 1 }
            : edge == test::L                ? Point { 1, surface.midY() }
                                             : Point { screen.frame.maxX() - 1, surface.midY() };
        moveTo(strip);
        moveTo(surface.center());
    }
    ui::Environment env(double factor) const {
        ui::Environment e;
        e.set<ui::ColorSchemeKey>(ui::ColorScheme::dark);
        e.set<IslandLayoutScaleKey>({ factor, 2 });
        return e;
    }
    ui::View host(AppDockEdge edge, double factor) {
        const EdgeAppDockHost h { &dock(edge) };
        return h.dock(env(factor));
    }
};

TEST(EdgeDockPictures, DocksOnEachEdgeWithTheModeStripAndTheGrips) {
    DockPictures f;
    test::PictureSheet sheet(f.loop);
    // Row 0: the bottom dock at 1 and 1.25 in the apps view, then in the widget view.
    f.reveal(test::B);
    ASSERT_TRUE(f.dock(test::B).isRevealed.get());
    sheet.cell(f.host(test::B, 1), f.env(1), 0);
    f.manager->setScale(1.25);
    sheet.cell(f.host(test::B, 1.25), f.env(1.25), 0);
    f.manager->setScale(1);
    f.dock(test::B).toggleWidgetView();
    ASSERT_TRUE(f.dock(test::B).isShowingAllWidgets.get());
    sheet.cell(f.host(test::B, 1), f.env(1), 0);
    f.dock(test::B).toggleWidgetView();
    // Row 1: the left and right docks, at 1 and 1.25, and the left one in the widget view while editing.
    for (const auto edge : { test::L, test::R }) {
        f.reveal(edge);
        ASSERT_TRUE(f.dock(edge).isRevealed.get());
        sheet.cell(f.host(edge, 1), f.env(1), 1);
    }
    f.manager->setScale(1.25);
    f.reveal(test::L);
    sheet.cell(f.host(test::L, 1.25), f.env(1.25), 1);
    f.manager->setScale(1);
    f.reveal(test::L);
    f.dock(test::L).beginWidgetEditing();
    ASSERT_TRUE(f.dock(test::L).isEditingWidgets.get());
    sheet.cell(f.host(test::L, 1), f.env(1), 1);
    // Row 2: the mode control in both views with the activity dot, and the divider at rest and emphasised.
    for (const bool expanded : { false, true })
        for (const bool vertical : { false, true })
            sheet.cell(ui::View(EdgeDockModeControl { .isExpanded = expanded, .isVertical = vertical, .hasHiddenActivity = true })
                           .background(ui::Color(1, 1, 1, 0.04)),
                       f.env(1), 2);
    for (const bool dragging : { false, true })
        sheet.cell(ui::View(EdgeAppDockSplitDivider { .isVertical = false, .appLength = 400, .isDragging = dragging })
                       .background(ui::Color(1, 1, 1, 0.04)),
                   f.env(1), 2);
    // Row 3: a tile menu of a running app, and the Xcode tile's menu with its context rows.
    const EdgeAppDockMenuItem open { "open", "Open", "arrow.up.forward.app", ui::Color(0.04, 0.52, 1.0) };
    const EdgeAppDockMenuItem windows { "windows", "Windows", "rectangle.3.group", ui::Color(0.04, 0.52, 1.0) };
    const EdgeAppDockMenuItem quit { "quit", "Quit", "xmark.circle.fill", ui::Color(1.0, 0.3, 0.3) };
    sheet.cell(ui::View(EdgeAppDockMenu { .items = { open, windows, quit } }), f.env(1), 3);
    EdgeAppDockMenu xcode { .items = { open, { "run", "Run", "play.fill", ui::Color(0.2, 0.78, 0.42) } } };
    xcode.xcode = EdgeAppDockXcodeContext { .workspaces = { "MyApp.xcworkspace", "Tool.xcodeproj" },
                                            .selectedWorkspace = "MyApp.xcworkspace",
                                            .schemes = { "MyApp" },
                                            .activeScheme = "MyApp" };
    sheet.cell(ui::View(xcode), f.env(1), 3);
    EXPECT_TRUE(sheet.write("edge-docks.png"));
}

}
}
