#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "Foundation/Geometry.hpp"
#include "Foundation/Result.hpp"
#include "Platform/BgraImage.hpp"
#include "Platform/FaceVision.hpp"
#include "Tarnwick/LockScreen/FaceEmbedders.hpp"
#include "Tarnwick/LockScreen/FacePrint.hpp"

namespace tarnwick {

// One analysed face of a frame. The box is in the frame's unit square, origin at the lower left, y up;
// angles are radians.
struct FaceUnlockFace {
    Rect boundingBox;
    double roll { 0 };
    double yaw { 0 };
    double pitch { 0 };
    std::optional<double> eyeOpenness;
    std::optional<double> captureQuality;
    std::optional<FacePrint> print;
    bool pitchIsEstimated { false };

    bool operator==(const FaceUnlockFace&) const = default;
};

// Turns one camera frame into its faces, tallest first, with pose, eye openness, quality and print.
// Immutable after creation; used by one queue at a time.
class FaceUnlockAnalyzer {
public:
    struct Options {
        bool wantsPrint { false };
        bool wantsQuality { false };
        double minimumFaceHeightForPrint { 0 };
        std::size_t maximumFaces { 1 };
    };

    FaceUnlockAnalyzer(platform::FaceVision& vision, std::shared_ptr<FaceEmbedder> embedder)
        : embedder(std::move(embedder)), m_vision(vision) {}
    const std::shared_ptr<FaceEmbedder> embedder;

    // Fails only when the detectors fail.
    Result<std::vector<FaceUnlockFace>> analyze(const platform::BgraImage& frame, const Options& options) const;
    // One analysis of a grey frame and one embedding of its centre; every failure is dropped.
    void warmUp() const;
    // The square crop 1.2 times the face's larger side, exposure-normalised when the embedder asks; none when
    // less than 24 × 24 pixels of it lie inside the frame.
    std::optional<platform::BgraImage> faceImage(const Rect& boundingBox, const platform::BgraImage& frame) const;
    // The crop's pixel rectangle (origin at the lower left) in a frame of that size, or none.
    static std::optional<Rect> cropRect(const Rect& boundingBox, int frameWidth, int frameHeight);
    // Grey, with its mean brightness pulled toward 0.2 by at most three stops.
    static platform::BgraImage normaliseExposure(const platform::BgraImage& image);
    // The exposure change for a probe level: none at or below 0.02.
    static std::optional<double> exposureAdjustment(double level);

    // The index of the candidate whose intersection with the face covers more than half of the rectangle
    // enclosing both (the largest such ratio, the earlier on ties).
    static std::optional<std::size_t> bestOverlap(const Rect& face, const std::vector<Rect>& candidates);
    static std::optional<double> estimatedPitch(const platform::FaceLandmarks& landmarks, Size imageSize);
    static std::optional<double> eyeOpenness(const std::optional<platform::FaceLandmarks>& landmarks, Size imageSize);

private:
    platform::FaceVision& m_vision;
};

}
