#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Bytes.hpp"
#include "Foundation/Geometry.hpp"
#include "Foundation/Result.hpp"
#include "Platform/BgraImage.hpp"

namespace tarnwick::platform {

// Geometry below is in the image's unit square: origin at the lower-left corner, y upward.

// The landmark regions a face analysis reads; a region the detector did not give is absent.
struct FaceLandmarks {
    std::optional<std::vector<Point>> leftEye;
    std::optional<std::vector<Point>> rightEye;
    std::optional<std::vector<Point>> nose;
    std::optional<std::vector<Point>> outerLips;
    bool operator==(const FaceLandmarks&) const = default;
};

// One face of the landmark detector: its box, the head angles it measured (radians) and its landmarks.
struct FaceLandmarkObservation {
    Rect boundingBox;
    std::optional<double> roll;
    std::optional<double> yaw;
    std::optional<FaceLandmarks> landmarks;
    bool operator==(const FaceLandmarkObservation&) const = default;
};

// One face of the rectangle detector, which may also measure the head's pitch.
struct FaceRectangleObservation {
    Rect boundingBox;
    std::optional<double> roll;
    std::optional<double> yaw;
    std::optional<double> pitch;
    bool operator==(const FaceRectangleObservation&) const = default;
};

// One face of the capture-quality estimator (0...1, higher is sharper and better lit).
struct FaceQualityObservation {
    Rect boundingBox;
    std::optional<float> captureQuality;
    bool operator==(const FaceQualityObservation&) const = default;
};

// What one pass over a frame found: every detector's faces in the detector's own order.
struct FaceObservations {
    std::vector<FaceLandmarkObservation> landmarks;
    std::vector<FaceRectangleObservation> rectangles;
    std::vector<FaceQualityObservation> qualities;
};

// A generic image feature print as the platform gives it: the raw vector with its element type and count.
struct ImageFeaturePrint {
    enum class ElementType { float32, float64, other };
    ElementType elementType { ElementType::float32 };
    int elementCount { 0 };
    Bytes data;
};

// The loaded face-embedding model: its version metadata and the first output of a run on an image.
class FaceEmbeddingModel {
public:
    virtual ~FaceEmbeddingModel() = default;
    // The model's version string, when its metadata holds one as text.
    virtual std::optional<std::string> versionString() const = 0;
    // The first output of the model on the image, scaled to fill the model's input. Absent when the run gave
    // no result or a first result that is not a numeric array; an error when the run itself failed.
    virtual Result<std::optional<std::vector<float>>> firstOutput(const BgraImage& face) = 0;
};

// Face detection, landmarks, head pose and quality, the generic image feature print and the bundled
// face-embedding model resource. Blocking: called on a work queue, one call at a time per user.
class FaceVision {
public:
    virtual ~FaceVision() = default;
    // Runs the landmark and rectangle detectors, and the quality estimator when asked, in one pass.
    virtual Result<FaceObservations> detectFaces(const BgraImage& frame, bool wantsQuality) = 0;
    // The current revision of the feature-print request.
    virtual int featurePrintRevision() const = 0;
    // The feature prints of the whole image scaled to fill the request's input; none when it found nothing.
    virtual Result<std::vector<ImageFeaturePrint>> featurePrints(const BgraImage& image) = 0;
    // Where a model resource of this name and extension lies, when one is present.
    virtual std::optional<std::string> modelResource(std::string_view name, std::string_view extension) const = 0;
    // The model at that location, or none when it does not load.
    virtual std::shared_ptr<FaceEmbeddingModel> loadModel(const std::string& location) = 0;
};

}
