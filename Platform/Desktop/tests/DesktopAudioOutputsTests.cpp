#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdlib>

#include "Platform/Desktop/DesktopAudioOutputs.hpp"
#include "Platform/Desktop/QtRunLoop.hpp"
#include "Tests/Support/Desktop/DisplayFixture.hpp"
#include "Tests/Support/Desktop/PrivatePulseServer.hpp"

using namespace tarnwick;
using namespace tarnwick::platform;

namespace {

bool waitFor(const std::function<bool()>& done, double limit = 5) { return test::waitForEvents(done, limit); }

class DesktopAudioOutputsTest : public testing::Test {
protected:
    DesktopAudioOutputsTest() { test::guiApplication(); }
    desktop::QtRunLoop loop;
};

TEST_F(DesktopAudioOutputsTest, ListsTheServersOutputsAndSwitchesTheDefault) {
    test::PrivatePulseServer server;
    if (server.address().empty()) GTEST_SKIP() << server.why();
    desktop::DesktopAudioOutputs outputs(loop);
    int changes = 0;
    auto sub = outputs.devicesDidChange.connect([&] { ++changes; });
    ASSERT_TRUE(waitFor([&] { return outputs.devices().size() == 2; }));
    const auto devices = outputs.devices();
    EXPECT_EQ(devices[0].identifier, 1u) << "sink 0 is device 1: 0 means none";
    EXPECT_EQ(devices[1].identifier, 2u);
    EXPECT_FALSE(devices[0].name.empty());
    EXPECT_EQ(outputs.defaultDevice(), 1u) << "the first null sink loaded plays by default";
    EXPECT_EQ(changes, 1) << "the list and its default arrive together";

    outputs.setDefaultDevice(2);
    EXPECT_TRUE(waitFor([&] { return outputs.defaultDevice() == 2u; }));
    outputs.setDefaultDevice(99);  // no such device: nothing asked
    waitFor([] { return false; }, 0.3);
    EXPECT_EQ(outputs.defaultDevice(), 2u);
}

TEST_F(DesktopAudioOutputsTest, WithoutAServerThereAreNoOutputsAndNoneIsStarted) {
    const std::string nowhere = "unix:/tmp/tarnwick-no-pulse-" + std::to_string(getpid());
    setenv("PULSE_SERVER", nowhere.c_str(), 1);
    desktop::DesktopAudioOutputs outputs(loop);
    waitFor([] { return false; }, 0.5);
    EXPECT_TRUE(outputs.devices().empty());
    EXPECT_EQ(outputs.defaultDevice(), std::nullopt);
    unsetenv("PULSE_SERVER");
}

TEST_F(DesktopAudioOutputsTest, AServerThatLeavesTakesItsOutputsWithIt) {
    auto server = std::make_unique<test::PrivatePulseServer>();
    if (server->address().empty()) GTEST_SKIP() << server->why();
    desktop::DesktopAudioOutputs outputs(loop);
    ASSERT_TRUE(waitFor([&] { return outputs.devices().size() == 2; }));
    server.reset();
    EXPECT_TRUE(waitFor([&] { return outputs.devices().empty(); }));
    EXPECT_EQ(outputs.defaultDevice(), std::nullopt);
}

}
