/*
 * Drives an AudioService against simulated audio outputs and compares three records: the writes
 * that reached the device, the callbacks the service made and the lines in the volume audit. Most
 * tests start from bind(), which wires the callbacks to append text to calls, takes the first
 * reading and leaves both calls and audit empty. What a device reports waits in the run loop, so a
 * test runs the loop before it looks for the effect, while setVolume, setMuted and
 * switchOutputDevice act inside the call. Several tests use that gap to hold the service's cache
 * behind the device's real state.
 */
#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/SystemServices/AudioService.hpp"
#include "Tarnwick/SystemServices/VolumeAudit.hpp"
#include "Tests/Support/Platform/SimFixture.hpp"

namespace tarnwick {
namespace {

struct AudioServiceTest : platform::test::SimFixture {
    platform::sim::SimAudioOutputs& outputs = sim.audioOutputs;
    // HOME must be set, because a path can't be built from a null pointer. The service writes into
    // this same object, so it is declared before service and outlives it.
    VolumeAudit audit { &UserDefaults::standard(), std::filesystem::path(std::getenv("HOME")) / "Logs" };
    std::unique_ptr<AudioService> service;
    // Callbacks in the order they came. std::to_string prints six decimals, so a level of 0.25
    // reads "volume 0.250000".
    std::vector<std::string> calls;

    // The callbacks are in place before the first device is adopted, yet that adoption records
    // nothing because hasInitialReading is still false. The reference stays valid until bind()
    // runs again or the fixture ends.
    AudioService& bind() {
        service = std::make_unique<AudioService>(sim.services().audioOutputs, audit);
        service->onVolumeChange = [this](float v) { calls.push_back("volume " + std::to_string(v)); };
        service->onMuteChange = [this](bool m) { calls.push_back(m ? "muted" : "unmuted"); };
        service->onLevelsReset = [this](float v, bool m) { calls.push_back("reset " + std::to_string(v) + (m ? " muted" : "")); };
        service->onOutputDeviceChange = [this](const std::string& n) { calls.push_back("device " + n); };
        service->onOutputDevicesChange = [this](const auto& list) { calls.push_back("list " + std::to_string(list.size())); };
        // The owner's calling order.
        service->installDefaultDeviceListener();
        service->installDeviceListListener();
        service->switchOutputDevice(false);
        service->hasInitialReading = true;
        return *service;
    }
    // Depends on the fixed width of an entry's prefix: an entry shorter than 42 bytes makes substr
    // throw std::out_of_range.
    std::vector<std::string> auditDetails() const {
        std::vector<std::string> details;
        // Past the time, the uptime and the padded kind.
        for (const auto& e : audit.entries()) details.push_back(e.substr(42));
        return details;
    }
};

TEST_F(AudioServiceTest, VolumeWritesAreClampedAndTheCacheMovesOnlyBeyondATenThousandth) {
    const auto speakers = outputs.add("Speakers", 0.5f);
    loop.runUntilIdle();
    auto& audio = bind();
    // The rows run in order and each starts from the cache the one before left. NAN is written as
    // 0.0 and matches the cached 0.0, so there is no callback. 0.50009 is written too, but lies
    // 0.00009 from the cached 0.5, under the 0.0001 threshold.
    const struct {
        float request, written;
        bool callsBack;
    } cases[] = {
        { 1.7f, 1.0f, true },    { -0.2f, 0.0f, true },      { NAN, 0.0f, false },
        { 0.00005f, 0.00005f, false }, { 0.5f, 0.5f, true }, { 0.50009f, 0.50009f, false },
    };
    for (const auto& c : cases) {
        calls.clear();
        outputs.volumeWrites.clear();
        audio.setVolume(c.request);
        ASSERT_EQ(outputs.volumeWrites.size(), 1u) << c.request;
        EXPECT_EQ(outputs.volumeWrites[0], std::make_pair(speakers.identifier, c.written));
        EXPECT_EQ(calls.size(), c.callsBack ? 1u : 0u) << c.request;
        loop.runUntilIdle();  // the device's own report of the write adds nothing
        EXPECT_EQ(calls.size(), c.callsBack ? 1u : 0u) << c.request;
    }
    // The audit shows the clamped level, 1.0, and not the requested 1.7.
    EXPECT_EQ(auditDetails()[0], "volume 0.5 → 1.0  status 0");
    EXPECT_EQ(auditDetails()[1], "volume 1.0 → 0.0  status 0");
}

TEST_F(AudioServiceTest, ARefusedWriteIsAuditedAndChangesNothing) {
    outputs.add("Speakers", 0.5f);
    loop.runUntilIdle();
    auto& audio = bind();
    // Any nonzero status stands for a refusal here; the number only has to turn up again in the
    // audit lines.
    outputs.volumeWriteStatus = 561;
    outputs.muteWriteStatus = 561;
    audio.setVolume(0.25f);
    audio.setMuted(true);
    EXPECT_FLOAT_EQ(audio.volume, 0.5f);
    EXPECT_FALSE(audio.isMuted);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(auditDetails(), (std::vector<std::string> { "volume 0.5 → 0.25  status 561", "mute false → true  status 561" }));
    // Device 0 means no device. The count stays at 1 because the refused write of 0.25 was
    // recorded as well.
    audio.outputDeviceID = 0;
    audio.setVolume(0.1f);
    EXPECT_EQ(outputs.volumeWrites.size(), 1u) << "no device, no write";
}

TEST_F(AudioServiceTest, AMuteTheDeviceAlreadyHasOnlyUpdatesTheCache) {
    const auto speakers = outputs.add("Speakers", 0.5f);
    loop.runUntilIdle();
    auto& audio = bind();
    outputs.reportMuted(speakers.identifier, true);  // not yet delivered: the cache still says unmuted
    // setMuted asks the device, not the cache. The device is already muted, so nothing is written
    // or audited, but the stale cache is corrected and the callback made. The report still waiting
    // in the loop then agrees with the cache and adds no second call.
    audio.setMuted(true);
    EXPECT_TRUE(outputs.muteWrites.empty());
    EXPECT_TRUE(audit.entries().empty());
    EXPECT_EQ(calls, std::vector<std::string> { "muted" });
    loop.runUntilIdle();
    EXPECT_EQ(calls.size(), 1u);

    audio.setMuted(false);
    EXPECT_EQ(outputs.muteWrites.size(), 1u);
    EXPECT_EQ(auditDetails(), std::vector<std::string> { "mute true → false  status 0" });
    EXPECT_EQ(calls.back(), "unmuted");
}

TEST_F(AudioServiceTest, DeviceReportsAreAuditedAndCalledBack) {
    const auto speakers = outputs.add("Speakers", 0.5f);
    loop.runUntilIdle();
    auto& audio = bind();
    // 0.00005 away from the cached 0.5, so the report is neither audited nor called back.
    outputs.report(speakers.identifier, 0.50005f);
    loop.runUntilIdle();
    EXPECT_TRUE(calls.empty());
    outputs.report(speakers.identifier, 0.25f);
    outputs.reportMuted(speakers.identifier, true);
    loop.runUntilIdle();
    EXPECT_EQ(calls, (std::vector<std::string> { "volume 0.250000", "muted" }));
    EXPECT_EQ(auditDetails(), (std::vector<std::string> { "reports volume 0.25  (cache 0.5)", "reports mute true" }));
    // The service reads the level back when a report arrives. With that read failing, 0.75 never
    // reaches the cache.
    outputs.volumeReadStatus = 1;
    outputs.report(speakers.identifier, 0.75f);
    loop.runUntilIdle();
    EXPECT_FLOAT_EQ(audio.volume, 0.25f) << "a failed read changes nothing";
}

TEST_F(AudioServiceTest, BeforeTheFirstReadingAdoptingADeviceReportsNothing) {
    outputs.add("Speakers", 0.5f);
    loop.runUntilIdle();
    // Built without bind(), so hasInitialReading is never raised. The name and level are still
    // taken over, just without callbacks or audit lines.
    AudioService audio(sim.services().audioOutputs, audit);
    int reports = 0;
    audio.onLevelsReset = [&](float, bool) { ++reports; };
    audio.onOutputDeviceChange = [&](const std::string&) { ++reports; };
    audio.switchOutputDevice(true);
    EXPECT_EQ(audio.outputDeviceName, "Speakers");
    EXPECT_FLOAT_EQ(audio.volume, 0.5f);
    EXPECT_EQ(reports, 0);
    EXPECT_TRUE(audit.entries().empty());
}

TEST_F(AudioServiceTest, ANewDefaultDeviceIsAdoptedWithItsLevelsAndItsListeners) {
    const auto speakers = outputs.add("Speakers", 0.5f);
    loop.runUntilIdle();
    auto& audio = bind();
    // A new output changes the list but not the default, so the service stays on the speakers.
    const auto headphones = outputs.add("Headphones", 0.2f, true);
    loop.runUntilIdle();
    EXPECT_EQ(calls, std::vector<std::string> { "list 2" });
    calls.clear();

    outputs.setDefaultDevice(headphones.identifier);
    loop.runUntilIdle();
    EXPECT_EQ(audio.outputDeviceID, headphones.identifier);
    // The levels are reported before the device name.
    EXPECT_EQ(calls, (std::vector<std::string> { "reset 0.200000 muted", "device Headphones" }));
    EXPECT_EQ(auditDetails().back(), "Headphones  volume 0.5 → 0.2  mute false → true");
    calls.clear();

    outputs.report(speakers.identifier, 0.9f);
    outputs.report(headphones.identifier, 0.3f);
    loop.runUntilIdle();
    EXPECT_EQ(calls, std::vector<std::string> { "volume 0.300000" }) << "only the default device is heard";

    // The same device announced again: nothing without a change of level, a reset with one.
    calls.clear();
    audio.switchOutputDevice(true);
    EXPECT_TRUE(calls.empty());
    // The report is still queued when switchOutputDevice reads the device directly: 0.6 against
    // the cached 0.3 gives a reset. The device is the same, so no "device" callback follows.
    outputs.report(headphones.identifier, 0.6f);
    audio.switchOutputDevice(true);
    EXPECT_EQ(calls, std::vector<std::string> { "reset 0.600000 muted" });
}

TEST_F(AudioServiceTest, ADeviceWithoutANameIsOutputAndTheListHoldsNamedOutputsInNameOrder) {
    outputs.add("gamma");
    outputs.add("Microphone", 0, false, false);
    outputs.add("Beta");
    outputs.add("alpha");
    const auto unnamed = outputs.add("");
    loop.runUntilIdle();
    auto& audio = bind();
    std::vector<std::string> names;
    for (const auto& d : audio.outputDevices) names.push_back(d.name);
    // The order ignores case; a plain byte comparison would put "Beta" before "alpha". The
    // microphone and the nameless output are left out, though the nameless one can still become
    // the default.
    EXPECT_EQ(names, (std::vector<std::string> { "alpha", "Beta", "gamma" }));

    outputs.setDefaultDevice(unnamed.identifier);
    loop.runUntilIdle();
    EXPECT_EQ(audio.outputDeviceName, "Output");
    EXPECT_EQ(calls.back(), "device Output");
}

}
}
