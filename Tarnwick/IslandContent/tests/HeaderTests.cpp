// The expanded header on the Sim: its context and lane widths, what stands on each side, the lesson's dimming,
// the header-interaction flag, the navigation and action buttons, the clear-all on the virtual clock and the
// readout buttons, through the view layer's hit testing where a click decides.
#include <functional>

#include <gtest/gtest.h>

#include "Platform/Sim/SimWorkspace.hpp"
#include "Tarnwick/Apps/RecentAppsService.hpp"
#include "Tarnwick/Communication/NotificationHeaderPreviewPolicy.hpp"
#include "Tarnwick/Files/FileOperationCoordinator.hpp"
#include "Tarnwick/Files/FilesHeaderViews.hpp"
#include "Tarnwick/Files/FilesPracticeSandbox.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "Tarnwick/IslandContent/ContentView.hpp"
#include "Tarnwick/IslandContent/BatteryGlyphView.hpp"
#include "Tarnwick/IslandContent/CrownEarDrag.hpp"
#include "Tarnwick/IslandContent/tests/ContentViewFixture.hpp"
#include "Tarnwick/Learning/IslandLearning.hpp"
#include "Tarnwick/WindowShelf/WindowShelfService.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

using namespace ui;
using Context = ContentView::ExpandedHeaderContext;
using Kind = Context::Kind;
using Side = ContentView::HeaderSide;

Tile appTile(const std::string& bundleID, const std::string& label = "Notes") { return test::appTile(bundleID, label); }

// Each call draws a new random id, so two mute tiles from two calls count as different tiles. Its
// action toggles mute rather than opening an application, which lets the tests contrast it with
// appTile.
Tile muteTile() {
    Tile t;
    t.id = Uuid::random();
    t.label = "Mute";
    t.action = TileAction::of(TileAction::Kind::toggleMute);
    return t;
}

// The id goes into both the identifier and the live delivery ID, so a test can predict the
// delivery identity: note("d1") is expected back from headerPreviewIdentity() as "d1". The
// delivery time of 1000 lies before the 5000 that the seen-marking test puts on the clock.
AppNotificationState note(const std::string& id) {
    AppNotificationState n;
    n.identifier = id;
    n.bundleIdentifier = "com.example.mail";
    n.title = "Mail";
    n.body = "Lunch?";
    n.liveDeliveryID = id;
    n.deliveredAt = Date { 1000 };
    return n;
}

// Builds the fixture's header afresh on every update, as the root view does, with the fixture's view state.
struct HeaderHost {
    // Not owned. The ContentView must outlive every tree laid out from this host, which holds here
    // because the view is a fixture member and the trees are locals of the test bodies.
    const ContentView* view;
    // The header has to be built inside the body: one built beforehand would keep the state of the
    // moment it was made. Observing both the model and the presentation is what ties a later
    // update to changes in either of them.
    ui::View body(const Environment&) const {
        return view->expandedHeader(false).frame(ui::width(640), Alignment::top).observe(*view->model).observe(*view->presentation);
    }
};

// Holds one ContentView that tests drive in two ways: by calling its methods directly, and by
// clicking in a tree from header(). Both act on the same view state, so a direct call shows up in
// the tree after redraw().
class HeaderTest : public test::ContentViewFixture {
protected:
    // Built by the base fixture's view(), which is possible in a member initialiser because the
    // base class is constructed first. It lives for the whole test, so its state (armed clear,
    // entry slot, widget picker) carries over from one header() call to the next.
    ContentView v = view();

    // Reduces the context to its kind and keeps "no context" as an empty optional, so a table can
    // expect std::nullopt like any other result without dereferencing an absent context.
    std::optional<Kind> kind() const {
        const auto c = v.expandedHeaderContext();
        return c ? std::optional(c->kind) : std::nullopt;
    }
    // A notification that the policy keeps to the header.
    void previewInHeader() {
        // The policy takes its delivery ID from this same activity, so the two agree. The route is
        // written straight in rather than evaluated, which gives the tests a known starting point
        // whatever the policy's own rules would pick.
        const CommunicationActivity activity = note("d1");
        model->communicationActivity = activity;
        NotificationHeaderPreviewPolicy policy;
        policy.deliveryID = deliveryID(activity);
        policy.route = NotificationHeaderPreviewPolicy::Route::header;
        presentation->headerCommunicationPolicy = policy;
    }
    // Starts from a fresh notched geometry each time, so nothing of an earlier call remains. Only
    // the notch's width changes; its origin and height stay. The notch width is given before
    // scaling: 250 at a scale of 1.25 takes up 200 in the header.
    void geometry(double expandedWidth, double notchWidth, double scale) {
        NotchGeometry g = test::notchedGeometry();
        g.expandedSize.width = expandedWidth;
        g.notchRect = Rect(g.notchRect.minX(), g.notchRect.minY(), notchWidth, g.notchRect.height());
        g.expandedScale = scale;
        presentation->geometry = g;
    }
    // Lays out a new tree at 640 by 80. The loop is drained before the layout, so pending work is
    // in the first picture, and again after it, so work queued by the layout runs; the final
    // update then brings the results of that work into the tree. Use redraw() instead where a held
    // press or a reaction to a change must survive.
    std::unique_ptr<testing::LaidOutView> header() {
        loop.runUntilIdle();
        auto laid = std::make_unique<testing::LaidOutView>(View(HeaderHost { &v }), ProposedSize { 640, 80 }, Environment {}, nullptr,
                                                           &loop.main());
        loop.runUntilIdle();
        laid->root().update();
        return laid;
    }
    // Updates the existing tree instead of making another, so the header can notice a change
    // between its old and new state, such as a closed editor lane or a different notification
    // count. The queue is drained first so that the update sees settled state.
    void redraw(testing::LaidOutView& laid) {
        loop.runUntilIdle();
        laid.root().update();
    }
};

// Context

TEST_F(HeaderTest, TheContextIsTheFirstRuleThatHoldsAndTheEditorLaneHidesEveryLaterOne) {
    const Tile notes = appTile("com.example.notes");
    const struct {
        const char* name;
        // A std::function rather than a plain function pointer, because some cases capture the
        // shared tile.
        std::function<void(IslandPresentation&)> set;
        std::optional<Kind> expected;
    } cases[] = {
        { "nothing", [](IslandPresentation&) {}, std::nullopt },
        { "files over settings", [](IslandPresentation& p) { p.isFilesOpen = true; p.settingsSection = SettingsSection::general; }, Kind::files },
        { "passwords", [](IslandPresentation& p) { p.isPasswordsOpen = true; }, Kind::passwords },
        { "settings", [](IslandPresentation& p) { p.settingsSection = SettingsSection::general; }, Kind::settings },
        { "setup step shown", [](IslandPresentation& p) { p.settingsSection = SettingsSection::general; p.setupStep = IslandSetupStep::glass; }, Kind::setup },
        { "setup step behind a practice",
          [](IslandPresentation& p) {
              // Same section and step as the case before, plus a running practice. The result
              // falls back from setup to settings, so a setup step counts only while no practice
              // is in front of it.
              p.settingsSection = SettingsSection::general;
              p.setupStep = IslandSetupStep::glass;
              p.featurePractice = IslandFeaturePractice {};
          },
          Kind::settings },
        { "page editor", [](IslandPresentation& p) { p.isPageEditorOpen = true; }, Kind::pageEditor },
        { "notifications over a crown slot", [](IslandPresentation& p) { p.isNotificationCenterOpen = true; p.activeCrownSlot = EarSlot::battery; }, Kind::notifications },
        { "editor lane over slot, shelf and editing",
          [&](IslandPresentation& p) {
              // The slot alone and the shelf tile alone each give a context in the cases below, so
              // the empty result here can come only from the editor lane being open.
              p.activeCrownSlot = EarSlot::battery;
              p.crownEditorLane = EarPosition::right;
              p.activeWindowShelfTile = notes;
          },
          std::nullopt },
        { "crown panel", [](IslandPresentation& p) { p.activeCrownSlot = EarSlot::weather; }, Kind::crownPanel },
        { "shelf over quick actions", [&](IslandPresentation& p) { p.activeQuickActionTile = muteTile(); p.activeWindowShelfTile = notes; }, Kind::windowShelf },
        { "quick actions", [](IslandPresentation& p) { p.activeQuickActionTile = muteTile(); }, Kind::quickActions },
        { "widgets", [](IslandPresentation& p) { p.isEditingGlanceLayout = true; }, Kind::widgets },
        { "arrange", [](IslandPresentation& p) { p.isArrangingSections = true; }, Kind::arrange },
        { "actions", [](IslandPresentation& p) { p.isEditingHomeActions = true; }, Kind::actions },
        { "pages", [](IslandPresentation& p) { p.isEditingPages = true; }, Kind::pages },
    };
    expand();
    for (const auto& c : cases) {
        // All cases share one presentation. The editing flags and the setup step are reset by hand
        // as well, since a flag left from one case could satisfy an earlier rule and hide the one
        // under test.
        test::closeEveryPane(*presentation);
        presentation->isEditingGlanceLayout = false;
        presentation->isArrangingSections = false;
        presentation->isEditingHomeActions = false;
        presentation->isEditingPages = false;
        presentation->setupStep = std::nullopt;
        c.set(*presentation);
        EXPECT_EQ(kind(), c.expected) << c.name;
    }
    test::closeEveryPane(*presentation);
    // The kind alone does not tell which panel is open, so the slot is checked separately. The
    // preceding close matters: the loop leaves its last case's state behind.
    presentation->activeCrownSlot = EarSlot::weather;
    EXPECT_EQ(v.expandedHeaderContext()->slot, EarSlot::weather) << "the panel's slot rides along";
}

// Both widths come from (width - padding - 28 - scaled notch) / 2. The paddings 44 and 104 equal
// twice the row paddings of 22 and 52 that the row test expects. The scaled case gives (600 - 44 -
// 28 - 200) / 2 = 164, and the narrow one (200 - 44 - 28 - 200) / 2 = -36, which becomes 0.
TEST_F(HeaderTest, TheLanesAreCappedAt200ExceptForFilesAndTheShelfAndNeverGoBelowZero) {
    const Tile notes = appTile("com.example.notes");
    const struct {
        const char* name;
        double width, notch, scale;
        std::function<void(IslandPresentation&)> set;
        // The preview lane is held apart from the lane because it has no cap at 200: at rest the
        // same 314 is cut to 200 for the lane and left whole for the preview.
        double lane, preview;
    } cases[] = {
        // (900 - 44 - 28 - 200) / 2 = 314, capped.
        { "rest", 900, 200, 1, [](IslandPresentation&) {}, 200, 314 },
        { "files", 900, 200, 1, [](IslandPresentation& p) { p.isFilesOpen = true; }, 314, 314 },
        // (900 - 104 - 28 - 200) / 2 = 284.
        { "shelf", 900, 200, 1, [&](IslandPresentation& p) { p.activeWindowShelfTile = notes; }, 284, 284 },
        // The notch counts at the island's scale: 250 / 1.25 = 200.
        { "scaled notch", 600, 250, 1.25, [](IslandPresentation&) {}, 164, 164 },
        { "too narrow", 200, 200, 1, [](IslandPresentation&) {}, 0, 0 },
    };
    for (const auto& c : cases) {
        test::closeEveryPane(*presentation);
        // Written for every case, since the scale and notch width of the previous case would
        // otherwise carry into the next. The panes are closed first so that the case's own setter
        // decides which lane rule applies.
        geometry(c.width, c.notch, c.scale);
        c.set(*presentation);
        EXPECT_DOUBLE_EQ(v.headerLaneWidth(), c.lane) << c.name;
        EXPECT_DOUBLE_EQ(v.headerPreviewLaneWidth(), c.preview) << c.name;
    }
}

// Layout

TEST_F(HeaderTest, EachSideShowsTheFirstMemberThatApplies) {
    expand();
    // The timer is in neither lane at first. That is what later lets the left side fall through to
    // the timer chip.
    model->crownLayout = CrownLayout { { EarSlot::time }, { EarSlot::battery } };
    EXPECT_EQ(v.headerLeftSide(), Side::dockSide) << "docks may show on a plain page";
    EXPECT_EQ(v.headerRightSide(), Side::dockSide);

    // The timer runs from here on, so each result below also shows what outranks its chip: the
    // context does, and so does the editor lane.
    model->startTimer(5);
    presentation->isEditingHomeActions = true;  // keeps the docks away
    EXPECT_EQ(v.headerLeftSide(), Side::context);
    presentation->isEditingHomeActions = false;
    presentation->activeCrownSlot = EarSlot::battery;
    // The lane being edited is the left one, yet both sides switch to the editor. The battery slot
    // set just before does not surface as a context, because an open editor lane suppresses it.
    presentation->crownEditorLane = EarPosition::left;
    EXPECT_EQ(v.headerLeftSide(), Side::editorLane);
    EXPECT_EQ(v.headerRightSide(), Side::editorLane);
    test::closeEveryPane(*presentation);
    // The popover flag is a way to reach the last rules: it keeps the docks away without producing
    // a context, so the choice falls to the timer chip and the ear lanes.
    presentation->isWeatherSettingsPopoverOpen = true;  // no docks, no context
    EXPECT_EQ(v.headerLeftSide(), Side::timerChip) << "a running timer whose readout is in no lane";
    EXPECT_EQ(v.headerRightSide(), Side::earLane);
    // The timer moves to the right lane and the chip vanishes from the left, so the check for a
    // visible readout covers both lanes and not just the side that would show the chip.
    model->crownLayout = CrownLayout { { EarSlot::time }, { EarSlot::timer } };
    EXPECT_EQ(v.headerLeftSide(), Side::earLane) << "the timer's readout already shows";

    // Timer and layout stay as they were, so the left side's change from ear lane to preview comes
    // from the notification alone.
    previewInHeader();
    EXPECT_EQ(v.headerLeftSide(), Side::preview);
    EXPECT_EQ(v.headerRightSide(), Side::earLane) << "the right side is chosen as without a preview";
    EXPECT_EQ(v.headerPreviewIdentity(), "d1");
}

TEST_F(HeaderTest, TheShelfWidensTheRowAndAContextWidensTheNotchZone) {
    expand();
    EXPECT_DOUBLE_EQ(v.headerRowPadding(), 22);
    EXPECT_DOUBLE_EQ(v.headerNotchZoneMinimumWidth(), 0) << "may shrink away between the sides at rest";
    presentation->isPasswordsOpen = true;
    EXPECT_DOUBLE_EQ(v.headerNotchZoneMinimumWidth(), 200);
    // Passwords is closed before the shelf opens so that the wider padding is measured with the
    // shelf as the only pane.
    presentation->isPasswordsOpen = false;
    presentation->activeWindowShelfTile = appTile("com.example.notes");
    EXPECT_DOUBLE_EQ(v.headerRowPadding(), 52);
    // An unscaled notch would give 250 here; 250 / 1.25 = 200 shows that the scale is applied.
    geometry(900, 250, 1.25);
    EXPECT_DOUBLE_EQ(v.headerNotchZoneMinimumWidth(), 200) << "the notch at the island's scale";
}

// Walks through every position of the lesson and derives the expected opacity from the step the
// presentation reports, not from the loop index. Highlighting is checked at each position whether
// or not the lanes dim there.
TEST_F(HeaderTest, TheLessonDimsTheDockLanesAndTogglesAndRingsTheToggleItPointsAt) {
    expand();
    EXPECT_DOUBLE_EQ(v.dockSideLaneOpacity(), 1);
    EXPECT_FALSE(v.primaryDockToggleHighlighted(PrimaryDock::pages));
    // Toggle opacities by lesson step while the lanes dim: (pages, actions).
    const std::map<int, std::pair<double, double>> dimmed { { 0, { 1, 1 } }, { 1, { 1, 0.3 } }, { 3, { 0.3, 0.3 } } };
    // Counts the positions at which the lanes dim. Without it the loop would still pass if
    // lessonDimsHeaderLanes() were false throughout, and the dimmed opacities would go untested.
    int checked = 0;
    for (int position = 0; position < IslandNavigationLesson::stepCount; ++position) {
        IslandNavigationLesson lesson;
        // As many completed outcomes as the position puts the lesson at that position: with
        // position 2, two steps are done and the third is current.
        lesson.outcomes.assign(position, IslandNavigationLesson::Outcome::completed);
        presentation->navigationLesson = lesson;
        const int step = presentation->currentNavigationLessonStep();
        const bool dims = presentation->lessonDimsHeaderLanes();
        EXPECT_DOUBLE_EQ(v.dockSideLaneOpacity(), dims ? 0.25 : 1) << position;
        // Without dimming both toggles stay at 1. With it, the table covers steps 0, 1 and 3, and
        // any other step falls to the last pair: at step 2, for example, pages would be 0.3 and
        // actions 1.
        const auto expected = !dims ? std::pair { 1.0, 1.0 } : dimmed.contains(step) ? dimmed.at(step) : std::pair { 0.3, 1.0 };
        EXPECT_DOUBLE_EQ(v.primaryDockToggleOpacity(PrimaryDock::pages), expected.first) << position;
        EXPECT_DOUBLE_EQ(v.primaryDockToggleOpacity(PrimaryDock::actions), expected.second) << position;
        EXPECT_EQ(v.primaryDockToggleHighlighted(PrimaryDock::pages), step == 1) << position;
        EXPECT_EQ(v.primaryDockToggleHighlighted(PrimaryDock::actions), step == 2 || step == 4 || step == 5) << position;
        // The ring invites a click that opens the dock, so it goes once that dock is open. The
        // dock is closed again straight away, because the next position checks the ring of the
        // same toggle.
        if (step == 4) {
            presentation->activePrimaryDock = PrimaryDock::actions;
            EXPECT_FALSE(v.primaryDockToggleHighlighted(PrimaryDock::actions)) << "its dock is already open";
            presentation->activePrimaryDock = std::nullopt;
        }
        // The bool adds 1 for a dimming position and 0 otherwise.
        checked += dims;
    }
    EXPECT_GT(checked, 0);
}

TEST_F(HeaderTest, TheToggleNamesTheCurrentPageOrTheBuiltInOne) {
    expand();
    EXPECT_EQ(v.primaryDockToggleSymbol(PrimaryDock::actions), "switch.2");
    EXPECT_EQ(v.primaryDockToggleAccessibilityLabel(PrimaryDock::actions), "Actions");
    // The label column is the fallback and is compared only for an id the model has no page for.
    // An unknown id such as 77 falls back to the Widgets name.
    const struct {
        std::int64_t page;
        const char* label;
    } builtIn[] = { { 0, "Tabs, Actions" }, { 1, "Tabs, Recent" }, { 2, "Tabs, Home" }, { 77, "Tabs, Widgets" } };
    for (const auto& c : builtIn) {
        presentation->expandedPage = c.page;
        // The expectation follows the model: a page it knows supplies both name and symbol, while
        // an unknown one uses the built-in name and one symbol shared by all the fallbacks.
        if (model->page(c.page)) {
            EXPECT_EQ(v.primaryDockToggleAccessibilityLabel(PrimaryDock::pages), "Tabs, " + model->page(c.page)->name) << c.page;
            EXPECT_EQ(v.primaryDockToggleSymbol(PrimaryDock::pages), model->page(c.page)->symbol) << c.page;
        } else {
            EXPECT_EQ(v.primaryDockToggleAccessibilityLabel(PrimaryDock::pages), c.label) << c.page;
            EXPECT_EQ(v.primaryDockToggleSymbol(PrimaryDock::pages), "square.grid.2x2") << c.page;
        }
    }
}

TEST_F(HeaderTest, TheTogglesOpenTheirDocksAndReportTheirFrames) {
    expand();
    // Laying the header out is what fills primaryDockToggleFrames, so the frames can be checked
    // only after this.
    auto laid = header();
    ASSERT_TRUE(laid->find(testing::label("Actions")));
    EXPECT_TRUE(presentation->primaryDockToggleFrames.contains(PrimaryDock::pages));
    EXPECT_TRUE(presentation->primaryDockToggleFrames.contains(PrimaryDock::actions));
    ASSERT_TRUE(laid->click(testing::label("Actions")));
    EXPECT_EQ(presentation->activePrimaryDock.get(), PrimaryDock::actions);
    // The click changes the presentation at once, but the accessibility value is part of the tree
    // and reads "Expanded" only after an update.
    redraw(*laid);
    const auto tree = accessibilityTree(laid->root());
    ASSERT_TRUE(tree.find("Actions")) << tree.description();
    EXPECT_EQ(tree.find("Actions")->value, "Expanded");
}

// Interaction flag

TEST_F(HeaderTest, TheInteractionFlagFollowsTheEditorLaneADragAndFilesFilterEditing) {
    // No tree is laid out in this test, so the flag changes only when syncHeaderInteraction() is
    // called. Each source of interaction can then be switched on and off by itself.
    expand();
    previewInHeader();
    // Kept to restore the header route later, after the first evaluation has changed it.
    const auto previewed = presentation->headerCommunicationPolicy.get();
    const auto& drag = v.crownEarDragState.get();
    using Route = NotificationHeaderPreviewPolicy::Route;

    v.syncHeaderInteraction();
    EXPECT_FALSE(presentation->headerInteractionIsActive);
    EXPECT_EQ(presentation->headerCommunicationPolicy->route, Route::header);

    drag->draggingSlot = EarSlot::time;
    v.syncHeaderInteraction();
    EXPECT_TRUE(presentation->headerInteractionIsActive);
    EXPECT_EQ(presentation->headerCommunicationPolicy->route, Route::deferredHeader) << "the policy was re-evaluated";
    // Puts the header route back while the drag still runs. A second evaluation would turn it into
    // deferredHeader again, so finding it unchanged shows that evaluation is tied to a change of
    // the flag.
    presentation->headerCommunicationPolicy = previewed;
    v.syncHeaderInteraction();
    EXPECT_EQ(presentation->headerCommunicationPolicy->route, Route::header) << "an unchanged flag re-evaluates nothing";
    drag->reset();
    v.syncHeaderInteraction();
    EXPECT_FALSE(presentation->headerInteractionIsActive);

    presentation->crownEditorLane = EarPosition::right;
    v.syncHeaderInteraction();
    EXPECT_TRUE(presentation->headerInteractionIsActive) << "the editor lane";
    presentation->crownEditorLane = std::nullopt;
    // Brings the flag back to false before the Files part; otherwise the next check could be
    // reading a value left by the editor lane.
    v.syncHeaderInteraction();

    presentation->filesSession->isFilterEditing = true;
    v.syncHeaderInteraction();
    EXPECT_FALSE(presentation->headerInteractionIsActive) << "filter editing counts only while Files is open";
    presentation->isFilesOpen = true;
    v.syncHeaderInteraction();
    EXPECT_TRUE(presentation->headerInteractionIsActive);
}

TEST_F(HeaderTest, ClosingTheEditorLaneOrCollapsingEndsTheDragAndClearsTheEntrySlot) {
    expand();
    auto laid = header();
    const auto& drag = v.crownEarDragState.get();
    // syncHeaderInteraction() is not called here. The flag has to follow from the laid-out header
    // noticing the lane change during redraw().
    presentation->crownEditorLane = EarPosition::left;
    redraw(*laid);
    EXPECT_TRUE(presentation->headerInteractionIsActive) << "the header's reaction synced the flag";
    // Drag and entry slot are set directly, without a gesture, so that closing the lane has
    // something to clean up. A leftover entry slot would swallow the next tap on that readout, and
    // a leftover drag would keep the interaction flag on.
    drag->draggingSlot = EarSlot::time;
    v.crownEditorEntrySlot.set(EarSlot::time);
    presentation->crownEditorLane = std::nullopt;
    redraw(*laid);
    EXPECT_FALSE(drag->draggingSlot.get());
    EXPECT_FALSE(v.crownEditorEntrySlot.get());
    EXPECT_FALSE(presentation->headerInteractionIsActive);

    drag->draggingSlot = EarSlot::time;
    v.crownEditorEntrySlot.set(EarSlot::time);
    // The lane is already closed at this point, so no lane change can do the clearing; the style
    // handler has to do it by itself. The argument false stands for the collapsed side of the
    // change.
    v.headerPresentationStyleChanged(false);
    EXPECT_FALSE(drag->draggingSlot.get());
    EXPECT_FALSE(v.crownEditorEntrySlot.get());
}

// Notch zone

TEST_F(HeaderTest, ANotchClickOpensSettingsAndAHeldPressOpensTheLeftEditorLane) {
    expand();
    auto laid = header();
    const auto tree = accessibilityTree(laid->root());
    const AccessibilityNode* zone = tree.find("Open Settings");
    ASSERT_TRUE(zone) << tree.description();
    EXPECT_EQ(zone->hint, "Open tarnwick settings");
    EXPECT_TRUE(zone->traits.contains(AccessibilityTraits::isButton()));
    EXPECT_TRUE(zone->hasDefaultAction());
    // Taken once and used again for the held press further down, after settings have been opened
    // and closed, when the same zone is back in place.
    const Point middle = laid->frameOf(testing::label("Open Settings")).center();
    laid->click(middle);
    redraw(*laid);
    EXPECT_TRUE(presentation->settingsSection.get()) << "a click opens settings";
    ASSERT_TRUE(laid->find(testing::label("Back to island")));
    laid->click(laid->frameOf(testing::label("Back to island")).center());
    EXPECT_FALSE(presentation->settingsSection.get()) << "a second click goes back";
    redraw(*laid);

    laid->down(middle);
    // A raw press on the laid-out view does not go through the shell, so the flag is set by hand
    // before time moves on.
    presentation->setHeaderPressActive(true);  // as the shell marks a press in the header
    redraw(*laid);
    // The two advances bracket the hold: nothing at 0.49 s, open at 0.51 s. The virtual clock
    // makes this exact, with no real waiting.
    loop.advance(0.49);
    EXPECT_FALSE(presentation->crownEditorLane.get());
    loop.advance(0.02);
    EXPECT_EQ(presentation->crownEditorLane.get(), EarPosition::left);
    laid->up(middle);
    EXPECT_FALSE(presentation->settingsSection.get()) << "the release after the long press opens nothing";
}

// Navigation

TEST_F(HeaderTest, TheFilesBackButtonLetsTheSessionCloseItsMenuFirstAndStepsUpInsideAFolder) {
    expand();
    presentation->openFiles();
    // With the menu open, one press must do one thing. The label already reads "Back to island"
    // although the first press only closes the menu and the second one leaves.
    presentation->filesSession->showsMore = true;
    EXPECT_EQ(v.filesBackButtonLabel(), "Back to island");
    v.filesBack();
    EXPECT_TRUE(presentation->isFilesOpen.get()) << "the first press closed the menu";
    EXPECT_FALSE(presentation->filesSession->showsMore.get());
    v.filesBack();
    EXPECT_FALSE(presentation->isFilesOpen.get()) << "the second press leaves Files";

    const auto store = presentation->filesStore();
    presentation->openFiles();
    // A non-empty path is enough to change both the label and the action. The folders need not
    // exist for the label, as the path is written in directly.
    store->browsePath = std::vector<std::filesystem::path> { "/tmp/a", "/tmp/a/b" };
    EXPECT_EQ(v.filesBackButtonLabel(), "Back to parent folder");
    v.filesBack();
    // Stepping up may finish on the loop, so it is drained before checking that Files is still
    // open.
    loop.runUntilIdle();
    EXPECT_TRUE(presentation->isFilesOpen.get()) << "never closes Files inside a folder";
    // Emptied so that the store does not keep these paths after the test.
    store->browsePath = std::vector<std::filesystem::path> {};
}

// The sandbox alone has to redirect the header's file items. The test first makes sure that no
// practice runs, so that the redirection cannot be credited to one.
TEST_F(HeaderTest, WithAPracticeSandboxSetTheFilesItemsReachItsStoreAndCoordinatorOnly) {
    expand();
    auto made = FilesPracticeSandbox::create();
    ASSERT_TRUE(made);
    const auto sandbox = made.value();
    presentation->practiceFiles = sandbox;
    ASSERT_FALSE(presentation->featurePractice.get()) << "no Files practice runs";
    EXPECT_EQ(v.filesHeaderIdentity().store, sandbox->store);
    const FilesHeaderActions actions = v.filesHeaderActions();
    EXPECT_EQ(actions.store, sandbox->store);
    // Compares addresses: the actions must hold the sandbox's own coordinator, not another one of
    // equal content.
    EXPECT_EQ(actions.operations, &*sandbox->operations);
    EXPECT_NE(actions.store, FilesTrayStore::shared());

    // The two browse paths now differ, so the label tells which store was asked: the sandbox is
    // inside a folder while the shared tray is at its top level.
    sandbox->store->browsePath = std::vector<std::filesystem::path> { sandbox->organized };
    EXPECT_EQ(v.filesBackButtonLabel(), "Back to parent folder") << "the sandbox's folder, not the user's tray";
    EXPECT_TRUE(FilesTrayStore::shared()->browsePath->empty());
    // The presentation lets go of the sandbox before its files are removed, so the header is not
    // left pointing at folders that are gone. The local pointer keeps the object alive for the
    // clean-up call.
    presentation->practiceFiles = std::shared_ptr<FilesPracticeSandbox> {};
    sandbox->trashUserItemsAndRemove();
}

TEST_F(HeaderTest, EverySettingsCloseControlCancelsFaceUnlockSetupWhileItRuns) {
    expand();
    presentation->openSettings(SettingsSection::general);
    // Jumps straight to the password step; the header needs only a step other than closed to offer
    // the cancel control.
    presentation->faceUnlockSetup.step = FaceUnlockSetupFlowModel::Step::password;
    auto laid = header();
    ASSERT_TRUE(laid->find(testing::text("Cancel")));
    // Leaving takes two presses: this one ends the setup and keeps the settings open, and the
    // next, after a redraw has brought the ordinary title and button back, closes them.
    ASSERT_TRUE(laid->click(testing::label("Cancel Face Unlock setup")));
    EXPECT_EQ(presentation->faceUnlockSetup.step.get(), FaceUnlockSetupFlowModel::Step::closed);
    EXPECT_TRUE(presentation->settingsSection.get()) << "the settings stay open";
    redraw(*laid);
    ASSERT_TRUE(laid->find(testing::text("Settings")));
    ASSERT_TRUE(laid->click(testing::label("Close Settings")));
    EXPECT_FALSE(presentation->settingsSection.get());
}

// Every pane is opened through the presentation's own method and closed by a click, so the test
// covers the whole path from button to state.
TEST_F(HeaderTest, TheHeaderClosesEachPaneWithItsOwnButton) {
    expand();
    const Tile notes = appTile("com.example.notes");
    const struct {
        const char* button;
        std::function<void(IslandPresentation&)> open;
        std::function<bool(const IslandPresentation&)> isOpen;
    } cases[] = {
        { "Back", [](IslandPresentation& p) { p.toggleCrownSlot(EarSlot::battery); }, [](const IslandPresentation& p) { return p.activeCrownSlot->has_value(); } },
        { "Back to tiles", [](IslandPresentation& p) { p.showQuickActions(muteTile()); }, [](const IslandPresentation& p) { return p.activeQuickActionTile->has_value(); } },
        { "Close Passwords", [](IslandPresentation& p) { p.openPasswords(); }, [](const IslandPresentation& p) { return p.isPasswordsOpen.get(); } },
        { "Back to Recent Apps", [&](IslandPresentation& p) { p.openWindowShelf(notes); }, [](const IslandPresentation& p) { return p.activeWindowShelfTile->has_value(); } },
    };
    for (const auto& c : cases) {
        test::closeEveryPane(*presentation);
        c.open(*presentation);
        // Guards the check after the click: a pane that failed to open would otherwise count as
        // closed by its button.
        ASSERT_TRUE(c.isOpen(*presentation)) << c.button;
        // Built after the pane opens, once for each case, because the button searched for belongs
        // to that pane's context.
        auto laid = header();
        ASSERT_TRUE(laid->click(testing::label(c.button))) << c.button;
        EXPECT_FALSE(c.isOpen(*presentation)) << c.button;
    }
}

TEST_F(HeaderTest, ClosingTheNotificationCentreFromTheHeaderMarksNotificationsSeen) {
    expand();
    // The expected last-seen time. The note was delivered at 1000 and last-seen starts in the
    // distant past, so it is unread; closing moves last-seen to 5000, past the delivery, and the
    // unread count becomes 0.
    model->clock.now = Date { 5000 };
    model->notificationHistory = std::vector { note("a") };
    presentation->isNotificationCenterOpen = true;
    model->notificationsLastSeenAt = Date::distantPast();
    auto laid = header();
    ASSERT_TRUE(laid->click(testing::label("Close Notification Center")));
    EXPECT_FALSE(presentation->isNotificationCenterOpen.get());
    EXPECT_EQ(model->notificationsLastSeenAt.get(), Date { 5000 });
    EXPECT_EQ(model->unreadNotificationCount(), 0);
}

// Editing buttons

TEST_F(HeaderTest, TheEditingContextsShowTheirTitlesAndActions) {
    expand();
    const struct {
        const char* name;
        std::function<void(IslandPresentation&)> set;
        const char* title;
        // An empty list carries a meaning of its own: the context must not offer a Done button, as
        // for a new page, where only the title shows.
        std::vector<const char*> labels;
    } cases[] = {
        { "widgets", [](IslandPresentation& p) { p.isEditingGlanceLayout = true; }, "Edit widgets", { "Add Widget", "Done" } },
        { "arrange", [](IslandPresentation& p) { p.isArrangingSections = true; }, "Arrange", { "Done" } },
        { "actions", [](IslandPresentation& p) { p.isEditingHomeActions = true; }, "Edit actions", { "Done" } },
        { "pages", [](IslandPresentation& p) { p.isEditingPages = true; }, "Edit pages", { "Add Page", "Done" } },
        { "existing page", [](IslandPresentation& p) { p.openPageEditor(IslandExpandedPage(2), false); }, "Edit page", { "Add Page", "Done" } },
        { "new page", [](IslandPresentation& p) { p.openPageEditor(std::nullopt, false); }, "New page", {} },
    };
    for (const auto& c : cases) {
        test::closeEveryPane(*presentation);
        // These modes are cleared separately from the panes, so that one case's title cannot
        // appear in the next.
        presentation->isEditingGlanceLayout = false;
        presentation->isArrangingSections = false;
        presentation->isEditingHomeActions = false;
        presentation->isEditingPages = false;
        c.set(*presentation);
        auto laid = header();
        EXPECT_TRUE(laid->find(testing::text(c.title))) << c.name;
        for (const char* label : c.labels) EXPECT_TRUE(laid->find(testing::label(label))) << c.name << ": " << label;
        if (c.labels.empty()) EXPECT_FALSE(laid->find(testing::label("Done"))) << c.name << ": nothing to click";
    }
}

TEST_F(HeaderTest, TheDoneAndAddButtonsEndTheirModesAndTheWidgetPickerClosesWithThem) {
    expand();
    presentation->isEditingHomeActions = true;
    // The tile selected within the mode must be dropped along with the mode, or the next round of
    // editing would start with a stale selection.
    presentation->editingHomeActionTileID = Uuid::random();
    v.finishEditingHomeActions();
    EXPECT_FALSE(presentation->isEditingHomeActions.get());
    EXPECT_FALSE(presentation->editingHomeActionTileID.get());

    // Arranging and widget editing are both on, because finishing has to end both with one call,
    // and the picker as well.
    presentation->beginArrangingSections(presentation->expandedPage.get());
    presentation->isEditingGlanceLayout = true;
    auto laid = header();
    ASSERT_TRUE(laid->click(testing::label("Add Widget")));
    // The picker flag belongs to the view, not to the presentation, so resetting the presentation
    // alone would not close it.
    EXPECT_TRUE(v.showingGlanceWidgetPicker.get());
    v.finishArrangingSections();
    EXPECT_FALSE(v.showingGlanceWidgetPicker.get());
    EXPECT_FALSE(presentation->isArrangingSections.get());
    EXPECT_FALSE(presentation->isEditingGlanceLayout.get());

    test::closeEveryPane(*presentation);
    presentation->isEditingPages = true;
    laid = header();
    ASSERT_TRUE(laid->click(testing::label("Add Page")));
    EXPECT_TRUE(presentation->isPageEditorOpen.get());
    // An empty editingPage is what tells a new page from an existing one; both use the same open
    // editor.
    EXPECT_FALSE(presentation->editingPage.get()) << "for a new page";
}

TEST_F(HeaderTest, TheArrangeButtonNeedsTwoSectionsAndStartsArrangingOnce) {
    expand();
    presentation->expandedPage = 2;
    // Ties the button to the section count without assuming how many sections page 2 starts with.
    EXPECT_EQ(v.showsArrangeSectionsButton(), v.primarySections(2).size() >= 2);
    // A playing track gives the page more to show; the assertions after it make sure that two
    // sections are really there before the button is looked for.
    NowPlayingState track;
    track.title = "Song";
    model->nowPlaying = track;
    ASSERT_GE(v.primarySections(2).size(), 2u);
    ASSERT_TRUE(v.showsArrangeSectionsButton());
    auto laid = header();
    ASSERT_EQ(laid->findAll(testing::label("Arrange sections")).size(), 1u) << "on the right lane only";
    v.arrangeSectionsButtonAction();
    EXPECT_TRUE(presentation->isArrangingSections.get());
    // Turned off first, or the check below would see the value left by the first call instead of
    // the result of the second.
    presentation->isArrangingSections = false;
    presentation->isEditingHomeActions = true;
    v.arrangeSectionsButtonAction();
    EXPECT_FALSE(presentation->isArrangingSections.get()) << "not while home actions are edited";
}

TEST_F(HeaderTest, QuitAppShowsOnlyForAnApplicationAndIsDisabledUntilTheShelfCanQuitIt) {
    expand();
    sim.workspace.launch(platform::sim::AppSpec::named("Notes", "com.example.notes"));
    Tile shortcut = muteTile();
    presentation->openWindowShelf(shortcut);
    // Sets the tile directly after opening the shelf, so it is surely the active one when the
    // header is built, whatever openWindowShelf does with a tile that is not an application.
    presentation->activeWindowShelfTile = shortcut;
    auto laid = header();
    EXPECT_FALSE(laid->find(testing::label("Quit Mute"))) << "a shortcut tile has no Quit button";
    presentation->activeWindowShelfTile = appTile("com.example.notes");
    laid = header();
    ASSERT_TRUE(laid->find(testing::label("Quit Notes")));
    EXPECT_FALSE(v.windowShelf.get()->canQuitApplication("com.example.notes")) << "not the selected application yet";
    // Loading the windows makes this application the shelf's selected one, and quitting is refused
    // for any other. Having its tile in the header is not enough.
    v.windowShelf.get()->loadWindows("com.example.notes");
    EXPECT_TRUE(v.windowShelf.get()->canQuitApplication("com.example.notes"));
    // The button was built while quitting was refused, so the tree needs an update before the
    // click can take effect.
    redraw(*laid);
    ASSERT_TRUE(laid->click(testing::label("Quit Notes")));
    // Accepts either outcome of quitting: the application has left the list, or it is still listed
    // but terminated. The empty check stands first because front() on an empty list is undefined.
    EXPECT_TRUE(sim.workspace.runningApplications("com.example.notes").empty() || sim.workspace.runningApplications("com.example.notes").front()->isTerminated());
}

// Clear all

TEST_F(HeaderTest, ClearAllArmsDisarmsAfterFourSecondsAndClearsOnTheSecondPress) {
    expand();
    model->notificationHistory = std::vector { note("a"), note("b"), note("c") };
    presentation->isNotificationCenterOpen = true;
    auto laid = header();
    ASSERT_TRUE(laid->find(testing::text("Clear")));
    EXPECT_TRUE(laid->find(testing::label("Clear all notifications")));
    v.armOrClearNotifications();
    redraw(*laid);
    EXPECT_TRUE(laid->find(testing::text("Clear All?")));
    EXPECT_TRUE(laid->find(testing::label("Confirm removing 3 notifications")));
    // The two advances add up to 4.1 s and bracket the limit of 4 s: still armed at 3.9, disarmed
    // after it.
    loop.advance(3.9);
    EXPECT_TRUE(v.armedToClearNotifications.get());
    loop.advance(0.2);
    EXPECT_FALSE(v.armedToClearNotifications.get()) << "disarmed 4 s later";
    redraw(*laid);
    EXPECT_TRUE(laid->find(testing::text("Clear")));

    ASSERT_TRUE(laid->click(testing::label("Clear all notifications")));
    // Two seconds is inside the four-second window, so the button still asks for confirmation and
    // the next press clears.
    loop.advance(2);
    ASSERT_TRUE(laid->click(testing::label("Confirm removing 3 notifications")));
    EXPECT_TRUE(model->notificationHistory->empty()) << "the second press clears";
    EXPECT_FALSE(v.armedToClearNotifications.get());
    redraw(*laid);
    EXPECT_FALSE(laid->find(testing::label("Clear all notifications"))) << "nothing to clear: no button";
}

TEST_F(HeaderTest, ANewNotificationOrLeavingTheCentreDisarmsClearAll) {
    expand();
    model->notificationHistory = std::vector { note("a") };
    presentation->isNotificationCenterOpen = true;
    auto laid = header();
    ASSERT_TRUE(laid->click(testing::label("Clear all notifications")));
    ASSERT_TRUE(v.armedToClearNotifications.get());
    model->notificationHistory = std::vector { note("a"), note("b") };
    // The header compares the count across updates, so the disarming happens here and not at the
    // assignment above. It protects the user from confirming "1 notification" and losing two.
    redraw(*laid);
    EXPECT_FALSE(v.armedToClearNotifications.get()) << "the count changed";
    ASSERT_TRUE(laid->click(testing::label("Clear all notifications")));
    EXPECT_EQ(model->notificationHistory->size(), 2u) << "a further press only arms";
    EXPECT_TRUE(v.armedToClearNotifications.get());

    presentation->isNotificationCenterOpen = false;
    redraw(*laid);
    EXPECT_FALSE(v.armedToClearNotifications.get()) << "left the context";
    // The pending task has to go together with the flag; one left running could disarm a later
    // arming before its own four seconds are up.
    EXPECT_FALSE(v.disarmClearTask.get());
}

// No header is laid out; the two calls share the armed flag through the view, so the first arms
// and the second clears. While samples exist, both the count (2, not 1) and the clearing apply to
// them alone.
TEST_F(HeaderTest, ClearAllDuringAPracticeClearsTheSamplesAndKeepsTheHistory) {
    model->notificationHistory = std::vector { note("real") };
    model->practiceNotifications = std::vector { note("s1"), note("s2") };
    EXPECT_EQ(v.headerNotificationCount(), 2);
    v.armOrClearNotifications();
    v.armOrClearNotifications();
    EXPECT_TRUE(model->practiceNotifications.get()->empty());
    EXPECT_EQ(model->notificationHistory->size(), 1u);
}

// Quick actions

TEST_F(HeaderTest, TheQuickActionEditToggleFlipsEditingAndTheTileIconNeedsAWideLane) {
    expand();
    presentation->showQuickActions(muteTile());
    auto laid = header();
    ASSERT_TRUE(laid->click(testing::label("Choose which buttons appear")));
    EXPECT_TRUE(presentation->isEditingQuickActions.get());
    redraw(*laid);
    EXPECT_TRUE(laid->find(testing::label("Done")));
    EXPECT_TRUE(laid->find(testing::text("Mute")));

    Tile app = appTile("com.example.notes");
    // The role marks the tile as an application, and that removes the edit toggle which the mute
    // tile has just shown.
    app.dynamicRole = TileDynamicRole::app;
    presentation->showQuickActions(app);
    laid = header();
    EXPECT_FALSE(laid->find(testing::label("Choose which buttons appear"))) << "an app tile has no edit toggle";

    presentation->showQuickActions(muteTile());
    // At 900 the lane reaches its cap of 200. The widths below give (500 - 44 - 28 - 200) / 2 =
    // 114 and (480 - 44 - 28 - 200) / 2 = 104, one on each side of the 110 checked here.
    geometry(900, 200, 1);
    laid = header();
    const auto wide = laid->findAll(testing::text("Mute")).size();
    geometry(500, 200, 1);  // lanes of 114
    EXPECT_GE(v.headerLaneWidth(), 110);
    geometry(480, 200, 1);  // lanes of 104
    laid = header();
    EXPECT_TRUE(laid->find(testing::label("Back to tiles")));
    EXPECT_TRUE(laid->find(testing::text("Mute"))) << "the title stays";
    // Compares the number of "Mute" texts: a narrower lane may drop some but must not add any.
    EXPECT_LE(laid->findAll(testing::text("Mute")).size(), wide);
}

// Timer button

TEST_F(HeaderTest, TheTimerButtonByReadoutModeRingingAndRunning) {
    expand();
    model->startTimer(2);
    model->crownReadoutMode = CrownReadoutMode::automatic;
    // The button is laid out by itself, outside the header host, so each change of mode or timer
    // state needs a new view. startTimer takes minutes: 2 reads as "2:00".
    testing::LaidOutView running(v.headerTimerButton(), {}, {}, nullptr, &loop.main());
    EXPECT_TRUE(running.find(testing::symbol("timer")));
    EXPECT_TRUE(running.find(testing::text("2:00")));
    EXPECT_EQ(v.headerTimerAccessibilityLabel(), "Timer, 2:00 remaining. Shows the timer widget.");
    running.click(running.frameOf(testing::text("2:00")).center());
    EXPECT_EQ(presentation->activeCrownSlot.get(), EarSlot::timer);

    const struct {
        CrownReadoutMode mode;
        bool symbol, text;
    } modes[] = { { CrownReadoutMode::automatic, true, true }, { CrownReadoutMode::icons, true, false }, { CrownReadoutMode::text, false, true } };
    // Ringing replaces the remaining time with "Done". Each mode decides whether symbol and text
    // show, while the xmark and the dismiss label stay in all three, so the timer can be stopped
    // whatever the mode.
    model->timerRinging = true;
    for (const auto& m : modes) {
        model->crownReadoutMode = m.mode;
        testing::LaidOutView ringing(v.headerTimerButton(), {}, {}, nullptr, &loop.main());
        EXPECT_EQ(bool(ringing.find(testing::symbol("timer"))), m.symbol);
        EXPECT_EQ(bool(ringing.find(testing::text("Done"))), m.text);
        EXPECT_TRUE(ringing.find(testing::symbol("xmark")));
        EXPECT_TRUE(ringing.find(testing::label("Dismiss timer")));
    }
    testing::LaidOutView ringing(v.headerTimerButton(), {}, {}, nullptr, &loop.main());
    ringing.click(ringing.frameOf(testing::symbol("xmark")).center());
    EXPECT_FALSE(model->timerRinging.get());
}

TEST_F(HeaderTest, TheTimerButtonGrowsWithTheLayoutFactor) {
    NotchGeometry g = test::notchedGeometry();
    g.expandedScale = 1.2;
    presentation->geometry = g;
    expand();
    model->startTimer(2);
    testing::LaidOutView running(v.headerTimerButton(), {}, {}, nullptr, &loop.main());
    EXPECT_NEAR(running.size().height, 40.8, 1e-9);
    EXPECT_NEAR(running.frameOf(testing::symbol("timer")).minX(), 8.4, 1e-9);
}

// Readout buttons

TEST_F(HeaderTest, AReadoutOpensItsPanelAndAHeldPressOpensItsLaneWithoutAlsoOpeningThePanel) {
    expand();
    model->crownLayout = CrownLayout { { EarSlot::time }, { EarSlot::battery } };
    presentation->isWeatherSettingsPopoverOpen = true;  // the ear lanes alone, without docks
    auto laid = header();
    const auto& b = model->battery.get();
    // The label depends on charge and power state, so it is produced from the model's current
    // battery instead of being written out. The point is reused for the held press after the
    // header is rebuilt.
    const Point battery = laid->frameOf(testing::label(BatteryGlyphView { b.percentage, b.isCharging, b.isPluggedIn }.accessibilityLabel())).center();
    laid->click(battery);
    EXPECT_EQ(presentation->activeCrownSlot.get(), EarSlot::battery);
    v.earSlotTapped(EarSlot::battery);
    EXPECT_FALSE(presentation->activeCrownSlot.get()) << "a second tap closes it";

    presentation->isWeatherSettingsPopoverOpen = true;
    laid = header();
    laid->down(battery);
    // A readout reacts to a shorter hold than the notch zone: 0.46 s is enough here, while the
    // notch does nothing at 0.49 s. The right lane opens because the battery stands in it.
    loop.advance(0.46);
    EXPECT_EQ(presentation->crownEditorLane.get(), EarPosition::right);
    EXPECT_EQ(v.crownEditorEntrySlot.get(), EarSlot::battery);
    laid->up(battery);
    EXPECT_FALSE(presentation->activeCrownSlot.get()) << "the release opens nothing";
    // The entry slot marks that a long press on this readout opened the editor, so the first tap
    // after it is used up. Without this, letting go of the button would open the panel over the
    // editor.
    v.earSlotTapped(EarSlot::battery);
    EXPECT_FALSE(presentation->activeCrownSlot.get()) << "a release that reaches the button only clears the entry slot";
    EXPECT_FALSE(v.crownEditorEntrySlot.get());
    // Set again because the tap above used it up; now the other way of clearing it, closing the
    // lane, is tested.
    v.crownEditorEntrySlot.set(EarSlot::battery);
    presentation->crownEditorLane = std::nullopt;
    redraw(*laid);
    EXPECT_FALSE(v.crownEditorEntrySlot.get()) << "closing the editor clears it";
    v.earSlotTapped(EarSlot::battery);
    EXPECT_EQ(presentation->activeCrownSlot.get(), EarSlot::battery) << "the next tap opens the panel";

    v.earSlotLongPressed(EarSlot::wifi);
    EXPECT_EQ(presentation->crownEditorLane.get(), EarPosition::left) << "a slot in no lane opens the left lane";
}

TEST_F(HeaderTest, TheTapBySlot) {
    expand();
    v.earSlotTapped(EarSlot::notifications);
    EXPECT_TRUE(presentation->isNotificationCenterOpen.get());
    test::closeEveryPane(*presentation);
    const bool pinned = presentation->isPinned.get();
    v.earSlotTapped(EarSlot::pin);
    EXPECT_NE(presentation->isPinned.get(), pinned);
    // Flips the pin back, so the checks that follow run with the state they started with.
    v.earSlotTapped(EarSlot::pin);

    model->startTimer(1);
    // With the timer ringing, a tap means dismiss and not open, so both the flag and the absence
    // of a panel are checked.
    model->timerRinging = true;
    v.earSlotTapped(EarSlot::timer);
    EXPECT_FALSE(model->timerRinging.get());
    EXPECT_FALSE(presentation->activeCrownSlot.get()) << "stopping the ringing opens no panel";

    sim.workspace.launch(platform::sim::AppSpec::named("Apps", "com.apple.apps.launcher"), true);
    v.earSlotTapped(EarSlot::windows);
    EXPECT_FALSE(presentation->activeWindowShelfTile.get()) << "the launcher in front does nothing";
    sim.workspace.launch(platform::sim::AppSpec::named("Notes", "com.example.notes"), true);
    v.earSlotTapped(EarSlot::windows);
    ASSERT_TRUE(presentation->activeWindowShelfTile.get());
    // The shelf tile is made for the application in front, with its bundle ID as payload. The
    // shelf service selects the same application, the condition the Quit button depends on.
    EXPECT_EQ(presentation->activeWindowShelfTile->value().action.payload, "com.example.notes");
    EXPECT_EQ(v.windowShelf.get()->selectedBundleIdentifier.get(), "com.example.notes");
    EXPECT_TRUE(v.isEarSlotOpen(EarSlot::windows));
}

TEST_F(HeaderTest, TheReadoutHelpTextsAndFixedWidths) {
    model->timerRinging = false;
    EXPECT_EQ(v.earSlotHelp(EarSlot::notifications), "Open Notification Center");
    // Built from the slot's title, so a renamed slot does not break the test; only the wording
    // around it is fixed.
    EXPECT_EQ(v.earSlotHelp(EarSlot::battery), "Open " + std::string(title(EarSlot::battery)));
    EXPECT_EQ(v.earSlotHelp(EarSlot::timer), "Open " + std::string(title(EarSlot::timer)));
    EXPECT_EQ(v.earSlotHelp(EarSlot::date), model->crownDateText() + " — click to open date and time");
    // Only the ringing flag changes, and the timer's help goes from opening to dismissing,
    // matching what a tap does in each state.
    model->timerRinging = true;
    EXPECT_EQ(v.earSlotHelp(EarSlot::timer), "Dismiss timer");

    const struct {
        CrownReadoutMode mode;
        EarSlot slot;
        // icon is an input, passed on as the second argument, and fixed is the expected answer.
        // The same slot and icon can differ by mode: a battery without an icon has a fixed width
        // in automatic mode but not in text mode.
        bool icon, fixed;
    } widths[] = {
        { CrownReadoutMode::text, EarSlot::battery, false, false }, { CrownReadoutMode::text, EarSlot::date, true, false },
        { CrownReadoutMode::automatic, EarSlot::battery, false, true }, { CrownReadoutMode::automatic, EarSlot::date, false, false },
        { CrownReadoutMode::icons, EarSlot::date, true, true },
    };
    for (const auto& w : widths) {
        model->crownReadoutMode = w.mode;
        EXPECT_EQ(v.earSlotButtonHasFixedWidth(w.slot, w.icon), w.fixed) << toRaw(w.mode) << " " << toRaw(w.slot);
    }
    // A tap on the pin readout flips a setting and opens no panel, so there is nothing for it to
    // report as open.
    EXPECT_FALSE(v.isEarSlotOpen(EarSlot::pin));
}

TEST_F(HeaderTest, AnEmptyLaneOffersToAddReadouts) {
    expand();
    model->crownLayout = CrownLayout { {}, { EarSlot::battery } };
    // Keeps the docks away; they would otherwise take the sides, and the empty lane with its offer
    // would not be shown.
    presentation->isWeatherSettingsPopoverOpen = true;
    auto laid = header();
    ASSERT_TRUE(laid->click(testing::label("Add header widgets to the left lane")));
    // One plain click is enough here. An empty lane has no readout to hold, so the long press that
    // opens the editor elsewhere has nothing to start from.
    EXPECT_EQ(presentation->crownEditorLane.get(), EarPosition::left);
}

}
}
