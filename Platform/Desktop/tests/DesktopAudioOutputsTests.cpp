#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cmath>
#include <cstdio>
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

namespace {

// pactl against the private server, for what the test does to it from outside.
std::string pactl(const std::string& arguments) {
    std::string out;
    if (FILE* p = popen(("pactl " + arguments + " 2>/dev/null").c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, p)) out += buffer;
        pclose(p);
    }
    return out;
}

TEST_F(DesktopAudioOutputsTest, VolumeAndMuteAreReadAndWrittenKeepingTheBalance) {
    test::PrivatePulseServer server;
    if (server.address().empty()) GTEST_SKIP() << server.why();
    desktop::DesktopAudioOutputs outputs(loop);
    ASSERT_TRUE(waitFor([&] { return outputs.devices().size() == 2; }));
    std::vector<std::uint32_t> volumeChanges, muteChanges;
    auto v = outputs.volumeDidChange.connect([&](std::uint32_t id) { volumeChanges.push_back(id); });
    auto m = outputs.muteDidChange.connect([&](std::uint32_t id) { muteChanges.push_back(id); });

    pactl("set-sink-volume a 40% 80%");
    ASSERT_TRUE(waitFor([&] { return std::fabs(outputs.volume(1).value - 0.8f) < 0.001f; })) << "the loudest channel";
    EXPECT_EQ(volumeChanges, std::vector<std::uint32_t> { 1 });

    EXPECT_EQ(outputs.setVolume(1, 0.5f), 0);
    ASSERT_TRUE(waitFor([&] { return outputs.volume(1).value == 0.5f; }));
    const std::string channels = pactl("get-sink-volume a");
    EXPECT_NE(channels.find("25%"), std::string::npos) << channels;
    EXPECT_NE(channels.find("50%"), std::string::npos) << channels;

    EXPECT_FALSE(outputs.isMuted(2).value);
    EXPECT_EQ(outputs.setMuted(2, true), 0);
    ASSERT_TRUE(waitFor([&] { return outputs.isMuted(2).value; }));
    EXPECT_EQ(muteChanges, std::vector<std::uint32_t> { 2 });
    EXPECT_NE(pactl("get-sink-mute b").find("yes"), std::string::npos);

    EXPECT_EQ(outputs.setVolume(7, 0.5f), AudioOutputs::noSuchDevice);
    EXPECT_EQ(outputs.volume(7).status, AudioOutputs::noSuchDevice);
}

TEST_F(DesktopAudioOutputsTest, SinksAddedAndRemovedAndTheDefaultAreAnnounced) {
    test::PrivatePulseServer server;
    if (server.address().empty()) GTEST_SKIP() << server.why();
    desktop::DesktopAudioOutputs outputs(loop);
    ASSERT_TRUE(waitFor([&] { return outputs.devices().size() == 2; }));
    int lists = 0, defaults = 0;
    auto l = outputs.deviceListDidChange.connect([&] { ++lists; });
    auto d = outputs.defaultDeviceDidChange.connect([&] { ++defaults; });
    const std::string module = pactl("load-module module-null-sink sink_name=c sink_properties=device.description=Third");
    ASSERT_TRUE(waitFor([&] { return outputs.devices().size() == 3; }));
    EXPECT_EQ(outputs.devices().back().name, "Third");
    EXPECT_TRUE(outputs.devices().back().hasOutputStreams);
    pactl("set-default-sink c");
    ASSERT_TRUE(waitFor([&] { return outputs.defaultDevice() == outputs.devices().back().identifier; }));
    pactl("unload-module " + module);
    ASSERT_TRUE(waitFor([&] { return outputs.devices().size() == 2; }));
    EXPECT_GE(lists, 2);
    EXPECT_GE(defaults, 2) << "the default moved to c and, with c gone, away again";
    EXPECT_NE(outputs.defaultDevice(), std::nullopt);
}

}
