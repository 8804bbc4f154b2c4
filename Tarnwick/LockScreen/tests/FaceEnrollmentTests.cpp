/*
 * Feeds made-up faces to the enrolment collector one frame at a time and checks the feedback, the
 * kept prints and the spoken instruction. Five straight frames first fix a neutral pose; after
 * that each pose is measured as an offset from it and fills nearby sectors of a 60-sector ring.
 * Until the neutral pose is set, no turn of the head can count, so most collector tests begin with
 * calibrated(). The ring is also tested alone for its gaps, direction words and limits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "Tarnwick/LockScreen/FaceEnrollment.hpp"

namespace tarnwick {
namespace {

using Feedback = FaceEnrollmentCollector::Feedback;
constexpr double pi = std::numbers::pi;

// The defaults give a face that is large enough and has a print, so a test spoils just the one
// property it is about. The print number makes prints differ from each other.
FaceUnlockFace enrolFace(double yaw, double pitch, int printNumber = 0) {
    FaceUnlockFace f;
    f.boundingBox = Rect(0.3, 0.3, 0.4, 0.4);
    f.yaw = yaw;
    f.pitch = pitch;
    f.print = FacePrint { "vision.featureprint.1.gray", { float(printNumber) } };
    return f;
}

// Both ends are included, so sectorRange(0, 59) is the full ring.
std::set<int> sectorRange(int from, int to) {
    std::set<int> s;
    for (int i = from; i <= to; ++i) s.insert(i);
    return s;
}

// The fifth frame also answers calibrating, though it is the one that sets the neutral pose.
// EXPECT is used because ASSERT cannot appear in a function that returns a value.
FaceEnrollmentCollector calibrated() {
    FaceEnrollmentCollector c;
    const std::pair<double, double> poses[] = { { 0.02, 0.01 }, { -0.01, 0.03 }, { 0.0, 0.0 }, { 0.04, -0.02 }, { 0.01, 0.02 } };
    for (auto [yaw, pitch] : poses) EXPECT_EQ(c.consume({ enrolFace(yaw, pitch) }), Feedback::calibrating);
    return c;
}

TEST(FaceEnrollmentCollector, CalibrationTakesTheMediansOfFiveStraightPoses) {
    FaceEnrollmentCollector c;
    EXPECT_EQ(c.instruction(), "Look straight at the camera");
    EXPECT_EQ(c.consume({ enrolFace(0.5, 0) }), Feedback::holding);  // turned too far to calibrate
    EXPECT_TRUE(c.calibration.empty());
    c = calibrated();
    ASSERT_TRUE(c.neutral);
    // Poses are (−yaw, −pitch): x values −0.02 0.01 0 −0.04 −0.01, y values −0.01 −0.03 0 0.02 −0.02.
    EXPECT_NEAR(c.neutral->x, -0.01, 1e-12);
    EXPECT_NEAR(c.neutral->y, -0.01, 1e-12);
    // Calibration also supplies the three centre samples the ring needs, while all five prints are
    // kept.
    EXPECT_EQ(c.ring.centreSamples, 3);
    EXPECT_EQ(c.prints.size(), 5u);
}

TEST(FaceEnrollmentCollector, FramesThatAddNothingLeaveTheCollectorAlone) {
    FaceEnrollmentCollector c = calibrated();
    const Point n = *c.neutral;
    FaceUnlockFace small = enrolFace(0, 0);
    small.boundingBox.size.height = 0.149;
    // Yaw −n.x − 0.3 gives the offset −yaw − n.x = 0.3, and pitch −n.y gives 0. That pose would
    // fill sectors, so blur alone, or the absent print below, is what holds it back.
    FaceUnlockFace blurry = enrolFace(-n.x - 0.3, -n.y);
    blurry.captureQuality = 0.1;
    FaceUnlockFace noPrint = enrolFace(-n.x - 0.3, -n.y);
    noPrint.print.reset();
    EXPECT_EQ(c.consume({}), Feedback::noFace);
    EXPECT_EQ(c.consume({ small }), Feedback::tooFar);
    EXPECT_EQ(c.consume({ blurry }), Feedback::tooBlurry);
    EXPECT_EQ(c.consume({ noPrint }), Feedback::holding);
    EXPECT_EQ(c.consume({ enrolFace(-n.x - 0.08, -n.y) }), Feedback::holding);   // the dead zone
    EXPECT_EQ(c.consume({ enrolFace(-n.x - 0.03, -n.y) }), Feedback::holding);   // a fourth centre sample
    EXPECT_EQ(c.prints.size(), 5u);
    EXPECT_TRUE(c.ring.filled.empty());

    // A pose of length 0.2 toward angle 0 (offset x = −yaw − neutral x) fills eleven sectors, once.
    blurry.captureQuality.reset();
    EXPECT_EQ(c.consume({ enrolFace(-n.x - 0.2, -n.y) }), Feedback::progressed);
    // The reach wraps past sector 0: five sectors from 55 to 59 and six from 0 to 5.
    std::set<int> expected = sectorRange(55, 59);
    expected.merge(sectorRange(0, 5));
    EXPECT_EQ(c.ring.filled, expected);
    // The same pose again fills no new sector, so its print is not kept and the count stays at
    // six.
    EXPECT_EQ(c.consume({ enrolFace(-n.x - 0.2, -n.y) }), Feedback::holding);
    EXPECT_EQ(c.prints.size(), 6u);
}

TEST(FaceEnrollmentCollector, KeepsAtMostFortyEightPrints) {
    FaceEnrollmentCollector c = calibrated();
    const Point n = *c.neutral;
    int kept = 0;
    // Poses go round the ring one sector at a time. With five calibration prints, 43 progressing
    // poses reach 48, before the ring is full.
    for (int i = 0; i < 60 && kept < 60; ++i) {
        const double a = i * 2 * pi / 60;
        if (c.consume({ enrolFace(-n.x - 0.3 * std::cos(a), -n.y - 0.3 * std::sin(a), i) }) == Feedback::progressed) ++kept;
        if (c.prints.size() == 48) break;
    }
    ASSERT_EQ(c.prints.size(), 48u);
    // Emptying the ring lets the next pose progress again, which shows that coverage still
    // advances when the print list is full.
    c.ring.filled.clear();
    EXPECT_EQ(c.consume({ enrolFace(-n.x - 0.3, -n.y, 99) }), Feedback::progressed);
    EXPECT_EQ(c.prints.size(), 48u);
}

TEST(FaceEnrollmentRing, SectorsGapsAndDirections) {
    EXPECT_EQ(FaceEnrollmentRing::sectorsNear(0).size(), 11u);
    // Sectors lie 6 degrees apart and the reach is 30 degrees each way. Angle 0 touches both ends,
    // from −30 to 30; at 3 degrees one end drops out, leaving ten.
    EXPECT_EQ(FaceEnrollmentRing::sectorsNear(pi / 60).size(), 10u);

    FaceEnrollmentRing ring;
    EXPECT_NEAR(*ring.largestGapAngle(), pi / 2, 1e-12);
    ring.filled = { 0 };
    EXPECT_NEAR(*ring.largestGapAngle(), pi, 1e-12);
    EXPECT_EQ(FaceEnrollmentRing::directionWord(*ring.largestGapAngle()), "to the left");
    ring.filled = sectorRange(0, 29);
    // The gap runs from sector 30 to 59, and its start plus half its length is sector 45, or 270
    // degrees.
    EXPECT_NEAR(*ring.largestGapAngle(), 3 * pi / 2, 1e-12);
    // Two equally long gaps: the first after the lowest filled sector wins.
    ring.filled = { 0, 30 };
    EXPECT_NEAR(*ring.largestGapAngle(), 15 * 2 * pi / 60, 1e-12);
    ring.filled = sectorRange(0, 59);
    EXPECT_FALSE(ring.largestGapAngle());

    struct Word {
        double angle;
        const char* phrase;
    };
    // Each word covers an eighth of the circle and owns its lower edge: −π/8 is already right and
    // 3π/8 already up. Negative angles and those above π wrap round.
    const Word words[] = { { -pi / 8, "to the right" }, { 0, "to the right" }, { pi / 4, "up and to the right" },
                           { 3 * pi / 8, "up" },        { pi, "to the left" },  { -pi / 2, "down" },
                           { 7 * pi / 4, "down and to the right" }, { 5 * pi / 4, "down and to the left" },
                           { 3 * pi / 4, "up and to the left" } };
    for (const Word& w : words) EXPECT_EQ(FaceEnrollmentRing::directionWord(w.angle), w.phrase) << w.angle;
}

TEST(FaceEnrollmentRing, CompletenessAndInstructions) {
    FaceEnrollmentCollector c;
    c.neutral = Point { 0, 0 };
    EXPECT_EQ(c.instruction(), "Look straight at the camera");
    c.ring.filled = { 0 };
    EXPECT_EQ(c.instruction(), "Now to the left");
    c.ring.filled = sectorRange(0, 59);
    EXPECT_EQ(c.instruction(), "Now look straight ahead");
    c.ring.centreSamples = 3;
    EXPECT_EQ(c.instruction(), "All done");
    c.ring.filled = sectorRange(0, 29);
    EXPECT_EQ(c.instruction(), "Now down");

    c.ring.filled = sectorRange(0, 50);
    // With three centre samples 51 of 60 sectors are enough and 50 are not. The instruction
    // follows the gap that is left, so it can still name a direction when the ring counts as
    // complete.
    EXPECT_TRUE(c.ring.isComplete());
    EXPECT_NE(c.instruction(), "All done");
    c.ring.centreSamples = 2;
    EXPECT_FALSE(c.ring.isComplete());
    c.ring.centreSamples = 3;
    c.ring.filled = sectorRange(0, 49);
    EXPECT_FALSE(c.ring.isComplete());

    FaceEnrollmentRing ring;
    using Kind = FaceEnrollmentRing::Update::Kind;
    // NaN has no usable length or angle, so it must fall in the dead zone and fill nothing. The
    // centre ends just below 0.06, and 0.1 already reaches the sectors.
    EXPECT_EQ(ring.record(NAN, 0).kind, Kind::deadZone);
    EXPECT_EQ(ring.record(0.059, 0).kind, Kind::centre);
    EXPECT_EQ(ring.record(0.06, 0).kind, Kind::deadZone);
    EXPECT_EQ(ring.record(0, 0.1).kind, Kind::sectors);
}

}
}
