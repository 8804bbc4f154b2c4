// The files DlibFaceVision reads, without dlib: the executable answers these before the module loads.
#include <system_error>

#include "Foundation/Paths.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Platform/Desktop/DlibFaceVision.hpp"

namespace tarnwick::platform::desktop {

// A setting that is present but empty counts as unset and gives the default path. Whether the file
// exists isn't checked here; recognitionResource does that.
std::filesystem::path DlibFaceVision::recognitionModelPath(const UserDefaults& defaults) {
    if (auto set = defaults.string(modelPathKey); set && !set->empty()) return *set;
    return Paths::applicationSupport() / "Tarnwick" / "FaceUnlock" / "dlib_face_recognition_resnet_model_v1.dat";
}

std::optional<std::string> DlibFaceVision::recognitionResource(const std::filesystem::path& recognitionModel,
                                                               std::string_view name, std::string_view extension) {
    // One name and extension pair is answered, with the path of the weights file itself.
    if (name != "FaceEmbedding" || extension != "mlmodelc" || recognitionModel.empty()) return std::nullopt;
    // The error_code overload turns an unreadable path into "no resource" instead of an exception.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(recognitionModel, ec)) return std::nullopt;
    return recognitionModel.string();
}

}
