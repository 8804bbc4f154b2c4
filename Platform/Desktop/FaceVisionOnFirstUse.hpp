#pragma once
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/FaceVision.hpp"

namespace tarnwick::platform::desktop {

// DlibFaceVision from its module (tarnwick-features.so; ModuleBesideExecutable.hpp), loaded on the first
// detection, feature print or model load; the model resource and the print revision are answered without
// it. When the module does not load, detection fails with the loader's message and no model loads.
class FaceVisionOnFirstUse final : public FaceVision {
public:
    // The module beside the running executable, on Debian's landmark model and the weights file the user's
    // settings name now.
    static std::shared_ptr<FaceVisionOnFirstUse> makeStandard();
    // An empty module path is the one beside the executable.
    FaceVisionOnFirstUse(std::filesystem::path module, std::filesystem::path recognitionModel);

    Result<FaceObservations> detectFaces(const BgraImage& frame, bool wantsQuality) override;
    int featurePrintRevision() const override;
    Result<std::vector<ImageFeaturePrint>> featurePrints(const BgraImage& image) override;
    std::optional<std::string> modelResource(std::string_view name, std::string_view extension) const override;
    std::shared_ptr<FaceEmbeddingModel> loadModel(const std::string& location) override;

private:
    Result<std::shared_ptr<FaceVision>> loaded();

    const std::filesystem::path m_module;
    const std::filesystem::path m_recognitionModel;
    std::mutex m_lock;
    std::shared_ptr<FaceVision> m_vision;
    std::optional<Error> m_failure;
};

}
