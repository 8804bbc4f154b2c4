// The window shelf pane drawn through the Qt canvas: the deck with thumbnails, the current and a hovered card,
// the launch and New Window items, the all-windows stack, the status screens and the card's fallbacks, with
// app icons from a fixture icon theme.
#include <gtest/gtest.h>

#include <fstream>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Desktop/DesktopImageCodec.hpp"
#include "Platform/Desktop/DesktopWorkspace.hpp"
#include "Platform/Desktop/IconTheme.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Apps/AppIconCache.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/WindowShelf/WindowShelfCard.hpp"
#include "Tarnwick/WindowShelf/WindowShelfDeckItems.hpp"
#include "Tarnwick/WindowShelf/WindowShelfView.hpp"
#include "Tests/Support/Desktop/PictureSheet.hpp"
#include "Tests/Support/TemporaryHome.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using namespace ui;
using LS = WindowShelfLoadState;
// Icons travel a full path here: SetUp writes a small icon theme and desktop entries into a
// temporary home, and an icon cache reads from them. The services behind the panes are instead
// filled in by hand, with windows, counts and load state assigned directly. A test settles the
// icons first, then builds a service for each situation, wraps it in a pane and adds that as a
// cell, once per color scheme. Whether the editor counts as running is a fixture flag that is read
// at the moment a service is built.
constexpr const char* shelfEditor = "org.example.Editor";
// Mail has an icon in the theme but no tile among the pane's app tiles, which gives the case of a
// card with only an app icon.
constexpr const char* shelfMail = "org.example.Mail";
constexpr const char* shelfPlain = "org.example.Plain";  // no icon anywhere: draws its symbol

// The parent folders are made first because an output stream does not create them. The stream is a
// temporary, so the file is flushed and closed by the end of the statement and can be read by the
// next one.
void writeShelfText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

std::string shelfIconSvg(const char* from, const char* to) {
    // The last piece uses a raw string with its own delimiter because url(#g) is followed by a
    // quote, and that pair would end an ordinary raw string early.
    return std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"><defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1">)")
         + "<stop offset=\"0\" stop-color=\"" + from + "\"/><stop offset=\"1\" stop-color=\"" + to + "\"/></linearGradient></defs>"
         + R"svg(<rect x="6" y="6" width="52" height="52" rx="12" fill="url(#g)"/><rect x="22" y="20" width="20" height="24" fill="#fff"/></svg>)svg";
}

// A made-up window picture: a title bar over a tinted page with a few lines of text.
platform::Bitmap shelfThumbnail(platform::Color page, int width = 320, int height = 200) {
    // Four bytes a pixel with no padding between rows: 320 by 200 takes 256000 bytes.
    std::vector<std::uint8_t> px(std::size_t(width * height * 4));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The first 22 rows are the title bar. Below it, the first 6 rows of every 24 hold a
            // line of text that starts at x 25 and ends at a point depending on y: at y 24, 24 * 7
            // % 90 is 78, so it stops before 320 - 40 - 78 = 202. Nothing is random, so the
            // picture is the same on every run.
            platform::Color c = page;
            if (y < 22) c = { 0.22, 0.22, 0.25, 1 };
            else if (y % 24 < 6 && x > 24 && x < width - 40 - (y * 7) % 90) c = { 0.35, 0.35, 0.4, 1 };
            // The offset of pixel (10, 2) in a 320 wide picture is (2 * 320 + 10) * 4 = 2600.
            std::uint8_t* p = &px[std::size_t((y * width + x) * 4)];
            // Channels are expected in 0 to 1 and are truncated, so 0.22 becomes 56. Alpha is
            // written as 255 whatever the page color says.
            p[0] = std::uint8_t(c.red * 255), p[1] = std::uint8_t(c.green * 255), p[2] = std::uint8_t(c.blue * 255), p[3] = 255;
        }
    return platform::Bitmap(width, height, std::move(px));
}

// Name and process are derived from the bundle identifier. One that is neither the editor nor mail
// falls through to Plain and 300, which includes the unknown app used in the test.
WindowShelfItem shelfPictureWindow(const std::string& id, const std::string& app, const std::string& title, bool isMain = false) {
    WindowShelfItem w;
    w.id = id;
    w.bundleIdentifier = app;
    w.applicationName = app == shelfEditor ? "Editor" : app == shelfMail ? "Mail" : "Plain";
    w.processIdentifier = app == shelfEditor ? 100 : app == shelfMail ? 200 : 300;
    w.title = title;
    // Every window has the same 960 by 600 frame, whose 1.6 proportion matches the default 320 by
    // 200 thumbnail.
    w.frame = { 0, 0, 960, 600 };
    w.isMain = isMain;
    return w;
}

// Stands for the running editor. Its process number 100 must agree with the editor's windows and
// with the active-process check in shelf; terminate reports success without doing anything.
struct PicturesRunningApp final : WindowShelfRunningApplication {
    std::string bundle;
    std::optional<std::string> bundleIdentifier() const override { return bundle; }
    std::int32_t processIdentifier() const override { return 100; }
    platform::ActivationPolicy activationPolicy() const override { return platform::ActivationPolicy::regular; }
    bool isTerminated() const override { return false; }
    bool terminate() override { return true; }
};

// Member order matters: the machine takes the loop, the share path comes from the temporary home,
// and the cache is declared after the theme so that it is destroyed first, as its icon source
// reads the theme.
struct WindowShelfPanePictures : ::testing::Test {
    VirtualRunLoop loop;
    test::TemporaryHome home;
    platform::sim::SimMachine sim { loop };
    fs::path share = home.path() / "fixture-share";
    std::unique_ptr<platform::desktop::IconTheme> theme;
    std::unique_ptr<AppIconCache> cache;
    bool editorRuns { true };

    void SetUp() override {
        const fs::path hicolor = share / "icons/hicolor";
        // A theme folder is searched only if the index lists it. The Scalable entry lets a single
        // drawing serve every size from 16 to 512.
        writeShelfText(hicolor / "index.theme", "[Icon Theme]\nName=hicolor\nDirectories=scalable/apps\n\n"
                                                "[scalable/apps]\nSize=128\nMinSize=16\nMaxSize=512\nType=Scalable\n");
        writeShelfText(hicolor / "scalable/apps/org.example.Editor.svg", shelfIconSvg("#5ac8fa", "#0a4fd6"));
        writeShelfText(hicolor / "scalable/apps/org.example.Mail.svg", shelfIconSvg("#ffb340", "#e0451a"));
        // The theme name is a fixed closure, so the desktop's own icon theme has no influence on
        // the pictures.
        theme = std::make_unique<platform::desktop::IconTheme>(platform::desktop::IconTheme::Folders { { share / "icons" }, { share / "pixmaps" } },
                                                               [] { return std::string("hicolor"); });
        // Plain is left out on purpose: without an entry or a drawing it falls back to its symbol.
        for (const char* id : { shelfEditor, shelfMail }) {
            const fs::path entry = share / "applications" / (std::string(id) + ".desktop");
            // The Icon key repeats the identifier, which is also the file name of the drawing
            // written above; the two must stay equal for the lookup to succeed.
            writeShelfText(entry, std::string("[Desktop Entry]\nType=Application\nName=") + id + "\nExec=true\nIcon=" + id + "\n");
            auto spec = platform::sim::AppSpec::named(id, id);
            spec.bundleURL = entry;
            sim.workspace.install(spec);
        }
        AppIconCache::Setup setup;
        setup.codec = std::make_shared<platform::desktop::DesktopImageCodec>();
        // The closure follows the theme pointer when it is called, not when it is made, so the
        // theme must stay in place as long as the cache is in use.
        setup.iconSource = [this](const fs::path& file) { return platform::desktop::entryIcon(file, *theme); };
        setup.lookupHost = [] { return std::string(); };
        cache = std::make_unique<AppIconCache>(std::move(setup));
    }

    // Asks for all three icons up front so that panes are drawn with icons already loaded. Each
    // round empties the worker and then lets the loop handle what came back; several rounds cover
    // work that one side hands to the other. The void return type is required by ASSERT_TRUE.
    void settleIcons() {
        for (const char* id : { shelfEditor, shelfMail, shelfPlain }) cache->runningApplicationIcon(id, 0, std::nullopt);
        for (int round = 0; round < 6; ++round) {
            ASSERT_TRUE(cache->worker().drain());
            loop.runUntilIdle();
        }
    }

    // Builds a service whose selected app is always the editor; the windows passed in may belong
    // to other apps and then end up in the stack.
    std::shared_ptr<WindowShelfService> shelf(std::vector<WindowShelfItem> windows, LS state = LS::ready, bool newWindow = true) {
        WindowShelfService::Operations o;
        // The flag is copied into the closure, so a service keeps the answer it was built with and
        // later changes to editorRuns do not reach it. Apps other than the editor are never
        // reported as running.
        o.runningApplications = [runs = editorRuns](const std::string& b) {
            std::vector<WindowShelfRunningApplicationRef> apps;
            if (b == shelfEditor && runs) {
                auto app = std::make_shared<PicturesRunningApp>();
                app->bundle = b;
                apps.push_back(app);
            }
            return apps;
        };
        o.isActiveProcess = [](std::int32_t pid) { return pid == 100; };
        auto s = std::make_shared<WindowShelfService>(o);
        s->selectedBundleIdentifier = std::optional<std::string>(shelfEditor);
        int mine = 0;
        // Each comparison adds 0 or 1, so the deck with e1, e2, e3, m1 and p1 counts 3. The
        // counting has to come before the list is moved into the service below.
        for (const auto& w : windows) mine += w.bundleIdentifier == shelfEditor;
        s->counts = std::map<std::string, int> { { shelfEditor, mine } };
        s->windows = std::move(windows);
        s->newWindowAvailability = newWindow ? WindowShelfNewWindowAvailability::available({ shelfEditor, 100, Date {} })
                                             : WindowShelfNewWindowAvailability::unavailable("No New Window command");
        s->loadState = state;
        return s;
    }

    Tile tileFor(const std::string& app, const std::string& label, const std::string& symbol) const {
        Tile t;
        t.label = label;
        t.systemImage = symbol;
        t.tintHex = "#4A90E2";
        t.action = TileAction::openApp(app);
        return t;
    }

    // The view shares ownership of the service, so a caller can pass one it does not keep. The
    // icon cache is only lent as a raw pointer and stays with the fixture. Height is fixed at 236
    // and callers vary the width alone.
    View pane(std::shared_ptr<WindowShelfService> service, double width = 900) const {
        return View(WindowShelfView { .tile = tileFor(shelfEditor, "Editor", "pencil"),
                                      .appTiles = { tileFor(shelfEditor, "Editor", "pencil"), tileFor(shelfPlain, "Plain", "doc.plaintext") },
                                      .service = std::move(service),
                                      .crownMinimumPaneWidth = 420,
                                      .iconCache = cache.get() })
            .frame(ui::size(width, 236));
    }
};

Environment paneIsland(ColorScheme scheme) {
    return Environment {}.with<IslandLayoutScaleKey>({ 1, 2 }).with<ColorSchemeKey>(scheme);
}

TEST_F(WindowShelfPanePictures, TheDeckItsItemsAndTheStatusScreens) {
    // Done once, as both schemes draw from the same cache.
    settleIcons();
    for (ColorScheme scheme : { ColorScheme::dark, ColorScheme::light }) {
        const bool dark = scheme == ColorScheme::dark;
        test::PictureSheet sheet(loop, dark ? platform::Color { 0.08, 0.08, 0.1, 1 } : platform::Color { 0.86, 0.87, 0.9, 1 });
        const auto env = paneIsland(scheme);

        // Three windows of the app with thumbnails (the main one current, the second hovered), New Window,
        // and two other apps' windows in the stack.
        auto deck = shelf({ shelfPictureWindow("e1", shelfEditor, "Report — Editor"), shelfPictureWindow("e2", shelfEditor, "Project — notes.txt", true),
                            shelfPictureWindow("e3", shelfEditor, "Editor"), shelfPictureWindow("m1", shelfMail, "Inbox"),
                            shelfPictureWindow("p1", shelfPlain, "Plain") });
        // Thumbnails are keyed by window id. p1 has none, so its card shows a fallback among the
        // pictured ones.
        deck->thumbnails = WindowShelfService::Thumbnails { { "e1", shelfThumbnail({ 0.95, 0.95, 0.93, 1 }) },
                                                            { "e2", shelfThumbnail({ 0.82, 0.9, 0.98, 1 }) },
                                                            { "e3", shelfThumbnail({ 0.98, 0.9, 0.8, 1 }) },
                                                            { "m1", shelfThumbnail({ 0.9, 0.98, 0.88, 1 }) } };
        auto& hovered = sheet.cell(pane(deck, 1000), env, 0);
        // The cards must be laid out before one can be looked up and its frame asked for. The
        // assertion that follows ends the test if e2 is absent, rather than moving the pointer to
        // a meaningless place.
        loop.runUntilIdle();
        hovered.root().update();
        ASSERT_TRUE(hovered.find(ui::testing::identifier("e2")));
        hovered.move(hovered.frameOf(ui::testing::identifier("e2")).center());
        loop.advance(1);  // past the hover's ease

        // The app is not running: its launch card, then the stack of one window of an app without icon.
        editorRuns = false;
        // No window here belongs to the editor, so its count is 0, and the service is built while
        // the flag is down.
        sheet.cell(pane(shelf({ shelfPictureWindow("p1", shelfPlain, "Plain") }), 560), env, 1);
        // Raised again at once, because the flag is a fixture member and would otherwise carry
        // over into the next services and the second scheme.
        editorRuns = true;
        // Cards without thumbnails: a tile's icon, an app icon only, nothing at all; and the stack expanded.
        auto bare = shelf({ shelfPictureWindow("e1", shelfEditor, "Draft"), shelfPictureWindow("m1", shelfMail, "Inbox"),
                            shelfPictureWindow("x1", "org.example.unknown", "Untitled") });
        // The three windows differ in what can stand in for a thumbnail: the editor has a tile in
        // the pane, mail has only its themed icon, and the unknown app has neither.
        auto& expanded = sheet.cell(pane(bare, 900), env, 2);
        loop.runUntilIdle();
        expanded.root().update();
        // The click finds its target by label in the current layout, hence the idle run and update
        // before it.
        expanded.click(ui::testing::label("All Windows"));
        loop.advance(1);  // past the expansion

        // The status screens.
        auto& finding = sheet.cell(pane(shelf({}, LS::loading), 560), env, 3);
        (void)finding;
        sheet.cell(pane(shelf({}, LS::needsAccessibility), 560), env, 3);
        // The same empty state is drawn twice: first for an app that is not running, then for one
        // that runs but has no New Window command.
        editorRuns = false;
        sheet.cell(pane(shelf({}, LS::noWindows), 560), env, 4);
        editorRuns = true;
        sheet.cell(pane(shelf({}, LS::noWindows, false), 560), env, 4);
        sheet.cell(pane(shelf({}, LS::unavailable), 560), env, 5);

        // A card bringing its window forward, one closing, and New Window while it opens.
        auto busy = shelf({ shelfPictureWindow("e1", shelfEditor, "Report"), shelfPictureWindow("e2", shelfEditor, "Notes"),
                            shelfPictureWindow("m1", shelfMail, "Inbox") });
        // Set on the finished service before its pane is made; the id has to match one of the
        // windows passed in.
        busy->activatingWindowID = std::optional<std::string>("e1");
        sheet.cell(pane(busy, 760), env, 5);
        // An expectation rather than an assertion, so a mismatch in the dark sheet still lets the
        // light one be drawn.
        EXPECT_TRUE(sheet.write(dark ? "window-shelf-pane-dark.png" : "window-shelf-pane-light.png"));
    }
}

}
}
