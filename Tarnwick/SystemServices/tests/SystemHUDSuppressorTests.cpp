/*
 * Sends simulated media keys through the suppressor's key tap and checks what reaches the
 * simulated speakers, displays, sounds and process list. The tap runs on a thread of its own and
 * decides at once whether a key is swallowed, while the resulting step is carried out later on the
 * virtual main loop. Tests therefore wait in real time for the tap to start or stop, and run the
 * loop for everything else. Two tests at the top exercise the press decision and the step
 * arithmetic alone, without tap or devices.
 */
#include <signal.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/SystemServices/AudioService.hpp"
#include "Tarnwick/SystemServices/BrightnessService.hpp"
#include "Tarnwick/SystemServices/SystemHUDSuppressor.hpp"
#include "Tarnwick/SystemServices/VolumeAudit.hpp"
#include "Tests/Support/Platform/SimFixture.hpp"

namespace tarnwick {
namespace {

using Key = platform::MediaKeyEvent;
using Decision = AuxKeyTap::Decision;
using platform::sim::DisplaySpec;

// Polls once a millisecond for up to five seconds of real time, because advancing the virtual loop
// does not move the tap's thread. The condition should stay true once reached; a state that flips
// back between two polls can be missed.
bool eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(AuxKeyTap, ThePressDecisionActsOnceAndSpacesRepeats) {
    struct Step {
        bool repeat;
        std::int32_t code;
        double at;
        Decision decision;
    };
    // Times are in seconds. After a press at 1, a repeat at 1.05 comes 0.05 later and is ignored,
    // while one at 1.056 passes. In the third case the repeat at 1.1 is still pending, so the one
    // at 1.2 is dropped although enough time has gone by; key 1 is dropped there because it was
    // never pressed.
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        { "a press acts at once", { { false, 0, 1, Decision::now } } },
        { "repeats at least 0.055 s apart",
          { { false, 0, 1, Decision::now }, { true, 0, 1.05, Decision::ignore }, { true, 0, 1.056, Decision::repeat } } },
        { "one repeat per key waits for the main thread",
          { { false, 0, 1, Decision::now }, { true, 0, 1.1, Decision::repeat }, { true, 0, 1.2, Decision::ignore },
            { true, 1, 1.2, Decision::ignore } } },
        { "a second press without release counts as a repeat", { { false, 1, 1, Decision::now }, { false, 1, 1.1, Decision::repeat } } },
        { "the mute key never repeats", { { false, 7, 1, Decision::now }, { true, 7, 2, Decision::ignore } } },
        { "a repeat of a key not held", { { true, 2, 1, Decision::ignore } } },
    };
    for (const auto& c : cases) {
        // Fresh for each case but shared by its steps, since every decision depends on the keys
        // held and the repeats pending before it.
        AuxKeyTap::KeyState keys;
        for (const auto& s : c.steps) EXPECT_EQ(AuxKeyTap::keyDownDecision(keys, s.repeat, s.code, s.at).decision, s.decision) << c.name;
    }
    // Each accepted repeat gets the next number, 1 and then 2. The second is granted only because
    // the pending entry is cleared in between, as it would be after the main thread has handled
    // it.
    AuxKeyTap::KeyState keys;
    AuxKeyTap::keyDownDecision(keys, false, 0, 1);
    EXPECT_EQ(AuxKeyTap::keyDownDecision(keys, true, 0, 1.1).token, 1u);
    keys.pendingRepeatTokens.clear();  // the main thread ran it
    EXPECT_EQ(AuxKeyTap::keyDownDecision(keys, true, 0, 1.2).token, 2u);
}

TEST(AuxKeyStepPolicy, StepsFromTheLevelAskedForWhileTheDeviceLags) {
    // The policy remembers the level it last asked for. From 0.5, steps of 0.0625 ask for 0.5625,
    // then 0.625, then 0.6875, even while the device still reports 0.5625. A live level of 0.2
    // fits neither the old nor the requested level, so the next step starts there and gives
    // 0.2625. Results are held between 0 and 1.
    const struct {
        std::vector<std::pair<float, float>> steps;  // delta, live → the last result
        float result;
    } cases[] = {
        { { { 0.0625f, 0.5f } }, 0.5625f },
        { { { 0.015625f, 0.5f } }, 0.515625f },
        { { { -0.0625f, 0.03f } }, 0.0f },
        { { { 0.0625f, 0.98f } }, 1.0f },
        { { { 0.0625f, 0.5f }, { 0.0625f, 0.5625f }, { 0.0625f, 0.5625f } }, 0.6875f },  // lags one step behind
        { { { 0.0625f, 0.5f }, { 0.0625f, 0.5f } }, 0.625f },                             // has not moved yet
        { { { 0.0625f, 0.5f }, { 0.0625f, 0.2f } }, 0.2625f },                            // moved elsewhere: from live
    };
    for (const auto& c : cases) {
        AuxKeyStepPolicy policy;
        float last = -1;
        for (const auto& [delta, live] : c.steps) last = policy.step(delta, live);
        EXPECT_FLOAT_EQ(last, c.result);
    }
}

struct SuppressorTest : platform::test::SimFixture {
    UserDefaults& defaults = UserDefaults::standard();
    // Needs HOME to be set when the fixture is built, because the log folder is placed below it.
    VolumeAudit audit { &defaults, std::filesystem::path(std::getenv("HOME")) / "Logs" };
    std::unique_ptr<IslandViewModel> model = std::make_unique<IslandViewModel>();
    std::unique_ptr<SystemHUDSuppressor> suppressor;
    platform::AudioOutputDevice speakers;

    SuppressorTest() {
        speakers = sim.audioOutputs.add("Speakers", 0.5f);
        sim.sounds.available.insert(SystemHUDSuppressor::feedbackSoundName);
        loop.runUntilIdle();
        // Makes the model's audio service take up the speakers just added; their level of 0.5 is
        // what the first key press steps from.
        model->audio->switchOutputDevice();
    }
    // The suppressor was given a reference to the model when the island started, so it has to go
    // first.
    ~SuppressorTest() override {
        suppressor.reset();
        model.reset();
    }
    SystemHUDSuppressor& start() {
        suppressor = std::make_unique<SystemHUDSuppressor>(defaults, audit);
        suppressor->islandDidStart(*model);
        // Keys pressed before the tap is running would go straight to the system. EXPECT is used
        // because ASSERT does not compile in a function that returns a value.
        EXPECT_TRUE(eventually([&] { return sim.mediaKeyTap.isTapping(); }));
        return *suppressor;
    }
    // A key as the tap thread sees it, then the main thread's turn.
    std::optional<bool> key(std::int32_t code, int state = Key::down, bool repeat = false, std::uint64_t flags = 0) {
        // True means swallowed, false passed on, and no value means that no tap was there to see
        // the key. The answer is settled before the loop runs the step itself.
        const auto swallowed = sim.mediaKeyTap.press({ code, state, repeat, flags });
        loop.runUntilIdle();
        return swallowed;
    }
    // Reports the answer to the press only. The release matters too: it ends the hold and clears
    // the step memory, so the next tap starts from the device's level.
    std::optional<bool> tap(std::int32_t code, std::uint64_t flags = 0) {
        const auto swallowed = key(code, Key::down, false, flags);
        key(code, Key::up, false, flags);
        return swallowed;
    }
    float deviceVolume() const { return sim.audioOutputs.volume(speakers.identifier).value; }
};

TEST_F(SuppressorTest, AVolumeKeyStepsTheDefaultOutputAndIsSwallowed) {
    start();
    EXPECT_EQ(tap(Key::soundUp), true);
    EXPECT_FLOAT_EQ(deviceVolume(), 0.5625f);
    EXPECT_FLOAT_EQ(model->audio->volume, 0.5625f);
    // Option with Shift makes a quarter step: 0.5625 - 0.015625 = 0.546875.
    tap(Key::soundDown, Key::optionFlag | Key::shiftFlag);
    EXPECT_FLOAT_EQ(deviceVolume(), 0.546875f);
    // The device itself reports a new level, and the loop must run for the model to learn of it. A
    // full step down from 0.03 then stops at zero.
    sim.audioOutputs.report(speakers.identifier, 0.03f);
    loop.runUntilIdle();
    tap(Key::soundDown);
    EXPECT_FLOAT_EQ(deviceVolume(), 0.0f);
    EXPECT_EQ(key(5), false) << "a key the island does not handle passes";
    const auto entries = audit.entries();
    ASSERT_GE(entries.size(), 4u);
    EXPECT_TRUE(entries[0].ends_with("--- island launched ---")) << entries[0];
    // The list of held keys is still empty because the event is logged before the press is
    // recorded as held.
    EXPECT_TRUE(entries[1].ends_with("key-event      code 0 state down repeat false held []")) << entries[1];
    EXPECT_TRUE(entries[2].ends_with("aux-key        code 0 delta 0.0625  live 0.5  base 0.5 → 0.5625")) << entries[2];
}

TEST_F(SuppressorTest, HoldingAKeyRepeatsAtMostEvery55MillisecondsAndCatchesUpWithALaggingDevice) {
    start();
    key(Key::soundUp);
    EXPECT_FLOAT_EQ(deviceVolume(), 0.5625f);
    loop.advance(0.03);
    key(Key::soundUp, Key::down, true);
    EXPECT_EQ(sim.audioOutputs.volumeWrites.size(), 1u) << "too soon";
    // From here writes are recorded but the device stays at 0.5625, so further steps have to build
    // on the level last asked for.
    sim.audioOutputs.appliesVolumeWrites = false;
    // Now 0.06 seconds after the press. The repeat passes although the ignored one was only 0.03
    // ago, so spacing counts from the last key that acted.
    loop.advance(0.03);
    key(Key::soundUp, Key::down, true);
    EXPECT_FLOAT_EQ(sim.audioOutputs.volumeWrites.back().second, 0.625f);
    loop.advance(0.06);
    key(Key::soundUp, Key::down, true);
    EXPECT_FLOAT_EQ(sim.audioOutputs.volumeWrites.back().second, 0.6875f) << "the device still says 0.5625";
    key(Key::soundUp, Key::up);
    loop.advance(0.06);
    // The release dropped the remembered 0.6875, so this press adds 0.0625 to the device's 0.5625.
    key(Key::soundUp);
    EXPECT_FLOAT_EQ(sim.audioOutputs.volumeWrites.back().second, 0.625f) << "after release: from the device's level";
}

TEST_F(SuppressorTest, ARepeatThatArrivesAfterTheReleaseDoesNothing) {
    start();
    key(Key::soundUp);
    loop.advance(0.06);
    sim.mediaKeyTap.press({ Key::soundUp, Key::down, true, 0 });  // handed to the main thread, not yet run
    // Both events go directly to the tap, since key() would run the loop in between and let the
    // repeat act before the release. The single write counted below belongs to the first press.
    sim.mediaKeyTap.press({ Key::soundUp, Key::up, false, 0 });
    loop.runUntilIdle();
    EXPECT_EQ(sim.audioOutputs.volumeWrites.size(), 1u);
    EXPECT_EQ(key(Key::mute, Key::down, true), true) << "swallowed without action";
    EXPECT_TRUE(sim.audioOutputs.muteWrites.empty());
}

TEST_F(SuppressorTest, MuteTogglesAndVolumeUpUnmutesFirst) {
    start();
    tap(Key::mute);
    EXPECT_EQ(sim.audioOutputs.muteWrites, (std::vector<std::pair<std::uint32_t, bool>> { { speakers.identifier, true } }));
    EXPECT_GT(audit.detector().lastIntentAt, 0) << "the mute key is a user intent";
    // The output is still muted at this point. Only the volume-up press that follows writes the
    // unmute.
    tap(Key::soundDown);
    EXPECT_EQ(sim.audioOutputs.muteWrites.size(), 1u) << "volume down leaves mute alone";
    tap(Key::soundUp);
    ASSERT_EQ(sim.audioOutputs.muteWrites.size(), 2u);
    EXPECT_FALSE(sim.audioOutputs.muteWrites.back().second);
    // Counts plays by the sound's name, one for each volume key, because each feedback also
    // records a stop.
    EXPECT_EQ(std::count(sim.sounds.played.begin(), sim.sounds.played.end(), SystemHUDSuppressor::feedbackSoundName), 2)
        << "no sound for the mute key";
}

TEST_F(SuppressorTest, TheFeedbackSoundFollowsTheSettingAndShiftInvertsIt) {
    // An unset setting behaves like one that is on, and Shift flips the result in each of the
    // three states.
    const struct {
        std::optional<bool> setting;
        bool shift, plays;
    } cases[] = { { std::nullopt, false, true }, { std::nullopt, true, false }, { true, false, true },
                  { true, true, false },         { false, false, false },       { false, true, true } };
    auto& s = start();
    for (const auto& c : cases) {
        sim.sounds.feedbackSetting = c.setting;
        sim.sounds.played.clear();
        s.playFeedback(c.shift);
        EXPECT_EQ(sim.sounds.played.size(), c.plays ? 2u : 0u) << "stopped, then played";
    }
    // The loop above leaves the setting off, so it is cleared again before a real key press is
    // tried.
    sim.sounds.feedbackSetting = std::nullopt;
    sim.sounds.played.clear();
    tap(Key::soundUp, Key::shiftFlag | Key::optionFlag);
    EXPECT_EQ(sim.sounds.played.size(), 2u) << "Option with Shift is a fine step, not an inversion";
}

TEST_F(SuppressorTest, StepMemoryLastsHalfASecondAfterTheLastStep) {
    auto& s = start();
    key(Key::soundUp);
    EXPECT_TRUE(s.volumeStep.target);
    // The key stays down throughout, so only the delay can clear the memory: it is still there at
    // 0.4 seconds and gone at 0.6.
    loop.advance(0.4);
    EXPECT_TRUE(s.volumeStep.target);
    loop.advance(0.2);
    EXPECT_FALSE(s.volumeStep.target);
    key(Key::soundUp, Key::up);
    key(Key::soundUp);
    key(Key::soundUp, Key::up);
    EXPECT_FALSE(s.volumeStep.target) << "a release resets at once";
    // The release also cancels the delayed reset, which could otherwise strike in the middle of a
    // later hold.
    EXPECT_FALSE(s.hasPendingReset(true));
}

TEST_F(SuppressorTest, BrightnessKeysActOnTheDisplayUnderThePointerOrWhereItIsRouted) {
    const auto ids = sim.screens.setDisplays({ DisplaySpec::builtInWithNotch(), DisplaySpec::external() });
    loop.runUntilIdle();
    sim.displayBrightness.control(ids[0]).level = 0.5f;
    model->brightness->start();
    // The model's copy of the brightness state is brought up to date by hand, here and again after
    // the routing changes below.
    model->brightnessState = model->brightness->state;
    auto& s = start();

    sim.events.warpTo(sim.screens.screen(ids[1])->frame.center());
    tap(Key::brightnessDown);
    // The external display starts at full level, so one step down gives 1 - 0.0625 = 0.9375.
    EXPECT_FLOAT_EQ(*model->brightness->level(ids[1]), 0.9375f) << "software dimming on the external display";
    // Left down on purpose for the next part: the same hold continues after the pointer has moved
    // to the other display.
    key(Key::brightnessUp);
    EXPECT_EQ(s.brightnessStepDisplayID, ids[1]);

    sim.events.warpTo(sim.screens.screen(ids[0])->frame.center());
    loop.advance(0.06);
    key(Key::brightnessUp, Key::down, true);
    EXPECT_EQ(s.brightnessStepDisplayID, ids[0]) << "another display: fresh step memory";
    key(Key::brightnessUp, Key::up);
    // The step starts from the built-in display's own 0.5 and not from the level last asked for on
    // the external one.
    EXPECT_EQ(sim.displayBrightness.writes.back(), std::make_pair(ids[0], 0.5625f));

    // Sends keys pressed over the external display to the built-in one, which goes from 0.5625
    // back to 0.5.
    model->brightness->setControlTarget(ids[0], ids[1]);
    model->brightnessState = model->brightness->state;
    sim.events.warpTo(sim.screens.screen(ids[1])->frame.center());
    tap(Key::brightnessDown);
    EXPECT_EQ(sim.displayBrightness.writes.back(), std::make_pair(ids[0], 0.5f)) << "routed to the built-in display";
}

TEST_F(SuppressorTest, SwitchingTheSettingOffStopsTheTapAndClearsItsState) {
    auto& s = start();
    EXPECT_TRUE(sim.sounds.followsFeedbackSetting);
    key(Key::soundUp);  // held
    s.isEnabled = false;
    EXPECT_EQ(defaults.object(SystemHUDSuppressor::enabledKey), PlistValue(false));
    EXPECT_FALSE(sim.sounds.followsFeedbackSetting) << "the feedback switch is let go with the keys";
    // The held keys and the step memory are cleared within the assignment itself, so they are
    // checked directly; the thread takes longer to stop and has to be waited for.
    EXPECT_TRUE(s.keyTap().keys().heldKeys.empty());
    EXPECT_FALSE(s.volumeStep.target);
    EXPECT_TRUE(eventually([&] { return !sim.mediaKeyTap.isTapping(); }));
    EXPECT_EQ(key(Key::soundUp), std::nullopt) << "the key reaches the system";
    s.isEnabled = true;
    EXPECT_TRUE(eventually([&] { return sim.mediaKeyTap.isTapping(); }));
    EXPECT_EQ(tap(Key::soundDown), true);
    // Joining first makes sure the old thread has finished its cleanup, so the check below cannot
    // pass merely by coming too early.
    s.keyTap().joinStoppedThreads();
    EXPECT_TRUE(s.keyTap().isInstalled()) << "the stopped thread's cleanup left the new tap alone";
}

TEST_F(SuppressorTest, ARefusedTapLeavesTheKeysToTheSystemUntilTheSettingIsToggled) {
    sim.mediaKeyTap.refuses = true;
    // Built by hand because start() expects a running tap, which cannot happen while taps are
    // refused.
    suppressor = std::make_unique<SystemHUDSuppressor>(defaults, audit);
    suppressor->islandDidStart(*model);
    EXPECT_TRUE(eventually([&] { return !suppressor->keyTap().isInstalled(); }));
    EXPECT_EQ(key(Key::soundUp), std::nullopt);
    sim.mediaKeyTap.refuses = false;
    suppressor->isEnabled = false;
    suppressor->isEnabled = true;
    EXPECT_TRUE(eventually([&] { return sim.mediaKeyTap.isTapping(); }));
    // The refused attempt counts as an install too, so two means that toggling the setting tried
    // exactly once more.
    EXPECT_EQ(sim.mediaKeyTap.installs(), 2);
}

TEST_F(SuppressorTest, ATimeoutClearsTheKeysAndTapsAgain) {
    auto& s = start();
    key(Key::soundUp);
    EXPECT_TRUE(sim.mediaKeyTap.disableByTimeout());
    // The timeout is dealt with on the main loop, so the cleared state shows only after it has
    // run.
    loop.runUntilIdle();
    EXPECT_TRUE(s.keyTap().keys().heldKeys.empty());
    EXPECT_FALSE(s.volumeStep.target);
    EXPECT_EQ(sim.mediaKeyTap.reenables(), 1);
    // With the held keys gone, this press counts as a new one even though the earlier press was
    // never released.
    EXPECT_EQ(tap(Key::soundUp), true);
}

TEST_F(SuppressorTest, TheStartMarksTheLaunchAndResumesTheMenuBarAgentOnce) {
    // The match is on the executable's last path component. Process 0 is passed over despite its
    // name, and of the two remaining matches only the first, 41, is signalled.
    sim.processList.executables = { { 0, "/x/MenuBarAgent" }, { 40, "/usr/bin/other" }, { 41, "/opt/MenuBarAgent" },
                                    { 42, "/srv/MenuBarAgent" } };
    auto& s = start();
    // The second start, after the one inside start(). It writes another launch mark, but neither
    // signals the agent nor installs a tap again.
    s.islandDidStart(*model);
    EXPECT_EQ(sim.processList.signals, (std::vector<std::pair<pid_t, int>> { { 41, SIGCONT } }));
    const auto entries = audit.entries();
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [](const std::string& e) { return e.ends_with("--- island launched ---"); }),
              2);
    EXPECT_EQ(sim.mediaKeyTap.installs(), 1);
    s.applicationWillTerminate();
    EXPECT_TRUE(eventually([&] { return !sim.mediaKeyTap.isTapping(); }));
}

TEST_F(SuppressorTest, BeforeTheIslandStartsTheSettingIsKeptButNoTapRuns) {
    // Stored before the suppressor is built, so the value read next has to come from the defaults.
    defaults.set(SystemHUDSuppressor::enabledKey, false);
    SystemHUDSuppressor s(defaults, audit);
    EXPECT_FALSE(s.isEnabled.get());
    // The change is saved at once, but without islandDidStart() it must neither install a tap nor
    // take over the feedback switch.
    s.isEnabled = true;
    EXPECT_EQ(defaults.object(SystemHUDSuppressor::enabledKey), PlistValue(true));
    EXPECT_EQ(sim.mediaKeyTap.installs(), 0);
    EXPECT_FALSE(sim.sounds.followsFeedbackSetting);
}

}
}
