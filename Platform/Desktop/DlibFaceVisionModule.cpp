// The face vision entry of the module beside the executable: the symbol FaceVisionOnFirstUse looks up.
#include "Platform/Desktop/DlibFaceVision.hpp"

extern "C" __attribute__((visibility("default"))) void
tarnwickMakeFaceVision(const char* recognitionModel, std::shared_ptr<tarnwick::platform::FaceVision>* vision) {
    using tarnwick::platform::desktop::DlibFaceVision;
    *vision = std::make_shared<DlibFaceVision>(DlibFaceVision::standardLandmarkModel, recognitionModel);
}
