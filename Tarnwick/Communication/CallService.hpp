#pragma once

namespace tarnwick {

// Call detection and control, the camera self-view and the call-window mirror. They join with the calls
// work; created empty, none starts anything.
class CallService {
public:
    CallService() = default;
    CallService(const CallService&) = delete;
    CallService& operator=(const CallService&) = delete;
};

class CameraPreviewService {
public:
    CameraPreviewService() = default;
    CameraPreviewService(const CameraPreviewService&) = delete;
    CameraPreviewService& operator=(const CameraPreviewService&) = delete;
};

class CallWindowMirrorService {
public:
    CallWindowMirrorService() = default;
    CallWindowMirrorService(const CallWindowMirrorService&) = delete;
    CallWindowMirrorService& operator=(const CallWindowMirrorService&) = delete;
};

}
