#pragma once
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/Camera.hpp"

namespace tarnwick::platform::desktop {

// The default video input through Qt Multimedia on its GStreamer backend (v4l2src). The Qt objects live on
// the main thread: a session's configuration, start and stop, called on the owner's queue, are carried out
// there while that queue waits. Frames are scaled down to at most 480 pixels wide before they are handed on;
// timed frames are converted by cameraFrameOf (QtCamera.hpp) at the size the session was configured for. A
// device counts as built in when Qt knows its position (front or back) and as plugged in otherwise.
// Qt Multimedia, and Qt Network below it, are in a module beside the executable (tarnwick-camera.so;
// ModuleBesideExecutable.hpp; an empty `module` is that one), loaded by the first call: a resting app makes
// none. Where the module does not load there is no device and a session fails to configure with the reason,
// which is logged once.
class DesktopCamera final : public Camera {
public:
    explicit DesktopCamera(std::filesystem::path module = {});
    // Names Qt Multimedia's backend in the environment. Called before any thread of ours starts: a thread
    // reading the environment while it is set may read a freed array.
    static void chooseBackend();
    std::shared_ptr<CameraSession> makeSession() override;
    std::vector<CameraDevice> devices() const override;
    std::optional<CameraDevice> defaultDevice() const override;

private:
    // The module's camera, or none with the reason in m_failure. Calls come from any thread.
    std::shared_ptr<Camera> loaded() const;

    const std::filesystem::path m_module;
    mutable std::mutex m_lock;
    mutable std::shared_ptr<Camera> m_camera;
    mutable std::optional<std::string> m_failure;
};

}
