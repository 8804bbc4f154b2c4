#pragma once
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Foundation/Result.hpp"
#include "Platform/FaceVision.hpp"

namespace tarnwick {
class UserDefaults;
}

namespace tarnwick::platform::desktop {

// Face vision on dlib: its frontal face detector and 68-point landmark model find faces, eyes, nose and lips;
// roll comes from the eye line, yaw and pitch from a fit of six landmarks to a fixed face model. There is no
// capture-quality estimate and no generic feature print. The face model resource "FaceEmbedding" is dlib's
// face recognition network, present only when the user installed its weights file; its prints carry the
// network's descriptor and compare by distance (Platform/FaceDescriptorDistance.hpp).
//
// Built into the module beside the executable (FaceVisionOnFirstUse loads it), so that dlib, OpenCV
// and their libraries are mapped only once a face is looked for.
//
// Nothing is read when this is made: the landmark model loads on the first detection and is released with
// this object; the network loads in loadModel and lives as long as the model it returns.
class DlibFaceVision final : public FaceVision {
public:
    // The setting that names the recognition weights file, when the user keeps it elsewhere.
    static constexpr const char* modelPathKey = "tarnwick.faceUnlock.modelPath.v1";
    // Debian's landmark model.
    static constexpr const char* standardLandmarkModel = "/usr/share/dlib/shape_predictor_68_face_landmarks.dat";
    // The recognition weights file: the setting's path when it holds one, else
    // $XDG_DATA_HOME/Tarnwick/FaceUnlock/dlib_face_recognition_resnet_model_v1.dat.
    static std::filesystem::path recognitionModelPath(const UserDefaults& defaults);
    // "FaceEmbedding" compiled ("mlmodelc") is that weights file while it exists.
    static std::optional<std::string> recognitionResource(const std::filesystem::path& recognitionModel,
                                                          std::string_view name, std::string_view extension);
    static constexpr int printRevision = 1;

    DlibFaceVision(std::filesystem::path landmarkModel, std::filesystem::path recognitionModel);
    ~DlibFaceVision() override;

    Result<FaceObservations> detectFaces(const BgraImage& frame, bool wantsQuality) override;
    int featurePrintRevision() const override { return printRevision; }
    // None: this desktop has no generic image feature print.
    Result<std::vector<ImageFeaturePrint>> featurePrints(const BgraImage& image) override;
    std::optional<std::string> modelResource(std::string_view name, std::string_view extension) const override {
        return recognitionResource(m_recognitionModel, name, extension);
    }
    // The recognition network at that location, or none (the reason is logged).
    std::shared_ptr<FaceEmbeddingModel> loadModel(const std::string& location) override;

    // The recognition network with the landmark model it aligns faces with, or the reason it does not
    // load: missing, unreadable, damaged or truncated, or not the face recognition network. Blocking.
    static Result<std::shared_ptr<FaceEmbeddingModel>> loadRecognitionModel(const std::filesystem::path& weights,
                                                                            const std::filesystem::path& landmarkModel);

    // For tests: writes a network of the recognition network's shape with untrained weights (or none), so
    // the loading code can be run on whole, cut and wrong files. Its descriptors mean nothing.
    static bool writeUntrainedRecognitionNetwork(const std::filesystem::path& file, bool withWeights);

    struct Detector;

private:
    Result<std::shared_ptr<Detector>> detector();

    const std::filesystem::path m_landmarkModel;
    const std::filesystem::path m_recognitionModel;
    std::mutex m_lock;
    std::shared_ptr<Detector> m_detector;
};

}
