/*
 * Checks two static decisions of the window shelf's interface, with no dock or view created. One
 * turns a tapped tile and the state of the running action into an outcome; the other turns a set
 * of unreadable bundle identifiers into named, sorted rows.
 */
#include <gtest/gtest.h>

#include "Tarnwick/Apps/RecentAppsDock.hpp"
#include "Tarnwick/WindowShelf/WindowShelfDock.hpp"
#include "Tarnwick/WindowShelf/WindowShelfMessageView.hpp"

namespace tarnwick {
namespace {

// A running action wins over the kind of tile, so even the launcher is ignored then.
TEST(WindowShelfDockTaps, TheLauncherOpensTheAppsOtherTilesSelectAndNothingAnswersDuringAnAction) {
    using O = WindowShelfDock::TapOutcome;
    Tile launcher, app, shortcut;
    launcher.action = TileAction::openApp(launcherBundleIdentifier);
    app.action = TileAction::openApp("org.example.editor");
    shortcut.action = TileAction::runShortcut("Backup");
    // Holds the tile by reference, so the tiles above must outlive the table.
    struct Case {
        const Tile& tile;
        bool inFlight;
        O expected;
    } cases[] = {
        { launcher, false, O::openApps }, { app, false, O::select }, { shortcut, false, O::select },  // one naming no app too
        { launcher, true, O::ignored },   { app, true, O::ignored },
    };
    for (const auto& c : cases) EXPECT_EQ(WindowShelfDock::tapOutcome(c.tile, c.inFlight), c.expected) << c.tile.action.payload << c.inFlight;
}

}
}

namespace tarnwick {
namespace {

TEST(WindowShelfUnreadableApps, EachAppIsNamedByTheFirstSourceThatKnowsItAndListedByName) {
    Tile editorTile;
    editorTile.label = "Tile Editor";
    editorTile.action = TileAction::openApp("org.example.editor");
    WindowShelfItem mailWindow;
    mailWindow.bundleIdentifier = "org.example.mail";
    mailWindow.applicationName = "Mail From Window";
    WindowShelfItem editorWindow = mailWindow;
    editorWindow.bundleIdentifier = "org.example.editor";
    editorWindow.applicationName = "Editor From Window";
    // Both lists give twin2 before twin1, so the expected order can only come from comparing
    // identifiers.
    WindowShelfItem twin2 = mailWindow, twin1 = mailWindow;
    twin2.bundleIdentifier = "org.example.twin2";
    twin2.applicationName = twin1.applicationName = "Twin";
    twin1.bundleIdentifier = "org.example.twin1";
    const auto running = [](const std::string& b) -> std::optional<std::string> {
        if (b == "org.example.zeta") return "Alpha";  // a running name wins over the identifier's order
        return std::nullopt;
    };
    using App = WindowShelfMessageView::UnreadableApp;
    // Names are looked up among running applications, then tiles, then windows, and sorting uses
    // the name found. The editor shows this: as "Tile Editor" it follows "Mail From Window", while
    // "Editor From Window" would have come before it.
    const auto apps = WindowShelfMessageView::unreadableApps(
        { "org.example.mail", "org.example.editor", "org.example.zeta", "zz.example.unknown", "org.example.twin2", "org.example.twin1" },
        running, { editorTile }, { mailWindow, editorWindow, twin2, twin1 });
    EXPECT_EQ(apps, (std::vector<App> {
                        { "org.example.zeta", "Alpha" },
                        { "org.example.mail", "Mail From Window" },
                        { "org.example.editor", "Tile Editor" },  // the tile before the window
                        { "org.example.twin1", "Twin" },          // equal names by identifier
                        { "org.example.twin2", "Twin" },
                        { "zz.example.unknown", "zz.example.unknown" },  // nothing knows it: its identifier
                    }));
}

}
}
