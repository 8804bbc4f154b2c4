#pragma once
#include <functional>
#include <memory>
#include <optional>

#include "Platform/Bitmap.hpp"

namespace tarnwick::platform {

// Why a camera session could not be set up.
enum class CameraSetupFailure { noDevice, cannotOpen, inUse, unknown };

// One capture session on the default video device. Configuration, start and stop block and run on the
// caller's serial queue; frames arrive on a thread of the session's and go to the frame handler, which
// the owner sets before the first start. The session keeps no frame.
class CameraSession {
public:
    virtual ~CameraSession() = default;
    // Gives the session its device input and frame output; none on success.
    virtual std::optional<CameraSetupFailure> configure() = 0;
    virtual bool isRunning() const = 0;
    virtual void startRunning() = 0;
    virtual void stopRunning() = 0;
    std::function<void(const Bitmap&)> onFrame;
};

// The camera. Whether access is allowed is Permissions::cameraAuthorizationStatus.
class Camera {
public:
    virtual ~Camera() = default;
    virtual std::shared_ptr<CameraSession> makeSession() = 0;
};

}
