/*
 * Runs the idle inhibitor against a private D-Bus bus that the fixture names as the system bus.
 * One test puts a fake logind there and follows the descriptor behind a hold; the other leaves it
 * out and still expects an answer.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "Platform/Desktop/LogindIdleInhibitor.hpp"
#include "Platform/Desktop/QtRunLoop.hpp"
#include "Tests/Support/Desktop/DBusFakes.hpp"
#include "Tests/Support/Desktop/DisplayFixture.hpp"

using namespace tarnwick;
using namespace tarnwick::platform;

namespace {

class LogindInhibitorTest : public ::testing::Test {
protected:
    LogindInhibitorTest() {
        test::guiApplication();
        // Runs before a test body creates an inhibitor, and after bus is built, since members are
        // constructed before this body.
        setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
    }
    // Asks for a hold and waits for the answer: the hold's number, or none.
    std::optional<std::optional<std::uint32_t>> inhibit(desktop::LogindIdleInhibitor& inhibitor) {
        // Two levels: the outer is empty until the callback runs, the inner is empty when no hold
        // was made.
        std::optional<std::optional<std::uint32_t>> answer;
        inhibitor.inhibit("Tarnwick", "Tarnwick: Xcode build in progress", [&](std::optional<std::uint32_t> hold) { answer = hold; });
        test::waitForEvents([&] { return answer.has_value(); }, 10);
        return answer;
    }

    test::PrivateBus bus;
    desktop::QtRunLoop loop;
};

TEST_F(LogindInhibitorTest, AHoldKeepsLogindsDescriptorOpenUntilReleased) {
    ASSERT_FALSE(bus.address().empty());
    test::FakeLogind logind(QString::fromStdString(bus.address()));
    desktop::LogindIdleInhibitor inhibitor;
    const auto answer = inhibit(inhibitor);
    ASSERT_TRUE(answer && *answer);
    ASSERT_EQ(logind.inhibitions, std::vector<std::string> { "idle Tarnwick Tarnwick: Xcode build in progress block" });
    EXPECT_FALSE(logind.isClosed(0)) << "held while the descriptor is open";
    inhibitor.release(**answer);
    // The close is noticed through events, so it is waited for.
    EXPECT_TRUE(test::waitForEvents([&] { return logind.isClosed(0); }, 5));
}

TEST_F(LogindInhibitorTest, WithoutLogindNoHoldIsMade) {
    ASSERT_FALSE(bus.address().empty());
    desktop::LogindIdleInhibitor inhibitor;
    const auto answer = inhibit(inhibitor);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
}

}
