/*
 * Checks the call card on two levels. Static functions are tested first as plain rules from call
 * state to status line, duration, badge, line width and video pane content. The fixture tests then
 * lay out the real view at a given scale, find elements by label, text or symbol, and compare
 * their frames or click them. The texts checked by the rules turn up again in the layout tests, so
 * rewording a message means changing both.
 */
#include <gtest/gtest.h>

#include "Tarnwick/Communication/CallCommunicationView.hpp"
#include "Tarnwick/Communication/CallWindowMirrorService.hpp"
#include "Tarnwick/Communication/CameraPreviewService.hpp"
#include "Tests/Support/Platform/SimFixture.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

using Phase = CallCommunicationState::Phase;
using Card = CallCommunicationView;
using CameraAccess = platform::CameraAuthorizationStatus;
using Kind = CallCommunicationView::PaneContent::Kind;

// Sets what the tests need to have in common and leaves the times, mute, preview and pane flags at
// their defaults. The default subtitle contains "Video", which also steers the badge.
CallCommunicationState callCardState(Phase phase, std::string subtitle = "FaceTime Video") {
    CallCommunicationState s;
    s.callID = "call.1.1";
    s.phase = phase;
    s.caller = "Ada Lovelace";
    s.subtitle = std::move(subtitle);
    return s;
}

TEST(CallCard, TheStatusLineAndTheDurationFollowThePhase) {
    auto active = callCardState(Phase::active);
    EXPECT_EQ(Card::statusText(active, std::nullopt), "FaceTime Video");
    active.isMuted = true;
    // Muting adds to the subtitle and does not replace it.
    EXPECT_EQ(Card::statusText(active, std::nullopt), "FaceTime Video \u00b7 Muted");
    // A message passed in takes the subtitle's place, so a failed answer is visible while the call
    // still rings.
    EXPECT_EQ(Card::statusText(callCardState(Phase::ringing), std::string("Couldn\u2019t answer")), "Couldn\u2019t answer");
    EXPECT_EQ(Card::statusText(callCardState(Phase::ended), std::nullopt), "Call ended");

    // Seconds are rounded before they are split: 59.5 becomes 60 and so "1:00", while 3599.4
    // becomes 3599 and stays below the hour. Minutes get a leading zero only once there are hours,
    // as in 3725 = 1:02:05. A negative time, as from a clock set back, shows as zero.
    const std::vector<std::pair<double, std::string>> durations {
        { 7, "0:07" }, { 59.5, "1:00" }, { 3599.4, "59:59" }, { 3600, "1:00:00" }, { -4, "0:00" }, { 3725, "1:02:05" },
    };
    for (const auto& [seconds, text] : durations) EXPECT_EQ(Card::durationText(seconds), text) << seconds;

    EXPECT_EQ(Card::badgeSymbol(callCardState(Phase::ringing, "FaceTime VIDEO")), "video.fill");
    EXPECT_EQ(Card::badgeSymbol(callCardState(Phase::ringing, "Phone call")), "phone.fill");
    // The ended phase decides before the subtitle, which here still says video.
    EXPECT_EQ(Card::badgeSymbol(callCardState(Phase::ended)), "phone.down.fill");

    // At factor 1 the width is returned untouched, even though 0.7 points are not a whole number
    // of pixels.
    EXPECT_DOUBLE_EQ(Card::hairlineWidth(0.7, { 1, 2 }), 0.7);
    // 0.7 * 1.25 = 0.875 points, or 1.75 pixels at two per point; that becomes 2 pixels, which is
    // 1.0 point.
    EXPECT_DOUBLE_EQ(Card::hairlineWidth(0.7, { 1.25, 2 }), 1.0 / 2 * 2);
    // 1.5 * 1.25 = 1.875 points, or 3.75 pixels, which becomes 4 pixels.
    EXPECT_DOUBLE_EQ(Card::hairlineWidth(1.5, { 1.25, 2 }), 4.0 / 2);
    // Only a quarter of a pixel is left here, yet the line keeps one full pixel so that it does
    // not vanish.
    EXPECT_DOUBLE_EQ(Card::hairlineWidth(0.2, { 1.25, 1 }), 1.0);
}

TEST(CallCard, TheVideoPaneSaysWhyThereIsNoPicture) {
    struct Case {
        Phase phase;
        bool preview;
        Card::PaneInputs inputs;
        Card::PaneContent expected;
    };
    const std::string cameraOff = "Camera access is off \u2014 your user can\u2019t open the camera";
    // The phase picks the source: camera while ringing, mirror while active, nothing once ended,
    // even if both still deliver. While ringing, a running camera comes first, then a failure
    // text, then the access state, so "No camera is available." wins over restricted access. While
    // active, frames come first, then the preview flag, then the capture permission. Inputs a row
    // does not name keep their defaults.
    const std::vector<Case> cases {
        { Phase::ringing, false, { .cameraRunning = true, .cameraAccess = CameraAccess::authorized }, { Kind::cameraPreview, {}, {} } },
        { Phase::ringing, false, { .cameraAccess = CameraAccess::denied }, { Kind::placeholder, "camera.fill", cameraOff } },
        { Phase::ringing, false, { .cameraAccess = CameraAccess::restricted }, { Kind::placeholder, "camera.fill", cameraOff } },
        { Phase::ringing, false, { .cameraFailure = "No camera is available.", .cameraAccess = CameraAccess::restricted },
          { Kind::placeholder, "camera.fill", "No camera is available." } },
        { Phase::ringing, false, { .cameraAccess = CameraAccess::notDetermined },
          { Kind::placeholder, "camera.fill", "Allow camera access in Tarnwick\u2019s settings to see your preview" } },
        { Phase::ringing, false, { .cameraFailure = "Couldn\u2019t open the camera.", .cameraAccess = CameraAccess::authorized },
          { Kind::placeholder, "camera.fill", "Couldn\u2019t open the camera." } },
        { Phase::ringing, false, { .cameraAccess = CameraAccess::authorized }, { Kind::placeholder, "camera.fill", "Starting camera\u2026" } },
        { Phase::active, false, { .mirrorHasFrames = true }, { Kind::mirror, {}, {} } },
        { Phase::active, true, { .screenCaptureAllowed = false }, { Kind::placeholder, "video.fill", "Live call video appears here" } },
        { Phase::active, false, { .screenCaptureAllowed = true },
          { Kind::placeholder, "video.fill", "Connecting to the call\u2019s video\u2026" } },
        { Phase::active, false, {},
          { Kind::placeholder, "video.fill", "The live mirror needs Screen Recording \u2014 grant it in Tarnwick's settings" } },
        { Phase::ended, false, { .cameraRunning = true, .mirrorHasFrames = true }, { Kind::nothing, {}, {} } },
    };
    for (const auto& c : cases) {
        auto s = callCardState(c.phase);
        s.isPreview = c.preview;
        // Many rows share a phase, so the expected message is printed as well to tell them apart.
        EXPECT_EQ(Card::paneContent(s, c.inputs), c.expected) << int(c.phase) << " " << c.expected.message;
    }
}

// The two services are members because the card holds plain pointers to them; they have to outlive
// the views, which are locals of the tests.
class CallCardLayout : public platform::test::SimFixture {
protected:
    ui::Environment scaledBy(double factor) {
        ui::Environment env;
        // The factor varies while the second value stays at 2, so differences between runs come
        // from the factor alone.
        env.set<IslandLayoutScaleKey>(IslandLayoutScale { factor, 2 });
        return env;
    }
    CameraPreviewService camera { CameraPreviewService::Configuration {} };
    CallWindowMirrorService mirror { CallWindowMirrorService::Configuration {} };
};

TEST_F(CallCardLayout, TheFixedMetricsScaleWithTheLayoutFactor) {
    // Factor 1 shows the design values, 1.25 shows that none of them was left unscaled.
    for (double f : { 1.0, 1.25 }) {
        auto s = callCardState(Phase::ringing);
        // Without this flag the pane text looked up below would not be expected in the card.
        s.showsVideoPane = true;
        int accepted = 0;
        Card card { .state = s, .hiddenTopInset = 6, .camera = &camera, .mirror = &mirror, .onAccept = [&] { ++accepted; } };
        // The proposed size grows with the factor too, so the content has the same relative room
        // in both passes.
        ui::testing::LaidOutView view(ui::View(card), ui::ProposedSize { 420 * f, 220 * f }, scaledBy(f), nullptr, &loop.main());
        const Rect accept = view.frameOf(ui::testing::label("Accept"));
        const Rect decline = view.frameOf(ui::testing::label("Decline"));
        EXPECT_NEAR(accept.width(), 38 * f, 0.01) << f;
        // Decline stands to the left of Accept, and the gap grows from 10 to 12.5 points.
        EXPECT_NEAR(accept.minX() - decline.maxX(), 10 * f, 0.01) << f;
        EXPECT_NEAR(view.size().width - accept.maxX(), 30 * f, 0.01) << "30 points of margin on the right at " << f;
        const Rect caller = view.frameOf(ui::testing::text("Ada Lovelace"));
        // Left margin, a 38-point element and a 12-point gap: 80 points, or 100 at 1.25. The
        // tolerance is wider than for the buttons because this is the frame of a text.
        EXPECT_NEAR(caller.minX(), (30 + 38 + 12) * f, 0.5) << f;
        // This is the message for camera access that has not been decided, so the lookup also
        // shows that the pane reads its state from the camera service.
        const Rect placeholder = view.frameOf(ui::testing::text("Allow camera access in Tarnwick\u2019s settings to see your preview"));
        // In view coordinates y grows downwards, so a larger minY means further down.
        EXPECT_GT(placeholder.minY(), accept.maxY()) << "the pane lies under the row";
        EXPECT_TRUE(view.click(ui::testing::label("Accept")));
        // The counter is created anew in each pass, so one click has to give exactly one call.
        EXPECT_EQ(accepted, 1);
    }
}

TEST_F(CallCardLayout, AnActiveMutedCallShowsItsControlsAndAnEndedOneItsFinalDuration) {
    auto s = callCardState(Phase::active);
    s.isMuted = true;
    // Taken from the loop's clock rather than the system's, so the elapsed time does not depend on
    // how fast the test runs.
    s.startedAt = loop.wallDate();
    Card card { .state = s, .camera = &camera, .mirror = &mirror };
    ui::testing::LaidOutView view(ui::View(card), ui::ProposedSize { 420, 120 }, scaledBy(1), nullptr, &loop.main());
    // The button names what a click would do, so a muted call offers "Unmute".
    EXPECT_TRUE(view.find(ui::testing::label("Unmute")));
    EXPECT_TRUE(view.find(ui::testing::label("End call")));
    EXPECT_TRUE(view.find(ui::testing::symbol("mic.slash.fill")));
    EXPECT_TRUE(view.find(ui::testing::text("FaceTime Video \u00b7 Muted")));
    EXPECT_FALSE(view.find(ui::testing::label("Accept")));

    auto ended = callCardState(Phase::ended);
    ended.startedAt = loop.wallDate();
    // 59.5 seconds again, so the card has to show the same rounded "1:00" as the duration rule.
    ended.endedAt = ended.startedAt->addingTimeInterval(59.5);
    // No camera or mirror is set: an ended call without a video pane has to lay out with neither.
    ui::testing::LaidOutView endedView(ui::View(Card { .state = ended }), ui::ProposedSize { 420, 120 }, scaledBy(1), nullptr,
                                       &loop.main());
    EXPECT_TRUE(endedView.find(ui::testing::text("1:00")));
    EXPECT_TRUE(endedView.find(ui::testing::text("Call ended")));
    // The ended card keeps its texts but no longer offers a way to hang up.
    EXPECT_FALSE(endedView.find(ui::testing::label("End call")));
}

}
}
