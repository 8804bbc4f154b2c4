#pragma once
#include "Tarnwick/Communication/CallWindowMirrorService.hpp"
#include "Tarnwick/Communication/CameraPreviewService.hpp"

namespace tarnwick {

// Call detection and control. It joins with the calls work; created empty, it starts nothing.
class CallService {
public:
    CallService() = default;
    CallService(const CallService&) = delete;
    CallService& operator=(const CallService&) = delete;
};

}
