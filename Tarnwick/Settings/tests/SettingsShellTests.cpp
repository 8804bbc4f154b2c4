/*
 * Checks the settings screen's tab dock, content pane and utilities menu on a simulated machine.
 * Decisions such as press tracking, content precedence and menu items are called directly with
 * tables of cases; the rest goes through a laid-out view that takes pointer events and is read
 * back by text, symbol or accessibility node. The view model holds the tab order and saves it to
 * user defaults, while the presentation holds the selected section, the dock state and the setup
 * steps, so a test often acts on the view and reads the effect in those two. Queued work waits
 * until a test runs the virtual loop.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/PagesCore/Tile.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Settings/SettingsHeaderViews.hpp"
#include "Tarnwick/Settings/SettingsNavigationDock.hpp"
#include "Tarnwick/Settings/SettingsPane.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/Accessibility.hpp"

namespace tarnwick {
namespace {

using S = SettingsSection;
using ui::testing::LaidOutView;
using ui::testing::text;

// Tabs sit 39 points apart, so a drag of d points moves a tab by d / 39 slots, rounded: 19.4 gives
// 0.497 and the tab stays, 19.5 gives exactly 0.5 and it moves one. The ghost's centre is the
// tab's own centre plus the pointer's travel, kept between the first and last centres.
TEST(SettingsTabPress, AClickUntilSixPointsThenADragWithRoundedTargetsAndAClampedGhost) {
    const std::vector<S> order { S::behavior, S::general, S::shortcuts, S::communications };
    struct Case {
        const char* name;
        S section;
        // startY need not be the tab's centre. The behavior row starts at 35, which is 6 below its
        // centre of 29, so with the pointer at 74 the ghost sits at 74 - 6 = 68 rather than under
        // the pointer.
        double startY, locationY;
        Size translation;
        bool dragging;
        // Slots relative to the tab's present place, negative for up. The clamp limits this as
        // well: shortcuts, at index 2, pulled 407 points up gives -2 and not -10, and general, at
        // index 1, pulled 832 points down gives 2.
        int moveBy;
        // Compared for drags only, so the 0 in the click row is a filler.
        double ghostY;
    };
    // Tab centres: 29, 68, 107, 146.
    const Case cases[] = {
        { "under 6 points: still a click", S::general, 68, 71, { 3, 5 }, false, 0, 0 },
        { "6 points: a drag that stays", S::general, 68, 74, { 0, 6 }, true, 0, 74 },
        { "just short of half-way", S::general, 68, 68 + 19.4, { 0, 19.4 }, true, 0, 87.4 },
        { "half-way rounds away from zero", S::general, 68, 68 + 19.5, { 0, 19.5 }, true, 1, 87.5 },
        { "grabbed off-centre keeps the offset", S::behavior, 35, 35 + 39, { 0, 39 }, true, 1, 68 },
        { "above the first: clamped to its centre", S::shortcuts, 107, -300, { 0, -407 }, true, -2, 29 },
        { "below the last: clamped to its centre", S::general, 68, 900, { 0, 832 }, true, 2, 146 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A press remembers its section and whether it has become a drag, so each row starts from
        // a new one.
        SettingsTabPress press;
        const auto step = press.changed(c.section, order, c.startY, c.locationY, c.translation);
        EXPECT_EQ(press.draggingSection.has_value(), c.dragging);
        EXPECT_EQ(step.beganDrag, c.dragging);
        EXPECT_EQ(step.moveBy, c.moveBy);
        if (c.dragging) EXPECT_NEAR(press.draggedCenterY, c.ghostY, 1e-9);
        // ended() both answers whether the release was a click and clears the press, so the check
        // on pressedSection has to come after it.
        EXPECT_EQ(press.ended(c.section), !c.dragging) << "a click only without a drag";
        EXPECT_FALSE(press.pressedSection);
    }
}

// One object tracks one press at a time. While general is held, a call for shortcuts neither takes
// over nor starts a drag, even with 93 points of travel against a limit of 6. Once general's own
// drag has begun it is latched until the release, so a later call with 1 point of travel leaves it
// a drag.
TEST(SettingsTabPress, ASecondPressIsIgnoredAndAMoveBackStaysADrag) {
    const std::vector<S> order { S::behavior, S::general, S::shortcuts };
    SettingsTabPress press;
    press.changed(S::general, order, 68, 68, { 0, 0 });
    const auto other = press.changed(S::shortcuts, order, 107, 200, { 0, 93 });
    EXPECT_EQ(press.pressedSection, S::general);
    EXPECT_FALSE(press.draggingSection);
    EXPECT_EQ(other.moveBy, 0);
    EXPECT_FALSE(press.ended(S::shortcuts)) << "the ignored tab's end is no click";
    press.changed(S::general, order, 68, 78, { 0, 10 });
    press.changed(S::general, order, 68, 69, { 0, 1 });
    EXPECT_TRUE(press.draggingSection) << "coming back under 6 points does not make it a click";
    EXPECT_FALSE(press.ended(S::general));
    // With no tabs the height is the fixed 22 points. Four tabs add 4 x 36 = 144 for themselves
    // and 3 x 3 = 9 for the gaps between them, which agrees with the 39-point step between tab
    // centres in the press table.
    EXPECT_EQ(SettingsTabPress::neededHeight(0), 22);
    EXPECT_EQ(SettingsTabPress::neededHeight(4), 22 + 144 + 9);
}

// Puts a view model and its presentation on top of a simulated machine. The loop is declared
// before the machine built on it, and members are destroyed in reverse order, so the loop outlives
// what refers to it. The defaults are the shared standard store, so values would pass from one
// test to the next if they were not cleared.
struct SettingsShell : ::testing::Test {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    UserDefaults& defaults = UserDefaults::standard();
    std::shared_ptr<IslandViewModel> model;
    std::shared_ptr<IslandPresentation> presentation;
    void SetUp() override {
        // Clearing comes before the model is built, because the model reads its stored tab order
        // on construction and would otherwise start from what an earlier test saved.
        for (const auto& [key, value] : defaults.dictionaryRepresentation()) defaults.removeObject(key);
        model = std::make_shared<IslandViewModel>();
        presentation = std::make_shared<IslandPresentation>(*model);
    }
    void TearDown() override { (void)defaults.synchronize(); }
    // The view gets the virtual loop's main(), so work it schedules runs when the test drives the
    // loop and not in real time.
    std::unique_ptr<LaidOutView> show(ui::View view, Size size = { 600, 600 }) {
        return std::make_unique<LaidOutView>(std::move(view), ui::ProposedSize(size.width, size.height), ui::Environment {},
                                             nullptr, &loop.main());
    }
    // The dock is given the very state object that the presentation holds, which is why tests look
    // at presentation->settingsNavigationDock to see what a drag did.
    std::unique_ptr<LaidOutView> dock() {
        presentation->settingsNavigationDock.pointerEntered();  // wide, so the titles show
        return show(SettingsNavigationDock { .model = model,
                                             .presentation = presentation,
                                             .dockState = &presentation->settingsNavigationDock,
                                             .height = 400 });
    }
    // The order as offered for that many screens. Sections the count rules out, such as displays
    // with one screen, are missing here although the model's full order still keeps their place.
    std::vector<S> order(int screens = 1) const { return model->settingsTabOrder->resolved(screens); }
};

// The actions depend on the tab's place: the first tab lacks Move Up and the last lacks Move Down.
// Performing Move Down on the first of the four tabs swaps it with the second, and the result is
// expected both in the model and in the defaults.
TEST_F(SettingsShell, TheDockOffersMovesAtTheEndsOnlyAndResetsToTheDefaultOrder) {
    auto view = dock();
    const auto tree = ui::accessibilityTree(view->root());
    const auto actions = [&](const char* title) {
        const auto* node = tree.find(title);
        // A missing node gives an empty list, which would satisfy the checks that an action is
        // absent. The opposite check on the same tab rules that out, since it needs the node to
        // exist.
        return node ? node->actionNames() : std::vector<std::string> {};
    };
    const auto has = [](const std::vector<std::string>& names, const char* name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    EXPECT_FALSE(has(actions("behavior"), "Move Up"));
    EXPECT_TRUE(has(actions("behavior"), "Move Down"));
    EXPECT_TRUE(has(actions("communications"), "Move Up"));
    EXPECT_FALSE(has(actions("communications"), "Move Down"));
    EXPECT_FALSE(tree.find("displays")) << "one screen: no Displays tab";
    // A tab is spoken by its title, with the hint that says how to move it, as one button.
    const auto* behavior = tree.find("behavior");
    ASSERT_TRUE(behavior) << tree.description();
    EXPECT_EQ(behavior->label, "Behavior") << tree.description();
    EXPECT_EQ(behavior->hint, "Drag to reorder, or use the Move Up and Move Down actions.");
    EXPECT_TRUE(behavior->traits.contains(ui::AccessibilityTraits::isButton())) << tree.description();

    // The tree is a snapshot from before the move. The node's action still reaches the model, so
    // the checks that follow read the model and the defaults instead of the old tree.
    ASSERT_TRUE(tree.find("behavior") && tree.find("behavior")->perform("Move Down"));
    EXPECT_EQ(order(), (std::vector { S::general, S::behavior, S::shortcuts, S::communications }));
    EXPECT_EQ(defaults.stringArray(settingsTabOrderDefaultsKey)->front(), "general") << "saved";

    SettingsNavigationDock::resetTabOrder(*model);
    EXPECT_EQ(model->settingsTabOrder->sections, defaultSettingsTabOrder());
    // The key is removed between the two resets, so anything stored afterwards could have come
    // from the second one alone, which finds the order already at its default.
    defaults.removeObject(settingsTabOrderDefaultsKey);
    SettingsNavigationDock::resetTabOrder(*model);
    EXPECT_FALSE(defaults.object(settingsTabOrderDefaultsKey)) << "a reset of the default order stores nothing";
}

// Selection waits for the release, because until then the press may still turn into a drag. The
// second half drags Appearance, at index 1, while behavior is selected: 80 points of travel is
// about two steps of 39, so it ends at index 3 and the two tabs it passed move up by one.
TEST_F(SettingsShell, AClickSelectsOnReleaseAndADragReordersWithoutSelecting) {
    auto view = dock();
    const Rect shortcuts = view->frameOf(text("Shortcuts"));
    const Point at { shortcuts.midX(), shortcuts.midY() };
    view->down(at);
    EXPECT_FALSE(presentation->settingsSection.get()) << "nothing on press";
    view->up(at);
    EXPECT_EQ(presentation->settingsSection.get(), S::shortcuts);

    presentation->settingsSection = S::behavior;
    // Brings the view up to date with the new selection before a frame is read and the next press
    // starts.
    view->root().update();
    const Rect general = view->frameOf(text("Appearance"));
    const Point from { general.midX(), general.midY() };
    view->down(from);
    // 40 points is past both the 6-point drag limit and the half-way mark of 19.5, so this one
    // event begins the drag and moves the tab a slot.
    view->drag({ from.x, from.y + 40 });
    EXPECT_TRUE(presentation->settingsNavigationDock.isReordering);
    EXPECT_EQ(presentation->settingsNavigationDock.width.get(), SettingsNavigationDockState::expandedWidth);
    loop.advance(0.1);  // the move's spring under way
    // This event arrives while the tabs are still in motion, so a target taken from where they are
    // drawn at that moment could be off.
    view->drag({ from.x, from.y + 80 });
    view->up({ from.x, from.y + 80 });
    EXPECT_EQ(order(), (std::vector { S::behavior, S::shortcuts, S::communications, S::general }));
    EXPECT_EQ(presentation->settingsSection.get(), S::behavior) << "a drag never selects";
    EXPECT_FALSE(presentation->settingsNavigationDock.isReordering);
}

// The stored order starts with displays and general, but with one screen displays is not offered
// and Appearance leads the dock. A second screen changes the set of tabs in mid-drag, so the slots
// the drag was measured against no longer hold: the drag is dropped, and displays appears first
// instead of at the end.
TEST_F(SettingsShell, APlugInDuringADragEndsItAndAddsDisplaysAtItsStoredPlace) {
    model->setSettingsTabOrder(SettingsTabOrder::decode({ "displays", "general" }));
    auto view = dock();
    EXPECT_FALSE(view->find(text("Displays")));
    const Rect general = view->frameOf(text("Appearance"));
    view->down({ general.midX(), general.midY() });
    view->drag({ general.midX(), general.midY() + 10 });  // a drag, short of the next slot
    ASSERT_TRUE(presentation->settingsNavigationDock.isReordering);
    sim.screens.add({});
    // Running the loop lets the screen change be delivered; the pointer move then gives the dock
    // an event while the button is still down.
    loop.runUntilIdle();
    view->move({ 1, 1 });
    EXPECT_FALSE(presentation->settingsNavigationDock.isReordering);
    const Rect displays = view->frameOf(text("Displays"));
    EXPECT_LT(displays.minY(), view->frameOf(text("Appearance")).minY()) << "first, where it was stored";
    EXPECT_EQ(order(2).front(), S::displays);
}

// Several of these flags can be set at once, so the pane ranks them: lesson, library, setup step,
// then the ordinary page. The later rows keep the lower-ranked flags set, which is what shows that
// the higher one wins.
TEST_F(SettingsShell, PaneContentPrecedenceHeadingAndDisplaysFallback) {
    struct Case {
        const char* name;
        std::function<void(IslandPresentation&)> arrange;
        SettingsPane::Content expected;
    };
    const Case cases[] = {
        { "nothing: the page", [](IslandPresentation&) {}, SettingsPane::Content::page },
        { "a setup step", [](IslandPresentation& p) { p.setupStep = IslandSetupStep::welcome; }, SettingsPane::Content::setup },
        { "the library over a setup step", [](IslandPresentation& p) {
              p.setupStep = IslandSetupStep::welcome;
              p.learningLibraryPresented = true;
          }, SettingsPane::Content::library },
        { "a lesson over both", [](IslandPresentation& p) {
              p.setupStep = IslandSetupStep::welcome;
              p.learningLibraryPresented = true;
              p.learningIntroTopic = IslandLearningTopic::files;
          }, SettingsPane::Content::lesson },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A presentation of its own for each row, so flags set by one arrange function do not
        // reach the next.
        IslandPresentation p(*model);
        c.arrange(p);
        EXPECT_EQ(SettingsPane::contentKind(p), c.expected);
    }

    FaceUnlockSetupFlowModel flow;
    EXPECT_EQ(SettingsPane::headingTitle(S::companion, &flow), "Companion");
    // A flow at its password step takes over the heading whatever the section is, so shortcuts
    // reads Face Unlock here.
    flow.step = FaceUnlockSetupFlowModel::Step::password;
    EXPECT_EQ(SettingsPane::headingTitle(S::shortcuts, &flow), "Face Unlock");

    // Putting shortcuts first separates the first tab of the stored order from behavior, the first
    // by default. With two screens displays is on offer and stays selected; with one it is not,
    // and the selection moves to shortcuts.
    model->setSettingsTabOrder(SettingsTabOrder::decode({ "shortcuts" }));
    presentation->settingsSection = S::displays;
    SettingsPane::applyDisplaysFallback(*presentation, 2);
    EXPECT_EQ(presentation->settingsSection.get(), S::displays);
    SettingsPane::applyDisplaysFallback(*presentation, 1);
    EXPECT_EQ(presentation->settingsSection.get(), S::shortcuts) << "the first offered section";
    // An empty selection is resolved by the same rule as the fallback.
    presentation->settingsSection = std::nullopt;
    EXPECT_EQ(SettingsPane::shownSection(*presentation), S::shortcuts);
}

TEST_F(SettingsShell, ThePaneShowsTheHeadingAndEndsTheFaceUnlockSetupWhenItGoes) {
    // The screen is added before the pane is shown, because with a single screen displays is not
    // offered and the selection would fall back to another section.
    sim.screens.add({});
    loop.runUntilIdle();
    presentation->settingsSection = S::displays;
    auto view = show(SettingsPane { model, presentation, &presentation->faceUnlockSetup });
    EXPECT_TRUE(view->find(text("Displays")));
    // The step alone changes what is shown: the section is still displays while the heading turns
    // to Face Unlock.
    presentation->faceUnlockSetup.step = FaceUnlockSetupFlowModel::Step::intro;
    view->root().update();
    EXPECT_TRUE(view->find(text("Face Unlock")));
    EXPECT_FALSE(view->find(text("Displays")));

    // Takes away the last screen in the list, the one added above. The selection is corrected
    // during the loop run, without a call to applyDisplaysFallback from the test.
    sim.screens.remove(sim.screens.screens().back().displayID);
    loop.runUntilIdle();
    EXPECT_EQ(presentation->settingsSection.get(), S::behavior) << "unplugged: the first offered section";

    // The flow belongs to the presentation, which outlives the pane. Without the close on teardown
    // it would still stand at intro after the pane has gone.
    view->destroyRoot();
    EXPECT_EQ(presentation->faceUnlockSetup.step.get(), FaceUnlockSetupFlowModel::Step::closed);
}

// The updater as the menu sees it.
struct ScriptedUpdates final : SettingsUpdates, ObservableObject {
    State state;
    bool controller { true };
    int quietChecks { 0 };
    int installs { 0 };
    // The object is its own observable, so whoever watches the updater watches this object, and it
    // has to live as long as the watcher.
    ObservableObject& updatesObservable() override { return *this; }
    State updatesState() const override { return state; }
    bool hasUpdateController() const override { return controller; }
    void checkForUpdatesQuietly() override { ++quietChecks; }
    void installOfferedUpdate() override { ++installs; }
    std::string installedVersion() const override { return "2.1"; }
};

// The resume step and the updater's presence are passed in as arguments, so the table needs no
// stored setup and no updater. The plain list varies in three ways: the layout section puts
// restoreActions in front, a resume step adds continueSetup after learn unless a step is on
// screen, and a missing controller drops checkForUpdates.
TEST_F(SettingsShell, TheUtilitiesMenuAdaptsToSectionSetupResumeStepAndUpdater) {
    using Item = SettingsUtilitiesButton::Item;
    const Item D = Item::divider;
    struct Case {
        const char* name;
        std::optional<S> section;
        std::optional<IslandSetupStep> shownStep;
        std::optional<IslandSetupStep> resume;
        bool controller;
        std::vector<Item> expected;
    };
    const std::vector<Item> plain { Item::learn, D, Item::runSetupAgain, D, Item::checkForUpdates, Item::resetDefaults, D, Item::quit };
    const Case cases[] = {
        { "no section", std::nullopt, std::nullopt, std::nullopt, true, plain },
        { "layout page", S::layout, std::nullopt, std::nullopt, true,
          { Item::restoreActions, Item::learn, D, Item::runSetupAgain, D, Item::checkForUpdates, Item::resetDefaults, D, Item::quit } },
        { "a stored resume step", S::general, std::nullopt, IslandSetupStep::welcome, true,
          { Item::learn, Item::continueSetup, D, Item::runSetupAgain, D, Item::checkForUpdates, Item::resetDefaults, D, Item::quit } },
        { "a step on screen hides Continue", S::general, IslandSetupStep::welcome, IslandSetupStep::welcome, true, plain },
        { "no controller: no update item, the divider stays", S::general, std::nullopt, std::nullopt, false,
          { Item::learn, D, Item::runSetupAgain, D, Item::resetDefaults, D, Item::quit } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IslandPresentation p(*model);
        p.settingsSection = c.section;
        p.setupStep = c.shownStep;
        EXPECT_EQ(SettingsUtilitiesButton::menuItems(p, c.resume, c.controller), c.expected);
    }
    using K = SettingsUpdates::Kind;
    // The second argument is the installed version, while the state carries the offered one: 2.1
    // shows up in the idle and up-to-date texts, 2.2 in the available one.
    EXPECT_EQ(SettingsUtilitiesButton::updateSubtitle({ K::idle, {} }, "2.1"), "You have version 2.1");
    EXPECT_EQ(SettingsUtilitiesButton::updateSubtitle({ K::checking, {} }, "2.1"), "Checking\u2026");
    EXPECT_EQ(SettingsUtilitiesButton::updateSubtitle({ K::upToDate, {} }, "2.1"), "You\u2019re up to date \u00B7 version 2.1");
    EXPECT_EQ(SettingsUtilitiesButton::updateSubtitle({ K::failed, {} }, "2.1"), "Couldn\u2019t check. Click to try again.");
    EXPECT_EQ(SettingsUtilitiesButton::updateSubtitle({ K::available, "2.2" }, "2.1"), "Version 2.2 is ready \u00B7 click to install");
}

TEST_F(SettingsShell, ConfirmedActionsRestoreTilesResetLayoutAndReturnRemovedPages) {
    // Starts from no tiles, so the restored defaults cannot be mistaken for the ones a new model
    // has.
    model->tiles = std::vector<Tile> {};
    SettingsUtilitiesButton::perform(SettingsUtilitiesButton::PendingAction::restoreActions, *model);
    EXPECT_EQ(model->tiles.get(), Tile::defaultTiles());
    EXPECT_TRUE(defaults.object("tarnwick.tiles.v1")) << "saved";

    auto kept = std::make_shared<IslandPresentation>(*model);
    auto gone = std::make_shared<IslandPresentation>(*model);
    kept->expandedPage = IslandExpandedPage(model->defaultPageID());
    gone->expandedPage = IslandExpandedPage(987654);
    // The list may hold a null entry, which has to be passed over. The model has no page 987654,
    // so gone is sent to the default page, and kept, already there, stays.
    SettingsUtilitiesButton::returnRemovedPagesToDefault(*model, { kept, gone, nullptr });
    EXPECT_EQ(gone->expandedPage->rawValue, model->defaultPageID());
    EXPECT_EQ(kept->expandedPage->rawValue, model->defaultPageID());

    int quits = 0;
    // The hook is shared by the whole process and its lambda refers to the local counter, so it is
    // cleared before the test returns and the counter goes out of scope.
    SettingsShellHooks::requestTermination = [&] { ++quits; };
    SettingsUtilitiesButton::perform(SettingsUtilitiesButton::PendingAction::quit, *model);
    EXPECT_EQ(quits, 0) << "on the next turn";
    loop.runUntilIdle();
    EXPECT_EQ(quits, 1);
    SettingsShellHooks::requestTermination = nullptr;
}

TEST_F(SettingsShell, TheMenuButtonTellsTheHeaderWhileItsPopoverShows) {
    // Declared before the view, whose button points to it, so that it is destroyed after the view.
    ScriptedUpdates updates;
    const SettingsUtilitiesButton button { .model = model, .presentation = presentation, .updater = &updates };
    auto view = show(button, { 40, 40 });
    view->click(ui::testing::symbol("ellipsis.circle"));
    EXPECT_TRUE(presentation->settingsHeaderPopoverIsPresented) << "the header holds the island open";
    view->click(ui::testing::symbol("ellipsis.circle"));
    EXPECT_FALSE(presentation->settingsHeaderPopoverIsPresented);
}

}
}
