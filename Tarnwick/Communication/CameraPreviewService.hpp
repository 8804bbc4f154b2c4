#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Foundation/Published.hpp"
#include "Foundation/RunLoop.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Platform/Bitmap.hpp"
#include "Platform/Camera.hpp"
#include "Platform/Permissions.hpp"

namespace tarnwick {

// The camera self-view of a ringing video call: one capture session on the default video device, started
// and stopped on "tarnwick.call.camera". `isRunning` turns true once a frame arrives after a start;
// `failure` says why there is no picture. Frames are kept only as the latest one, for the preview layer.
class CameraPreviewService : public ObservableObject {
public:
    static constexpr double firstFrameTimeout = 3.0;
    static constexpr const char* noDeviceText = "No camera is available.";
    static constexpr const char* cannotOpenText = "Couldn\u2019t open the camera.";
    static constexpr const char* inUseText = "The camera is in use by another app.";
    static constexpr const char* cannotStartText = "Couldn\u2019t start the camera.";
    static constexpr const char* noVideoText = "No video from the camera \u2014 another app may be using it.";

    struct Configuration {
        platform::Camera* camera { nullptr };
        platform::Permissions* permissions { nullptr };
        // Steps the island aside while the system's camera prompt may show.
        std::function<void(std::function<bool()> until)> yieldForPrompt;
    };
    static Configuration defaultConfiguration();

    CameraPreviewService();
    explicit CameraPreviewService(Configuration configuration);
    ~CameraPreviewService();
    CameraPreviewService(const CameraPreviewService&) = delete;
    CameraPreviewService& operator=(const CameraPreviewService&) = delete;

    Published<bool> isRunning { this, false };
    Published<std::optional<std::string>> failure { this, std::nullopt };
    // Advances on the main thread for each frame the preview may draw, at most once a main-loop turn.
    Published<std::uint64_t> frameSerial { this, 0 };

    void start();
    void stop();
    // The latest frame since the last start; empty before one.
    platform::Bitmap latestFrame() const;
    static std::optional<std::string> failureText(platform::CameraSetupFailure failure);

    // Waits until what was queued on the camera queue so far has run (tests).
    bool drainQueue(double seconds = 10.0) { return m_shared->queue.drain(seconds); }

private:
    // What the camera queue and the frame thread share with the main thread.
    struct Shared {
        SerialQueue queue { "tarnwick.call.camera" };
        std::shared_ptr<platform::CameraSession> session;
        bool configured { false };           // camera queue
        std::atomic<bool> sawFrame { false };
        std::atomic<bool> framePending { false };
        mutable std::mutex frameLock;
        platform::Bitmap frame;
    };

    void startOnQueue();
    void armFirstFrameWatchdog();
    void markFirstFrame();
    void noteFrame();
    void setFailure(std::optional<std::string> text);

    Configuration m_configuration;
    std::shared_ptr<Shared> m_shared { std::make_shared<Shared>() };
    bool m_wantsRunning { false };
    std::uint64_t m_startGeneration { 0 };
    Timer m_watchdog;
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};

}
