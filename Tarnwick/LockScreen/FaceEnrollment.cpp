/*
 * Decides which camera frames contribute to an enrolment. The collector judges the tallest face,
 * takes five near-frontal poses to find the neutral one, then records later poses on the ring as
 * offsets from it. After calibration a print is kept only when its frame adds to the ring, and the
 * instruction text is derived from that same ring. Nothing here locks, so callers must serialise
 * access, as the session does with its collector box.
 */
#include "Tarnwick/LockScreen/FaceEnrollment.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarnwick {

namespace {

constexpr double enrolmentFullTurn = 2 * std::numbers::pi;

double enrolmentSectorAngle(int sector) { return double(sector) / FaceEnrollmentRing::sectorCount * enrolmentFullTurn; }

double enrolmentMedian(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    if (n == 0) return 0;
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}

std::set<int> FaceEnrollmentRing::sectorsNear(double angle) {
    std::set<int> out;
    for (int i = 0; i < sectorCount; ++i) {
        // fmod keeps the sign, so the difference can be nearly a full turn either way, and the
        // next two lines fold it into -π...π. Sector 59 against angle 0 goes from 354 to -6
        // degrees and counts as near.
        double d = std::fmod(enrolmentSectorAngle(i) - angle, enrolmentFullTurn);
        if (d > std::numbers::pi) d -= enrolmentFullTurn;
        if (d < -std::numbers::pi) d += enrolmentFullTurn;
        // The limit is a hair above π/6, so sectors exactly 30 degrees away survive rounding:
        // angle 0 gives 55 to 59 and 0 to 5.
        if (std::abs(d) <= 0.5235987765982988) out.insert(i);
    }
    return out;
}

FaceEnrollmentRing::Update FaceEnrollmentRing::record(double dx, double dy) {
    const double r = std::sqrt(dx * dx + dy * dy);
    Update u;
    if (r < 0.06) {
        u.kind = Update::Kind::centre;
        // Counting stops at three, the number isComplete asks for. Later centre frames report
        // added as false, so the collector keeps no print for them.
        if (centreSamples > 2) return u;
        ++centreSamples;
        u.added = true;
        return u;
    }
    if (r >= 0.1) {
        u.kind = Update::Kind::sectors;
        for (int s : sectorsNear(std::atan2(dy, dx)))
            if (filled.insert(s).second) u.newlyFilled.insert(s);
        return u;
    }
    return u;  // the dead zone, or not a number
}

std::optional<double> FaceEnrollmentRing::largestGapAngle() const {
    if (int(filled.size()) >= sectorCount) return std::nullopt;
    if (filled.empty()) return std::numbers::pi / 2;
    // Walking from just after a filled sector and ending on it keeps a run across 59 and 0 whole,
    // and closes the last run. With 10 to 50 filled, the run starts at 51 with length 19, and its
    // middle is (51 + 9) % 60 = 0.
    const int j = *filled.begin();
    int bestStart = 0, bestLength = 0, runStart = 0, runLength = 0;
    for (int step = 1; step <= sectorCount; ++step) {
        const int sector = (j + step) % sectorCount;
        if (filled.count(sector)) {
            if (runLength > bestLength) {
                bestStart = runStart;
                bestLength = runLength;
            }
            runLength = 0;
        } else {
            if (runLength == 0) runStart = sector;
            ++runLength;
        }
    }
    return enrolmentSectorAngle((bestStart + bestLength / 2) % sectorCount);
}

std::string FaceEnrollmentRing::directionWord(double angle) {
    static const char* const phrases[] = { "to the right", "up and to the right", "up", "up and to the left",
                                           "to the left", "down and to the left", "down", "down and to the right" };
    // The π/8 shift centres each 45-degree wedge on its phrase, and the second fmod makes negative
    // angles positive. -90 degrees becomes 292.5, index 6, "down".
    const double turned = std::fmod(std::fmod(angle + std::numbers::pi / 8, enrolmentFullTurn) + enrolmentFullTurn, enrolmentFullTurn);
    const long k = long(turned / (std::numbers::pi / 4));
    return phrases[((k % 8) + 8) % 8];
}

FaceEnrollmentCollector::Feedback FaceEnrollmentCollector::consume(const std::vector<FaceUnlockFace>& faces) {
    if (faces.empty()) return Feedback::noFace;
    const FaceUnlockFace* face = &faces.front();
    for (const FaceUnlockFace& f : faces)
        if (f.boundingBox.height() > face->boundingBox.height()) face = &f;
    // Written as a negation so that a height that is not a number is refused too.
    if (!(face->boundingBox.height() >= 0.15)) return Feedback::tooFar;
    if (face->captureQuality && *face->captureQuality < 0.12) return Feedback::tooBlurry;
    if (!face->print) return Feedback::holding;

    const Point pose { -face->yaw, -face->pitch };
    if (!neutral) {
        if (!(std::hypot(pose.x, pose.y) <= 0.45)) return Feedback::holding;
        calibration.push_back(pose);
        if (prints.size() < maximumPrints) prints.push_back(*face->print);
        // No neutral pose exists yet, so calibration frames count as centre samples whatever their
        // offset. The first three of the five fill that quota.
        ring.record(0, 0);
        if (calibration.size() >= 5) {
            std::vector<double> xs, ys;
            for (const Point& p : calibration) {
                xs.push_back(p.x);
                ys.push_back(p.y);
            }
            // The median of each axis keeps one stray pose from shifting the neutral point.
            // Setting it ends calibration.
            neutral = Point { enrolmentMedian(xs), enrolmentMedian(ys) };
        }
        return Feedback::calibrating;
    }
    const auto u = ring.record(pose.x - neutral->x, pose.y - neutral->y);
    const bool progressed = (u.kind == FaceEnrollmentRing::Update::Kind::centre && u.added)
        || (u.kind == FaceEnrollmentRing::Update::Kind::sectors && !u.newlyFilled.empty());
    if (!progressed) return Feedback::holding;
    // Once the cap is reached the ring still advances, but no further prints are stored.
    if (prints.size() < maximumPrints) prints.push_back(*face->print);
    return Feedback::progressed;
}

std::string FaceEnrollmentCollector::instruction() const {
    if (!neutral) return "Look straight at the camera";
    const auto gap = ring.largestGapAngle();
    if (ring.centreSamples <= 2) {
        if (ring.filled.empty()) return "Look straight at the camera";
        if (!gap) return "Now look straight ahead";
        return "Now " + FaceEnrollmentRing::directionWord(*gap);
    }
    // The gap is none only with all 60 sectors filled, while isComplete accepts 51, so a complete
    // ring may still name a direction.
    if (!gap) return "All done";
    return "Now " + FaceEnrollmentRing::directionWord(*gap);
}

}
