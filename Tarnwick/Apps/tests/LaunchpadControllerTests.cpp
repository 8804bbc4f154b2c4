/*
 * Drives the launchpad's window controller and its global hot key on a simulated 1920 by 1080
 * screen. Tests change the shared model or hand events straight to the controller, then advance
 * the virtual clock so that fades can finish. What the controller does to the rest of the program
 * is recorded through its hooks, which belong to the class and not to one controller, so they are
 * set before a test and cleared after it. The hot key tests press simulated keys and let the loop
 * run, since the toggle arrives on a later turn.
 */
#include <gtest/gtest.h>

#include "Foundation/JsonWriter.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Event.hpp"
#include "Platform/Panels.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "UI/Root.hpp"
#include "Tarnwick/Apps/LaunchpadHotKey.hpp"
#include "Tarnwick/Apps/LaunchpadModel.hpp"
#include "Tarnwick/Apps/LaunchpadWindowController.hpp"
#include "Tests/Support/TemporaryHome.hpp"
#include "UI/Gestures.hpp"

namespace tarnwick {
namespace {

using platform::Event;
using platform::EventType;

// The model gets a bare pointer to the defaults, so the defaults are declared before it and
// destroyed after it. The controller shares ownership of the model, which lets tests change the
// model while the window is up.
struct LaunchpadWindow : ::testing::Test {
    VirtualRunLoop loop;
    test::TemporaryHome home;
    platform::sim::SimMachine sim { loop };
    std::shared_ptr<UserDefaults> defaults = UserDefaults::suite("test.launchpadWindow");
    std::shared_ptr<LaunchpadModel> model = std::make_shared<LaunchpadModel>(defaults.get());
    std::unique_ptr<LaunchpadWindowController> controller = std::make_unique<LaunchpadWindowController>(model);
    std::vector<bool> islandsHidden;
    std::vector<int> pageSteps;  // what the pager is asked to give, one per scroll
    int pagerResets = 0;

    void SetUp() override {
        auto& hooks = LaunchpadWindowController::hooks();
        hooks.setIslandsHidden = [this](bool hidden) { islandsHidden.push_back(hidden); };
        // Hands out the queued steps one by one. An empty queue gives 0, a scroll that turns no
        // page.
        hooks.scrollPageStep = [this](const Event&) {
            if (pageSteps.empty()) return 0;
            const int step = pageSteps.front();
            pageSteps.erase(pageSteps.begin());
            return step;
        };
        hooks.resetScrollPaging = [this] { ++pagerResets; };
    }
    void TearDown() override {
        // The controller goes while the hooks are still in place. The hooks are cleared next
        // because their closures hold this fixture's address, and the static table outlives the
        // fixture.
        controller.reset();
        LaunchpadWindowController::hooks() = {};
    }
    // The count is of applications, not pages: 60 entries make three pages.
    void fillPages(int count) {
        std::vector<LaunchpadEntry> entries;
        for (int i = 0; i < count; ++i) entries.emplace_back(LaunchpadApp { "/apps/app" + std::to_string(i) + ".desktop" });
        model->setEntries(std::move(entries));
    }
    static Event key(std::uint16_t code, std::string characters = {}, std::uint64_t flags = 0) {
        return Event::key(EventType::keyDown, code, std::move(characters), flags);
    }
};

TEST_F(LaunchpadWindow, ShowAndHideFadeBothWindowsAndStepTheIslandsAside) {
    EXPECT_FALSE(controller->hasWindow());
    controller->hide();  // nothing to hide yet
    controller->toggle();
    ASSERT_TRUE(controller->hasWindow());
    const auto window = controller->window();
    const auto backdrop = controller->backdropWindow();
    EXPECT_TRUE(controller->isWindowVisible());
    EXPECT_EQ(window->level(), platform::WindowLevel::shielding);
    EXPECT_EQ(backdrop->level(), LaunchpadWindowController::backdropLevel);
    EXPECT_EQ(window->collectionBehavior(), 0x151u);
    EXPECT_FALSE(backdrop->ignoresMouseEvents());
    EXPECT_EQ(backdrop->inputRegions(), std::optional(std::vector<Rect> { Rect(0, 80, 1920, 1000) })) << "the dock's room passes clicks";
    EXPECT_EQ(backdrop->frame(), Rect(0, 0, 1920, 1080));
    // Coordinates count upwards from the bottom edge: the window starts at 80 and is 1000 high,
    // reaching the top at 1080. The backdrop covers the full screen but takes input in that same
    // upper part.
    EXPECT_EQ(window->frame(), Rect(0, 80, 1920, 1000));
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_EQ(islandsHidden, std::vector<bool> { true });
    EXPECT_EQ(controller->presentationOptions(), LaunchpadWindowController::launchpadPresentationOptions);
    // Zero here means that options were saved and happened to be none; with nothing saved the
    // value is nullopt, as after hiding.
    EXPECT_EQ(controller->savedPresentationOptions(), 0u);
    EXPECT_TRUE(controller->hasKeyMonitor());
    // The window is on screen from the first moment but transparent. At 0.13 s the fade is under
    // way, and at 0.33 s it has ended.
    EXPECT_EQ(window->alphaValue(), 0);
    loop.advance(0.13);
    EXPECT_GT(window->alphaValue(), 0);
    EXPECT_LT(window->alphaValue(), 1);
    loop.advance(0.2);
    EXPECT_EQ(window->alphaValue(), 1);
    EXPECT_EQ(backdrop->alphaValue(), 1);

    // Hiding has two stages. The key monitor and the presentation flag go at once, so keys are no
    // longer caught, while the windows stay until the fade is over.
    controller->toggle();
    EXPECT_FALSE(controller->hasKeyMonitor());
    EXPECT_FALSE(model->presentationVisible.get());
    EXPECT_TRUE(controller->isWindowVisible());  // fading out
    loop.advance(0.3);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(backdrop->isVisible());
    EXPECT_EQ(window->content(), nullptr);  // no view lives on while hidden
    EXPECT_FALSE(controller->isWindowVisible());
    EXPECT_EQ(islandsHidden, (std::vector<bool> { true, false }));
    EXPECT_EQ(controller->presentationOptions(), 0u);
    EXPECT_EQ(controller->savedPresentationOptions(), std::nullopt);

    // Hidden, the windows go as well; the third toggle shows two new ones.
    loop.runUntilIdle();
    EXPECT_EQ(controller->window(), nullptr);
    EXPECT_EQ(controller->backdropWindow(), nullptr);
    controller->toggle();
    ASSERT_TRUE(controller->window());
    EXPECT_NE(controller->window(), window);
    EXPECT_TRUE(controller->window()->isVisible());
    EXPECT_TRUE(controller->backdropWindow() && controller->backdropWindow()->isVisible());
}

// Where the launchpad's window draws nothing (cut away without a compositor) a click reaches the backdrop,
// which answers as the window's empty space does.
TEST_F(LaunchpadWindow, AClickOnTheBackdropClosesAFolderThenEndsEditingThenHides) {
    fillPages(3);
    controller->show();
    loop.advance(0.3);
    const auto backdrop = controller->backdropWindow();
    ASSERT_TRUE(backdrop && backdrop->content());
    // Nothing draws in this test, so the views are laid out by hand; without sizes the click would
    // find no view to land on.
    backdrop->content()->layout(backdrop->frame().size);
    const auto click = [&] {
        // A screen point above the dock's 80 points. The event also needs its window and the point
        // converted to that window's coordinates, which is what the views read.
        const Point at { 600, 500 };
        for (auto type : { EventType::leftMouseDown, EventType::leftMouseUp }) {
            Event e = Event::mouse(type, at);
            e.window = backdrop;
            e.locationInWindow = backdrop->convertPointFromScreen(at);
            backdrop->content()->handle(e);
        }
        // Long enough for a fade to finish, so the visibility checks see the final state.
        loop.advance(0.5);
    };
    model->isEditing = true;
    // The identifier matches no entry; that it is set at all is what makes a folder count as open.
    model->openFolderID = Uuid::random();
    // With a folder open during editing, one click clears both and leaves the launchpad up. The
    // next click then ends editing on its own, and a click with neither pending hides the window.
    click();
    EXPECT_EQ(model->openFolderID.get(), std::nullopt);
    EXPECT_FALSE(model->isEditing.get());
    EXPECT_TRUE(controller->isWindowVisible());
    model->isEditing = true;
    click();
    EXPECT_FALSE(model->isEditing.get());
    EXPECT_TRUE(controller->isWindowVisible());
    click();
    EXPECT_FALSE(controller->isWindowVisible());
}

TEST_F(LaunchpadWindow, TheLaunchpadWindowStartsAboveTheDocksRoom) {
    platform::Screen screen;
    screen.frame = Rect(0, 0, 1440, 900);
    screen.visibleFrame = Rect(0, 70, 1440, 805);
    // The bottom edge is the visible frame's 70 plus 80 for the dock, 150. The top is that of the
    // full frame, not of the visible one, which ends at 875: 900 - 150 gives the height of 750.
    EXPECT_EQ(LaunchpadWindowController::launchpadFrame(screen), Rect(0, 150, 1440, 750));
    EXPECT_EQ(LaunchpadWindowController::backdropFrame(screen), Rect(0, 0, 1440, 900));
    // Without a screen both the origin and the dock's room are dropped, and a fixed 1440 by 900 is
    // used.
    EXPECT_EQ(LaunchpadWindowController::launchpadFrame(std::nullopt), Rect(0, 0, 1440, 900));
}

TEST_F(LaunchpadWindow, TheKeyMonitorsTable) {
    controller->show();
    fillPages(60);  // three pages
    // The rows run in order on the same model, so each page number builds on the row before: 0, 1,
    // 2, still 2 at the end, then back to 1. The last column is compared with the key monitor,
    // which goes as soon as hiding starts.
    struct Case {
        const char* what;
        Event event;
        bool editing;
        bool swallowed;
        int page;
        bool visible;
    } cases[] = {
        { "right arrow", key(124), false, true, 1, true },
        { "right arrow", key(124), false, true, 2, true },
        { "right arrow on the last page", key(124), false, true, 2, true },
        { "left arrow", key(123), false, true, 1, true },
        { "a letter", key(0, "a"), false, false, 1, true },
        { "command-shift-W", key(13, "W", ui::modifierFlag::command | ui::modifierFlag::shift), false, false, 1, true },
        { "escape while editing", key(53), true, true, 1, true },
    };
    for (const auto& c : cases) {
        // Editing is switched on just for the row that needs it. Escape is then used up by ending
        // it, so the launchpad stays.
        if (c.editing) model->isEditing = true;
        EXPECT_EQ(controller->handleMonitoredEvent(c.event), c.swallowed) << c.what;
        EXPECT_EQ(model->currentPage.get(), c.page) << c.what;
        EXPECT_FALSE(model->isEditing.get()) << c.what;
        EXPECT_EQ(controller->hasKeyMonitor(), c.visible) << c.what;
    }
    // With no editing to end, the same key hides the launchpad.
    EXPECT_TRUE(controller->handleMonitoredEvent(key(53)));
    EXPECT_FALSE(controller->hasKeyMonitor());

    // No time has passed since the hide, so this show comes while the fade is still running and
    // must bring the monitor back.
    controller->show();
    // Command with W closes; the table's row with shift added is let through untouched.
    EXPECT_TRUE(controller->handleMonitoredEvent(key(13, "w", ui::modifierFlag::command)));
    EXPECT_FALSE(controller->hasKeyMonitor());
}

TEST_F(LaunchpadWindow, ArrowsGoToTheSearchFieldOnceItHasTheFocus) {
    controller->show();
    fillPages(30);
    auto root = std::dynamic_pointer_cast<ui::Root>(controller->window()->content());
    ASSERT_TRUE(root);
    root->layout({ 1920, 1000 });
    EXPECT_TRUE(controller->handleMonitoredEvent(key(124)));  // before the field takes the focus
    // The entrance runs, then the field takes the focus 0.05 s later.
    loop.runUntil([&] {
        // The condition moves the clock itself, 0.05 s per try, because virtual time does not pass
        // on its own. Each step lays the views out again before asking whether a text field has
        // the focus.
        loop.advance(0.05);
        root->layout({ 1920, 1000 });
        return root->isEditingText();
    });
    EXPECT_TRUE(model->presentationVisible.get());
    // The arrow handled before the focus arrived has already turned a page, so the page is set
    // back to make the next check plain.
    model->currentPage = 0;
    // Returning false passes the key on to the text field, where it moves the caret; the page must
    // not move as well.
    EXPECT_FALSE(controller->handleMonitoredEvent(key(124)));
    EXPECT_EQ(model->currentPage.get(), 0);
}

TEST_F(LaunchpadWindow, ScrollsPageOrPassOn) {
    controller->show();
    fillPages(60);
    // A step of -1 goes one page forward and 1 goes one back, so the page runs from 0 to 1 and
    // back to 0. The deltas in the events do not decide this, as the hook ignores them.
    pageSteps = { -1 };
    EXPECT_TRUE(controller->handleMonitoredEvent(Event::scroll({}, -70, 0, true)));
    EXPECT_EQ(model->currentPage.get(), 1);
    pageSteps = { 1 };
    EXPECT_TRUE(controller->handleMonitoredEvent(Event::scroll({}, 70, 0, true)));
    EXPECT_EQ(model->currentPage.get(), 0);
    EXPECT_TRUE(controller->handleMonitoredEvent(Event::scroll({}, 5, 0, true)));    // horizontal, below the threshold
    EXPECT_FALSE(controller->handleMonitoredEvent(Event::scroll({}, 0, -30, true)));  // vertical reaches the views
    // Counted from here, so that resets made by showing do not matter and exactly one belongs to
    // hiding.
    const int resets = pagerResets;
    controller->hide();
    EXPECT_EQ(pagerResets, resets + 1);
}

TEST_F(LaunchpadWindow, AnotherWindowTakingTheKeyboardOrALockHidesIt) {
    controller->show();
    loop.advance(0.3);
    // Losing the keyboard is enough to hide the launchpad; no call to hide() or toggle() is made.
    sim.panels.resignKeyWindow();
    loop.advance(0.3);
    EXPECT_FALSE(controller->isWindowVisible());

    controller->show();
    loop.advance(0.3);
    sim.session.lock();
    loop.advance(0.3);
    EXPECT_FALSE(controller->isWindowVisible());
    // Each way of hiding brings the islands back exactly once, so the calls alternate.
    EXPECT_EQ(islandsHidden, (std::vector<bool> { true, false, true, false }));
}

TEST_F(LaunchpadWindow, AToggleDuringTheFadeHidesAgainAndTheOptionsComeBackOnce) {
    controller->show();
    controller->show();  // a second show keeps the options saved by the first
    EXPECT_EQ(controller->savedPresentationOptions(), 0u);
    controller->hide();
    loop.advance(0.1);
    // The window is still on screen 0.1 s into its fade, so the toggle counts as another hide and
    // does not reverse it. The saved options must survive this second hide without being restored
    // twice or lost.
    controller->toggle();
    EXPECT_TRUE(controller->window()->isVisible());
    loop.advance(0.3);
    EXPECT_FALSE(controller->isWindowVisible());
    EXPECT_EQ(controller->presentationOptions(), 0u);
    EXPECT_EQ(controller->savedPresentationOptions(), std::nullopt);
}

// MARK: - The hot key

TEST_F(LaunchpadWindow, TheStoredShortcutAndItsText) {
    // The shortcut is stored as JSON in a data value, so the text goes in as raw bytes and not as
    // a string.
    const auto store = [&](const std::string& json) { defaults->set(LaunchpadShortcut::defaultsKey, PlistValue(Bytes(json.begin(), json.end()))); };
    EXPECT_EQ(LaunchpadShortcut::loadSaved(defaults.get()), std::nullopt);
    EXPECT_EQ(LaunchpadShortcut::defaultShortcut().displayText(), "\u2325Space");
    // 4352 is 0x1100, that is 0x1000 for control plus 0x0100 for command, which gives the two
    // signs before the A. In 0x1B00 further down, 0x0800 adds option and 0x0200 adds shift.
    store(R"({"keyCode":0,"carbonModifiers":4352,"keyDisplay":"A"})");
    const auto saved = LaunchpadShortcut::loadSaved(defaults.get());
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, (LaunchpadShortcut { 0, 0x1100, "A" }));
    EXPECT_EQ(saved->displayText(), "\u2303\u2318A");
    EXPECT_EQ((LaunchpadShortcut { 7, 0x1B00, "X" }).displayText(), "\u2303\u2325\u21E7\u2318X");
    // A missing field, a number given as text, a wrong outer type and plain text all make the
    // whole shortcut absent; no field is filled in by default.
    for (const char* bad : { R"({"keyCode":0,"carbonModifiers":4352})", R"({"keyCode":"0","carbonModifiers":4352,"keyDisplay":"A"})",
                             "[]", "not json" }) {
        store(bad);
        EXPECT_EQ(LaunchpadShortcut::loadSaved(defaults.get()), std::nullopt) << bad;
    }
}

TEST_F(LaunchpadWindow, TheHotKeyTogglesOnTheNextTurnAndLeavesOtherSignatures) {
    int toggles = 0;
    // The constructor registers the shortcut itself, which explains the one call counted before
    // install() is used. Further install() calls find it registered and change nothing.
    LaunchpadHotKey hotKey([this] { return &sim.hotKeys; }, defaults.get(), [&] { ++toggles; });
    EXPECT_TRUE(hotKey.isRegistered());
    EXPECT_EQ(sim.hotKeys.registerCalls(), 1);
    hotKey.install();
    hotKey.install();
    EXPECT_EQ(sim.hotKeys.registerCalls(), 1);
    EXPECT_EQ(sim.hotKeys.installCalls(), 1);

    // Nothing is stored, so the default applies: key code 49 with option, the option and space
    // combination.
    ASSERT_TRUE(sim.hotKeys.press(49, platform::hotKeyModifier::option));
    EXPECT_EQ(toggles, 0);  // never inside the dispatch
    loop.runUntilIdle();
    EXPECT_EQ(toggles, 1);
    sim.hotKeys.pressed.emit({ 0x48564853, 1 });  // the island's own keys
    loop.runUntilIdle();
    EXPECT_EQ(toggles, 1);
}

TEST_F(LaunchpadWindow, ARefusedShortcutIsTriedAgainByInstall) {
    // Has to come before the hot key is built, because its constructor already tries to register.
    sim.hotKeys.refuse(49, platform::hotKeyModifier::option);
    LaunchpadHotKey hotKey([this] { return &sim.hotKeys; }, defaults.get(), [] {});
    EXPECT_FALSE(hotKey.isRegistered());
    sim.hotKeys.accept(49, platform::hotKeyModifier::option);
    hotKey.install();
    EXPECT_TRUE(hotKey.isRegistered());
}

TEST_F(LaunchpadWindow, TheHotKeyTogglesTheLaunchpad) {
    LaunchpadHotKey hotKey([this] { return &sim.hotKeys; }, defaults.get(), [this] { controller->toggle(); });
    ASSERT_TRUE(sim.hotKeys.press(49, platform::hotKeyModifier::option));
    loop.runUntilIdle();
    EXPECT_TRUE(controller->isWindowVisible());
    // Lets the first fade finish, so the second press meets a launchpad that is fully shown and
    // hides it.
    loop.advance(0.3);
    ASSERT_TRUE(sim.hotKeys.press(49, platform::hotKeyModifier::option));
    loop.runUntilIdle();
    loop.advance(0.3);
    EXPECT_FALSE(controller->isWindowVisible());
}

}
}
