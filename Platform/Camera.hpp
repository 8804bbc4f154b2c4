#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/BgraImage.hpp"
#include "Platform/Bitmap.hpp"

namespace tarnwick::platform {

// Why a camera session could not be set up.
enum class CameraSetupFailure { noDevice, cannotOpen, inUse, unknown };

// Where a video device sits: built into the computer, plugged in, or not known.
enum class CameraDeviceKind { builtIn, external, unknown };

struct CameraDevice {
    std::string id;
    std::string name;
    CameraDeviceKind kind { CameraDeviceKind::unknown };
    bool operator==(const CameraDevice&) const = default;
};

// One captured frame at the size the session was configured for: the picture in BGRA for analysis, the
// same picture flipped left to right for a preview that shows like a mirror, and its presentation time.
struct CameraFrame {
    BgraImage image;
    Bitmap mirroredPreview;
    double presentationTime { 0 };
};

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

    // Uses `device` with frames of width x height, delivered to onTimedFrame; none on success.
    virtual std::optional<CameraSetupFailure> configure(const CameraDevice& device, int width, int height) {
        (void)device;
        (void)width;
        (void)height;
        return configure();
    }
    // What went wrong in the last failed configuration, in the device layer's words; empty when unknown.
    virtual std::string failureDescription() const { return {}; }
    // Set before configuring; called on a thread of the session's.
    std::function<void(const CameraFrame&)> onTimedFrame;
    // The configured device went away; the session delivers nothing more.
    std::function<void()> onDeviceLost;
};

// The camera. Whether access is allowed is Permissions::cameraAuthorizationStatus.
class Camera {
public:
    virtual ~Camera() = default;
    virtual std::shared_ptr<CameraSession> makeSession() = 0;
    // The video devices present now, and the system's default one.
    virtual std::vector<CameraDevice> devices() const { return {}; }
    virtual std::optional<CameraDevice> defaultDevice() const { return std::nullopt; }
};

}
