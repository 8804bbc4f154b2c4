#pragma once
#include "Foundation/Published.hpp"

namespace tarnwick {

// The camera self-view of a video call. It joins with the calls work; created empty, it starts nothing.
class CameraPreviewService : public ObservableObject {
public:
    CameraPreviewService() = default;
    CameraPreviewService(const CameraPreviewService&) = delete;
    CameraPreviewService& operator=(const CameraPreviewService&) = delete;
};

}
