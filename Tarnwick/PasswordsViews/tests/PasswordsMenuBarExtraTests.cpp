/*
 * Drives the status item click with scripted effects and checks the events it posts, the lines it
 * logs and whether it asks for the application instead. The effects share one clock: sleeping
 * advances it, posted events are recorded against it, and the window list is worked out from it
 * and from the two times that posting notes down. No bench test therefore waits in real time. The
 * last test goes through the public entry point without accessibility trust and reads the log file
 * back.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimAccessibility.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Platform/Sim/SimPermissions.hpp"
#include "Platform/Sim/SimWorkspace.hpp"
#include "Tarnwick/Passwords/PasswordsLogFile.hpp"
#include "Tarnwick/PasswordsViews/PasswordsMenuBarExtra.hpp"
#include "Tests/Support/TemporaryHome.hpp"

namespace tarnwick {
namespace {

using platform::EventType;
using platform::WindowInfo;

constexpr std::int32_t kExtraPID = 4242;

// A scripted extra: its status item in the accessibility tree, a window list that answers by the time
// and the clicks posted so far, and a clock that only moves when the procedure waits.
struct MenuBarExtraBench : ::testing::Test {
    test::TemporaryHome home;
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    double clock = 100;
    std::vector<std::string> logs;
    // Pairs an event with the clock reading at which it was posted, so tests can check the pauses
    // between events.
    std::vector<std::pair<double, platform::Event>> posted;
    std::optional<Rect> menuBar = Rect(0, 0, 1440, 24);
    // When the menu bar comes in after the pointer reached the top edge; none: never.
    std::optional<double> barComesInAfterEdge;
    // Set by the first move that touches the top edge and left alone by later ones, so the bar's
    // delay counts from the first touch.
    std::optional<double> edgeReachedAt;
    bool panelAlreadyUp = false;
    // How long after the click's release the panel shows; none: never.
    std::optional<double> panelAfterClick = 0.2;
    std::optional<double> releasedAt;
    Rect itemFrame { 1180, 0, 38, 24 };

    std::shared_ptr<platform::sim::SimAccessibilityElement> item;
    // The item pointer is null until reset has built the accessibility tree, so this must run
    // before a test moves the item.
    void SetUp() override { reset(); }
    // The defaults again: a shown menu bar, the item on it, a panel 0.2 s after the click.
    void reset() {
        clock = 100;
        logs.clear();
        posted.clear();
        menuBar = Rect(0, 0, 1440, 24);
        barComesInAfterEdge.reset();
        edgeReachedAt.reset();
        panelAlreadyUp = false;
        panelAfterClick = 0.2;
        releasedAt.reset();
        itemFrame = Rect(1180, 0, 38, 24);
        // Drops the previous script's tree first, so that a later reset does not build on a bar
        // that already has children.
        sim.accessibility.forget(kExtraPID);
        auto bar = sim.accessibility.application(kExtraPID)->element("AXExtrasMenuBar");
        // An image comes before the real item, so code that took the first child without looking
        // at its role would pick the wrong element.
        bar->child()->text("AXRole", "AXImage");
        item = bar->child();
        item->text("AXRole", "AXMenuBarItem");
        setItemFrame(itemFrame);
    }
    // Changes the accessibility frame alone. The itemFrame field, and with it the status window in
    // the window list, stays where it was.
    void setItemFrame(Rect f) {
        item->set("AXPosition", { f.origin });
        item->set("AXSize", { f.size });
    }
    std::vector<WindowInfo> windows() const {
        std::vector<WindowInfo> out;
        // Without a delay the bar shows at once. With one, it needs the edge touched and the delay
        // passed: an edge reached at 100.08 with a delay of 0.3 shows the bar from 100.38.
        const bool barShows = menuBar && (!barComesInAfterEdge || (edgeReachedAt && clock >= *edgeReachedAt + *barComesInAfterEdge));
        if (barShows) out.push_back({ .ownerPID = 1, .bounds = *menuBar, .layer = platform::WindowLevel::mainMenu });
        // The extra's own status window is listed even when no panel is up, so owning a window is
        // not enough to count as a panel.
        out.push_back({ .ownerPID = kExtraPID, .bounds = itemFrame, .layer = platform::WindowLevel::status });
        // A release at 100.11 with the default delay of 0.2 brings the panel in at 100.31,
        // provided the procedure is still waiting and so moving the clock.
        if (panelAlreadyUp || (panelAfterClick && releasedAt && clock >= *releasedAt + *panelAfterClick))
            out.push_back({ .ownerPID = kExtraPID, .bounds = Rect(1000, 30, 320, 400), .layer = platform::WindowLevel::popUpMenu });
        return out;
    }
    PasswordsMenuBarExtraEffects effects() {
        PasswordsMenuBarExtraEffects e;
        e.accessibility = &sim.accessibility;
        e.windowList = [this] { return windows(); };
        // The starting position of the pointer, which the expected "move 300,500" at the end of a
        // run puts back.
        e.pointer = [] { return std::optional(Point(300, 500)); };
        e.post = [this](const platform::Event& event) {
            posted.emplace_back(clock, event);
            // The window-server's y of the event, from global coordinates on a 900-point main display.
            if (event.type == EventType::mouseMoved && 900 - event.screenLocation.y == 0 && !edgeReachedAt) edgeReachedAt = clock;
            // Starts the panel's delay; a button press alone opens nothing.
            if (event.type == EventType::leftMouseUp) releasedAt = clock;
        };
        e.mainDisplayBounds = Rect(0, 0, 1440, 900);
        e.sleep = [this](double s) { clock += s; };
        e.now = [this] { return clock; };
        e.log = [this](const std::string& line) { logs.push_back(line); };
        return e;
    }
    bool run() { return clickPasswordsStatusItem(kExtraPID, effects()); }
    // The posted events as "move 1199,12" in the window server's space.
    std::vector<std::string> events() const {
        std::vector<std::string> out;
        for (const auto& [at, e] : posted) {
            const char* kind = e.type == EventType::leftMouseDown ? "down" : e.type == EventType::leftMouseUp ? "up" : "move";
            // Flips y back on the 900-point display, so a screen y of 888 is written as 12.
            // Converting to int drops fractions.
            out.push_back(std::string(kind) + " " + std::to_string(int(e.screenLocation.x)) + "," + std::to_string(int(900 - e.screenLocation.y)));
        }
        return out;
    }
};

TEST_F(MenuBarExtraBench, AClickOnTheItemOpensThePanelAndPutsThePointerBack) {
    // False means the click did the job and the application need not be opened.
    EXPECT_FALSE(run());
    // The click lands in the middle of the item: 1180 + 38 / 2 = 1199 and 0 + 24 / 2 = 12.
    EXPECT_EQ(logs, std::vector<std::string> { "panel opened via click at 1199,12" });
    EXPECT_EQ(events(), (std::vector<std::string> { "move 1199,12", "down 1199,12", "up 1199,12", "move 300,500" }));
    // Move, 40 ms, down, 70 ms, up, then the pointer back 60 ms later.
    ASSERT_EQ(posted.size(), 4u);
    EXPECT_NEAR(posted[1].first - posted[0].first, 0.040, 1e-9);
    EXPECT_NEAR(posted[2].first - posted[1].first, 0.070, 1e-9);
    EXPECT_NEAR(posted[3].first - posted[2].first, 0.060, 1e-9);
}

TEST_F(MenuBarExtraBench, EachFailureSaysWhyAndAsksForTheApplication) {
    struct Case {
        const char* name;
        std::function<void(MenuBarExtraBench&)> script;
        bool fallsBack;
        std::vector<std::string> logs;
    };
    // A script changes one thing from the defaults. A panel that was already up is not a reason to
    // fall back, although the click closed it, whereas a panel delayed by 1.2 s misses the
    // one-second wait.
    const std::vector<Case> cases {
        { "panel already up", [](auto& b) { b.panelAlreadyUp = true; }, false, { "panel was up; the click toggled it" } },
        { "no panel within a second", [](auto& b) { b.panelAfterClick = 1.2; }, true,
          { "no panel after the click; extra windows on screen: 1180,0 38x24" } },
        { "item below the menu bar", [](auto& b) { b.setItemFrame(Rect(1180, 100, 38, 24)); }, true,
          { "status item 1180,100 38x24 is not on the menu bar; not clicking" } },
        { "item without a size", [](auto& b) { b.setItemFrame(Rect(1180, 0, 0, 24)); }, true, { "status item has no frame" } },
        { "no extras menu bar", [](auto&) {}, true, { "status item not found in the extra's menu bar" } },
        { "hidden menu bar that never comes in", [](auto& b) { b.barComesInAfterEdge = 99.0; }, true,
          { "menu bar never came in; falling back to the app" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        // Replaces the tree that reset built with one whose menu bar attribute fails. The item
        // pointer still belongs to the dropped tree, and this case's script leaves it alone.
        if (std::string(c.name) == "no extras menu bar") {
            sim.accessibility.forget(kExtraPID);
            sim.accessibility.application(kExtraPID)->failing("AXExtrasMenuBar");
        }
        c.script(*this);
        EXPECT_EQ(run(), c.fallsBack);
        EXPECT_EQ(logs, c.logs);
    }
}

TEST_F(MenuBarExtraBench, AnAutoHiddenMenuBarIsPushedInAndThePointerStaysOnTheItem) {
    barComesInAfterEdge = 0.3;
    // Also serves the second run below, because reset puts the clock back to the same 100.
    const double start = clock;
    EXPECT_FALSE(run());
    EXPECT_EQ(logs, (std::vector<std::string> { "revealed the auto-hidden menu bar", "panel opened via click at 1199,12" }));
    const auto e = events();
    // Six moves up to the edge plus the closing move, press and release make nine; the pushes in
    // between vary with how long the bar takes.
    ASSERT_GE(e.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(e.begin(), e.begin() + 6),
              (std::vector<std::string> { "move 1199,40", "move 1199,32", "move 1199,24", "move 1199,16", "move 1199,8", "move 1199,0" }));
    EXPECT_EQ(std::vector<std::string>(e.end() - 3, e.end()), (std::vector<std::string> { "move 1199,12", "down 1199,12", "up 1199,12" }))
        << "no move back: the pointer holds the bar in";
    // Upward motion has a negative deltaY: -4 on the first move of the approach and -6 on the one
    // that reaches the edge.
    EXPECT_NEAR(posted[0].second.deltaY, -4, 1e-9);
    EXPECT_NEAR(posted[5].second.deltaY, -6, 1e-9);

    // Never coming in: 2.5 s of pushing, then the pointer goes back.
    reset();
    barComesInAfterEdge = 99.0;
    EXPECT_TRUE(run());
    EXPECT_EQ(events().back(), "move 300,500");
    // Five steps of 16 ms, 2.5 s of pushing and 60 ms before the move back make 2.64 s; the
    // tolerance absorbs the granularity of the waiting loop.
    EXPECT_NEAR(clock - start, 5 * 0.016 + 2.5 + 0.06, 0.03);
}

TEST_F(MenuBarExtraBench, TheItemIsTheFirstMenuBarItemElseTheFirstChild) {
    // A different process id gives a tree with a single image child, so no role matches and the
    // first child has to serve.
    auto bar = sim.accessibility.application(kExtraPID + 1)->element("AXExtrasMenuBar");
    auto first = bar->child();
    first->text("AXRole", "AXImage");
    first->set("AXPosition", { Point(1100, 0) });
    first->set("AXSize", { Size(20, 24) });
    EXPECT_TRUE(clickPasswordsStatusItem(kExtraPID + 1, effects()));
    // The scripted windows belong to the other process id. The panel that appears after this click
    // therefore does not count, and the list of the extra's windows is empty.
    EXPECT_EQ(logs, std::vector<std::string> { "no panel after the click; extra windows on screen: none" }) << "clicked the only child";
    EXPECT_EQ(events().front(), "move 1110,12");
    // Coordinates are cut towards zero, not rounded: 1.9 becomes 1, 38.7 becomes 38 and -0.5
    // becomes 0.
    EXPECT_EQ(describeFrames({ Rect(1.9, -0.5, 38.7, 24.2), Rect(0, 0, 1, 1) }), "1,0 38x24; 0,0 1x1");
}

// Without trust the prompt is asked for once a run, and each call opens the application instead.
TEST(PasswordsMenuBarExtraTrust, UntrustedCallsPromptOnceAndFallBack) {
    test::TemporaryHome home;
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    platform::sim::AppSpec extra = platform::sim::AppSpec::named("Passwords", "com.apple.Passwords.MenuBarExtra");
    sim.workspace.launch(extra);
    sim.permissions.setTrusted(false);
    // The flag outlasts a single test, so an earlier one in the same process may have set it. The
    // expected number of prompts depends on its value here.
    const bool before = passwordsAccessibilityPromptShown();
    openPasswordsMenuBarExtra();
    openPasswordsMenuBarExtra();
    EXPECT_TRUE(passwordsAccessibilityPromptShown());
    EXPECT_EQ(sim.permissions.accessibilityPrompts(), before ? 0 : 1);
    // Pending lines have to be written out before the file is read.
    PasswordsLogFile::tile().drain();
    std::ifstream in(PasswordsLogFile::tile().path());
    std::vector<std::string> lines;
    // Cuts the prefix up to the first space. A line without a space stays whole, since npos + 1
    // wraps to 0.
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find(' ') + 1));
    const std::vector<std::string> expected { "no Accessibility trust; opening Passwords.app", "Passwords.app is not installed",
                                              "no Accessibility trust; opening Passwords.app", "Passwords.app is not installed" };
    EXPECT_EQ(lines, expected);
}

}
}
