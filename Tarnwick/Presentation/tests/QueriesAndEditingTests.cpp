/*
 * Runs an island presentation on the simulated machine and checks what its queries answer for a
 * given geometry and model state, how editing modes and panes shut one another out, and how the
 * settings pane picks a section and takes measurements. Tests that need an open island hover over
 * it first, then assign properties or call commands and read the result back with get(). Assigning
 * a property can change others, so the order of the assignments is part of what is tested. Work
 * that is put off to the virtual loop shows only after loop.runUntilIdle().
 */
#include <cmath>

#include "Tarnwick/Presentation/tests/PresentationFixture.hpp"

namespace tarnwick::test {
namespace queriesandeditingtests {

namespace {

struct Queries : PresentationFixture {
    // The origin is at the bottom left, so the notch is centred at the top edge: on a 1512 x 982
    // screen a 200 x 32 notch starts at (656, 950). The compact width follows from the notch, 200
    // + 200 = 400, while the expanded size is the same for every call. Leaving out the scale sets
    // it back to 1.
    void setGeometry(double screenWidth, double screenHeight, double notchWidth, double notchHeight, bool notch,
                     double scale = 1) {
        presentation.geometry.modify([&](NotchGeometry& g) {
            g.screenFrame = Rect(0, 0, screenWidth, screenHeight);
            g.notchRect = Rect((screenWidth - notchWidth) / 2, screenHeight - notchHeight, notchWidth, notchHeight);
            g.compactSize = { notchWidth + 200, notchHeight };
            g.expandedSize = { 600, 300 };
            g.expandedScale = scale;
            g.hasPhysicalNotch = notch;
        });
    }
    static IslandEvent event() {
        IslandEvent e;
        e.id = Uuid::random();
        e.title = "Copied";
        return e;
    }
};

TEST_F(Queries, AFreshIslandUsesTheFallbackGeometryAndShowsPopups) {
    const NotchGeometry& g = presentation.geometry.get();
    EXPECT_EQ(g.screenFrame, Rect(0, 0, 1440, 900));
    // The fallback notch is centred and touches the top edge: 610 + 220 / 2 = 720 is half of 1440,
    // and 862 + 38 = 900.
    EXPECT_EQ(g.notchRect, Rect(610, 862, 220, 38));
    EXPECT_EQ(g.compactSize, Size(456, 54));
    EXPECT_EQ(g.expandedSize, Size(408, 286));
    EXPECT_TRUE(g.hasPhysicalNotch && g.isBuiltInDisplay);
    EXPECT_TRUE(presentation.showsPopups.get());
    EXPECT_EQ(presentation.expandedPage.get(), model.defaultPageID());
}

TEST_F(Queries, SizesAndRadiiFollowWhatTheCompactIslandShows) {
    setGeometry(1512, 982, 200, 32, true);
    struct Case { const char* name; std::function<void()> apply; Size size; double radius; bool visible; };
    // The rows build on one another, because nothing undoes an apply: the card row still has the
    // event of the row before, and the last row has both but may not show them. Moving a row
    // changes what the later ones must expect. Above the notch height of 32 the event adds 30 and
    // the card 76.
    const std::vector<Case> cases {
        { "nothing", [] {}, { 400, 32 }, 27, false },
        { "event", [&] { model.activeEvent = event(); }, { 380, 62 }, 24, true },
        { "accessory card and event", [&] { model.accessoryCard = AccessoryConnectionSnapshot {}; }, { 430, 108 }, 38, true },
        { "no pop-ups here", [&] { presentation.showsPopups = false; }, { 400, 32 }, 27, false },
    };
    for (const auto& c : cases) {
        c.apply();
        EXPECT_EQ(presentation.islandSize(), c.size) << c.name;
        EXPECT_EQ(presentation.compactBottomCornerRadius(), c.radius) << c.name;
        EXPECT_EQ(presentation.isIslandVisible(), c.visible) << c.name;
    }
    // The last row switched pop-ups off. They must be on again, or the card and the event would
    // not count in the sizes below.
    presentation.showsPopups = true;
    setGeometry(600, 400, 200, 32, true);
    // The card took a width of 430 on the large screen; here the cap is 372, so the island becomes
    // narrower than that.
    EXPECT_DOUBLE_EQ(presentation.islandSize().width, 600 * 0.62) << "the cap wins over the minimum";
    // Same card and event, but no physical notch: each height is 26 less than in the table, 82
    // instead of 108 and, once the card is gone, 36 instead of 62.
    setGeometry(1512, 982, 200, 32, false);
    EXPECT_EQ(presentation.islandSize().height, 82);
    EXPECT_EQ(presentation.headerTopInset(), 6);
    model.accessoryCard = std::nullopt;
    EXPECT_EQ(presentation.islandSize().height, 36);
    open();
    EXPECT_EQ(presentation.islandSize(), Size(600, 300)) << "an open island with an event";
}

TEST_F(Queries, ACommunicationCardScalesOneAndTheContentHeightDividesApart) {
    setGeometry(1512, 982, 200, 32, true, 1.25);
    open();
    EXPECT_EQ(presentation.effectiveScale(), 1.25);
    // This local hides the fixture's open() for the rest of the test, so the island has to be
    // opened before it. The sum is 785.6 - 25.6 - 14 + 22.5 - 48 = 720.5.
    const double open = presentation.maximumContentHeight();
    EXPECT_DOUBLE_EQ(open, 982 / 1.25 - 32 / 1.25 - 14 + 22.5 - 48);
    model.communicationActivity = CommunicationActivity { CallCommunicationState { "c" } };
    // The fixture's tick does not make this call, so the test passes the activity on itself.
    presentation.updateHeaderCommunicationPolicy(model.communicationActivity.get(), false);
    EXPECT_EQ(presentation.effectiveScale(), 1.0);
    // Only the screen height is now taken at scale 1. The notch is still divided by the 1.25 of
    // the geometry, which gives 982 - 25.6 - 39.5 = 916.9.
    EXPECT_DOUBLE_EQ(presentation.maximumContentHeight(), 982 - 32 / 1.25 - 14 + 22.5 - 48);
    // The screen is lower than its notch: 20 - 32 - 39.5 = -51.5, and a negative height is
    // reported as 0.
    setGeometry(100, 20, 50, 32, true);
    EXPECT_EQ(presentation.maximumContentHeight(), 0);
}

TEST_F(Queries, MeasuredPanelHeightsAndShelfWidthsAreClampedAndChecked) {
    open();
    presentation.setWifiPanelHeight(200);
    EXPECT_EQ(presentation.wifiPanelHeight.get(), std::nullopt) << "no radio panel open";
    // Heights are accepted only while the panel is open, so the toggle has to come before the
    // table.
    presentation.toggleCrownSlot(EarSlot::wifi);
    EXPECT_EQ(presentation.expandedContentInset(), 8);
    struct Case { double height; std::optional<double> stored; };
    // Heights are rounded up and kept within 120 to 425: 300.1 becomes 301 and 90.2 becomes 120.
    // The rows after 1000 rely on the 425 it leaves behind: clamping would turn 0 and -3 into 120,
    // so the unchanged value shows that they are dropped.
    for (const auto& c : std::vector<Case> { { 90.2, 120 }, { 300.1, 301 }, { 1000, 425 }, { 0, 425 }, { -3, 425 },
                                             { INFINITY, 425 }, { NAN, 425 } }) {
        presentation.setWifiPanelHeight(c.height);
        EXPECT_EQ(presentation.wifiPanelHeight.get(), c.stored) << c.height;
    }
    const Tile mail = app("com.example.Mail");
    presentation.openWindowShelf(mail);
    // A width counts only if it carries the id of the tile whose shelf is open, so a late result
    // for another tile cannot resize this one.
    presentation.setWindowShelfFittedPaneWidth(500, Uuid::random());
    EXPECT_EQ(presentation.windowShelfFittedPaneWidth.get(), std::nullopt) << "another tile's measurement";
    presentation.setWindowShelfFittedPaneWidth(500, mail.id);
    EXPECT_EQ(presentation.windowShelfFittedPaneWidth.get(), 500);
    // Zero clears the stored width, unlike the panel height above, where zero leaves the old value
    // in place.
    presentation.setWindowShelfFittedPaneWidth(0, mail.id);
    EXPECT_EQ(presentation.windowShelfFittedPaneWidth.get(), std::nullopt);
    EXPECT_EQ(presentation.recentAppsDockMenuSize(), Size(360, 96));
}

TEST_F(Queries, PanesAndDocksAreVisibleOnlyOnAnOpenIsland) {
    // The flag can be set while the island is closed; the pane counts as visible only when the
    // island is expanded as well.
    presentation.isFilesOpen.set(true);
    EXPECT_FALSE(presentation.isFilesPaneVisible());
    open();
    presentation.openFiles();
    EXPECT_TRUE(presentation.isFilesPaneVisible());
    EXPECT_TRUE(presentation.isShowingHome() == false);
    presentation.closeFiles();
    // Arranging still counts as showing home but not as a plain page, and the primary docks are
    // held back meanwhile.
    presentation.isArrangingSections = true;
    EXPECT_TRUE(presentation.isShowingHome());
    EXPECT_FALSE(presentation.isOnPlainPage());
    EXPECT_FALSE(presentation.canShowPrimaryDocks());
    presentation.isArrangingSections = false;
    const int pages = int(model.pageIDs().size());
    // Without a page id the editor is for a new page, which takes one more place in the dock until
    // the editor closes.
    presentation.openPageEditor(std::nullopt, false);
    EXPECT_EQ(presentation.pageDockItemCount(), pages + 1);
    presentation.closePageEditor();
    EXPECT_EQ(presentation.pageDockItemCount(), pages);
    // An empty action dock still counts one item, and editing adds another.
    model.actionDockTiles = std::vector<Tile> {};
    EXPECT_EQ(presentation.actionDockItemCount(), 1);
    presentation.beginActionDockEditing();
    EXPECT_EQ(presentation.actionDockItemCount(), 2);
    model.communicationActivity = CommunicationActivity { CallCommunicationState { "c" } };
    presentation.updateHeaderCommunicationPolicy(model.communicationActivity.get(), false);
    EXPECT_TRUE(presentation.isActionDockVisible()) << "an edited action dock stays under a card";
    EXPECT_FALSE(presentation.paneSnapshot().allowsPaging());
}

struct Editing : PresentationFixture {};

TEST_F(Editing, WidgetEditingComesWithSectionArrangingAndEndsWithIt) {
    open();
    // The page is set before editing starts, because editing takes note of the page that is
    // showing at that moment.
    presentation.expandedPage = 2;
    // This one assignment also turns on section arranging and chooses the page and the module to
    // edit.
    presentation.isEditingGlanceLayout = true;
    EXPECT_TRUE(presentation.isArrangingSections.get());
    EXPECT_EQ(presentation.editingGlancePage, IslandExpandedPage(2));
    EXPECT_TRUE(presentation.editingGlanceModule.get()) << "a widget of the visible carousel page";
    presentation.isWeatherSettingsPopoverOpen = true;
    // The link works in the other direction too: ending the arranging clears the layout editing,
    // its popover and the chosen module.
    presentation.isArrangingSections = false;
    EXPECT_FALSE(presentation.isEditingGlanceLayout.get());
    EXPECT_FALSE(presentation.isWeatherSettingsPopoverOpen.get());
    EXPECT_FALSE(presentation.editingGlanceModule.get());
}

TEST_F(Editing, DockEditingModesExcludeEachOther) {
    open();
    presentation.openPageEditor(std::nullopt, false);
    // An assertion, since the later check that the draft is gone would prove nothing if there had
    // been none.
    ASSERT_EQ(presentation.pageEditorDraftSymbol.get(), "square.grid.2x2");
    presentation.beginActionDockEditing();
    EXPECT_FALSE(presentation.isPageEditorOpen.get());
    EXPECT_EQ(presentation.pageEditorDraftSymbol.get(), std::nullopt) << "drafts are discarded";
    EXPECT_TRUE(presentation.isEditingActionDock.get());
    presentation.beginPageEditing();
    EXPECT_FALSE(presentation.isEditingActionDock.get());
    EXPECT_TRUE(presentation.isEditingPages.get());
    // Page editing is already on, so the second begin must return without closing the notification
    // centre that was opened in between.
    presentation.openNotificationCenter();
    presentation.beginPageEditing();
    EXPECT_TRUE(presentation.isNotificationCenterOpen.get()) << "already on: nothing closes";
}

TEST_F(Editing, AHomeActionTileEditorEndsWidgetAndSectionEditingEvenForTheSameTile) {
    open();
    presentation.isArrangingSections = true;
    const Uuid tile = Uuid::random();
    presentation.editingHomeActionTileID = tile;
    EXPECT_FALSE(presentation.isArrangingSections.get());
    presentation.isArrangingSections = true;
    // The value is equal to the stored one, yet the assignment must still end the arranging.
    // Skipping equal values here would leave both modes on at once.
    presentation.editingHomeActionTileID = tile;
    EXPECT_FALSE(presentation.isArrangingSections.get());
    presentation.editingHomeActionTileID = std::nullopt;
    EXPECT_TRUE(expanded());
}

TEST_F(Editing, OpeningThePageEditorAgainOnlyTogglesTheDeletionConfirmation) {
    open();
    const int page = model.pageIDs().front();
    presentation.openPageEditor(page, true);
    // Asking for the confirmation is not enough: it appears only for a page the library allows to
    // be deleted.
    EXPECT_EQ(presentation.isConfirmingPageDeletion.get(), model.pageLibrary->canDelete(page));
    // A changed draft serves as the marker: if the second call started the editor afresh, the star
    // would be lost.
    presentation.pageEditorDraftSymbol = std::string("star");
    presentation.openPageEditor(page, false);
    EXPECT_FALSE(presentation.isConfirmingPageDeletion.get());
    EXPECT_EQ(presentation.pageEditorDraftSymbol.get(), "star");
}

TEST_F(Editing, CommandsCloseTheOtherPanesFirst) {
    open();
    presentation.openPasswords();
    presentation.openFiles();
    EXPECT_FALSE(presentation.isPasswordsOpen.get());
    presentation.openPasswords();
    EXPECT_FALSE(presentation.isFilesOpen.get());
    EXPECT_TRUE(presentation.isPasswordsOpen.get());
    presentation.toggleCrownSlot(EarSlot::none);
    EXPECT_TRUE(presentation.isPasswordsOpen.get()) << "none does nothing at all";
    presentation.toggleCrownSlot(EarSlot::wifi);
    EXPECT_EQ(presentation.activeCrownSlot.get(), EarSlot::wifi);
    // A second toggle of the same slot closes it and goes to the recent apps page or its default.
    presentation.toggleCrownSlot(EarSlot::wifi);
    EXPECT_EQ(presentation.activeCrownSlot.get(), std::nullopt);
    EXPECT_EQ(presentation.expandedPage.get(), presentation.recentAppsPageOrDefault());
    Tile link;
    link.action = TileAction { TileAction::Kind::openURL, "https://example.com", 0 };
    presentation.openWindowShelf(link);
    EXPECT_FALSE(presentation.activeWindowShelfTile.get());
}

TEST_F(Editing, TheBackCommandOpensSettingsOnAPlainPageAndReturnsHomeFromThem) {
    open();
    presentation.openSettingsOrCloseTopPane();
    EXPECT_TRUE(presentation.settingsSection.get());
    // The carousel is moved off its first page so that the reset to 0 on the way home can be seen.
    presentation.glanceCarouselPage = 1;
    presentation.openSettingsOrCloseTopPane();
    EXPECT_FALSE(presentation.settingsSection.get());
    EXPECT_EQ(presentation.expandedPage.get(), presentation.homePageOrDefault());
    EXPECT_EQ(presentation.glanceCarouselPage.get(), 0);
}

struct SettingsPane : PresentationFixture {};

TEST_F(SettingsPane, OpeningWithoutASectionTakesTheFirstOfTheTabOrderThatApplies) {
    model.settingsTabOrder = SettingsTabOrder { { SettingsSection::displays, SettingsSection::communications } };
    open();
    presentation.openSettings(std::nullopt);
    EXPECT_EQ(presentation.settingsSection.get(), SettingsSection::communications) << "one display: no displays section";
    presentation.closeSettings();
    // With a second display the first entry of the tab order applies. The loop runs before
    // settings open again, so that work queued by the change is done.
    sim.screens.setDisplays({ platform::sim::DisplaySpec::builtInWithNotch(), platform::sim::DisplaySpec::external() });
    loop.runUntilIdle();
    presentation.openSettings(std::nullopt);
    EXPECT_EQ(presentation.settingsSection.get(), SettingsSection::displays);
}

TEST_F(SettingsPane, MeasurementsApplyOnALaterTurnAndTheLastOneWins) {
    open();
    presentation.openSettings(SettingsSection::general);
    // Four measurements arrive in one turn and nothing is stored yet. After the loop has run only
    // the last one shows, 310.2 rounded up to 311.
    presentation.recordSettingsContentHeight(SettingsSection::behavior, 400);
    presentation.recordSettingsContentHeight(SettingsSection::general, -1);
    presentation.recordSettingsContentHeight(SettingsSection::general, 300);
    presentation.recordSettingsContentHeight(SettingsSection::general, 310.2);
    EXPECT_EQ(presentation.settingsContentHeight.get(), std::nullopt);
    loop.runUntilIdle();
    EXPECT_EQ(presentation.settingsContentHeight.get(), 311);
    presentation.settingsSection = SettingsSection::behavior;
    EXPECT_EQ(presentation.settingsContentHeight.get(), 311) << "kept until the new section is measured";
    presentation.recordSettingsContentHeight(SettingsSection::behavior, 200);
    // The section changes before the loop runs, so the pending 200 must not be applied to the
    // section now open.
    presentation.settingsSection = SettingsSection::general;
    loop.runUntilIdle();
    EXPECT_EQ(presentation.settingsContentHeight.get(), 311) << "a section change drops pending measurements";
}

TEST_F(SettingsPane, AnUnchangedMeasurementChangesNothing) {
    open();
    presentation.openSettings(SettingsSection::general);
    presentation.recordSettingsContentHeight(SettingsSection::general, 299.5);
    loop.runUntilIdle();
    int heights = 0;
    // dropFirst skips the value that is sent on subscribing, so the counter sees later changes
    // only.
    auto watching = presentation.settingsContentHeight.publisher().dropFirst().sink([&](const auto&) { ++heights; });
    // Both 299.5 and 299.2 round up to 300, so the second one must not publish anything.
    presentation.recordSettingsContentHeight(SettingsSection::general, 299.2);
    loop.runUntilIdle();
    EXPECT_EQ(heights, 0);
    EXPECT_EQ(presentation.settingsContentHeight.get(), 300);
}

TEST_F(SettingsPane, ReopeningTheOpenSectionResetsNothingButEndsEditing) {
    open();
    presentation.openSettings(SettingsSection::general);
    // The step and the revision are the markers here: opening the section afresh would disturb
    // them, assigning the section already open must not.
    presentation.faceUnlockSetup.step = FaceUnlockSetupFlowModel::Step::intro;
    const auto revision = presentation.settingsContentMeasurementRevision;
    presentation.isArrangingSections.set(true);
    presentation.settingsSection = SettingsSection::general;
    EXPECT_EQ(presentation.faceUnlockSetup.step.get(), FaceUnlockSetupFlowModel::Step::intro);
    EXPECT_EQ(presentation.settingsContentMeasurementRevision, revision);
    EXPECT_FALSE(presentation.isArrangingSections.get());
}

TEST_F(SettingsPane, TypingInASettingsFieldKeepsTheIslandOpenExceptForAnOutsideClick) {
    bool typing = true;
    // The hook is static and its lambda refers to a local variable, so it has to be cleared before
    // the test returns. The checks after it use EXPECT, which lets a failing test still reach that
    // line.
    IslandPresentation::keyWindowEditsText = [&] { return typing; };
    open();
    presentation.openSettings(SettingsSection::general);
    // Two seconds are 40 ticks with the pointer outside, and the text editing alone has to hold
    // the island open.
    hover(false, 2);
    EXPECT_TRUE(expanded());
    presentation.dismissFromOutsideClick();
    EXPECT_FALSE(expanded());
    IslandPresentation::keyWindowEditsText = nullptr;
}

TEST_F(SettingsPane, APreviewResultForAnotherRequestIsIgnored) {
    open();
    presentation.openSettings(SettingsSection::general);
    const Uuid request = Uuid::random();
    presentation.settingsAccessoryPreview = IslandPresentation::SettingsAccessoryPreviewContext { request, false };
    EXPECT_TRUE(presentation.isSettingsAccessoryPreviewPending(request));
    // The id does not match, so the request stays pending and its own answer can still arrive.
    presentation.resolveSettingsAccessoryPreview(Uuid::random(), std::string("card"));
    EXPECT_TRUE(presentation.isSettingsAccessoryPreviewPending(request));
    presentation.resolveSettingsAccessoryPreview(request, std::string("card"));
    EXPECT_EQ(presentation.settingsAccessoryPreview->value().accessoryID, "card");
    EXPECT_FALSE(presentation.isSettingsAccessoryPreviewPending(request));
    // An empty result for the matching request removes the whole preview, even after a card was
    // found.
    presentation.resolveSettingsAccessoryPreview(request, std::nullopt);
    EXPECT_FALSE(presentation.settingsAccessoryPreview.get());
}

}

}  // namespace queriesandeditingtests
}
