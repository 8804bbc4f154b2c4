#pragma once
#include <optional>
#include <string_view>
#include <vector>

#include "Foundation/Geometry.hpp"
#include "Tarnwick/LockScreen/FacePrint.hpp"
#include "Tarnwick/LockScreen/FaceUnlockAnalyzer.hpp"

namespace tarnwick {

enum class FaceLivenessMode { off, light, strict };
inline constexpr FaceLivenessMode allFaceLivenessModes[] = { FaceLivenessMode::off, FaceLivenessMode::light,
                                                             FaceLivenessMode::strict };
std::string_view rawValue(FaceLivenessMode mode);
std::optional<FaceLivenessMode> faceLivenessModeFromRaw(std::string_view raw);

struct FaceUnlockThresholds {
    double similarity { 0 };
    double minimumFaceHeight { 0 };
    bool operator==(const FaceUnlockThresholds&) const = default;
};

// The numbers of one scan.
struct FaceUnlockScanPolicy {
    FaceUnlockThresholds thresholds;
    FaceLivenessMode liveness { FaceLivenessMode::off };
    int requiredMatches { 2 };
    double minimumSpan { 0.3 };

    // The policy a scan takes from the stored profile and the Face Unlock settings.
    static FaceUnlockScanPolicy forSettings(const FaceUnlockProfile& profile, double strictness,
                                            double detectionDistance, bool livenessEnabled, FaceLivenessMode mode);
    // 0.4 at distance 0 or less, down to 0.1 from distance 1.
    static double minimumFaceHeight(double detectionDistance);

    bool operator==(const FaceUnlockScanPolicy&) const = default;
};

// The per-scan judge of frames: the face to judge, its match against the profile, and liveness.
struct FaceUnlockScanEvaluator {
    struct Status {
        enum class Kind { unrecognised, recognised, noFace, tooFar, noPrint };
        Kind kind { Kind::noFace };
        double similarity { 0 };  // for unrecognised and recognised only

        static Status unrecognised(double s) { return { Kind::unrecognised, s }; }
        static Status recognised(double s) { return { Kind::recognised, s }; }
        static Status noFace() { return { Kind::noFace, 0 }; }
        static Status tooFar() { return { Kind::tooFar, 0 }; }
        static Status noPrint() { return { Kind::noPrint, 0 }; }
        bool operator==(const Status& o) const {
            if (kind != o.kind) return false;
            return (kind != Kind::unrecognised && kind != Kind::recognised) || similarity == o.similarity;
        }
    };

    struct Sample {
        double time { 0 };
        double similarity { 0 };
        double yaw { 0 };
        double pitch { 0 };
        Point centre;
        std::optional<double> eyeOpenness;
        bool operator==(const Sample&) const = default;
    };

    // No decision yet (the frame's status), or accepted with the scan's best similarity.
    struct Verdict {
        std::optional<Status> status;
        double acceptedSimilarity { 0 };

        static Verdict of(Status s) { return { s, 0 }; }
        static Verdict accepted(double best) { return { std::nullopt, best }; }
        bool isAccepted() const { return !status; }
        bool operator==(const Verdict& o) const {
            return status == o.status && (status || acceptedSimilarity == o.acceptedSimilarity);
        }
    };

    FaceUnlockScanEvaluator(FaceUnlockScanPolicy policy, FaceUnlockProfile profile)
        : policy(std::move(policy)), profile(std::move(profile)) {}

    FaceUnlockScanPolicy policy;  // read-only for the scan's life
    FaceUnlockProfile profile;
    std::vector<Sample> matches;
    Status lastStatus = Status::noFace();
    double bestSimilarity { -1 };
    double widestOpening { 0 };

    Verdict evaluateFaces(const std::vector<FaceUnlockFace>& faces, double time);
    bool livenessSatisfied() const;
    bool hasBlinked() const { return m_blinkPhase == BlinkPhase::reopened; }

private:
    enum class BlinkPhase { open, shut, reopened };
    void trackBlink(std::optional<double> eyeOpenness);
    double centreSpread() const;
    double eyeOpennessSpread() const;
    template <class Field> double spread(Field field) const;

    BlinkPhase m_blinkPhase { BlinkPhase::open };
};

}
