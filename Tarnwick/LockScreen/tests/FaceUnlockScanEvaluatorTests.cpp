/*
 * Feeds synthetic faces to the scan evaluator one frame at a time and checks the verdict after
 * each. The profile holds the single print (1, 0), so a face's similarity is set by the angle of
 * its own print. Timestamps are passed in by hand, which lets a test choose the span between
 * matches without waiting. An evaluator carries its matches from frame to frame, so the order of
 * calls matters, and the tables build a fresh evaluator for each row.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Tarnwick/LockScreen/FaceUnlockScanEvaluator.hpp"

namespace tarnwick {
namespace {

using EvaluatorStatus = FaceUnlockScanEvaluator::Status;
using Verdict = FaceUnlockScanEvaluator::Verdict;

const std::string scanKind = "vision.featureprint.1.gray";

// A print at `angle` from the profile's single print: its similarity is cos(angle).
FacePrint printAtSimilarity(double similarity, const std::string& kind = scanKind) {
    // The pair is a unit vector, so its dot product with (1, 0) is its first component: 0.9 gives
    // about (0.9, 0.436). Narrowing to float shifts it slightly, hence the 1e-6 tolerances below.
    const double a = std::acos(similarity);
    return { kind, { float(std::cos(a)), float(std::sin(a)) } };
}

// The default height clears the 0.31 minimum of evaluatorFor. Pose and eye openness keep their
// defaults, so two such faces show no movement between them.
FaceUnlockFace scanFace(double similarity, double height = 0.5) {
    FaceUnlockFace f;
    f.boundingBox = Rect(0.25, 0.2, height, height);
    f.print = printAtSimilarity(similarity);
    return f;
}

FaceUnlockScanEvaluator evaluatorFor(FaceLivenessMode mode, double threshold = 0.8, double minimumHeight = 0.31) {
    FaceUnlockProfile profile;
    profile.kind = scanKind;
    profile.prints = { { scanKind, { 1, 0 } } };
    FaceUnlockScanPolicy policy;
    policy.thresholds = { threshold, minimumHeight };
    policy.liveness = mode;
    return FaceUnlockScanEvaluator(policy, profile);
}

TEST(FaceUnlockScanEvaluator, WithLivenessOffTwoMatchingFramesDecideWithTheBestSimilarity) {
    auto e = evaluatorFor(FaceLivenessMode::off);
    const Verdict first = e.evaluateFaces({ scanFace(0.9) }, 0);
    ASSERT_EQ(e.matches.size(), 1u);
    EXPECT_EQ(first, Verdict::of(EvaluatorStatus::recognised(e.matches[0].similarity)));
    EXPECT_NEAR(e.matches[0].similarity, 0.9, 1e-6);
    // Neither a face below the 0.8 threshold nor an empty frame discards the match from time 0, so
    // matches need not be consecutive. The 0.85 at 0.3 is the second match, and the verdict
    // reports the better 0.9.
    EXPECT_EQ(e.evaluateFaces({ scanFace(0.5) }, 0.1).status->kind, EvaluatorStatus::Kind::unrecognised);
    EXPECT_EQ(e.evaluateFaces({}, 0.2), Verdict::of(EvaluatorStatus::noFace()));
    EXPECT_EQ(e.lastStatus, EvaluatorStatus::noFace());
    const Verdict v = e.evaluateFaces({ scanFace(0.85) }, 0.3);
    ASSERT_TRUE(v.isAccepted());
    EXPECT_NEAR(v.acceptedSimilarity, 0.9, 1e-6);
    EXPECT_EQ(e.matches.size(), 2u);
}

TEST(FaceUnlockScanEvaluator, UnusableFramesLeaveTheScanUntouched) {
    auto e = evaluatorFor(FaceLivenessMode::off);
    // Too small, even though the print would match.
    EXPECT_EQ(e.evaluateFaces({ scanFace(0.99, 0.30) }, 0), Verdict::of(EvaluatorStatus::tooFar()));
    FaceUnlockFace noPrint = scanFace(0.99);
    noPrint.print.reset();
    EXPECT_EQ(e.evaluateFaces({ noPrint }, 0), Verdict::of(EvaluatorStatus::noPrint()));
    // A print of a different kind than the profile's counts as no print, however high its
    // similarity would be.
    FaceUnlockFace otherKind = scanFace(0.99);
    otherKind.print = printAtSimilarity(0.99, "coreml.FaceEmbedding.1");
    EXPECT_EQ(e.evaluateFaces({ otherKind }, 0), Verdict::of(EvaluatorStatus::noPrint()));
    EXPECT_EQ(e.bestSimilarity, -1);
    EXPECT_TRUE(e.matches.empty());

    // The taller face is judged; of equally tall faces the first.
    EXPECT_EQ(e.evaluateFaces({ scanFace(0.5, 0.5), scanFace(0.95, 0.6) }, 0).status->kind, EvaluatorStatus::Kind::recognised);
    EXPECT_EQ(e.evaluateFaces({ scanFace(0.5, 0.6), scanFace(0.95, 0.6) }, 0).status->kind, EvaluatorStatus::Kind::unrecognised);
}

TEST(FaceUnlockScanEvaluator, LightLivenessNeedsASpanAndTheSmallestMovement) {
    auto e = evaluatorFor(FaceLivenessMode::light);
    EXPECT_FALSE(e.evaluateFaces({ scanFace(0.9) }, 1.0).isAccepted());
    EXPECT_FALSE(e.evaluateFaces({ scanFace(0.9) }, 1.2).isAccepted());
    // The frame at 1.2 was already the second match, enough with liveness off, but the face had
    // not moved. This one comes 0.35 after the first with a changed yaw.
    FaceUnlockFace turned = scanFace(0.9);
    turned.yaw = 0.01;
    EXPECT_TRUE(e.evaluateFaces({ turned }, 1.35).isAccepted());

    // A perfectly still picture never passes, however long the scan runs.
    auto still = evaluatorFor(FaceLivenessMode::light);
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(still.evaluateFaces({ scanFace(0.9) }, i * 0.1).isAccepted());

    // Each kind of movement suffices on its own; less than each threshold does not.
    struct Move {
        double pitch, dx, dy, eye;
        bool accepted;
    };
    // The rows bracket each limit. In the diagonal row the shifts add up to 0.003, more than the
    // 0.0025 that suffices along one axis, yet it is refused: the two are not simply summed.
    const Move moves[] = { { 0.004, 0, 0, 0.3, true },     { 0.003, 0, 0, 0.3, false },  { 0, 0.0025, 0, 0.3, true },
                           { 0, 0, 0.0025, 0.3, true },    { 0, 0.0015, 0.0015, 0.3, false },
                           { 0, 0, 0, 0.315, true },        { 0, 0, 0, 0.305, false } };
    for (const Move& m : moves) {
        auto moved = evaluatorFor(FaceLivenessMode::light);
        FaceUnlockFace f = scanFace(0.9);
        f.eyeOpenness = 0.3;
        moved.evaluateFaces({ f }, 0);
        f.pitch = m.pitch;
        f.boundingBox = f.boundingBox.offsetBy(m.dx, m.dy);
        f.eyeOpenness = m.eye;
        EXPECT_EQ(moved.evaluateFaces({ f }, 0.4).isAccepted(), m.accepted) << m.pitch << " " << m.dx << " " << m.dy << " " << m.eye;
    }
}

TEST(FaceUnlockScanEvaluator, StrictLivenessNeedsABlinkOrAHeadTurn) {
    auto blink = evaluatorFor(FaceLivenessMode::strict);
    // Open, open, closed, open: the verdict turns at the reopening, not at the closing. That is
    // only 0.15 after the first frame, so a blink does not have to wait for light mode's span.
    const double openings[] = { 0.30, 0.30, 0.15, 0.28 };
    for (int i = 0; i < 4; ++i) {
        FaceUnlockFace f = scanFace(0.9);
        f.eyeOpenness = openings[i];
        EXPECT_EQ(blink.evaluateFaces({ f }, i * 0.05).isAccepted(), i == 3) << i;
    }
    EXPECT_TRUE(blink.hasBlinked());

    auto noEyes = evaluatorFor(FaceLivenessMode::strict);
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(noEyes.evaluateFaces({ scanFace(0.9) }, i).isAccepted());

    struct Turn {
        double yaw, pitch;
        bool accepted;
    };
    // A yaw of exactly 0.2 is still refused, so the turn has to exceed it. The first frame
    // supplies the pose that the turn is measured from.
    const Turn turns[] = { { 0.21, 0, true }, { 0.2, 0, false }, { 0, 0.17, true }, { 0, 0.16, false } };
    for (const Turn& t : turns) {
        auto e = evaluatorFor(FaceLivenessMode::strict);
        e.evaluateFaces({ scanFace(0.9) }, 0);
        FaceUnlockFace f = scanFace(0.9);
        f.yaw = t.yaw;
        f.pitch = t.pitch;
        EXPECT_EQ(e.evaluateFaces({ f }, 0.01).isAccepted(), t.accepted) << t.yaw << " " << t.pitch;
    }
}

TEST(FaceUnlockScanEvaluator, PolicyFromTheSettings) {
    // Distances are limited to 0 to 1, and the height falls linearly from 0.4 to 0.1: 0.3 gives
    // 0.4 - 0.3 * 0.3 = 0.31, while 3 counts as 1.
    const std::pair<double, double> heights[] = { { -1, 0.4 }, { 0, 0.4 }, { 0.3, 0.31 }, { 0.5, 0.25 }, { 1, 0.1 }, { 3, 0.1 } };
    for (auto [distance, height] : heights)
        EXPECT_NEAR(FaceUnlockScanPolicy::minimumFaceHeight(distance), height, 1e-12) << distance;

    FaceUnlockProfile profile;
    profile.kind = scanKind;
    profile.selfSimilarity = 0.9;
    const auto p = FaceUnlockScanPolicy::forSettings(profile, 0.5, 0.3, false, FaceLivenessMode::strict);
    EXPECT_NEAR(p.thresholds.similarity, 0.84, 1e-9);
    // The false flag overrides the strict mode passed along with it; with true the mode is kept.
    EXPECT_EQ(p.liveness, FaceLivenessMode::off);
    EXPECT_EQ(p.requiredMatches, 2);
    EXPECT_EQ(p.minimumSpan, 0.3);
    EXPECT_EQ(FaceUnlockScanPolicy::forSettings(profile, 0.5, 0.3, true, FaceLivenessMode::strict).liveness,
              FaceLivenessMode::strict);

    for (FaceLivenessMode m : allFaceLivenessModes) EXPECT_EQ(faceLivenessModeFromRaw(rawValue(m)), m);
    EXPECT_FALSE(faceLivenessModeFromRaw("Strict"));
}

}
}
