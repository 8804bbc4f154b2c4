// The window shelf pane on a scripted service: card widths and the fitted pane width, the deck's items, the
// status text and screens, focus, arrow keys, the width report and announcements.
#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/WindowShelf/WindowShelfCard.hpp"
#include "Tarnwick/WindowShelf/WindowShelfDeckItems.hpp"
#include "Tarnwick/WindowShelf/WindowShelfView.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/Accessibility.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

using LS = WindowShelfLoadState;
// Puts a shelf service into chosen states by writing its published fields, then asks the pane what
// it would show, say, focus or measure. Most tests call the pane's methods directly, and a few lay
// it out in a harness to see reports, clicks and accessibility hints. The pane holds the service
// by shared pointer, so copies handed to a view see later changes to it, while callbacks and plain
// settings must be set before the copy is made. The editor is the tile's application and mail
// stands for the others. The remaining tests cover the pure calculations of card widths, texts,
// hairlines and stack offsets.
constexpr const char* editorApp = "org.example.editor";
constexpr const char* mailApp = "org.example.mail";

// Whatever is not the editor becomes Mail with process 200, which the fixture reports as the
// active one. The editor's 100 agrees with the running application below.
WindowShelfItem paneWindow(const std::string& id, const std::string& app, Rect frame = { 0, 0, 800, 600 }, bool isMain = false) {
    WindowShelfItem w;
    w.id = id;
    w.bundleIdentifier = app;
    w.applicationName = app == editorApp ? "Editor" : "Mail";
    w.processIdentifier = app == editorApp ? 100 : 200;
    w.title = "Doc " + id;
    w.frame = frame;
    w.isMain = isMain;
    return w;
}

// The editor as a running process; the fixture fills in the bundle and hands out a new object for
// each query.
struct PaneRunningApp final : WindowShelfRunningApplication {
    std::string bundle;
    std::optional<std::string> bundleIdentifier() const override { return bundle; }
    std::int32_t processIdentifier() const override { return 100; }
    platform::ActivationPolicy activationPolicy() const override { return platform::ActivationPolicy::regular; }
    bool isTerminated() const override { return false; }
    bool terminate() override { return true; }
};

// Shows the pane while `shown` holds, as the island does.
struct PaneToggle : ObservableObject {
    // Tied to its owner, so setting it notifies the observing view.
    Published<bool> shown { this, true };
};
struct PaneHost {
    WindowShelfView pane;
    std::shared_ptr<PaneToggle> toggle;
    // While hidden the pane is replaced by a clear colour, so it leaves the tree and can withdraw
    // what it reported. Observing the toggle is what brings this body to be evaluated again.
    ui::View body(const ui::Environment&) const { return (toggle->shown.get() ? ui::View(pane) : ui::View(ui::Color::clear)).observe(*toggle); }
};

class WindowShelfPaneTest : public ::testing::Test {
protected:
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    // Read each time the service asks, so a test can stop the editor halfway without building
    // another service.
    bool editorRuns { true };
    std::shared_ptr<WindowShelfService> service;
    WindowShelfView pane;

    void SetUp() override {
        WindowShelfService::Operations o;
        // Applications other than the editor are reported as not running, though their windows can
        // still be in the list.
        o.runningApplications = [this](const std::string& b) {
            std::vector<WindowShelfRunningApplicationRef> apps;
            if (b == editorApp && editorRuns) {
                auto app = std::make_shared<PaneRunningApp>();
                app->bundle = b;
                apps.push_back(app);
            }
            return apps;
        };
        // Makes Mail the active application, which decides the initial focus when the editor has
        // no windows.
        o.isActiveProcess = [](std::int32_t pid) { return pid == 200; };
        service = std::make_shared<WindowShelfService>(o);
        pane.tile.label = "Editor";
        pane.tile.action = TileAction::openApp(editorApp);
        pane.service = service;
    }

    // The editor selected and read with these windows; New Window available unless said.
    void loaded(std::vector<WindowShelfItem> windows, bool newWindow = true) {
        // The pane treats a list read for another selection as pending, so the selection has to
        // match the tile.
        service->selectedBundleIdentifier = std::optional<std::string>(editorApp);
        int mine = 0;
        // Counted before the list is moved into the service below, as the vector must not be read
        // after that. Only the editor's windows count.
        for (const auto& w : windows) mine += w.bundleIdentifier == editorApp;
        service->counts = std::map<std::string, int> { { editorApp, mine } };
        service->windows = std::move(windows);
        service->newWindowAvailability = newWindow ? WindowShelfNewWindowAvailability::available({ editorApp, 100, Date {} })
                                                   : WindowShelfNewWindowAvailability::unavailable("No New Window command");
        // Ready even for an empty list. Messages and running actions are left as they were, so a
        // test that set them has to clear them itself.
        service->loadState = LS::ready;
    }
    // The tile's own windows followed by the others, whatever their order in the service.
    std::vector<WindowShelfItem> all() const {
        auto a = pane.selectedAppWindows();
        const auto o = pane.otherAppWindows();
        a.insert(a.end(), o.begin(), o.end());
        return a;
    }
};

TEST(WindowShelfCardWidths, NaturalWidthByAspectAndTinyFrames) {
    struct Case {
        Rect frame;
        double width;
    } cases[] = {
        { { 0, 0, 4, 300 }, 177 },    { { 0, 0, 300, 4 }, 177 },  { { 0, 0, 0, 0 }, 177 },
        { { 0, 0, 500, 500 }, 153 },  { { 0, 0, 510, 500 }, 153 },  // 1.02 exactly: 150 × 1.02 of the middle band
        { { 0, 0, 129, 100 }, 193.5 }, { { 0, 0, 130, 100 }, 195 }, { { 0, 0, 9000, 10 }, 195 },
        { { 0, 0, 300, 600 }, 153 },
    };
    // The width is 150 times the aspect ratio, held between 1.02 and 1.3. So 129 by 100 gives
    // 193.5, 9000 by 10 stops at 195, and 300 by 600 is lifted to 153. A frame with a side of 4 or
    // 0 ignores its ratio and gets 177.
    for (const auto& c : cases) {
        WindowShelfItem w;
        w.frame = c.frame;
        EXPECT_DOUBLE_EQ(WindowShelfView::defaultWindowCardWidth(w), c.width) << c.frame.width() << "×" << c.frame.height();
    }
}

TEST(WindowShelfCardWidths, SpreadingGrowsCardsInPassesUpToTheMaximum) {
    struct Case {
        std::vector<double> cards;
        std::vector<double> fixed;
        double available;
        std::vector<double> expected;
    } cases[] = {
        { {}, { 150 }, 900, {} },                          // no cards: nothing to spread
        { { 177 }, { 32, 1, 150 }, 600, { 220 } },         // capped; the rest stays empty
        { { 177 }, { 32, 1, 150 }, 540, { 177 } },         // the row fits exactly: no leftover
        { { 153, 210 }, { 1, 150 }, 800, { 220, 220 } },   // a second pass gives the first what the second could not take
        { { 153, 195 }, { 1, 150 }, 700, { 163.5, 205.5 } },
        { { 150, 150 }, { 150 }, 616.015, { 150.0075, 150.0075 } },  // a leftover of 0.015 is spread
        { { 150, 150 }, { 150 }, 616.005, { 150, 150 } },  // one of 0.005 is not
    };
    for (const auto& c : cases) {
        // In the 800 case the items take 514, three gaps of 14 take 42 and the edges 2 × (68 + 1)
        // = 138, leaving 106. Each card is offered 53: the second stops at 220 after 10, the first
        // reaches 206. The second pass then brings the first to 220 as well, and what is left
        // stays empty.
        const auto got = WindowShelfView::distributeWindowCardWidths(c.cards, c.fixed, c.available, 14, 1, 68, 220);
        ASSERT_EQ(got.size(), c.expected.size());
        // The tolerance is far below the 0.0075 that the smallest spread adds to each card, so
        // that case cannot pass unspread.
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-9) << c.available << " card " << i;
    }
}

TEST_F(WindowShelfPaneTest, FittedPaneWidthOnlyForSmallRowsAndNeverBelowTheCrown) {
    pane.crownMinimumPaneWidth = 600;
    // The tiny frame gives the editor's card its 177; 800 by 600 would give 195 and change every
    // sum below.
    loaded({ paneWindow("e1", editorApp, { 0, 0, 4, 300 }), paneWindow("m1", mailApp) });
    ASSERT_TRUE(pane.paneItemWidths());
    EXPECT_EQ(pane.paneItemWidths()->cards, std::vector<double> { 177 });
    // New Window, the divider and the stack, in the order they stand in the row.
    EXPECT_EQ(pane.paneItemWidths()->fixed, (std::vector<double> { 32, 1, 150 }));
    // The row itself needs 540, so the crown's larger minimum decides.
    EXPECT_EQ(pane.fittedPaneWidth(), 600);
    // The crown's 600 leaves 60 over. The card can take 43 of it before reaching its maximum of
    // 220.
    EXPECT_DOUBLE_EQ(pane.windowCardWidth(service->windows->at(0)), 220);
    EXPECT_DOUBLE_EQ(pane.windowCardWidth(service->windows->at(1)), 195);  // another app's card keeps its width
    pane.crownMinimumPaneWidth = 300;
    EXPECT_EQ(pane.fittedPaneWidth(), 540);  // 177 + 183 + 3 × 14 + 138
    EXPECT_EQ(pane.paneWidthResolution(), WindowShelfPaneWidthResolution::resolved(540));

    // Three windows of the app, or the stack expanded: resolved, without a width.
    loaded({ paneWindow("e1", editorApp), paneWindow("e2", editorApp), paneWindow("e3", editorApp), paneWindow("m1", mailApp) });
    // Resolved without a value is a final answer, that the pane should not be fitted, whereas
    // pending means the answer is not known yet.
    EXPECT_EQ(pane.paneWidthResolution(), WindowShelfPaneWidthResolution::resolved(std::nullopt));
    loaded({ paneWindow("e1", editorApp), paneWindow("m1", mailApp) });
    pane.isAllWindowsExpanded = true;
    EXPECT_EQ(pane.paneWidthResolution(), WindowShelfPaneWidthResolution::resolved(std::nullopt));
    pane.isAllWindowsExpanded = false;
    // Collapsing the stack again brings the fitted width back, so the expanded state was the sole
    // reason for its absence.
    EXPECT_TRUE(pane.paneWidthResolution().width);

    // No other app's windows: no fitted layout. Loading, another selection, or a tile naming no app: pending.
    loaded({ paneWindow("e1", editorApp) });
    EXPECT_EQ(pane.paneWidthResolution(), WindowShelfPaneWidthResolution::resolved(std::nullopt));
    service->loadState = LS::loading;
    EXPECT_TRUE(pane.paneWidthResolution().isPending);
    // No windows is a finished reading, so the answer is settled although there is nothing to
    // measure.
    service->loadState = LS::noWindows;
    EXPECT_FALSE(pane.paneWidthResolution().isPending);
    service->selectedBundleIdentifier = std::optional<std::string>(mailApp);
    EXPECT_TRUE(pane.paneWidthResolution().isPending);
    pane.tile.action = TileAction::runShortcut("Backup");
    // Tile and selection now both name no application, yet two empty values do not count as a
    // match.
    service->selectedBundleIdentifier = std::nullopt;
    EXPECT_TRUE(pane.paneWidthResolution().isPending);
}

TEST_F(WindowShelfPaneTest, LaunchCardWidthAndATileNamingNoApp) {
    // Set before loading, and the helper still marks New Window as available. Its absence below
    // therefore comes from the editor not running.
    editorRuns = false;
    loaded({ paneWindow("m1", mailApp) });
    // The editor is not running and has no windows: the launch card, no New Window, the divider and the stack.
    EXPECT_EQ(pane.appOpenAction(), WindowShelfAppOpenAction::launch);
    // The launch card's 147 takes the place of both a window card and the New Window button.
    EXPECT_EQ(pane.paneItemWidths()->fixed, (std::vector<double> { 147, 1, 150 }));
    // Two ids for three widths: the divider takes room but can never be focused.
    EXPECT_EQ(pane.visibleWindowIDs(), (std::vector<std::string> { "window-shelf-launch-app|org.example.editor",
                                                                   "window-shelf-all-windows-stack|org.example.editor" }));

    pane.tile.action = TileAction::runShortcut("Backup");
    // The stack still needs an id to be focusable, so a fixed word stands in for the missing
    // bundle.
    EXPECT_EQ(pane.allWindowsStackFocusID(), "window-shelf-all-windows-stack|unknown");
    // With no application to belong to, the mail window falls to the others.
    EXPECT_TRUE(pane.selectedAppWindows().empty());
    EXPECT_EQ(pane.otherAppWindows().size(), 1u);
    EXPECT_TRUE(pane.paneWidthResolution().isPending);
}

TEST_F(WindowShelfPaneTest, DeckItemsInOrderAndTheExpandedStack) {
    // The two applications are interleaved on purpose. The deck groups them but keeps each one's
    // own order.
    loaded({ paneWindow("m1", mailApp), paneWindow("e1", editorApp), paneWindow("m2", mailApp), paneWindow("e2", editorApp) });
    EXPECT_EQ(pane.visibleWindowIDs(), (std::vector<std::string> { "e1", "e2", "window-shelf-new-window|org.example.editor",
                                                                   "window-shelf-all-windows-stack|org.example.editor" }));
    pane.expandAllWindows(true);
    // Once expanded, the stack's id goes and the other windows take its place at the end.
    EXPECT_EQ(pane.visibleWindowIDs(), (std::vector<std::string> { "e1", "e2", "window-shelf-new-window|org.example.editor", "m1", "m2" }));
    // Shown but not usable while an action runs: the button stays, out of the focus order.
    service->closingWindowID = std::optional<std::string>("e1");
    // Being shown and being focusable are separate questions, so the two checks must be allowed to
    // differ.
    EXPECT_TRUE(pane.showsNewWindowButton());
    EXPECT_EQ(pane.visibleWindowIDs(), (std::vector<std::string> { "e1", "e2", "m1", "m2" }));
}

TEST_F(WindowShelfPaneTest, StatusTextFirstRuleWins) {
    loaded({ paneWindow("e1", editorApp), paneWindow("m1", mailApp) });
    struct Case {
        std::function<void()> set;
        std::string text;
    } cases[] = {
        { [] {}, "2 windows available" },
        { [&] { service->isOpeningNewWindow = true; }, "Opening a new window in Editor" },
        { [&] { service->activatingWindowID = std::optional<std::string>("e1"); }, "Bringing window forward" },
        { [&] { service->closingWindowID = std::optional<std::string>("e1"); }, "Closing window" },
        { [&] { service->message = std::optional<std::string>("That window couldn’t be closed."); }, "That window couldn’t be closed." },
    };
    // The table runs from the weakest rule to the strongest, so its rows cannot be reordered.
    for (const auto& c : cases) {
        c.set();  // each case keeps the ones before: the later rule wins over them
        EXPECT_EQ(pane.shelfStatusText(), c.text);
    }
    loaded({ paneWindow("m1", mailApp) });
    // Any one of these left over would outrank the texts checked next.
    service->message = std::nullopt;
    service->closingWindowID = std::nullopt;
    service->activatingWindowID = std::nullopt;
    service->isOpeningNewWindow = false;
    // With New Window withdrawn and a count of zero, the pane is left to offer opening the
    // application.
    service->newWindowAvailability = WindowShelfNewWindowAvailability::unavailable("none");
    EXPECT_EQ(pane.shelfStatusText(), "Editor has no open windows. Open the app or choose a window from another app.");
    // The windows and counts stay the same; whether the editor runs is enough to turn opening into
    // launching.
    editorRuns = false;
    EXPECT_EQ(pane.shelfStatusText(), "Editor is not running. Launch it or choose a window from another app.");
    struct StateCase {
        LS state;
        std::string text;
    } states[] = { { LS::idle, "Window shelf ready" },           { LS::loading, "Loading Editor and other open windows" },
                   { LS::needsAccessibility, "Accessibility permission required" }, { LS::unavailable, "Windows could not be read" } };
    for (const auto& s : states) {
        service->loadState = s.state;  // no open action outside the ready, not-running and no-windows states
        EXPECT_EQ(pane.shelfStatusText(), s.text);
    }
}

TEST_F(WindowShelfPaneTest, StateScreens) {
    using A = WindowShelfStateScreen::Action;
    // Expected twice: while loading, and again when the selection belongs to another application.
    const WindowShelfStateScreen finding { "rectangle.3.group", "Finding windows…", "", std::nullopt, A::none };
    loaded({ paneWindow("m1", mailApp) });
    EXPECT_EQ(pane.stateScreen(), std::nullopt);  // ready: the deck
    // The loaded count of zero for the editor remains, and it is what allows the offer to open the
    // application.
    service->loadState = LS::noWindows;
    service->newWindowAvailability = WindowShelfNewWindowAvailability::unavailable("none");
    EXPECT_EQ(pane.stateScreen(), (WindowShelfStateScreen { "macwindow", "No open windows", "Open Editor to return to the app.", "Open App", A::openApp }));
    editorRuns = false;
    EXPECT_EQ(pane.stateScreen(), (WindowShelfStateScreen { "app.dashed", "Editor isn’t running", "Launch it to create a window.", "Launch App", A::openApp }));
    editorRuns = true;
    service->counts = std::map<std::string, int> {};  // no count read: no open action
    // With no open action left, the screen offers New Window instead, under a sentence about all
    // applications.
    service->newWindowAvailability = WindowShelfNewWindowAvailability::available({ editorApp, 100, Date {} });
    EXPECT_EQ(pane.stateScreen(), (WindowShelfStateScreen { "macwindow", "No open windows", "No standard windows are available across your open apps.",
                                                            "New Window", A::openNewWindow }));
    // The service's message replaces the general sentence, and without a usable command there is
    // no button either.
    service->message = std::optional<std::string>("Some apps couldn’t be read.");
    service->newWindowAvailability = WindowShelfNewWindowAvailability::unavailable("none");
    EXPECT_EQ(pane.stateScreen(), (WindowShelfStateScreen { "macwindow", "No open windows", "Some apps couldn’t be read.", std::nullopt, A::none }));
    // The message is still set here, so only the action is compared in this state and the next.
    service->loadState = LS::unavailable;
    EXPECT_EQ(pane.stateScreen()->action, A::retry);
    service->loadState = LS::needsAccessibility;
    EXPECT_EQ(pane.stateScreen()->action, A::requestAccessibility);
    service->loadState = LS::loading;
    EXPECT_EQ(pane.stateScreen(), finding);
    // Another app selected: finding, whatever the state.
    service->loadState = LS::noWindows;
    service->selectedBundleIdentifier = std::optional<std::string>(mailApp);
    EXPECT_EQ(pane.stateScreen(), finding);
}

TEST_F(WindowShelfPaneTest, FocusFollowsTheDeckAsItChanges) {
    // Second in the list but marked as main, so choosing it cannot be confused with choosing the
    // first card.
    const auto main = paneWindow("e2", editorApp, { 0, 0, 800, 600 }, true);
    const auto nw = "window-shelf-new-window|org.example.editor";
    const auto stack = "window-shelf-all-windows-stack|org.example.editor";
    // Each step starts from the service state and focus that the earlier ones left, so a step
    // moved or removed changes what the later ones test.
    struct Step {
        const char* what;
        std::function<void()> change;
        std::optional<std::string> focus;
    } steps[] = {
        { "first focus: the main window, not the first card", [&] { loaded({ paneWindow("e1", editorApp), main, paneWindow("m1", mailApp) }); }, "e2" },
        { "a window added keeps focus", [&] { loaded({ paneWindow("e1", editorApp), main, paneWindow("e3", editorApp), paneWindow("m1", mailApp) }); }, "e2" },
        { "the user moves to New Window", [&] { pane.focusedWindowID = std::optional<std::string>(nw); }, nw },
        { "New Window keeps focus while usable", [&] { loaded({ paneWindow("e1", editorApp), main, paneWindow("m1", mailApp) }); }, nw },
        { "an action runs: New Window unusable, the initial choice", [&] { service->closingWindowID = std::optional<std::string>("e1"); }, "e2" },
        { "the user moves to the stack", [&] {
              // The close has to end first, or the deck would still be in the state of a running
              // action.
              service->closingWindowID = std::nullopt;
              pane.focusedWindowID = std::optional<std::string>(stack);
          }, stack },
        { "the stack keeps it while other windows remain", [&] { loaded({ main, paneWindow("m1", mailApp), paneWindow("m2", mailApp) }); }, stack },
        { "the stack's last window goes: the initial choice", [&] { loaded({ main }); }, "e2" },
        { "the focused window closes: the app's first window", [&] { loaded({ paneWindow("e1", editorApp), paneWindow("m1", mailApp) }); }, "e1" },
        { "no focus stays none", [&] {
              pane.focusedWindowID = std::nullopt;
              loaded({ paneWindow("e1", editorApp), paneWindow("e4", editorApp), paneWindow("m1", mailApp) });
          }, std::nullopt },
        { "the list empties: focus cleared", [&] {
              // Focus is put on a real card first, so that the empty list has something to clear.
              pane.focusedWindowID = std::optional<std::string>("e4");
              loaded({});
          }, std::nullopt },
        { "windows return: chosen again", [&] { loaded({ paneWindow("m1", mailApp), paneWindow("m2", mailApp, {}, true) }); }, "m2" },  // active app's main
        { "the launch card appears: it takes focus", [&] {
              editorRuns = false;
              pane.hasAssignedInitialWindowFocus = false;  // what the open action's change does
              loaded({ paneWindow("m1", mailApp) });
          }, "window-shelf-launch-app|org.example.editor" },
    };
    for (const auto& s : steps) {
        s.change();
        // No view is running here to react to the change, so the step calls the reconciliation
        // itself with the list the deck would show.
        pane.reconcileWindowFocus(all());
        EXPECT_EQ(pane.focusedWindowID.get(), s.focus) << s.what;
    }
}

TEST_F(WindowShelfPaneTest, ArrowKeysWalkTheDeckAndStopAtItsEnds) {
    // Without New Window the deck has two items, the card and the stack, which makes both ends
    // easy to reach.
    loaded({ paneWindow("e1", editorApp), paneWindow("m1", mailApp) }, false);
    const std::string stack = "window-shelf-all-windows-stack|org.example.editor";
    pane.moveWindowFocus(-1, nullptr, true);
    EXPECT_EQ(pane.focusedWindowID.get(), stack);  // nothing focused: left lands on the last item
    // Already on the last item: a move to the right neither wraps round nor clears the focus.
    pane.moveWindowFocus(1, nullptr, true);
    EXPECT_EQ(pane.focusedWindowID.get(), stack);
    pane.moveWindowFocus(-1, nullptr, true);
    EXPECT_EQ(pane.focusedWindowID.get(), "e1");
    pane.moveWindowFocus(-1, nullptr, true);
    EXPECT_EQ(pane.focusedWindowID.get(), "e1");
    // An id that is no longer in the deck is treated like having no focus, so the direction picks
    // the end to start from.
    pane.focusedWindowID = std::optional<std::string>("gone");
    pane.moveWindowFocus(1, nullptr, true);
    EXPECT_EQ(pane.focusedWindowID.get(), "e1");  // an unknown focus: right lands on the first
    // A move of zero leaves the focus alone.
    pane.moveWindowFocus(0, nullptr, true);
    EXPECT_EQ(pane.focusedWindowID.get(), "e1");
}

TEST_F(WindowShelfPaneTest, ExpandingFromTheKeyboardHandsFocusToTheFirstOtherWindowAndSpeaksOnlyWithAScreenReader) {
    loaded({ paneWindow("e1", editorApp), paneWindow("m1", mailApp), paneWindow("m2", mailApp) });
    std::vector<std::string> spoken;
    const auto sink = ui::AccessibilityNotification::announcements().connect([&](const std::string& t) { spoken.push_back(t); });
    // Focus on the stack is how the pane tells a keyboard expansion from one by mouse.
    pane.focusedWindowID = std::optional<std::string>(pane.allWindowsStackFocusID());
    pane.expandAllWindows(true);
    EXPECT_TRUE(pane.isAllWindowsExpanded.get());
    // The expanded state is set by the call itself; focus and speech are judged once the loop has
    // run its pending work.
    loop.runUntilIdle();
    EXPECT_EQ(pane.focusedWindowID.get(), "m1");
    EXPECT_TRUE(spoken.empty());

    pane.isAllWindowsExpanded = false;
    pane.focusedWindowID = std::optional<std::string>("e1");
    // Turned on only after the first expansion, which shows that the earlier silence came from the
    // missing screen reader.
    sim.workspace.setVoiceOverEnabled(true);
    pane.expandAllWindows(true);
    // A repeated call must not speak again, or the list below would hold two entries. The 2 in the
    // text counts m1 and m2.
    pane.expandAllWindows(true);  // already expanded: nothing
    loop.runUntilIdle();
    EXPECT_EQ(pane.focusedWindowID.get(), "e1");  // by the mouse: focus stays
    EXPECT_EQ(spoken, std::vector<std::string> { "All Windows expanded, 2 additional windows" });
}

TEST_F(WindowShelfPaneTest, TheShownPaneReportsItsWidthOnceResolvedAndAnnouncesChanges) {
    std::vector<std::optional<double>> widths;
    std::vector<std::string> spoken;
    const auto sink = ui::AccessibilityNotification::announcements().connect([&](const std::string& t) { spoken.push_back(t); });
    // Set before the pane is copied into its host, since the copy would not receive a callback
    // added later.
    pane.onFittedPaneWidthChange = [&](std::optional<double> w) { widths.push_back(w); };
    pane.crownMinimumPaneWidth = 300;
    // The selection already matches, so the loading state alone keeps the width pending.
    service->selectedBundleIdentifier = std::optional<std::string>(editorApp);
    service->loadState = LS::loading;
    auto toggle = std::make_shared<PaneToggle>();
    // The view shares the fixture's loop, so running that loop also runs the work the pane has put
    // off.
    auto view = std::make_unique<ui::testing::LaidOutView>(ui::View(PaneHost { pane, toggle }), ui::ProposedSize { 800, 300 }, ui::Environment {},
                                                           nullptr, &loop.main());
    loop.runUntilIdle();
    EXPECT_TRUE(widths.empty());  // pending: nothing said

    loaded({ paneWindow("e1", editorApp, { 0, 0, 4, 300 }), paneWindow("m1", mailApp) });
    loop.runUntilIdle();
    // A second update follows the report, so a pane that repeated an unchanged width would be
    // caught by the exact list below.
    view->root().update();
    loop.runUntilIdle();
    // The row is 177 + 32 + 1 + 150, with 42 for gaps and 138 for the edges, and the crown's 300
    // is too small to matter.
    EXPECT_EQ(widths, (std::vector<std::optional<double>> { 540 }));
    EXPECT_TRUE(spoken.empty());  // the status changed, but no screen reader runs

    sim.workspace.setVoiceOverEnabled(true);
    // Changes the status text while the screen reader runs; the earlier change of status is not
    // spoken afterwards.
    service->activatingWindowID = std::optional<std::string>("e1");
    loop.runUntilIdle();
    view->root().update();
    loop.runUntilIdle();
    EXPECT_EQ(spoken, std::vector<std::string> { "Bringing window forward" });

    toggle->shown = false;  // the pane goes: its width is withdrawn
    loop.runUntilIdle();
    view->root().update();
    // An empty value tells the host to stop using the width of a pane that is no longer shown.
    EXPECT_EQ(widths.back(), std::nullopt);
}

TEST_F(WindowShelfPaneTest, ClicksBringAWindowForwardAndExpandTheStack) {
    loaded({ paneWindow("e1", editorApp), paneWindow("m1", mailApp), paneWindow("m2", mailApp) });
    std::vector<std::string> activated;
    // The callback has to be in place before the pane is handed to the harness, which takes its
    // own copy.
    pane.onActivate = [&](const WindowShelfItem& w) { activated.push_back(w.id); };
    ui::testing::Input view(ui::View(pane), { 1000, 260 });
    // The harness has a loop of its own; running the fixture's would not move this view.
    view.loop.runUntilIdle();
    view.root().update();
    ASSERT_TRUE(view.find(ui::testing::identifier("e1")));
    view.click(ui::testing::identifier("e1"));
    EXPECT_EQ(activated, std::vector<std::string> { "e1" });
    // The stack carries its focus id as its identifier, so it is found the same way as a card.
    view.click(ui::testing::identifier(pane.allWindowsStackFocusID()));
    view.loop.runUntilIdle();
    view.root().update();
    // Collapsed, the second mail window has no card to be found, so finding it proves the
    // expansion.
    EXPECT_TRUE(view.find(ui::testing::identifier("m2"))) << "the stack gave way to the other windows' cards";
}

TEST_F(WindowShelfPaneTest, EdgesAreToldOnlyOnceTheRowHasSettled) {
    std::vector<WindowShelfItem> many;
    // Four editor cards, New Window, the divider and the stack need far more than the 500 points
    // given below.
    for (const char* id : { "e1", "e2", "e3", "e4" }) many.push_back(paneWindow(id, editorApp));
    many.push_back(paneWindow("m1", mailApp));
    loaded(many);
    ui::testing::Input view(ui::View(pane), { 500, 260 });
    // Also the key for finding the deck in the accessibility tree, so it must match the pane's
    // wording and counts exactly.
    const std::string label = "5 windows, 4 for Editor followed by 1 from other apps";
    // Updates the view and builds the tree again for each reading. The text is returned by value
    // because the found element belongs to that local tree.
    const auto hint = [&] {
        view.root().update();
        const auto tree = ui::accessibilityTree(view.root());
        const auto* deck = tree.find(label);
        return deck ? deck->hint : std::string("no deck");
    };
    view.loop.runUntilIdle();
    EXPECT_EQ(hint(), "Choose a window") << "the row overflows, but has not settled";
    // At 0.2 seconds the row is still within its settling time; the next step brings the total to
    // 0.4.
    view.loop.advance(0.2);
    EXPECT_EQ(hint(), "Choose a window");
    view.loop.advance(0.2);  // past the row's 0.34 s
    EXPECT_EQ(hint(), "Scroll horizontally to see more windows");

    // With reduce motion they count at once.
    ui::testing::Input still(ui::View(pane), { 500, 260 }, ui::Environment {}.with<ui::ReduceMotionKey>(true));
    still.loop.runUntilIdle();
    still.root().update();
    const auto tree = ui::accessibilityTree(still.root());
    ASSERT_TRUE(tree.find(label));
    EXPECT_EQ(tree.find(label)->hint, "Scroll horizontally to see more windows");
}

TEST(WindowShelfCardTexts, TitlePartsSubtitlesAndAccessibility) {
    struct Case {
        std::string title;
        std::optional<std::string> document;
        bool minimized;
        std::string subtitle;
        std::string label;
    } cases[] = {
        { "Report — Editor", std::nullopt, false, "Report", "Editor, Report" },  // the app's name dropped
        { "Project — notes.txt", std::nullopt, false, "notes.txt · Project", "Editor, notes.txt, Project" },
        { "Notes - Monday plan", std::nullopt, false, "Notes · Monday plan", "Editor, Notes, Monday plan" },
        { "Editor", std::nullopt, false, "Application window", "Editor, Application window" },
        { "Editor", std::nullopt, true, "Minimized · Application window", "Editor, Application window" },
        { "Editor — Editor — Editor", std::nullopt, false, "Application window", "Editor" },
        { "  ", std::nullopt, false, "Untitled", "Editor, Untitled" },
        { "Draft", "file:///home/u/My%20Letter.odt", false, "Draft · My Letter.odt", "Editor, Draft, My Letter.odt" },
        { "Draft", "/home/u/plan.md", false, "Draft · plan.md", "Editor, Draft, plan.md" },
    };
    // Titles are split at spaced dashes and parts equal to the application's name are dropped.
    // "Project — notes.txt" puts the file name first, while "Notes - Monday plan" has none and
    // keeps its order. A document adds its last path part, with %20 decoded to a space. Being
    // minimised shows in the subtitle but not in the label.
    for (const auto& c : cases) {
        WindowShelfCard card;
        card.window.applicationName = "Editor";
        card.window.title = c.title;
        card.window.document = c.document;
        card.window.isMinimized = c.minimized;
        EXPECT_EQ(card.subtitleText(), c.subtitle) << c.title;
        EXPECT_EQ(card.accessibilityLabelText(), c.label) << c.title;
    }
    // The label leaves out the position and state; they are spoken as the value, joined in this
    // order.
    WindowShelfCard third;
    third.displayIndex = 3;
    third.totalCount = 5;
    third.isCurrent = true;
    third.window.isMinimized = true;
    EXPECT_EQ(third.accessibilityValueText(), "Window 3 of 5, Current window, Minimized");
    EXPECT_FALSE(windowShelfLooksLikeFileName("Monday plan"));
    EXPECT_FALSE(windowShelfLooksLikeFileName("v1.2"));  // an extension of digits only
    // A folder in front does not prevent a match; the extension is what counts.
    EXPECT_TRUE(windowShelfLooksLikeFileName("src/main.cpp"));
}

TEST(WindowShelfDeckParts, HairlinesShadowsHelpTextsAndTheStack) {
    struct Hairline {
        double width, factor, displayScale, expected;
    } hairlines[] = { { 0.75, 1, 2, 0.75 }, { 0.75, 1.5, 2, 1.0 }, { 1, 1.25, 2, 1.5 }, { 1, 0.75, 1, 1.0 }, { 0.1, 0.5, 2, 0.5 } };
    // The width is multiplied by the factor and rounded to whole pixels: 1 × 1.25 at scale 2 is
    // 2.5 pixels, rounded to 3, or 1.5 points. The result never falls below one pixel, so 0.05
    // becomes 0.5. A factor of 1 skips the rounding and leaves 0.75 as it is.
    for (const auto& h : hairlines)
        EXPECT_DOUBLE_EQ(windowShelfHairline(h.width, { h.factor, h.displayScale }), h.expected) << h.width << " at " << h.factor;
    EXPECT_EQ(windowShelfCardShadowValues(false, 2), (std::pair<WindowShelfShadow, WindowShelfShadow> { { 0.18, 14, 6 }, { 0.08, 2.4, 1.2 } }));
    EXPECT_EQ(windowShelfCardShadowValues(true, 1), (std::pair<WindowShelfShadow, WindowShelfShadow> { { 0.25, 9, 4 }, { 0.10, 1.2, 0.6 } }));

    using NW = WindowShelfNewWindowButton;
    EXPECT_EQ((NW { "Editor", NW::availabilityHelp(WindowShelfNewWindowAvailability::checking()) }.helpText()), "Checking for a New Window command…");
    EXPECT_EQ((NW { "Editor", NW::availabilityHelp(WindowShelfNewWindowAvailability::available({})) }.helpText()), "New window in Editor");
    // A reason that merely repeats the command's name gives way to the usual text; another reason,
    // as in the next check, is shown as it stands.
    EXPECT_EQ((NW { "Editor", NW::availabilityHelp(WindowShelfNewWindowAvailability::unavailable("New Window")) }.helpText()), "New window in Editor");
    EXPECT_EQ((NW { "Editor", NW::availabilityHelp(WindowShelfNewWindowAvailability::unavailable("No menu")) }.helpText()), "No menu");

    EXPECT_EQ(WindowShelfAllWindowsStack::previewOffsets(1, true), (std::vector<Point> { { 12, 12 } }));
    EXPECT_EQ(WindowShelfAllWindowsStack::previewOffsets(3, false), (std::vector<Point> { { 18, 24 }, { 12, 12 }, { 6, 0 } }));
    // With the flag set, the first preview stays, the second rises by 1 and the third by 3. A
    // single preview sits at 12, 12 even with the flag.
    EXPECT_EQ(WindowShelfAllWindowsStack::previewOffsets(3, true), (std::vector<Point> { { 18, 24 }, { 12, 11 }, { 6, -3 } }));
    WindowShelfAllWindowsStack stack;
    stack.windows = { paneWindow("m1", mailApp) };
    EXPECT_EQ(stack.accessibilityValueText(), "1 additional window, collapsed");
    // Five windows of two applications, interleaved, so that icons are shown to be merged by
    // application while the spoken value still counts windows.
    stack.windows = { paneWindow("m1", mailApp), paneWindow("e1", editorApp), paneWindow("m2", mailApp), paneWindow("e2", editorApp),
                      paneWindow("m3", mailApp) };
    EXPECT_EQ(stack.iconWindows().size(), 2u);  // one icon per app
    EXPECT_EQ(stack.accessibilityValueText(), "5 additional windows, collapsed");
}

}
}
