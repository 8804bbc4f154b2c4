#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/Result.hpp"
#include "Platform/BgraImage.hpp"
#include "Platform/FaceVision.hpp"
#include "Tarnwick/LockScreen/FacePrint.hpp"

namespace tarnwick {

enum class FaceUnlockError { noPrint, noFace, modelUnavailable, imageConversionFailed };

inline constexpr std::string_view faceUnlockErrorDomain = "tarnwick.faceUnlock";
Error toError(FaceUnlockError error);
// The Face Unlock error an error stands for, when it is one.
std::optional<FaceUnlockError> faceUnlockError(const Error& error);

// Turns one face crop into a print whose kind names this embedder.
class FaceEmbedder {
public:
    virtual ~FaceEmbedder() = default;
    virtual std::string kind() const = 0;
    // Whether the crop must be turned grey and its exposure normalised before `embed`.
    virtual bool normalisesExposure() const = 0;
    // Blocking; fails with noPrint when the platform gave nothing usable, or with the platform's error.
    virtual Result<FacePrint> embed(const platform::BgraImage& face) = 0;
};

// The generic image feature print of a grey, exposure-normalised crop.
class VisionFeaturePrintEmbedder final : public FaceEmbedder {
public:
    VisionFeaturePrintEmbedder(platform::FaceVision& vision, int revision) : revision(revision), m_vision(vision) {}
    const int revision;

    std::string kind() const override { return "vision.featureprint." + std::to_string(revision) + ".gray"; }
    bool normalisesExposure() const override { return true; }
    Result<FacePrint> embed(const platform::BgraImage& face) override;

    // The vector of a feature print: as many elements as both the count and the data hold.
    static std::vector<float> values(const platform::ImageFeaturePrint& print);

private:
    platform::FaceVision& m_vision;
};

// The bundled face-embedding model on the colour crop as cut.
class CoreMLFaceEmbedder final : public FaceEmbedder {
public:
    // The model resource "FaceEmbedding", compiled first, else as a package; none when neither is there.
    static std::optional<std::string> modelURL(const platform::FaceVision& vision);
    // The embedder on the loaded model, or none when the resource is missing or does not load.
    static std::shared_ptr<CoreMLFaceEmbedder> make(platform::FaceVision& vision);

    CoreMLFaceEmbedder(std::shared_ptr<platform::FaceEmbeddingModel> model, std::string kind)
        : m_model(std::move(model)), m_kind(std::move(kind)) {}
    std::string kind() const override { return m_kind; }
    bool normalisesExposure() const override { return false; }
    Result<FacePrint> embed(const platform::BgraImage& face) override;

private:
    const std::shared_ptr<platform::FaceEmbeddingModel> m_model;
    const std::string m_kind;
};

namespace FaceEmbedders {

enum class Family { featurePrint, coreML };

// The model's family when the model resource is present (whether or not it loads), else the feature print.
Family preferredFamily(const platform::FaceVision& vision);
// Whether a profile of this kind compares with the prints of the family's current embedder.
bool canMatch(Family family, std::string_view kind, const platform::FaceVision& vision);
// The model embedder when it loads, else the feature print at its current revision.
std::shared_ptr<FaceEmbedder> makeEmbedder(platform::FaceVision& vision);

}

}
