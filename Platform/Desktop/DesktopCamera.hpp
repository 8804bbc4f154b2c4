#pragma once
#include <memory>

#include "Platform/Camera.hpp"

namespace tarnwick::platform::desktop {

// The default video input through Qt Multimedia on its GStreamer backend (v4l2src). The Qt objects live on
// the main thread: a session's configuration, start and stop, called on the owner's queue, are carried out
// there while that queue waits. Frames are scaled down to at most 480 pixels wide before they are handed on.
class DesktopCamera final : public Camera {
public:
    DesktopCamera();
    std::shared_ptr<CameraSession> makeSession() override;
};

}
