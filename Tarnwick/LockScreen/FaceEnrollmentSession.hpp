#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Published.hpp"
#include "Platform/BgraImage.hpp"
#include "Tarnwick/LockScreen/FaceEnrollment.hpp"
#include "Tarnwick/LockScreen/FaceUnlockAnalyzer.hpp"
#include "Tarnwick/LockScreen/FaceUnlockCamera.hpp"
#include "Tarnwick/LockScreen/FaceUnlockService.hpp"

namespace tarnwick {

// The largest face of the last analysed enrolment frame.
struct FaceEnrollmentReading {
    double faceHeight { 0 };
    double yaw { 0 };
    double pitch { 0 };
    bool pitchIsEstimated { false };
    std::optional<double> quality;
    bool hasPrint { false };
    bool operator==(const FaceEnrollmentReading&) const = default;
};

// The live enrolment behind the setup's enrol page: the camera's frames through the analyzer and the
// collector, and what the live view draws, published on the main thread. Made and started by the service;
// not restarted after `stop`.
class FaceEnrollmentSession final : public ObservableObject, public std::enable_shared_from_this<FaceEnrollmentSession> {
public:
    static constexpr double framesPerSecond = 10;
    static constexpr double minimumPrintHeight = 0.15;
    static constexpr double idleLimit = 4.0;
    static constexpr double overallLimit = 30.0;

    // The camera outlives the session (the service owns both).
    explicit FaceEnrollmentSession(FaceUnlockCamera& camera);
    ~FaceEnrollmentSession() override;

    Published<FaceEnrollmentRing> ring { this, {} };
    Published<FaceEnrollmentCollector::Feedback> feedback { this, FaceEnrollmentCollector::Feedback::noFace };
    Published<std::string> instruction { this, "Look straight at the camera" };
    Published<int> printCount { this, 0 };
    Published<bool> isComplete { this, false };
    Published<std::optional<std::string>> failure { this, std::nullopt };
    Published<bool> isCameraRunning { this, false };
    Published<std::optional<FaceEnrollmentReading>> reading { this, std::nullopt };

    FaceUnlockCamera& camera() const { return m_camera; }
    // Once; frames are dropped until an analyzer is in the box.
    void start();
    void stop();
    bool isRunning() const { return m_running; }
    // The camera's latest mirrored frame once its preview is there; an empty bitmap before.
    platform::Bitmap latestPreview() const { return m_preview ? m_preview->latestFrame() : platform::Bitmap(); }
    // The line under the instruction while there is no failure.
    std::string hint() const;

    void setAnalyzer(std::shared_ptr<FaceUnlockAnalyzer> analyzer);
    bool hasAnalyzer() const;
    // The collector's prints so far, in collection order (under its lock).
    std::vector<FacePrint> prints() const;

    // What the three boxes hold, shared with the analysis queue.
    struct FrameClock {
        std::optional<double> first;
        std::optional<double> lastProgress;
    };
    struct Boxes {
        FaceUnlockLocked<std::shared_ptr<FaceUnlockAnalyzer>> analyzer { nullptr };
        FaceUnlockLocked<FaceEnrollmentCollector> collector { {} };
        FaceUnlockLocked<FrameClock> clock { {} };
    };
    struct FrameResult {
        std::optional<FaceEnrollmentReading> reading;
        FaceEnrollmentCollector::Feedback feedback { FaceEnrollmentCollector::Feedback::noFace };
        FaceEnrollmentRing ring;
        int printCount { 0 };
        std::string instruction;
        bool finished { false };
    };
    // One frame on the analysis queue; none when no analyzer is set.
    static std::optional<FrameResult> processFrame(Boxes& boxes, const platform::BgraImage& frame, double time);
    // The camera's start result as the live view writes it.
    static std::optional<std::string> failureText(std::optional<FaceUnlockCamera::Failure> failure);

    // The boxes the frame step reads and writes (tests seed them).
    Boxes& boxes() const { return *m_boxes; }

private:
    void publishFrame(const FrameResult& result);

    FaceUnlockCamera& m_camera;
    std::shared_ptr<Boxes> m_boxes = std::make_shared<Boxes>();
    bool m_running { false };
    bool m_started { false };
    std::shared_ptr<FaceUnlockCameraPreview> m_preview;
};

}
