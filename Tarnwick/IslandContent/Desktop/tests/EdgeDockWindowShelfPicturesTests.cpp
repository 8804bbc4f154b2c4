// The window shelf beside an edge dock drawn through the Qt canvas: the bottom and left shelves at two
// scales with thumbnails, a current and a hovered card, New Window and the stack; the launch card, a
// message, and the shelf half open.
#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/WindowShelf/EdgeDockWindowShelf.hpp"
#include "Tarnwick/WindowShelf/EdgeDockWindowShelfView.hpp"
#include "Tarnwick/WindowShelf/WindowShelfService.hpp"
#include "Tests/Support/Desktop/PictureSheet.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

using LS = WindowShelfLoadState;
// Draws the edge window shelf in several states onto one picture sheet per colour scheme.
// shelfService builds a service around invented windows and a fake running editor, shelf wraps a
// service in a view with its own presentation, and the test places these views as cells before
// writing the sheet. The bundle identifiers tie the pieces together: windows, counts, the running
// application and the tile have to use the same ones, and process 100 is the editor throughout.
constexpr const char* edgePictureEditor = "org.example.Editor";
constexpr const char* edgePictureMail = "org.example.Mail";

platform::Bitmap edgePictureThumbnail(platform::Color page, int width = 320, int height = 200) {
    std::vector<std::uint8_t> px(std::size_t(width * height * 4));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            platform::Color c = page;
            // The top 22 rows form a title bar; below it, six rows out of 24 carry a dark bar
            // whose right end varies with y. On a page 320 wide, row 24 is dark from x = 25 to
            // 201, since 320 - 40 - 168 % 90 = 202.
            if (y < 22) c = { 0.22, 0.22, 0.25, 1 };
            else if (y % 24 < 6 && x > 24 && x < width - 40 - (y * 7) % 90) c = { 0.35, 0.35, 0.4, 1 };
            std::uint8_t* p = &px[std::size_t((y * width + x) * 4)];
            // Each pixel is four bytes with alpha fixed at 255, whatever the page's own alpha. The
            // cast cuts off fractions, so 0.95 becomes 242.
            p[0] = std::uint8_t(c.red * 255), p[1] = std::uint8_t(c.green * 255), p[2] = std::uint8_t(c.blue * 255), p[3] = 255;
        }
    return platform::Bitmap(width, height, std::move(px));
}

WindowShelfItem edgePictureWindow(const std::string& id, const std::string& app, const std::string& title, bool isMain = false) {
    WindowShelfItem w;
    w.id = id;
    w.bundleIdentifier = app;
    // Any app other than the editor is treated as Mail. The editor's process id 100 has to agree
    // with EdgePictureRunningApp and with isActiveProcess in shelfService.
    w.applicationName = app == edgePictureEditor ? "Editor" : "Mail";
    w.processIdentifier = app == edgePictureEditor ? 100 : 200;
    w.title = title;
    w.frame = { 0, 0, 960, 600 };
    w.isMain = isMain;
    return w;
}

struct EdgePictureRunningApp final : WindowShelfRunningApplication {
    std::optional<std::string> bundleIdentifier() const override { return std::string(edgePictureEditor); }
    std::int32_t processIdentifier() const override { return 100; }
    platform::ActivationPolicy activationPolicy() const override { return platform::ActivationPolicy::regular; }
    bool isTerminated() const override { return false; }
    bool terminate() override { return true; }
};

struct EdgeDockWindowShelfPictures : ::testing::Test {
    // Declared before the machine, which is constructed from it.
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    bool editorRuns { true };

    std::shared_ptr<WindowShelfService> shelfService(std::vector<WindowShelfItem> windows, LS state = LS::ready) {
        WindowShelfService::Operations o;
        // The flag is copied in when the service is built, so changing editorRuns later affects
        // only services made afterwards.
        o.runningApplications = [runs = editorRuns](const std::string& b) {
            std::vector<WindowShelfRunningApplicationRef> apps;
            if (b == edgePictureEditor && runs) apps.push_back(std::make_shared<EdgePictureRunningApp>());
            return apps;
        };
        o.isActiveProcess = [](std::int32_t pid) { return pid == 100; };
        auto s = std::make_shared<WindowShelfService>(o);
        s->selectedBundleIdentifier = std::optional<std::string>(edgePictureEditor);
        int mine = 0;
        // Counted before the windows are moved into the service. The test's deck of two editor
        // windows and one mail window gives 2.
        for (const auto& w : windows) mine += w.bundleIdentifier == edgePictureEditor;
        s->counts = std::map<std::string, int> { { edgePictureEditor, mine } };
        s->windows = std::move(windows);
        s->newWindowAvailability = WindowShelfNewWindowAvailability::available({ edgePictureEditor, 100, Date {} });
        s->loadState = state;
        return s;
    }

    ui::View shelf(AppDockEdge edge, std::shared_ptr<WindowShelfService> service, double scale, bool open = true) {
        // Each view has its own presentation, so cells can share one service and still differ in
        // edge, length and openness.
        auto presentation = std::make_shared<EdgeDockWindowShelfPresentation>();
        presentation->tile.label = "Editor";
        presentation->tile.systemImage = "pencil";
        presentation->tile.action = TileAction::openApp(edgePictureEditor);
        presentation->bundleIdentifier = edgePictureEditor;
        presentation->maximumLength = edge == AppDockEdge::bottom ? 1040 : 700;
        presentation->isOpen = open;
        return ui::View(EdgeDockWindowShelfView { .edge = edge, .presentation = presentation, .service = std::move(service) })
            .padding(30 * scale)
            .environment<IslandLayoutScaleKey>(IslandLayoutScale { scale, 2 });
    }
};

TEST_F(EdgeDockWindowShelfPictures, BottomAndLeftShelvesAtTwoScales) {
    for (ui::ColorScheme scheme : { ui::ColorScheme::dark, ui::ColorScheme::light }) {
        const bool dark = scheme == ui::ColorScheme::dark;
        test::PictureSheet sheet(loop, dark ? platform::Color { 0.3, 0.36, 0.45, 1 } : platform::Color { 0.78, 0.83, 0.9, 1 });
        const auto env = ui::Environment {}.with<ui::ColorSchemeKey>(scheme);
        auto deck = shelfService({ edgePictureWindow("e1", edgePictureEditor, "Report — Editor"),
                                   edgePictureWindow("e2", edgePictureEditor, "Project — notes.txt", true),
                                   edgePictureWindow("m1", edgePictureMail, "Inbox") });
        deck->thumbnails = WindowShelfService::Thumbnails { { "e1", edgePictureThumbnail({ 0.95, 0.95, 0.93, 1 }) },
                                                            { "e2", edgePictureThumbnail({ 0.82, 0.9, 0.98, 1 }) },
                                                            { "m1", edgePictureThumbnail({ 0.9, 0.98, 0.88, 1 }) } };
        auto& bottom = sheet.cell(shelf(AppDockEdge::bottom, deck, 1), env, 0);
        loop.runUntilIdle();
        // The card must be laid out before its frame can be looked up, hence the update first. The
        // pointer then rests on e1 while e2 is the main window, so the hovered and the current
        // card are different ones.
        bottom.root().update();
        ASSERT_TRUE(bottom.find(ui::testing::identifier("e1")));
        bottom.move(bottom.frameOf(ui::testing::identifier("e1")).center());
        loop.advance(1);
        sheet.cell(shelf(AppDockEdge::bottom, deck, 0.8), env, 1);
        sheet.cell(shelf(AppDockEdge::left, deck, 1), env, 2);
        sheet.cell(shelf(AppDockEdge::left, deck, 0.8), env, 2);
        // The app not running: its launch card and the stack; a missing permission; the shelf closed.
        editorRuns = false;
        // shelfService reads editorRuns as it is called, so this service finds no running editor
        // while deck keeps its own. With only a mail window, the editor's count is 0.
        sheet.cell(shelf(AppDockEdge::left, shelfService({ edgePictureWindow("m1", edgePictureMail, "Inbox") }), 1), env, 2);
        editorRuns = true;
        sheet.cell(shelf(AppDockEdge::left, shelfService({}, LS::needsAccessibility), 1), env, 2);
        sheet.cell(shelf(AppDockEdge::left, deck, 1, false), env, 2);
        loop.runUntilIdle();
        EXPECT_TRUE(sheet.write(dark ? "edge-window-shelf-dark.png" : "edge-window-shelf-light.png"));
    }
}

}
}
