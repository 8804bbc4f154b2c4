/*
 * Checks an audio output implementation through its public interface, with the backend acting as
 * the world outside it. The fixture owns one backend per test, skips where outputs cannot run, and
 * offers waiting and level helpers to the test bodies. Each test reads the starting state,
 * connects to the change signals, makes a change through the interface or the backend, then waits
 * until both the value and its announcement have arrived. Signals are counted with lower bounds or
 * gathered into sets, so repeated announcements pass.
 */
#pragma once
// What every implementation of platform::AudioOutputs promises, as typed tests over a backend. A backend
// instantiates them with INSTANTIATE_TYPED_TEST_SUITE_P(<Name>, AudioOutputsContract, testing::Types<B>).
// A backend is a class with:
//
//   B();                                              // two outputs, the first playing by default
//   std::string unavailable() const;                  // why the outputs cannot run here; empty when they can
//   platform::AudioOutputs& outputs();
//   bool runUntil(std::function<bool()>, double);     // lets up to that much time pass until the condition holds
//   std::uint32_t addOutput(const std::string& name); // another output appears; its identifier once listed
//   void removeOutput(std::uint32_t device);
//   void changeVolume(std::uint32_t device, float);   // another program sets an output's level
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Platform/AudioOutputs.hpp"

namespace tarnwick::platform::contract {

template <class B> class AudioOutputsContract : public ::testing::Test {
protected:
    // A skip raised in SetUp keeps the test body from running, so the bodies can rely on usable
    // outputs. The backend is already constructed by then, so its constructor has to cope with a
    // machine that has none.
    void SetUp() override {
        if (const auto why = backend.unavailable(); !why.empty()) GTEST_SKIP() << why;
    }
    AudioOutputs& outputs() { return backend.outputs(); }
    // Five seconds is the longest wait, not a fixed delay, and the result says whether the
    // condition came true.
    bool eventually(const std::function<bool()>& done) { return backend.runUntil(done, 5); }
    bool volumeIs(std::uint32_t device, float level) {
        const auto r = outputs().volume(device);
        // A failed read counts as no match. The tolerance allows for rounding in the backend: for
        // 0.3, a reading of 0.301 passes and 0.303 does not.
        return r.ok() && std::fabs(r.value - level) < 0.002f;
    }
    B backend;
};
TYPED_TEST_SUITE_P(AudioOutputsContract);

TYPED_TEST_P(AudioOutputsContract, ListsOutputsWithIdentifiersAndNamesAndSwitchesTheDefault) {
    auto& outputs = this->outputs();
    const auto devices = outputs.devices();
    // Has to stop the test on failure, because the first two entries are indexed below.
    ASSERT_EQ(devices.size(), 2u);
    std::set<std::uint32_t> ids;
    for (const auto& d : devices) {
        EXPECT_NE(d.identifier, 0u) << "0 means no device";
        EXPECT_TRUE(d.hasOutputStreams);
        const auto name = outputs.name(d.identifier);
        EXPECT_TRUE(name.ok());
        EXPECT_EQ(name.value, d.name);
        ids.insert(d.identifier);
    }
    // The set drops duplicates, so a size of two shows that the identifiers differ.
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_EQ(outputs.defaultDevice(), devices[0].identifier);

    int defaults = 0;
    auto watch = outputs.defaultDeviceDidChange.connect([&] { ++defaults; });
    outputs.setDefaultDevice(devices[1].identifier);
    // Waits for the value and the signal together, since a backend may deliver them at different
    // moments.
    EXPECT_TRUE(this->eventually([&] { return outputs.defaultDevice() == devices[1].identifier && defaults >= 1; }));
    outputs.setDefaultDevice(999);
    // The condition is never true, so the full 0.3 seconds pass and a late, wrong switch has time
    // to show.
    this->backend.runUntil([] { return false; }, 0.3);
    EXPECT_EQ(outputs.defaultDevice(), devices[1].identifier) << "an unknown device changes nothing";
}

TYPED_TEST_P(AudioOutputsContract, VolumeAndMuteWritesReadBackAndAreAnnouncedForTheirDevice) {
    auto& outputs = this->outputs();
    const auto a = outputs.devices()[0].identifier, b = outputs.devices()[1].identifier;
    std::vector<std::uint32_t> volumes, mutes;
    auto v = outputs.volumeDidChange.connect([&](std::uint32_t id) { volumes.push_back(id); });
    auto m = outputs.muteDidChange.connect([&](std::uint32_t id) { mutes.push_back(id); });

    const float before = outputs.volume(b).value;
    EXPECT_EQ(outputs.setVolume(a, 0.3f), 0);
    ASSERT_TRUE(this->eventually([&] { return this->volumeIs(a, 0.3f) && !volumes.empty(); }));
    // Turning the list into a set accepts several announcements for the changed output, but fails
    // if one names the other output.
    EXPECT_EQ(std::set<std::uint32_t>(volumes.begin(), volumes.end()), std::set<std::uint32_t> { a });
    EXPECT_TRUE(this->volumeIs(b, before)) << "the other output keeps its level";
    // Out-of-range levels succeed and are clamped: 1.4 reads back as 1 and -0.2 as 0.
    for (const auto& [asked, kept] : { std::pair { 1.4f, 1.0f }, std::pair { -0.2f, 0.0f } }) {
        EXPECT_EQ(outputs.setVolume(a, asked), 0);
        EXPECT_TRUE(this->eventually([&] { return this->volumeIs(a, kept); })) << asked << " is kept to 0...1";
    }

    EXPECT_FALSE(outputs.isMuted(b).value);
    EXPECT_EQ(outputs.setMuted(b, true), 0);
    ASSERT_TRUE(this->eventually([&] { return outputs.isMuted(b).value && !mutes.empty(); }));
    EXPECT_EQ(std::set<std::uint32_t>(mutes.begin(), mutes.end()), std::set<std::uint32_t> { b });
    EXPECT_FALSE(outputs.isMuted(a).value);

    // Both 0, which stands for no device, and an identifier that is not listed must give the same
    // status from each call.
    for (const std::uint32_t missing : { 0u, 999u }) {
        EXPECT_EQ(outputs.setVolume(missing, 0.5f), AudioOutputs::noSuchDevice) << missing;
        EXPECT_EQ(outputs.setMuted(missing, true), AudioOutputs::noSuchDevice) << missing;
        EXPECT_EQ(outputs.volume(missing).status, AudioOutputs::noSuchDevice) << missing;
        EXPECT_EQ(outputs.isMuted(missing).status, AudioOutputs::noSuchDevice) << missing;
        EXPECT_EQ(outputs.name(missing).status, AudioOutputs::noSuchDevice) << missing;
    }
}

TYPED_TEST_P(AudioOutputsContract, ALevelSetOutsideAndOutputsComingAndGoingAreAnnounced) {
    auto& outputs = this->outputs();
    const auto a = outputs.devices()[0].identifier;
    std::vector<std::uint32_t> volumes;
    int lists = 0;
    auto v = outputs.volumeDidChange.connect([&](std::uint32_t id) { volumes.push_back(id); });
    auto l = outputs.deviceListDidChange.connect([&] { ++lists; });

    this->backend.changeVolume(a, 0.7f);
    EXPECT_TRUE(this->eventually([&] { return this->volumeIs(a, 0.7f) && !volumes.empty(); }));

    // The backend returns the identifier once the output is listed, so the next checks need no
    // wait. Removal carries no such promise and is waited for.
    const auto added = this->backend.addOutput("Third");
    ASSERT_NE(added, 0u);
    EXPECT_EQ(outputs.devices().size(), 3u);
    EXPECT_EQ(outputs.name(added).value, "Third");
    EXPECT_GE(lists, 1);
    this->backend.removeOutput(added);
    EXPECT_TRUE(this->eventually([&] { return outputs.devices().size() == 2 && lists >= 2; }));
    EXPECT_EQ(outputs.volume(added).status, AudioOutputs::noSuchDevice) << "a removed output is gone";
}

// A test added above must be listed here too, or googletest stops with an error.
REGISTER_TYPED_TEST_SUITE_P(AudioOutputsContract, ListsOutputsWithIdentifiersAndNamesAndSwitchesTheDefault,
                            VolumeAndMuteWritesReadBackAndAreAnnouncedForTheirDevice,
                            ALevelSetOutsideAndOutputsComingAndGoingAreAnnounced);

}
