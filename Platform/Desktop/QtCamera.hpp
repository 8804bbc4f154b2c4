#pragma once
#include <optional>

#include "Platform/Camera.hpp"

class QVideoFrame;

namespace tarnwick::platform::desktop {

// One captured frame as width x height BGRA (the middle of the picture at the target's shape, nearest
// pixel) and the same picture flipped left to right for a preview; none when the frame cannot be read.
// NV12 and YUYV are read with the BT.601 studio-range matrix that V4L2 cameras send; other formats go
// through Qt's own conversion. The presentation time is the frame's start time in seconds. In the camera's
// module (DesktopCamera.hpp), with the camera on Qt Multimedia.
std::optional<CameraFrame> cameraFrameOf(const QVideoFrame& frame, int width, int height);

}
