/*
 * Defers loading the face recognition module until a call needs it, then forwards the call to the
 * object the module made. Calls that need the module go through loaded(), which keeps either the
 * made object or the first failure under one lock. The print revision and the model resource come
 * from DlibFaceVision's own members without that step.
 */
#include "Platform/Desktop/FaceVisionOnFirstUse.hpp"

#include "Foundation/Logger.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Platform/Desktop/DlibFaceVision.hpp"
#include "Foundation/ModuleBesideExecutable.hpp"

namespace tarnwick::platform::desktop {

namespace {

const Logger& moduleLog() {
    static const Logger log("Tarnwick", "FaceVision");
    return log;
}

}

// The settings are read once, here; a later change of the model path doesn't reach this object.
std::shared_ptr<FaceVisionOnFirstUse> FaceVisionOnFirstUse::makeStandard() {
    return std::make_shared<FaceVisionOnFirstUse>(std::filesystem::path(),
                                                  DlibFaceVision::recognitionModelPath(UserDefaults::standard()));
}

FaceVisionOnFirstUse::FaceVisionOnFirstUse(std::filesystem::path module, std::filesystem::path recognitionModel)
    : m_module(std::move(module)), m_recognitionModel(std::move(recognitionModel)) {}

Result<std::shared_ptr<FaceVision>> FaceVisionOnFirstUse::loaded() {
    std::lock_guard lock(m_lock);
    if (m_vision) return m_vision;
    // A failure is kept for the object's life, so the module isn't looked for again and the error
    // is logged once.
    if (m_failure) return *m_failure;
    auto entry = moduleEntry("tarnwick-features.so", "tarnwickMakeFaceVision", m_module);
    if (!entry) {
        m_failure = entry.error();
        moduleLog().error("{}", m_failure->message);
        return *m_failure;
    }
    using Make = void (*)(const char*, std::shared_ptr<FaceVision>*);
    // The cast must match tarnwickMakeFaceVision's signature exactly, as nothing checks it.
    auto make = reinterpret_cast<Make>(*entry);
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

// The load error is dropped here, and callers see only a null model.
std::shared_ptr<FaceEmbeddingModel> FaceVisionOnFirstUse::loadModel(const std::string& location) {
    auto vision = loaded();
    return vision ? (*vision)->loadModel(location) : nullptr;
}

}
