#include "Platform/Desktop/DesktopCamera.hpp"

#include <QtGlobal>

#include "Foundation/Logger.hpp"
#include "Foundation/ModuleBesideExecutable.hpp"

namespace tarnwick::platform::desktop {

namespace {

// What a session is without the module: it cannot be configured, and says why.
class UnloadedCameraSession final : public CameraSession {
public:
    explicit UnloadedCameraSession(std::string reason) : m_reason(std::move(reason)) {}
    std::optional<CameraSetupFailure> configure() override { return CameraSetupFailure::unknown; }
    std::string failureDescription() const override { return m_reason; }
    bool isRunning() const override { return false; }
    void startRunning() override {}
    void stopRunning() override {}

private:
    std::string m_reason;
};

}

DesktopCamera::DesktopCamera(std::filesystem::path module) : m_module(std::move(module)) { chooseBackend(); }

void DesktopCamera::chooseBackend() {
    // Qt Multimedia has two backends here; the camera is read through GStreamer's v4l2src.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "gstreamer");
}

std::shared_ptr<Camera> DesktopCamera::loaded() const {
    std::lock_guard lock(m_lock);
    if (m_camera || m_failure) return m_camera;
    auto entry = moduleEntry("tarnwick-camera.so", "tarnwickMakeCamera", m_module);
    if (!entry) {
        static const Logger log("Tarnwick", "Camera");
        log.error("{}", entry.error().message);
        m_failure = entry.error().message;
        return nullptr;
    }
    reinterpret_cast<void (*)(std::shared_ptr<Camera>*)>(*entry)(&m_camera);
    return m_camera;
}

std::shared_ptr<CameraSession> DesktopCamera::makeSession() {
    if (auto camera = loaded()) return camera->makeSession();
    return std::make_shared<UnloadedCameraSession>(*m_failure);
}

std::vector<CameraDevice> DesktopCamera::devices() const {
    auto camera = loaded();
    return camera ? camera->devices() : std::vector<CameraDevice> {};
}

std::optional<CameraDevice> DesktopCamera::defaultDevice() const {
    auto camera = loaded();
    return camera ? camera->defaultDevice() : std::nullopt;
}

}
