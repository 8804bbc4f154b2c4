/*
 * Checks how call snapshots, button presses and the service's answers move one call card through
 * ringing, active and ended. Most tests feed handleCallChange and handleCallActionResult by hand
 * and advance the simulated loop to just before and just after a limit; the last one lets the call
 * service work on a simulated modem. The card shares a single slot with messages and
 * notifications, so a call can push a message aside and give it back. liveCallID,
 * suppressedCallID, endingCallID and pendingCallAction carry what the model remembers between
 * snapshots, and the tests check that they are cleared again.
 */
#include <gtest/gtest.h>

#include "Platform/Sim/SimCamera.hpp"
#include "Platform/Sim/SimPermissions.hpp"
#include "Platform/Sim/SimTelephony.hpp"
#include "Tarnwick/Communication/CallService.hpp"
#include "Tarnwick/Communication/CallWindowMirrorService.hpp"
#include "Tarnwick/Communication/CameraPreviewService.hpp"
#include "Tarnwick/Island/SystemPromptYield.hpp"
#include "Tarnwick/LearningCore/IslandLearning.hpp"
#include "Tarnwick/Model/tests/StartedModelFixture.hpp"

namespace tarnwick {
namespace {

using Phase = CallCommunicationState::Phase;

// An empty muted means that the mute state was not read, which is different from a read false: the
// first leaves the card's state alone, the second overwrites it.
CallSnapshot ringingSnapshot(std::string id, std::string caller = "Ana", bool video = false,
                             std::optional<bool> muted = std::nullopt) {
    return { .callID = std::move(id), .phase = CallSnapshot::Phase::ringing, .caller = std::move(caller),
             .subtitle = "Phone call", .isVideo = video, .isMuted = muted };
}

CallSnapshot activeSnapshot(std::string id, std::string caller = "Ana", bool video = false,
                            std::optional<bool> muted = std::nullopt) {
    CallSnapshot s = ringingSnapshot(std::move(id), std::move(caller), video, muted);
    s.phase = CallSnapshot::Phase::active;
    return s;
}

// Builds a card directly, without going through a snapshot. startedAt stays empty even for an
// active phase, which is how the table below can tell whether the model set it.
CallCommunicationState callCard(std::string id, Phase phase, std::string caller = "Ana") {
    CallCommunicationState c;
    c.callID = std::move(id);
    c.phase = phase;
    c.caller = std::move(caller);
    c.subtitle = "Phone call";
    return c;
}

MessageCommunicationState bankedMessage() {
    return { .rowID = 4, .messageGUID = "m-1", .chatGUID = "chat", .sender = "Bo", .body = "there?" };
}

// The slot can hold a call, a message or a notification, so the helpers read it by kind or by
// identifier; both give an empty result when nothing is shown.
struct CallFlow : test::StartedModelFixture {
    // A modem without calls: the service's actions answer on the main loop and reach nothing.
    CallFlow() { sim.telephony.setModem(true); }
    // The camera's queue answers on the main loop: it is done before the loop goes.
    ~CallFlow() override {
        model->callCameraPreview->stop();
        model->callCameraPreview->drainQueue();
        loop.runUntilIdle();
    }
    // Null also when the slot holds a message or a notification. The pointer leads into the slot's
    // own value, so tests call card() again after a change and do not keep the result.
    const CallCommunicationState* card() const {
        const auto& slot = model->communicationActivity.get();
        return slot ? std::get_if<CallCommunicationState>(&*slot) : nullptr;
    }
    std::optional<std::string> shownID() const {
        const auto& slot = model->communicationActivity.get();
        return slot ? std::optional(communicationActivityID(*slot)) : std::nullopt;
    }
    // A real call card that banked a message with its draft.
    void ringOverMessage(const std::string& callID) {
        // The order counts: the message and its draft have to be in place before the call arrives,
        // because the call is what moves them out of the slot and into callBankedMessage.
        model->showMessage(bankedMessage(), std::nullopt);
        model->messageReplyDraftOwner = "m-1";
        model->messageReplyDraft = "On my way";
        model->handleCallChange(ringingSnapshot(callID));
    }
    bool cameraRuns() {
        // The camera starts and stops on its own queue, so the queue is drained first; otherwise
        // the answer could describe the state before the last change.
        model->callCameraPreview->drainQueue();
        return sim.camera.anyRunning();
    }
};

TEST_F(CallFlow, SnapshotsMakeAndUpdateTheCard) {
    struct Case {
        const char* name;
        // Empty means an empty slot, so the snapshot has to make the card; otherwise the case
        // starts from this card.
        std::optional<CallCommunicationState> before;
        CallSnapshot snapshot;
        Phase phase;
        // Placeholders are recognised despite a leading blank and mixed letter case: " Unknown
        // CALLER" gives way to Ana, while the single word "unknown" counts as a name and stays.
        std::string caller;
        bool isVideo;
        bool isMuted;
        // Set when a card becomes active through a snapshot. Cards that callCard already made
        // active keep their empty startedAt, so an update of a running call does not start its
        // clock again.
        bool startedAtSet;
    } cases[] {
        { "a new ringing call", std::nullopt, ringingSnapshot("c"), Phase::ringing, "Ana", false, false, false },
        { "a new active call", std::nullopt, activeSnapshot("c", "Ana", false, true), Phase::active, "Ana", false, true, true },
        { "answered elsewhere", callCard("c", Phase::ringing), activeSnapshot("c"), Phase::active, "Ana", false, false, true },
        { "video never turns back", [] { auto c = callCard("c", Phase::ringing); c.isVideo = true; return c; }(),
          ringingSnapshot("c"), Phase::ringing, "Ana", true, false, false },
        { "a mute state is always taken", [] { auto c = callCard("c", Phase::active); c.isMuted = true; return c; }(),
          activeSnapshot("c", "Ana", false, false), Phase::active, "Ana", false, false, false },
        { "an unread mute state keeps the card's", [] { auto c = callCard("c", Phase::active); c.isMuted = true; return c; }(),
          activeSnapshot("c"), Phase::active, "Ana", false, true, false },
        { "a placeholder caller is replaced", callCard("c", Phase::ringing, " Unknown CALLER"), ringingSnapshot("c", "Ana"),
          Phase::ringing, "Ana", false, false, false },
        { "a named caller stays", callCard("c", Phase::ringing, "unknown"), ringingSnapshot("c", "Ana"), Phase::ringing,
          "unknown", false, false, false },
        { "a placeholder never replaces", callCard("c", Phase::ringing, "Ana"), ringingSnapshot("c", "FaceTime"),
          Phase::ringing, "Ana", false, false, false },
        { "an ended card is never revived", callCard("c", Phase::ended), activeSnapshot("c"), Phase::ended, "Ana", false, false,
          false },
        { "another call replaces the card", callCard("old", Phase::active, "Bo"), ringingSnapshot("c"), Phase::ringing, "Ana",
          false, false, false },
        { "a real call replaces a sample", [] { auto c = callCard("c", Phase::ringing, "Sample"); c.isPreview = true; return c; }(),
          ringingSnapshot("c"), Phase::ringing, "Ana", false, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model->setCommunicationActivity(c.before ? std::optional(CommunicationActivity { *c.before }) : std::nullopt);
        model->handleCallChange(c.snapshot);
        ASSERT_TRUE(card());
        EXPECT_EQ(card()->callID, c.snapshot.callID);
        EXPECT_EQ(card()->phase, c.phase);
        EXPECT_EQ(card()->caller, c.caller);
        EXPECT_EQ(card()->isVideo, c.isVideo);
        EXPECT_EQ(card()->isMuted, c.isMuted);
        EXPECT_EQ(card()->startedAt.has_value(), c.startedAtSet);
        EXPECT_FALSE(card()->isPreview);
        EXPECT_EQ(model->liveCallID, c.snapshot.callID);
    }

    model->dismissCommunicationActivity();
    model->callsIntegrationEnabled = false;
    model->handleCallChange(ringingSnapshot("c"));
    EXPECT_FALSE(card()) << "with calls off nothing new shows";
}

TEST_F(CallFlow, ANoCallReportEndsAnActiveCardAndGivesBackTheBankedMessage) {
    // This switch decides whether a banked message may return. It is on for the first half and off
    // for the second, where the message is dropped instead.
    model->messagesIntegrationEnabled = true;
    ringOverMessage("c");
    ASSERT_TRUE(model->callBankedMessage);
    model->handleCallChange(std::nullopt);
    EXPECT_EQ(shownID(), "m-1") << "a ringing call leaves at once and the message comes back";
    EXPECT_EQ(model->messageReplyDraft.get(), "On my way");
    EXPECT_FALSE(model->liveCallID);

    model->messagesIntegrationEnabled = false;
    model->dismissCommunicationActivity();
    ringOverMessage("c2");
    // The call has to be answered before the report: an active card turns into an ended card that
    // stays for a while, whereas the ringing one above left at once.
    model->handleCallChange(activeSnapshot("c2"));
    model->handleCallChange(std::nullopt);
    ASSERT_TRUE(card());
    EXPECT_EQ(card()->phase, Phase::ended);
    EXPECT_TRUE(card()->endedAt);
    model->handleCallChange(std::nullopt);
    EXPECT_EQ(card()->phase, Phase::ended) << "an ended card waits out its time";
    loop.advance(1.8);
    EXPECT_TRUE(card());
    loop.advance(0.1);
    EXPECT_FALSE(shownID()) << "gone after 1.9 s, and with Messages off nothing comes back";
    EXPECT_FALSE(model->callBankedMessage);

    AppNotificationState mail;
    mail.rowID = 1;
    mail.identifier = "n";
    mail.bundleIdentifier = "org.example.mail";
    model->showNotification(mail);
    const auto before = model->communicationActivity.get();
    model->handleCallChange(std::nullopt);
    EXPECT_EQ(model->communicationActivity.get(), before) << "other cards are left alone";
}

// A declined call may still be reported for a moment. suppressedCallID keeps those reports from
// showing the card again until three seconds have passed, or until a different call comes in.
TEST_F(CallFlow, ADeclinedCallStaysAwayForThreeSeconds) {
    model->handleCallChange(ringingSnapshot("c"));
    model->callActionError = std::string("earlier");
    model->declineCall();
    EXPECT_FALSE(shownID());
    EXPECT_EQ(model->callActionError.get(), "earlier") << "a decline leaves the sentence alone";
    EXPECT_TRUE(model->suppressedCallID);
    EXPECT_EQ(model->showCommunicationPreview(IslandViewModel::CommunicationPreviewKind::phoneCall),
              std::string(IslandViewModel::previewRefusalCall))
        << "no sample while the service still reports the call";

    loop.advance(2.9);
    model->handleCallChange(ringingSnapshot("c"));
    EXPECT_FALSE(shownID()) << "2.9 s after the decline";
    // 2.9 s and 0.2 s add up to 3.1 s after the decline. The refused report at 2.9 s did not
    // restart the count.
    loop.advance(0.2);
    model->handleCallChange(ringingSnapshot("c"));
    EXPECT_EQ(shownID(), "c") << "3.1 s after it the card is back";

    model->declineCall();
    // No time passes after this second decline, so it is the other call that ends the suppression,
    // not the three seconds.
    model->handleCallChange(ringingSnapshot("other"));
    EXPECT_EQ(shownID(), "other") << "another call is never held back";
    model->handleCallChange(ringingSnapshot("c"));
    EXPECT_EQ(shownID(), "c") << "and it lifted the suppression";
}

TEST_F(CallFlow, AConfirmedHangUpShowsTheEndedCardAndReleasesTheCallLater) {
    model->handleCallChange(activeSnapshot("c"));
    model->endCall();
    EXPECT_EQ(model->endingCallID, "c");
    EXPECT_EQ(card()->phase, Phase::active) << "unchanged until the service answers";
    // The card changes on the service's answer, not on the press. From here the clock runs: a
    // report at 1 s is ignored, the card is gone by 1.9 s, and at 3.5 s the suppression has been
    // lifted.
    model->handleCallActionResult(CallActionKind::end, true);
    EXPECT_EQ(card()->phase, Phase::ended);
    EXPECT_FALSE(model->endingCallID);

    loop.advance(1);
    model->handleCallChange(activeSnapshot("c"));
    EXPECT_EQ(card()->phase, Phase::ended) << "the system catching up is ignored";
    loop.advance(0.9);
    EXPECT_FALSE(shownID());
    // 1 s, 0.9 s and 1.6 s make 3.5 s since the answer. The release comes from elapsed time alone,
    // as no snapshot is handed in before the check.
    loop.advance(1.6);
    EXPECT_FALSE(model->suppressedCallID) << "still reported 3.4 s later: released";
    model->handleCallChange(activeSnapshot("c"));
    EXPECT_EQ(shownID(), "c");
    EXPECT_EQ(card()->phase, Phase::active);

    // A failed hang-up keeps the card and says so.
    model->endCall();
    model->handleCallActionResult(CallActionKind::end, false);
    EXPECT_EQ(card()->phase, Phase::active);
    EXPECT_EQ(model->callActionError.get(), "Couldn’t hang up — end the call in the call app.");
    EXPECT_FALSE(model->endingCallID);
    // A result with no real call card only forgets the hang-up.
    model->endCall();
    model->dismissCommunicationActivity();
    // With the card gone there is nothing to mark as ended, so the positive result must not leave
    // a suppression behind that would hide the next report of c.
    model->handleCallActionResult(CallActionKind::end, true);
    EXPECT_FALSE(model->endingCallID);
    EXPECT_FALSE(model->suppressedCallID);
}

// acceptCall shows the call as active before anything confirms it and notes the action as pending.
// A ringing snapshot within the grace is taken as late news; one after it means that the answer
// did not take, and the card returns to ringing.
TEST_F(CallFlow, AnAnswerTheSnapshotsDoNotConfirmGoesBackToRingingAfterTheGrace) {
    model->handleCallChange(ringingSnapshot("c"));
    model->callActionError = std::string("earlier");
    model->acceptCall();
    EXPECT_EQ(card()->phase, Phase::active) << "optimistic";
    EXPECT_TRUE(card()->startedAt);
    EXPECT_FALSE(model->callActionError.get());
    loop.advance(2.1);
    model->handleCallChange(ringingSnapshot("c"));
    EXPECT_EQ(card()->phase, Phase::active) << "a young answer stays";
    loop.advance(0.2);
    model->handleCallChange(ringingSnapshot("c"));
    EXPECT_EQ(card()->phase, Phase::ringing);
    EXPECT_FALSE(card()->startedAt);
    EXPECT_FALSE(model->callActionError.get()) << "no sentence";
    EXPECT_FALSE(model->pendingCallAction);

    // The service failing the answer says so and undoes it.
    model->acceptCall();
    model->handleCallActionResult(CallActionKind::accept, false);
    EXPECT_EQ(card()->phase, Phase::ringing);
    EXPECT_EQ(model->callActionError.get(), "Couldn’t reach Answer — use the system call banner.");
    model->handleCallActionResult(CallActionKind::decline, false);
    EXPECT_EQ(model->callActionError.get(), "Couldn’t reach Decline — use the system call banner.");

    // Answered for real: the snapshots agree, and the answer is settled after the grace.
    model->acceptCall();
    model->handleCallChange(activeSnapshot("c"));
    loop.advance(2.3);
    model->handleCallChange(activeSnapshot("c"));
    EXPECT_EQ(card()->phase, Phase::active);
    EXPECT_FALSE(model->pendingCallAction);
}

TEST_F(CallFlow, MuteTapsAreGuardedAndFailuresUndone) {
    model->handleCallChange(activeSnapshot("c"));
    model->toggleCallMute();
    EXPECT_TRUE(card()->isMuted);
    loop.advance(0.5);
    // The guard counts from the last tap that took effect: this ignored tap at 0.5 s does not
    // restart it, so the tap at 0.8 s works.
    model->toggleCallMute();
    EXPECT_TRUE(card()->isMuted) << "a second tap 0.5 s later is ignored";
    loop.advance(0.3);
    model->toggleCallMute();
    EXPECT_FALSE(card()->isMuted) << "0.8 s after the first it toggles";

    model->handleCallChange(activeSnapshot("c", "Ana", false, true));
    EXPECT_TRUE(card()->isMuted) << "a read mute state wins, also while a mute is pending";

    loop.advance(1);
    model->toggleCallMute();
    ASSERT_FALSE(card()->isMuted);
    model->handleCallActionResult(CallActionKind::mute, false);
    EXPECT_TRUE(card()->isMuted) << "undone";
    EXPECT_EQ(model->callActionError.get(), "Couldn’t reach the mic control — use the call app.");

    // Settled by the snapshots after the grace: they keep the state they read.
    model->toggleCallMute();
    // This tap follows the failed one with no time between, so a failure also lifts the tap guard.
    ASSERT_FALSE(card()->isMuted);
    loop.advance(2.3);
    // The tap asked for unmuted and the snapshot reads muted; what was read wins and the pending
    // mute is dropped.
    model->handleCallChange(activeSnapshot("c", "Ana", false, true));
    EXPECT_TRUE(card()->isMuted);
    EXPECT_FALSE(model->pendingCallAction);
}

TEST_F(CallFlow, TimeoutsDependOnTheKindOfCall) {
    model->handleCallChange(ringingSnapshot("c"));
    // 60 s and 89 s make 149 s since the first ring, yet the card is still there, because the
    // second snapshot at 60 s restarted the 90 s.
    loop.advance(60);
    model->handleCallChange(ringingSnapshot("c"));
    loop.advance(89);
    EXPECT_EQ(shownID(), "c") << "the 90 s count from the latest snapshot";
    loop.advance(1);
    EXPECT_FALSE(shownID());

    model->handleCallChange(activeSnapshot("a"));
    loop.advance(600);
    EXPECT_EQ(shownID(), "a") << "an active call is never dismissed by time";
    model->dismissCommunicationActivity();

    // Sample and practice cards are both previews, yet their times differ: a sample goes after 20
    // s even when answered, a practice call after 45 s unless it is answered.
    auto sample = callCard("tarnwick.call.preview.1", Phase::ringing);
    sample.isPreview = true;
    model->showCall(sample);
    model->acceptCall();
    EXPECT_EQ(card()->phase, Phase::active);
    loop.advance(20);
    EXPECT_FALSE(shownID()) << "a sample goes after 20 s, answered or not";

    auto practice = callCard("tarnwick.practice.call", Phase::ringing);
    practice.isPreview = true;
    model->showCall(practice);
    loop.advance(45);
    EXPECT_FALSE(shownID()) << "an unanswered practice call goes after 45 s";

    std::vector<IslandPracticeSignal> signals;
    auto listening = model->practiceEvents.sink([&](const IslandPracticeSignal& s) { signals.push_back(s); });
    model->showCall(practice);
    model->acceptCall();
    loop.advance(120);
    EXPECT_EQ(shownID(), practice.callID) << "answered, it stays until ended";
    // Ending a practice call needs no answer from the service: the signal and the ended card are
    // there at once, without the loop running.
    model->endCall();
    EXPECT_EQ(signals, std::vector { IslandPracticeSignal::callEnded });
    EXPECT_EQ(card()->phase, Phase::ended);
    loop.advance(1.9);
    EXPECT_FALSE(shownID());
}

// Two media take turns on a video call. The camera shows the self-view while it rings, and the
// window mirror searches for the call's window once it is active; both stop when the card no
// longer calls for them.
TEST_F(CallFlow, MediaFollowTheCard) {
    sim.camera.setDevice(true);
    sim.permissions.setCamera(platform::CameraAuthorizationStatus::authorized);
    sim.permissions.setScreenCapture(true);
    model->handleCallChange(ringingSnapshot("v", "Ana", true));
    EXPECT_TRUE(card()->showsVideoPane);
    EXPECT_TRUE(cameraRuns()) << "the self-view before a video call is answered";
    EXPECT_FALSE(model->callWindowMirror->isSearching());

    model->handleCallChange(activeSnapshot("v", "Ana", true));
    EXPECT_FALSE(cameraRuns());
    EXPECT_TRUE(model->callWindowMirror->isSearching()) << "answered: the call window is mirrored";
    EXPECT_TRUE(card()->showsVideoPane);

    model->callVideoEnabled = false;
    EXPECT_FALSE(model->callWindowMirror->isSearching());
    EXPECT_FALSE(card()->showsVideoPane);
    EXPECT_EQ(shownID(), "v") << "the card itself stays";
    model->callVideoEnabled = true;
    EXPECT_TRUE(model->callWindowMirror->isSearching());

    model->handleCallChange(std::nullopt);
    EXPECT_EQ(card()->phase, Phase::ended);
    EXPECT_FALSE(model->callWindowMirror->isSearching());
    EXPECT_FALSE(card()->showsVideoPane);

    auto sample = callCard("tarnwick.call.preview.v", Phase::ringing);
    sample.isPreview = true;
    sample.isVideo = true;
    model->showCall(sample);
    model->acceptCall();
    EXPECT_TRUE(card()->showsVideoPane);
    EXPECT_FALSE(model->callWindowMirror->isSearching()) << "a sample mirrors nothing";

    sim.permissions.setScreenCapture(false);
    model->handleCallChange(activeSnapshot("w", "Ana", true));
    EXPECT_FALSE(model->callWindowMirror->isSearching()) << "not without screen recording";
    model->handleCallChange(ringingSnapshot("x", "Ana", false));
    EXPECT_FALSE(card()->showsVideoPane);
    EXPECT_FALSE(cameraRuns()) << "an audio call has no self-view";
}

// A prompt is possible while the camera permission is undecided. After a denial the request opens
// the settings pane instead, and once authorized it does nothing more.
TEST_F(CallFlow, ThePermissionStepsPromptOrOpenTheirPane) {
    sim.camera.setDevice(true);
    model->handleCallChange(ringingSnapshot("v", "Ana", true));
    sim.permissions.setCamera(platform::CameraAuthorizationStatus::denied);
    model->requestCallCameraAccess();
    EXPECT_EQ(sim.permissions.openedPanes(), std::vector<std::string> { IslandViewModel::cameraPrivacyPane });

    sim.permissions.setCamera(platform::CameraAuthorizationStatus::notDetermined);
    sim.permissions.answerCameraPrompt(true);
    int announced = 0;
    auto counting = model->objectWillChange.connect([&] { ++announced; });
    model->requestCallCameraAccess();
    EXPECT_EQ(sim.permissions.cameraPrompts(), 1);
    loop.runUntilIdle();
    EXPECT_GE(announced, 1);
    EXPECT_TRUE(cameraRuns()) << "the answer starts the self-view of the ringing video call";
    model->requestCallCameraAccess();
    EXPECT_EQ(sim.permissions.cameraPrompts(), 1) << "authorized: nothing more";
    EXPECT_EQ(sim.permissions.openedPanes().size(), 1u);

    // Refused screen recording gives both a prompt and the privacy pane, unlike the camera, where
    // the denied case opened the pane without a prompt.
    model->requestCallScreenRecordingAccess();
    EXPECT_EQ(sim.permissions.screenCapturePrompts(), 1);
    EXPECT_EQ(sim.permissions.openedPanes().back(), IslandViewModel::screenCapturePrivacyPane) << "refused: its pane";
    loop.runUntilIdle();
    EXPECT_TRUE(SystemPromptYield::shared().isYielding.get()) << "the island steps aside for the prompt";
    sim.permissions.setScreenCapture(true);
    model->requestCallScreenRecordingAccess();
    EXPECT_EQ(sim.permissions.screenCapturePrompts(), 1) << "granted: no prompt";
    // The yield ends by polling, so one interval has to pass after the grant before the island
    // comes back.
    loop.advance(SystemPromptYield::pollingInterval);
    EXPECT_FALSE(SystemPromptYield::shared().isYielding.get());
}

// Here the snapshots come from the service. Calls are set on the modem, the loop runs until the
// card shows the effect, with 30 s as the limit, and the modem's lists show what reached it.
TEST_F(CallFlow, TheCallServiceDrivesTheCardThroughAModem) {
    model->bindCallService();
    sim.telephony.setCalls({ { "/call/1", platform::VoiceCall::Direction::incoming, platform::VoiceCall::State::ringingIn,
                               "+15550100199" } });
    ASSERT_TRUE(loop.runUntil([&] { return card() != nullptr; }, 30));
    EXPECT_EQ(card()->caller, "+15550100199");
    EXPECT_EQ(card()->phase, Phase::ringing);
    EXPECT_NE(model->callIntegrationStatus.get(), CallIntegrationStatus::disabled);

    model->acceptCall();
    ASSERT_TRUE(loop.runUntil([&] { return !sim.telephony.accepted.empty(); }, 30));
    EXPECT_EQ(sim.telephony.accepted, std::vector<std::string> { "/call/1" });
    EXPECT_EQ(card()->phase, Phase::active);
    // The modem is moved to active by hand, and one polling interval lets the service read that
    // before the hang-up.
    sim.telephony.setCalls({ { "/call/1", platform::VoiceCall::Direction::incoming, platform::VoiceCall::State::active,
                               "+15550100199" } });
    loop.advance(CallService::pollInterval);

    model->endCall();
    ASSERT_TRUE(loop.runUntil([&] { return card() && card()->phase == Phase::ended; }, 30));
    EXPECT_EQ(sim.telephony.hungUp, std::vector<std::string> { "/call/1" });

    // Switching off also has to clear the call identifiers, or an old suppression could hide a
    // call after switching on again.
    model->callsIntegrationEnabled = false;
    EXPECT_FALSE(shownID()) << "switching calls off takes the real card away";
    EXPECT_FALSE(model->liveCallID);
    EXPECT_FALSE(model->suppressedCallID);
    EXPECT_EQ(model->callIntegrationStatus.get(), CallIntegrationStatus::disabled);
}

}
}
