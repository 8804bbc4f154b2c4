#pragma once
#include <memory>
#include <optional>

#include "Platform/Camera.hpp"

class QVideoFrame;

namespace tarnwick::platform::desktop {

// One captured frame as width x height BGRA (the middle of the picture at the target's shape, nearest
// pixel) and the same picture flipped left to right for a preview; none when the frame cannot be read.
// NV12 and YUYV are read with the BT.601 studio-range matrix that V4L2 cameras send; other formats go
// through Qt's own conversion. The presentation time is the frame's start time in seconds.
std::optional<CameraFrame> cameraFrameOf(const QVideoFrame& frame, int width, int height);

// The default video input through Qt Multimedia on its GStreamer backend (v4l2src). The Qt objects live on
// the main thread: a session's configuration, start and stop, called on the owner's queue, are carried out
// there while that queue waits. Frames are scaled down to at most 480 pixels wide before they are handed on;
// timed frames are converted by cameraFrameOf at the size the session was configured for. A device counts
// as built in when Qt knows its position (front or back) and as plugged in otherwise.
class DesktopCamera final : public Camera {
public:
    DesktopCamera();
    std::shared_ptr<CameraSession> makeSession() override;
    std::vector<CameraDevice> devices() const override;
    std::optional<CameraDevice> defaultDevice() const override;
};

}
