#include "Platform/Desktop/FaceVisionOnFirstUse.hpp"

#include <dlfcn.h>

#include "Foundation/Logger.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Platform/Desktop/DlibFaceVision.hpp"

namespace tarnwick::platform::desktop {

namespace {

const Logger& moduleLog() {
    static const Logger log("Tarnwick", "FaceVision");
    return log;
}

}

std::shared_ptr<FaceVisionOnFirstUse> FaceVisionOnFirstUse::makeStandard() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return std::make_shared<FaceVisionOnFirstUse>((ec ? std::filesystem::path() : self.parent_path()) / "tarnwick-face-vision.so",
                                                  DlibFaceVision::recognitionModelPath(UserDefaults::standard()));
}

FaceVisionOnFirstUse::FaceVisionOnFirstUse(std::filesystem::path module, std::filesystem::path recognitionModel)
    : m_module(std::move(module)), m_recognitionModel(std::move(recognitionModel)) {}

Result<std::shared_ptr<FaceVision>> FaceVisionOnFirstUse::loaded() {
    std::lock_guard lock(m_lock);
    if (m_vision) return m_vision;
    if (m_failure) return *m_failure;
    // Never closed: the vision and the models it makes run the module's code for as long as they live.
    void* handle = dlopen(m_module.c_str(), RTLD_NOW | RTLD_LOCAL);
    using Make = void (*)(const char*, std::shared_ptr<FaceVision>*);
    auto make = handle ? reinterpret_cast<Make>(dlsym(handle, "tarnwickMakeFaceVision")) : nullptr;
    if (!make) {
        const char* reason = dlerror();
        m_failure = Error("tarnwick.faceVision", 5,
                          "The face vision module did not load: " + std::string(reason ? reason : m_module.string()));
        moduleLog().error("{}", m_failure->message);
        return *m_failure;
    }
    make(m_recognitionModel.c_str(), &m_vision);
    return m_vision;
}

Result<FaceObservations> FaceVisionOnFirstUse::detectFaces(const BgraImage& frame, bool wantsQuality) {
    auto vision = loaded();
    if (!vision) return vision.error();
    return (*vision)->detectFaces(frame, wantsQuality);
}

int FaceVisionOnFirstUse::featurePrintRevision() const { return DlibFaceVision::printRevision; }

Result<std::vector<ImageFeaturePrint>> FaceVisionOnFirstUse::featurePrints(const BgraImage& image) {
    auto vision = loaded();
    if (!vision) return vision.error();
    return (*vision)->featurePrints(image);
}

std::optional<std::string> FaceVisionOnFirstUse::modelResource(std::string_view name, std::string_view extension) const {
    return DlibFaceVision::recognitionResource(m_recognitionModel, name, extension);
}

std::shared_ptr<FaceEmbeddingModel> FaceVisionOnFirstUse::loadModel(const std::string& location) {
    auto vision = loaded();
    return vision ? (*vision)->loadModel(location) : nullptr;
}

}
