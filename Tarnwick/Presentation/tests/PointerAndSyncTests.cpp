/*
 * Checks when the island opens and closes in response to the pointer, its delays, a pin, keep-open
 * modes and clicks outside it, and what a style sync saves or restores along the way. Tests move
 * time on with ticks, hovers or the loop and then read whether the island is expanded. Hover tests
 * bracket a delay between a wait that is too short and one that is long enough. The tables of
 * modes and refusals build a new presentation for each entry, so one entry's state cannot hold the
 * island open for the next.
 */
#include <functional>

#include "Tarnwick/Files/FilesActivitySession.hpp"
#include "Tarnwick/Glances/CalendarGlanceService.hpp"
#include "Tarnwick/Glances/RemindersGlanceService.hpp"
#include "Tarnwick/Passwords/PasswordVault.hpp"
#include "Tarnwick/Presentation/tests/PresentationFixture.hpp"
#include "Tarnwick/SystemServices/WeatherGlanceService.hpp"

namespace tarnwick::test {
namespace pointerandsynctests {

namespace {

using Style = IslandViewModel::PresentationStyle;

struct Hover : PresentationFixture {};

TEST_F(Hover, OpensAtTheFirstTickAtOrAfterTheExpandDelay) {
    const double start = Clock::uptime();
    tick(true);  // the hover starts here
    int ticks = 1;
    // The limit of ten ticks makes an island that never opens fail the test instead of looping
    // forever.
    while (!expanded() && ticks < 10) {
        // Read before the tick, because the tick itself moves the clock on. The island must be
        // open after exactly those ticks that began 0.2 or more after the start, neither one
        // earlier nor one later.
        const bool due = Clock::uptime() - start >= 0.2;
        tick(true);
        ++ticks;
        EXPECT_EQ(expanded(), due) << "tick " << ticks;
    }
    EXPECT_TRUE(expanded());
    EXPECT_LE(ticks, 6);
}

TEST_F(Hover, OpeningAsksTheWidgetsServicesForFreshReadingsOnce) {
    model.compactIslandExpandDelay = 0;
    tick(true);
    ASSERT_TRUE(expanded());
    // The pointer is still over an island that is already open; this tick must not ask again, so
    // the counts stay at 1.
    tick(true);
    EXPECT_EQ(model.weather->refreshRequests(), 1);
    EXPECT_EQ(model.calendarGlance->refreshRequests(), 1);
    EXPECT_EQ(model.remindersGlance->refreshRequests(), 1);
    EXPECT_FALSE(model.calendarGlance->lastRefreshForced());
}

TEST_F(Hover, AnExpandDelayOfZeroOpensAtTheFirstTick) {
    model.compactIslandExpandDelay = 0;
    tick(true);
    EXPECT_TRUE(expanded());
}

TEST_F(Hover, SwitchedOffItNeverOpensAndLeavesNoHoverStart) {
    model.compactIslandExpandsOnHover = false;
    hover(true, 2);
    EXPECT_FALSE(expanded());
    // A start time left behind could later pass for hover time already served if the setting were
    // switched on again.
    EXPECT_EQ(presentation.pointerHoverBeganAt, std::nullopt);
}

TEST_F(Hover, LeavingCollapsesAfterTheCollapseDelayOntoTheDefaultPage) {
    open();
    presentation.stepPage(1, false);
    // Guards the last check: if the step had stayed on the default page, returning to it would
    // prove nothing.
    ASSERT_NE(presentation.expandedPage.get(), model.defaultPageID());
    // Still open after 0.75 and closed after another 0.1, so the collapse falls between 0.75 and
    // 0.85 after the pointer left.
    hover(false, 0.75);
    EXPECT_TRUE(expanded());
    hover(false, 0.1);
    EXPECT_FALSE(expanded());
    EXPECT_EQ(presentation.expandedPage.get(), model.defaultPageID());
}

TEST_F(Hover, ReturningWithinTheCollapseDelayKeepsItOpen) {
    open();
    hover(false, 0.5);
    hover(true, 0.1);
    // The pointer has now been away for 1.0 in total, longer than the delay, but its return in
    // between started the count afresh. Only the further 0.4, making 0.9 in one stretch, closes
    // the island.
    hover(false, 0.5);
    EXPECT_TRUE(expanded());
    hover(false, 0.4);
    EXPECT_FALSE(expanded());
}

TEST_F(Hover, ACollapseDelayOfZeroCollapsesInTheSameTick) {
    open();
    model.compactIslandCollapseDelay = 0;
    tick(false);
    EXPECT_FALSE(expanded());
}

TEST_F(Hover, AfterAWindowSelectionItReopensOnlyOnceThePointerLeftAndCameBack) {
    open();
    presentation.collapseAfterWindowSelection();
    EXPECT_FALSE(expanded());
    // Far longer than the expand delay, so it is the gate and not the timer that keeps the island
    // closed here.
    hover(true, 1);
    EXPECT_FALSE(expanded()) << "the pointer never left";
    // Leaving lifts the gate but earns no immediate opening: the next hover starts from zero and
    // has to last the full delay.
    tick(false);
    tick(true);
    EXPECT_FALSE(expanded()) << "the normal delay again";
    hover(true, 0.3);
    EXPECT_TRUE(expanded());
}

TEST_F(Hover, AHeldIslandStaysOpenUntilThePointerHasReachedIt) {
    presentation.isHeldUntilInteraction = true;
    // The hold opens the island through the sync alone, with no pointer near it.
    presentation.syncPresentationStyle();
    hover(false, 3);
    EXPECT_TRUE(expanded());
    // A single tick over the island uses up the hold; from then on, leaving collapses it after the
    // usual delay.
    tick(true);
    hover(false, 0.9);
    EXPECT_FALSE(expanded());
}

TEST_F(Hover, APinnedIslandStaysOpenAndTogglingThePinCancelsAPendingCollapse) {
    open();
    // Short of the collapse delay, so the collapse is scheduled but has not run when the pin is
    // toggled.
    hover(false, 0.3);
    ASSERT_TRUE(presentation.collapseWorkItem);
    presentation.togglePin();
    EXPECT_FALSE(presentation.collapseWorkItem);
    EXPECT_FALSE(presentation.pointerIsActive);
    hover(false, 2);
    EXPECT_TRUE(expanded());
    // With the pointer away, the pin was all that held the island, so it closes at once, without
    // another collapse delay.
    presentation.togglePin();
    EXPECT_FALSE(expanded());
}

TEST_F(Hover, APresentationReleasedWhileACollapseIsPendingCollapsesNothingLater) {
    // A presentation of its own, since the test destroys it while its collapse is still pending.
    auto island = std::make_unique<IslandPresentation>(model);
    island->activatePointer();
    island->updatePointerHover(false);
    ASSERT_TRUE(island->collapseWorkItem);
    int changes = 0;
    const auto watch = island->objectWillChange.connect([&] { ++changes; });
    island.reset();
    // Runs past the moment the collapse was due. Work that still referred to the destroyed
    // presentation would act on it here.
    loop.advance(1);
    EXPECT_EQ(changes, 0) << "a collapse reached the released presentation";
}

// Each mode on its own holds an open island open without the pointer.
TEST_F(Hover, EachKeepOpenModeHoldsTheIsland) {
    const std::vector<std::pair<const char*, std::function<void(IslandPresentation&)>>> modes {
        { "lesson at step 11", [](IslandPresentation& p) {
              // Eleven outcomes put the lesson at its last holding step; with twelve it lets go,
              // as a later test shows. The finished lesson below, with all fifteen, holds again.
              IslandNavigationLesson lesson;
              lesson.outcomes.assign(11, IslandNavigationLesson::Outcome::completed);
              p.navigationLesson = lesson;
          } },
        { "finished lesson", [](IslandPresentation& p) {
              IslandNavigationLesson lesson;
              lesson.outcomes.assign(15, IslandNavigationLesson::Outcome::completed);
              p.navigationLesson = lesson;
          } },
        { "feature practice", [](IslandPresentation& p) {
              p.featurePractice = IslandFeaturePractice { IslandLearningTopic::widgets, {}, {} };
          } },
        { "combined menu resizing", [](IslandPresentation& p) { p.setResizingCombinedMenu(true); } },
        { "detached dock menu", [](IslandPresentation& p) { p.setActiveDetachedDockMenu(DetachedDock::pages); } },
        { "home actions", [](IslandPresentation& p) { p.isEditingHomeActions = true; } },
        { "crown editor lane", [](IslandPresentation& p) { p.crownEditorLane = EarPosition::left; } },
        { "arranging sections", [](IslandPresentation& p) { p.isArrangingSections = true; } },
        { "page dock editing", [](IslandPresentation& p) { p.beginPageEditing(); } },
        { "page editor", [](IslandPresentation& p) { p.openPageEditor(std::nullopt, false); } },
        { "settings popover", [](IslandPresentation& p) {
              p.openSettings(SettingsSection::general);
              p.settingsHeaderPopoverIsPresented = true;
          } },
        { "Files rename", [](IslandPresentation& p) {
              // The flag belongs to the Files session and is set once Files is open, as it stands
              // for an interaction inside that pane.
              p.openFiles();
              p.filesSession->keepsIslandOpen = true;
          } },
        { "Files drag", [](IslandPresentation& p) {
              p.openFiles();
              p.isFilesDragTargeted = true;
          } },
        { "Passwords interaction", [](IslandPresentation& p) {
              // The vault is supplied before the pane opens, and the flag is then set on that same
              // vault.
              p.practiceVault.set(std::make_shared<PasswordVault>());
              p.openPasswords();
              p.practiceVault.get()->keepsActionsOpen = true;
          } },
    };
    for (const auto& [name, apply] : modes) {
        IslandPresentation island(model);
        island.activatePointer();
        // Applied while the island is open and before the pointer leaves, so the mode is what has
        // to prevent the collapse.
        apply(island);
        island.updatePointerHover(false);
        loop.advance(5);
        // Waiting shows that no timer closes the island; this explicit sync shows that working the
        // style out again from the current state leaves it open too.
        island.syncPresentationStyle();
        EXPECT_TRUE(island.isExpanded()) << name;
    }
}

TEST_F(Hover, AHeldModeReleasesAWaitingWindowSelectionGate) {
    open();
    presentation.collapseAfterWindowSelection();
    ASSERT_EQ(presentation.windowSelectionExpansionGate, WindowSelectionExpansionGate::waitingForExit);
    // Setting the mode is enough to sync the style: the gate is released and the island open with
    // no tick and no call in between. Otherwise the user would have to leave and return before
    // seeing the mode they had entered.
    presentation.isArrangingSections = true;
    EXPECT_EQ(presentation.windowSelectionExpansionGate, WindowSelectionExpansionGate::ready);
    EXPECT_TRUE(expanded());
}

TEST_F(Hover, ALessonInItsLastThreeStepsDoesNotHoldTheIsland) {
    IslandNavigationLesson lesson;
    lesson.outcomes.assign(12, IslandNavigationLesson::Outcome::completed);
    presentation.navigationLesson = lesson;
    // Starts from a closed island, so a lesson that still held it would open it here.
    presentation.syncPresentationStyle();
    EXPECT_FALSE(expanded());
}

struct OutsideClick : PresentationFixture {};

TEST_F(OutsideClick, ClosesAnOpenIslandAndItsPanes) {
    open();
    presentation.openNotificationCenter();
    presentation.dismissFromOutsideClick();
    EXPECT_FALSE(expanded());
    EXPECT_FALSE(presentation.isNotificationCenterOpen.get());
    // The flag covers only the dismissal itself; left set, it would make later changes look like
    // part of an outside click.
    EXPECT_FALSE(presentation.isDismissingFromOutsideClick);
}

TEST_F(OutsideClick, EachRefusalKeepsTheIslandOpen) {
    const std::vector<std::pair<const char*, std::function<void(IslandPresentation&)>>> refusals {
        { "Files menu", [](IslandPresentation& p) {
              p.openFiles();
              p.filesSession->keepsIslandOpen = true;
          } },
        { "Files drag", [](IslandPresentation& p) { p.isFilesDragTargeted = true; } },
        { "Passwords", [](IslandPresentation& p) {
              p.practiceVault.set(std::make_shared<PasswordVault>());
              p.openPasswords();
              p.practiceVault.get()->keepsActionsOpen = true;
          } },
        { "Face Unlock setup", [](IslandPresentation& p) {
              p.openSettings(SettingsSection::general);
              p.faceUnlockSetup.step = FaceUnlockSetupFlowModel::Step::intro;
          } },
        { "setup step", [](IslandPresentation& p) { p.startSetup(IslandSetupStep::welcome); } },
    };
    for (const auto& [name, apply] : refusals) {
        IslandPresentation island(model);
        island.activatePointer();
        apply(island);
        island.dismissFromOutsideClick();
        EXPECT_TRUE(island.isExpanded()) << name;
        // A refused click must change nothing halfway: an island left open but with its pointer
        // marked inactive could collapse at the next sync.
        EXPECT_TRUE(island.pointerIsActive) << name;
    }
}

TEST_F(OutsideClick, OnACompactIslandItDoesNothing) {
    presentation.dismissFromOutsideClick();
    EXPECT_FALSE(expanded());
    // No collapse took place, so no collapse time may be noted; one would start a resume period
    // for a visit that never happened.
    EXPECT_EQ(presentation.pageResumeState.collapsedAt, std::nullopt);
}

TEST_F(OutsideClick, APinnedIslandStaysOpenButItsDocksAndDockEditingClose) {
    open();
    presentation.togglePin();
    presentation.showPrimaryDock(PrimaryDock::pages);
    ASSERT_EQ(presentation.activePrimaryDock.get(), PrimaryDock::pages);
    // The pin protects the island but not what is open on it: the first click closes the page dock
    // and the second, below, ends the dock editing.
    presentation.dismissFromOutsideClick();
    EXPECT_TRUE(expanded());
    EXPECT_EQ(presentation.activePrimaryDock.get(), std::nullopt);
    presentation.beginActionDockEditing();
    presentation.dismissFromOutsideClick();
    EXPECT_FALSE(presentation.isEditingActionDock.get());
}

struct Sync : PresentationFixture {};

TEST_F(Sync, ACollapseSavesWhereTheUserWasBeforeItClosesThePanes) {
    open();
    presentation.stepPage(1, false);
    const auto page = presentation.expandedPage.get();
    presentation.openFiles();
    presentation.updatePointerHover(false);
    loop.advance(0.9);
    ASSERT_FALSE(expanded());
    // Refers into the resume state rather than copying it, so it is only good until that state is
    // saved again or forgotten.
    const auto& saved = presentation.pageResumeState.destination;
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->page, page);
    // The saved copy says Files was open while the live flag is already false. Saving after the
    // panes had closed would have recorded a closed Files and the default page.
    EXPECT_TRUE(saved->filesOpen);
    EXPECT_FALSE(presentation.isFilesOpen.get());
    EXPECT_EQ(presentation.expandedPage.get(), model.defaultPageID());
}

TEST_F(Sync, ReopeningWithinTheResumeDurationReturnsWhereItWas) {
    open();
    presentation.stepPage(1, false);
    const auto page = presentation.expandedPage.get();
    presentation.openFiles();
    presentation.dismissFromOutsideClick();
    // One short of the limit: at 29 the place is still restored, while the next test shows that at
    // exactly 30 it has already expired.
    loop.advance(29);
    presentation.activatePointer();
    EXPECT_EQ(presentation.expandedPage.get(), page);
    EXPECT_TRUE(presentation.isFilesOpen.get());
}

TEST_F(Sync, AfterTheResumeDurationItOpensOnTheDefaultPage) {
    open();
    presentation.stepPage(1, false);
    presentation.dismissFromOutsideClick();
    loop.advance(30);
    presentation.activatePointer();
    EXPECT_EQ(presentation.expandedPage.get(), model.defaultPageID());
}

TEST_F(Sync, APinnedIslandCollapsesForASuspendingAccessoryPreviewAndSettingsStay) {
    open();
    presentation.togglePin();
    presentation.openSettings(SettingsSection::general);
    // Clears any earlier saved place, so an empty collapse time after the preview proves that this
    // kind of collapse does not record one.
    presentation.pageResumeState.forget();
    presentation.settingsAccessoryPreview = IslandPresentation::SettingsAccessoryPreviewContext { Uuid::random(), true };
    presentation.syncPresentationStyle();
    EXPECT_FALSE(expanded());
    EXPECT_EQ(presentation.settingsSection.get(), SettingsSection::general);
    EXPECT_TRUE(presentation.settingsReturnsFromPreview);
    EXPECT_EQ(presentation.pageResumeState.collapsedAt, std::nullopt);
    presentation.clearSettingsAccessoryPreview();
    // With the preview gone, the sync reopens the island on the strength of the pin, and the mark
    // that settings are to return is used up.
    presentation.syncPresentationStyle();
    EXPECT_TRUE(expanded());
    EXPECT_FALSE(presentation.settingsReturnsFromPreview);
}

TEST_F(Sync, ANestedCallChangesNothing) {
    int styles = 0;
    auto counting = presentation.presentationStyle.publisher().dropFirst().sink([&](Style) { ++styles; });
    // Calls the sync again from inside an observer, so a change to this value during the
    // activation re-enters it. The inner call has to return without effect, or the style could be
    // published more than once.
    presentation.isResizingCombinedMenu.onDidSet([&](bool) { presentation.syncPresentationStyle(); });
    presentation.activatePointer();
    EXPECT_EQ(styles, 1);
}

TEST_F(Sync, AThousandIdleTicksAnnounceNothing) {
    open();
    // Lets the collapse finish before the observers are connected, so its own announcements are
    // not counted.
    hover(false, 1);
    ASSERT_FALSE(expanded());
    int announcements = 0;
    auto count = [&] { ++announcements; };
    auto a = presentation.objectWillChange.connect(count);
    auto b = presentation.filesSession->objectWillChange.connect(count);
    auto c = presentation.pageDockActivity.objectWillChange.connect(count);
    auto d = presentation.actionDockActivity.objectWillChange.connect(count);
    auto e = presentation.recentAppsDockActivity.objectWillChange.connect(count);
    auto f = presentation.windowShelfDockActivity.objectWillChange.connect(count);
    // Nothing changes between these ticks, so a tick that assigned an unchanged value and
    // announced it anyway would show up in the count. The pointer is polled constantly, and each
    // needless announcement would cost its observers an update.
    for (int i = 0; i < 1000; ++i) tick(false);
    EXPECT_EQ(announcements, 0);
}

}

}  // namespace pointerandsynctests
}
