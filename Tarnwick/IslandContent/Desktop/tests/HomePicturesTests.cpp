// The open island's home page drawn through the Qt canvas on a 1512 × 982 notched display at island scales 1
// and 1.25, written to the build folder and checked against reference pictures: the page with now playing, the combined menu and
// widgets; each section alone; arranging; an empty page; the combined menu at the fraction's limits; the
// now-playing card with and without a track in both schemes; the docks beside and below the island at
// factors 1 and 1.1.
#include <string>

#include <gtest/gtest.h>

#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "Tarnwick/IslandContent/ContentView.hpp"
#include "Tarnwick/IslandContent/NowPlayingExpandedView.hpp"
#include "Tarnwick/IslandContent/Desktop/tests/IslandPicturesFixture.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Shell/IslandLayout.hpp"
#include "Tests/Support/BuildFolder.hpp"
#include "Tests/Support/Desktop/ReferencePictures.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

using namespace ui;
using platform::desktop::QPainterCanvas;
using platform::desktop::QtTextShaper;
using S = IslandPageSection;
using test::appTile;

// Fills the model with fixed tiles and pages, then draws either the whole root in a panel around
// the island (drawPanel) or the now-playing card alone (drawCard). A test sets the scale and the
// page library, opens the island, and picks a page before it draws. The model and the presentation
// are shared by all pictures of a test, so a mode or pane opened for one picture must be closed
// before the next.
class HomePictures : public test::IslandPicturesFixture {
protected:
    HomePictures() {
        std::vector<Tile> tiles;
        using K = TileAction::Kind;
        // One tile per kind, with the label and symbol the action itself supplies, so a change to
        // those defaults shows in the pictures.
        for (const K kind : { K::toggleMute, K::lockScreen, K::openWiFiPanel, K::openBluetoothPanel, K::openFiles, K::togglePin }) {
            Tile t;
            t.id = Uuid::random();
            t.label = std::string(TileAction::shortLabel(kind));
            t.action = TileAction::of(kind);
            t.systemImage = std::string(TileAction::defaultSystemImage(kind));
            tiles.push_back(t);
        }
        model->tiles = tiles;
        // The first entry, Mail, is also the tile the dock pictures use for the window shelf and
        // the recents menu.
        model->recentAppTiles = std::vector<Tile> { appTile("com.example.mail", "Mail"), appTile("com.example.maps", "Maps"),
                                                    appTile("com.example.photos", "Photos"), appTile("com.example.music", "Music"),
                                                    appTile("com.example.notes", "Notes"), appTile("com.example.news", "News") };
    }
    // Replaces the whole library, but only the sections of page 2 vary. Pages are chosen by id and
    // not by position: the empty page is fourth in the list and is reached as 9.
    void setHome(const std::vector<S>& sections) {
        IslandPageLibrary library;
        library.pages = { IslandPage { .id = 0, .name = "Actions", .symbol = "switch.2", .sections = { S::actions } },
                          IslandPage { .id = 1, .name = "Apps", .symbol = "square.grid.2x2", .sections = { S::recents } },
                          IslandPage { .id = 2, .name = "Home", .symbol = "house", .sections = sections },
                          IslandPage { .id = 9, .name = "Empty", .symbol = "star", .sections = {} } };
        model->pageLibrary = library;
    }
    void play() {
        NowPlayingState s;
        s.title = "Blue Train";
        s.artist = "The Quintet";
        s.isPlaying = true;
        s.elapsed = 83;
        s.duration = 643;
        // The elapsed time is stated as of the model's clock rather than the time of day, so the
        // progress drawn does not depend on when the test runs. 83 of 643 is about 13 percent of
        // the track.
        s.elapsedTimestamp = model->clock.now.get();
        s.bundleIdentifier = "com.apple.Music";
        model->nowPlaying = s;
    }
    // The panel around the open island with room for the docks beside and below it.
    ::testing::AssertionResult drawPanel(const std::string& file, double extraWidth = 420, double extraHeight = 150) {
        // The extra room is the total added to each dimension after scaling, not a margin per
        // side. An island 800 wide at 1.25 gives a panel of 800 * 1.25 + 420 = 1420 points. The 1
        // is the seconds the clock runs before drawing.
        return drawRoot(file, { extraWidth, extraHeight }, 1);
    }
    ::testing::AssertionResult drawCard(std::optional<NowPlayingState> track, ColorScheme scheme, const std::string& file) {
        const Size area { 600, 200 };
        // The inner frame sizes the card and the outer one leaves 40 points more across and 28
        // more down. The background comes after both, so it fills the whole area.
        View shown = View(NowPlayingExpandedView { .track = std::move(track), .model = model, .isActive = true })
                         .frame(ui::size(560, 172))
                         .frame(ui::size(area.width, area.height))
                         .background(scheme == ColorScheme::dark ? Color::black : Color::white)
                         .environment<IslandLayoutScaleKey>({ 1, 2 })
                         .colorScheme(scheme);
        testing::LaidOutView laid(shown, ProposedSize { area.width, area.height }, {}, &shaper, &loop.main());
        loop.runUntilIdle();
        laid.root().update();
        QPainterCanvas canvas(area, 2, { 0.16, 0.17, 0.2, 1 });
        laid.draw(canvas);
        return test::matchesReference(canvas, file);
    }
};

TEST_F(HomePictures, TheHomePageItsSectionsArrangingAndAnEmptyPage) {
    for (double scale : { 1.0, 1.25 }) {
        const std::string suffix = scale == 1 ? "-1x.png" : "-125.png";
        setScale(scale);
        setHome({ S::nowPlaying, S::actions, S::recents, S::widgets });
        play();
        if (!presentation->isExpanded()) expand();
        // The library is set before this, so page 2 already holds the sections to be drawn.
        presentation->expandedPage = ContentView::ExpandedPage(2);
        EXPECT_TRUE(drawPanel("home-page" + suffix));
        // Page 2 stays the expanded page throughout; each section is shown alone by swapping the
        // library under it.
        for (const auto& [name, sections] : std::vector<std::pair<std::string, std::vector<S>>> {
                 { "now-playing", { S::nowPlaying } }, { "controls", { S::actions } }, { "recents", { S::recents } }, { "widgets", { S::widgets } } }) {
            setHome(sections);
            EXPECT_TRUE(drawPanel("home-section-" + name + suffix)) << name;
        }
        // The loop above left only the widgets on the page, so all four sections are put back
        // before arranging.
        setHome({ S::nowPlaying, S::actions, S::recents, S::widgets });
        presentation->beginArrangingSections(2);
        loop.advance(0.15);
        EXPECT_TRUE(drawPanel("home-arranging" + suffix));
        // Arranging has to end here, or the empty page would be drawn in its editing mode.
        presentation->endWidgetAndSectionEditing();
        presentation->expandedPage = ContentView::ExpandedPage(9);
        EXPECT_TRUE(drawPanel("home-empty-page" + suffix));
        presentation->expandedPage = ContentView::ExpandedPage(2);
    }
}

TEST_F(HomePictures, TheCombinedMenuAtTheFractionsLimits) {
    setScale(1);
    // Only the two sections that share the combined menu, so the fraction decides how the page is
    // divided.
    setHome({ S::actions, S::recents });
    expand();
    presentation->expandedPage = ContentView::ExpandedPage(2);
    // The limits mirror each other: controls at 0.28 leave 0.72 for the recents, and controls at
    // 0.72 leave 0.28.
    for (const auto& [name, fraction] : std::vector<std::pair<std::string, double>> { { "narrowest", 0.28 }, { "even", 0.5 }, { "widest", 0.72 } }) {
        model->combinedMenuControlsFraction = fraction;
        // Smaller margins than the default, which leaves room for docks.
        EXPECT_TRUE(drawPanel("home-combined-menu-" + name + ".png", 80, 40)) << name;
    }
}

TEST_F(HomePictures, TheNowPlayingCardWithAndWithoutATrack) {
    play();
    for (const auto scheme : { ColorScheme::dark, ColorScheme::light }) {
        const std::string s = scheme == ColorScheme::dark ? "dark" : "light";
        EXPECT_TRUE(drawCard(model->nowPlaying.get(), scheme, "now-playing-card-track-" + s + ".png"));
        // The model still holds the track from play(), so this picture rests on the card's own
        // empty track and not on an empty model.
        EXPECT_TRUE(drawCard(std::nullopt, scheme, "now-playing-card-none-" + s + ".png"));
    }
}

TEST_F(HomePictures, TheDocksBesideAndBelowTheIsland) {
    for (double scale : { 1.0, 1.1 }) {
        const std::string suffix = scale == 1 ? "-1x.png" : "-110.png";
        setScale(scale);
        setHome({ S::nowPlaying, S::actions, S::widgets });
        play();
        if (!presentation->isExpanded()) expand();
        presentation->expandedPage = ContentView::ExpandedPage(2);
        test::closeEveryPane(*presentation);
        presentation->showPrimaryDock(PrimaryDock::pages);
        EXPECT_TRUE(drawPanel("docks-pages-and-recents" + suffix));
        presentation->showPrimaryDock(PrimaryDock::actions);
        EXPECT_TRUE(drawPanel("docks-actions" + suffix));
        // The dock is closed before the settings open, so that the settings picture does not start
        // from the actions dock.
        presentation->closePrimaryDock();
        presentation->openSettings(SettingsSection::general);
        EXPECT_TRUE(drawPanel("docks-settings" + suffix));
        test::closeEveryPane(*presentation);
        // The tile is set directly, without asking the shelf to load any windows.
        presentation->activeWindowShelfTile = model->recentAppTiles->front();
        EXPECT_TRUE(drawPanel("docks-window-shelf" + suffix));
        test::closeEveryPane(*presentation);
        presentation->recentAppsDockActionTile = model->recentAppTiles->front();
        EXPECT_TRUE(drawPanel("docks-recents-menu" + suffix));
        // Cleared by hand, so the menu is not still open when the next scale begins.
        presentation->recentAppsDockActionTile = std::nullopt;
    }
}

}
}
