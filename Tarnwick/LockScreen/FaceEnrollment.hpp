#pragma once
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Geometry.hpp"
#include "Tarnwick/LockScreen/FacePrint.hpp"
#include "Tarnwick/LockScreen/FaceUnlockAnalyzer.hpp"

namespace tarnwick {

// The 60 directions an enrolment covers, and the frames taken looking straight ahead.
struct FaceEnrollmentRing {
    static constexpr int sectorCount = 60;

    // Sector i points at i × 6 degrees from the offset's positive x axis toward its positive y axis.
    std::set<int> filled;
    int centreSamples { 0 };

    struct Update {
        enum class Kind { centre, sectors, deadZone };
        Kind kind { Kind::deadZone };
        bool added { false };         // centre: whether the sample was counted
        std::set<int> newlyFilled;    // sectors: those this pose filled first
        bool operator==(const Update&) const = default;
    };

    Update record(double dx, double dy);
    bool isComplete() const { return filled.size() >= 51 && centreSamples >= 3; }
    // The angle (radians) of the middle of the largest run of empty sectors; none when all are filled.
    std::optional<double> largestGapAngle() const;
    static std::string directionWord(double angle);
    // The sectors within 30 degrees of the angle.
    static std::set<int> sectorsNear(double angle);

    bool operator==(const FaceEnrollmentRing&) const = default;
};

// Judges the frames of an enrolment: calibrates the neutral pose, then keeps the prints of poses that cover
// something new on the ring.
struct FaceEnrollmentCollector {
    static constexpr std::size_t maximumPrints = 48;

    enum class Feedback { noFace, tooFar, tooBlurry, calibrating, progressed, holding };

    FaceEnrollmentRing ring;
    std::vector<FacePrint> prints;
    std::optional<Point> neutral;
    std::vector<Point> calibration;

    Feedback consume(const std::vector<FaceUnlockFace>& faces);
    std::string instruction() const;
};

}
