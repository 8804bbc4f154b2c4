#include <gtest/gtest.h>

#include "Foundation/Logger.hpp"
#include "Foundation/PlistValue.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Panels.hpp"
#include "Platform/Sim/SimLockScreenSpaces.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/LockScreen/LockScreenSpace.hpp"
#include "Tests/Support/TemporaryHome.hpp"

namespace tarnwick {
namespace {

using Calls = std::vector<std::string>;

struct LockScreenSpaceBench : ::testing::Test {
    VirtualRunLoop loop;
    test::TemporaryHome home;
    platform::sim::SimMachine sim { loop };
    platform::sim::SimLockScreenSpaces& server = sim.lockScreenSpaces();
    LogCapture log;

    LockScreenSpaceBench() { server.available = true; }
    std::shared_ptr<platform::Panel> panel() { return sim.services().panels->makePanel({}); }
};

TEST_F(LockScreenSpaceBench, RaisingMakesASpaceAtTheLevelMovesTheWindowOffTheDesktopAndShowsIt) {
    auto window = panel();
    const auto n = std::to_string(window->windowNumber());
    LockScreenSpace space;
    ASSERT_TRUE(space.raise(window));
    EXPECT_EQ(server.calls, (Calls { "connection", "create 7 1", "level 1 400", "add [" + n + "] [1]", "active",
                                     "remove [" + n + "] [2]", "show [1]" }));
    EXPECT_TRUE(log.contains("lock screen space 1 up at level 400"));
    server.calls.clear();
    space.reassertLevel();
    EXPECT_EQ(server.calls, (Calls { "level 1 400", "show [1]" }));
}

TEST_F(LockScreenSpaceBench, ASecondRaiseTearsTheFirstSpaceDownBeforeMakingAnother) {
    auto window = panel();
    const auto n = std::to_string(window->windowNumber());
    LockScreenSpace space;
    ASSERT_TRUE(space.raise(window));
    server.calls.clear();
    ASSERT_TRUE(space.raise(window));
    ASSERT_GE(server.calls.size(), 4u);
    EXPECT_EQ(Calls(server.calls.begin(), server.calls.begin() + 4),
              (Calls { "remove [" + n + "] [1]", "hide [1]", "destroy 1", "create 7 1" }));
    EXPECT_TRUE(log.contains("lock screen space 1 torn down"));
    EXPECT_EQ(space.space(), 2u);
}

TEST_F(LockScreenSpaceBench, LoweringWithNothingRaisedCallsNothingAndLogsNothing) {
    LockScreenSpace space;
    space.lower();
    space.reassertLevel();
    // Loading the table asked for the connection, and nothing more.
    EXPECT_EQ(server.calls, (Calls { "connection" }));
    EXPECT_FALSE(log.contains("torn down"));
}

TEST_F(LockScreenSpaceBench, AWindowNumberedZeroOrGoneIsNotRemovedButTheSpaceStillGoes) {
    for (const bool gone : { false, true }) {
        SCOPED_TRACE(gone ? "gone" : "numbered 0");
        auto window = panel();
        LockScreenSpace space;
        ASSERT_TRUE(space.raise(window));
        server.calls.clear();
        if (gone) window.reset();
        else static_cast<platform::sim::SimPanel&>(*window).setWindowNumber(0);
        space.lower();
        ASSERT_EQ(server.calls.size(), 2u);
        EXPECT_EQ(server.calls[0].substr(0, 5), "hide ");
        EXPECT_EQ(server.calls[1].substr(0, 8), "destroy ");
        EXPECT_FALSE(space.space());
    }
}

TEST_F(LockScreenSpaceBench, ASpaceCreationOfZeroFailsAndStaysDown) {
    server.nextSpace = 0;
    LockScreenSpace space;
    EXPECT_FALSE(space.raise(panel()));
    EXPECT_TRUE(log.contains("CGSSpaceCreate returned 0"));
    EXPECT_FALSE(space.space());
}

TEST_F(LockScreenSpaceBench, TheLevelIsTheStoredIntegerClampedElse400) {
    auto& defaults = UserDefaults::standard();
    const std::string key(LockScreenSpace::spaceLevelKey);
    EXPECT_EQ(LockScreenSpace::configuredLevel(), 400);
    const struct {
        PlistValue stored;
        std::int32_t level;
    } cases[] {
        { PlistValue(PlistInteger { 2'500'000'000 }), 2'147'483'647 },
        { PlistValue(PlistInteger { -3'000'000'000 }), -2'147'483'647 - 1 },
        { PlistValue(PlistInteger::fromUnsigned(18'000'000'000'000'000'000u)), 2'147'483'647 },
        { PlistValue(25), 25 },
        { PlistValue(std::string("high")), 400 },
        { PlistValue(2.5), 400 },
        { PlistValue(true), 400 },
    };
    for (const auto& c : cases) {
        defaults.set(key, c.stored);
        EXPECT_EQ(LockScreenSpace::configuredLevel(), c.level);
    }
}

TEST_F(LockScreenSpaceBench, WithoutTheFunctionsNothingIsCalledAndTheMissingNameIsLoggedOnce) {
    server.available = false;
    LockScreenSpace space;
    EXPECT_FALSE(space.raise(panel()));
    EXPECT_FALSE(space.raise(panel()));
    space.lower();
    EXPECT_FALSE(LockScreenSpace::WindowServer::shared().isLoaded());
    EXPECT_TRUE(server.calls.empty());
    int lines = 0;
    for (const auto& m : log.messages()) lines += m == "window server symbol missing: CGSMainConnectionID";
    EXPECT_EQ(lines, 1);
}

TEST_F(LockScreenSpaceBench, AMissingLaterFunctionLeavesNoPartialTable) {
    server.missing = { "CGSShowSpaces" };
    EXPECT_FALSE(LockScreenSpace().raise(panel()));
    EXPECT_TRUE(log.contains("window server symbol missing: CGSShowSpaces"));
    EXPECT_TRUE(server.calls.empty());
}

TEST_F(LockScreenSpaceBench, TheDesktopsTableIsEmpty) {
    platform::LockScreenSpaces::installed() = std::make_shared<platform::UnavailableLockScreenSpaces>();
    EXPECT_FALSE(LockScreenSpace().raise(panel()));
    EXPECT_TRUE(log.contains("window server symbol missing: CGSMainConnectionID"));
    platform::LockScreenSpaces::installed().reset();
    EXPECT_FALSE(LockScreenSpace().raise(panel()));
    EXPECT_TRUE(log.contains("no handle for the window server"));
}

}
}
