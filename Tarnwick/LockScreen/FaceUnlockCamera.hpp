#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "Foundation/Logger.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Platform/BgraImage.hpp"
#include "Platform/Bitmap.hpp"
#include "Platform/Camera.hpp"
#include "Platform/Permissions.hpp"

namespace tarnwick {

// What the setup's live view draws: the camera's latest frame flipped like a mirror. Kept for as long as
// its camera lives; every frame the session captures replaces the picture, whether or not it is analysed.
class FaceUnlockCameraPreview {
public:
    platform::Bitmap latestFrame() const {
        std::lock_guard lock(m_lock);
        return m_frame;
    }
    std::uint64_t frameCount() const { return m_count.load(); }
    void show(platform::Bitmap frame) {
        {
            std::lock_guard lock(m_lock);
            m_frame = std::move(frame);
        }
        ++m_count;
    }

private:
    mutable std::mutex m_lock;
    platform::Bitmap m_frame;
    std::atomic<std::uint64_t> m_count { 0 };
};

// The capture source of Face Unlock: one session on the computer's camera, configured once (again after its
// device went away), frames handed to one consumer at a time at a bounded rate. Session work and frame
// callbacks run on "tarnwick.faceunlock.camera", the handler on "tarnwick.faceunlock.analysis".
// Safe to call from any thread.
class FaceUnlockCamera {
public:
    enum class Failure { unauthorized, noCamera, busy, cannotOpen };
    using FrameHandler = std::function<void(const platform::BgraImage& frame, double presentationTime)>;
    using Completion = std::function<void(std::optional<Failure>)>;

    static constexpr int frameWidth = 640;
    static constexpr int frameHeight = 480;

    struct Configuration {
        platform::Camera* camera { nullptr };
        platform::Permissions* permissions { nullptr };
        // Monotonic seconds, readable from any thread.
        std::function<double()> uptime;
        // Steps the island aside while the system's camera prompt may show.
        std::function<void(std::function<bool()> until)> yieldForPrompt;
    };
    static Configuration defaultConfiguration();

    FaceUnlockCamera();
    explicit FaceUnlockCamera(Configuration configuration);
    // Releases the session without stopping it first; queued work finishes on its own.
    ~FaceUnlockCamera();
    FaceUnlockCamera(const FaceUnlockCamera&) = delete;
    FaceUnlockCamera& operator=(const FaceUnlockCamera&) = delete;

    // Returns at once; `completion` runs exactly once, on the camera queue, with none on success.
    void start(double framesPerSecond, FrameHandler handler, Completion completion);
    // New frames stop reaching the handler at once; the session stops on the camera queue.
    void stop();
    // Fetches or makes the preview on the camera queue, then runs `use` with it on the main queue.
    void withPreviewLayer(std::function<void(std::shared_ptr<FaceUnlockCameraPreview>)> use);
    // Asks for camera access (stepping the island aside while the prompt is undecided) and calls
    // `completion` with the answer on the main queue.
    static void requestAccess(const Configuration& configuration, std::function<void(bool)> completion);

    // Tests: wait for what was queued on each queue so far.
    bool drainQueue(double seconds = 10.0);
    bool drainAnalysisQueue(double seconds = 10.0);
    // Camera queue only (tests read it after drainQueue).
    double frameIntervalOnQueue() const;

    // What the queues share with the camera; it outlives the camera while queued work holds it.
    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};

}
