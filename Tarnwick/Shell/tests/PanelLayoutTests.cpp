/*
 * Checks the arithmetic that turns what the island shows into sizes, envelopes and the frame of
 * its panel. The path runs from the model and the simulated screens to a geometry, from the
 * geometry and presentation to an envelope, and from the envelope to a panel frame. Most
 * expectations spell out their sum, on a 1920 × 1080 screen with its origin at the bottom left.
 * The geometry is a computed value, so a test has to compute it again after changing the model or
 * the displays.
 */
#include <gtest/gtest.h>

#include "Tarnwick/Shell/IslandLayout.hpp"
#include "Tarnwick/Shell/PanelLayout.hpp"
#include "Tarnwick/Shell/tests/IslandFixture.hpp"

namespace tarnwick {
namespace {

using platform::sim::DisplaySpec;
using Mode = IslandViewModel::CompactIslandMode;

NowPlayingState playing(const char* title) {
    NowPlayingState state;
    state.title = title;
    return state;
}

struct PanelLayout : test::IslandFixture {
    // Scale 1 leaves the expected sizes unmagnified; tests of magnification set their own.
    PanelLayout() { model.islandScale = 1.0; }
    NotchGeometry geometry() {
        // The layout gets a pointer to the first element, so the list is kept in a local that
        // outlives the call.
        const auto screens = sim.screens.screens();
        return layoutGeometry(presentation, &screens.front(), screens);
    }
    Rect frame() {
        const NotchGeometry g = geometry();
        // The geometry is stored before the envelope and frame are computed, so that the
        // presentation and the geometry passed beside it agree. Calling this changes the fixture's
        // presentation.
        presentation.geometry = g;
        return panelFrame(presentation, g, islandEnvelope(presentation, g).envelope, screenCount());
    }
};

TEST_F(PanelLayout, ThePlainCompactIslandFollowsItsReadouts) {
    const NotchGeometry g = geometry();
    // Time and battery at 35 each: 2 × 35 + 16 + 64.
    EXPECT_EQ(g.compactSize, Size(150, 36));
    EXPECT_EQ(g.expandedScale, 1);

    model.clockShowsSeconds = true;  // a wide readout: 2 × 62 + 80
    EXPECT_DOUBLE_EQ(geometry().compactSize.width, 204);
    model.activities = std::vector { IslandActivity::makeTimer({}) };  // plus the activity readout
    // Three readouts at 62 have two gaps of 16, so this is 186 + 32 + 64 = 282, where two readouts
    // had one gap and came to 204.
    EXPECT_DOUBLE_EQ(geometry().compactSize.width, 2 * 62 + 62 + 32 + 64);

    // Never wider than the screen less 120, never below 64.
    sim.screens.setDisplays({ DisplaySpec::external({ 200, 600 }) });
    // The readouts still ask for 282, but the 200 wide screen allows 200 - 120 = 80.
    EXPECT_DOUBLE_EQ(geometry().compactSize.width, 80);
    sim.screens.setDisplays({ DisplaySpec::external({ 150, 600 }) });
    // The cap would give 150 - 120 = 30, so the lower limit wins over it.
    EXPECT_DOUBLE_EQ(geometry().compactSize.width, 64);

    // Playing media, or a housing, keeps the notch-based width (plus 20 for the wide layout).
    model.nowPlaying = playing("Song");
    sim.screens.setDisplays({ DisplaySpec::external() });
    // The seconds set above are still on, which is why the 20 is added here and is absent where a
    // test plays media without them.
    EXPECT_DOUBLE_EQ(geometry().compactSize.width, 366 + 20);
}

TEST_F(PanelLayout, TheIslandScaleIsNormalisedIntoTheGeometry) {
    // 1.13 becomes 1.15, and 3.0 and 0.1 stop at the ends 1.25 and 0.75. Zero and NaN are not
    // pulled to the lower end but give the default 1.05.
    const struct {
        double setting, scale;
    } cases[] = { { 1.0, 1.0 }, { 1.13, 1.15 }, { 3.0, 1.25 }, { 0.1, 0.75 }, { 0, 1.05 }, { std::nan(""), 1.05 } };
    for (const auto& c : cases) {
        model.islandScale = c.setting;
        EXPECT_DOUBLE_EQ(geometry().expandedScale, c.scale) << c.setting;
    }
}

TEST_F(PanelLayout, EnvelopesForEachState) {
    NotchGeometry g = geometry();
    presentation.geometry = g;
    EXPECT_EQ(islandEnvelope(presentation, g), (IslandEnvelope { true, g.islandEnvelope(false) }));

    // Off with nothing to show: invisible, same frame; an event pop-up shows it again.
    model.compactIslandMode = Mode::off;
    EXPECT_EQ(islandEnvelope(presentation, g), (IslandEnvelope { false, g.islandEnvelope(false) }));
    IslandEvent event;
    event.title = "Sleeping";
    model.activeEvent = event;
    // The event is shown as a pop-up on a presentation that shows pop-ups, so both are set.
    presentation.showsPopups = true;
    EXPECT_EQ(islandEnvelope(presentation, g), (IslandEnvelope { true, g.popupEnvelope() }));
    // Cleared so that the next card is measured alone and not against a state that might come
    // before it.
    model.activeEvent = std::nullopt;

    model.accessoryCard = AccessoryConnectionSnapshot {};
    EXPECT_EQ(islandEnvelope(presentation, g).envelope, g.cardEnvelope({ 430, 82 }));
    model.accessoryCard = std::nullopt;

    model.communicationActivity = CommunicationActivity { MessageCommunicationState {} };
    EXPECT_EQ(islandEnvelope(presentation, g).envelope, g.cardEnvelope({ 480, 76 }));
    model.communicationActivity = std::nullopt;

    // The now-playing pill: compact width less 32, notch height plus 4.
    model.compactIslandMode = Mode::enabled;
    model.nowPlaying = playing("Song");
    // Playing media changes the compact width, so the geometry taken at the start no longer fits.
    g = geometry();
    // The pill is 366 - 32 = 334 wide, with 36 added on both sides and 48 below: x 757, y 1000,
    // 406 × 84, which ends at 1084, 4 above the screen.
    EXPECT_EQ(islandEnvelope(presentation, g).envelope,
              Rect(960 - (366 - 32) / 2.0 - 36, 1048 - 48, 366 - 32 + 72, 36 + 48));
}

TEST_F(PanelLayout, TheCompactHomeFrameReservesTheDocksAndTheAppsMenu) {
    // Open island 704 × 393.25 at (608, 686.75); its envelope spans x 572 … 1348, widened to half 532.25 for
    // the docks; the apps menu (360 × 213.2, 7.6 below) takes the bottom to 417.95.
    model.glanceWidgetsStacked = false;
    const Rect f = frame();
    // The panel adds 28 beyond the docks on both sides: from 399.75, 1120.5 wide.
    EXPECT_DOUBLE_EQ(f.minX(), 960 - 532.25 - 28);
    EXPECT_DOUBLE_EQ(f.width(), 2 * 532.25 + 56);
    // 686.75 - 7.6 - 213.2 - 48 gives the envelope's bottom at 417.95, and the panel's own 48
    // takes it to 369.95.
    EXPECT_NEAR(f.minY(), 686.75 - 7.6 - 213.2 - 48 - 48, 1e-9);
    EXPECT_DOUBLE_EQ(f.maxY(), 1084);
}

TEST_F(PanelLayout, FilesAndTheWindowShelfLowerTheBottom) {
    presentation.activeWindowShelfTile = app("x");
    const Rect shelf = frame();
    // The shelf is closed before files open, so the two amounts are measured separately.
    presentation.activeWindowShelfTile = std::nullopt;
    presentation.isFilesOpen = true;
    const Rect files = frame();
    // Neither shows home, so the bottom is the open envelope's, lowered.
    EXPECT_NEAR(shelf.minY(), 1080 - (60 + 204) - 48 - 67.6 - 48, 1e-9);
    EXPECT_NEAR(files.minY(), 1080 - (60 + 214) - 48 - 18 - 48, 1e-9);
}

TEST_F(PanelLayout, AMagnifiedFrameKeepsItsTopEdge) {
    const Rect plain = frame();
    model.islandScale = 1.25;
    const Rect scaled = frame();
    // Magnification is about the top, so a larger scale may lower the bottom but must not push the
    // top edge up.
    EXPECT_DOUBLE_EQ(scaled.maxY(), plain.maxY());
    EXPECT_GT(scaled.height(), plain.height());
    EXPECT_NEAR(scaled.midX(), 960, 1e-9);
}

TEST_F(PanelLayout, AdaptiveOpacitySamplesOnlyAnOpenPlainIsland) {
    const auto screen = sim.screens.screens().front();
    presentation.geometry = geometry();
    AdaptiveOpacityConditions c { screen.displayID, screen.frame, true };
    model.surfacePreferences.modify([](IslandSurfacePreferences& p) {
        p.shared.adaptiveOpacityEnabled = true;
        p.shared.backgroundOpacity = 0.5;
    });
    EXPECT_EQ(adaptiveOpacityTarget(presentation, c), std::nullopt) << "compact";

    // The dock stands in for the recent apps only on a page that does not list them itself.
    model.recentAppsPlacement = IslandViewModel::RecentAppsPlacement::ownPage;
    expand();
    model.recentAppTiles = std::vector { app("com.example.Mail") };
    presentation.geometry.modify([](NotchGeometry& g) { g.expandedScale = 1.2; });
    const auto target = adaptiveOpacityTarget(presentation, c);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->baseline, 0.5);
    EXPECT_EQ(target->isDark, false);
    // This rectangle is unmagnified, while the target reports what is on screen, so the width is
    // multiplied by 1.2 and the top stays on the screen's edge.
    const Rect island = islandRect(presentation);
    EXPECT_DOUBLE_EQ(target->islandFrame.width(), island.width() * 1.2);
    EXPECT_DOUBLE_EQ(target->islandFrame.maxY(), 1080);
    ASSERT_EQ(target->companionFrames.size(), 1u);
    EXPECT_DOUBLE_EQ(target->companionFrames[0].width(), 360 * 1.2);

    for (auto change : std::vector<std::function<void(AdaptiveOpacityConditions&)>> {
             [](auto& c) { c.visible = false; }, [](auto& c) { c.islandsHidden = true; },
             [](auto& c) { c.isDormant = true; }, [](auto& c) { c.reduceTransparency = true; } }) {
        // A fresh copy for each change, so every one of the four conditions has to stop the
        // sampling by itself.
        auto changed = c;
        change(changed);
        EXPECT_EQ(adaptiveOpacityTarget(presentation, changed), std::nullopt);
    }
    // The island is still open and the conditions still hold; raising the opacity from 0.5 to 0.92
    // is enough to leave nothing to sample.
    model.surfacePreferences.modify([](IslandSurfacePreferences& p) { p.shared.backgroundOpacity = 0.92; });
    EXPECT_EQ(adaptiveOpacityTarget(presentation, c), std::nullopt);
}

}
}
