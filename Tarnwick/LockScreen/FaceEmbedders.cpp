/*
 * Turns a face crop into a normalised print by one of two routes, a Core ML model or the
 * platform's image feature print, and converts this module's failures to and from the general
 * Error. makeEmbedder tries the model first and falls back to the feature print. Each print
 * carries its embedder's kind string, and FaceUnlockProfile compares only prints of equal kind, so
 * changing how a kind is spelt cuts stored prints off from new ones.
 */
#include "Tarnwick/LockScreen/FaceEmbedders.hpp"

#include <algorithm>
#include <cstring>

namespace tarnwick {

namespace {

const char* faceUnlockErrorMessage(FaceUnlockError error) {
    switch (error) {
    case FaceUnlockError::noPrint: return "No face print could be made.";
    case FaceUnlockError::noFace: return "No face was found.";
    case FaceUnlockError::modelUnavailable: return "The face model is not available.";
    case FaceUnlockError::imageConversionFailed: return "The camera image could not be converted.";
    }
    return "";
}

}

Error toError(FaceUnlockError error) {
    return Error(std::string(faceUnlockErrorDomain), long(error), faceUnlockErrorMessage(error));
}

std::optional<FaceUnlockError> faceUnlockError(const Error& error) {
    // The upper bound names the last enumerator: code 3 converts back and 4 gives none. An
    // enumerator added after imageConversionFailed needs this bound moved.
    if (error.domain != faceUnlockErrorDomain || error.code < 0 || error.code > long(FaceUnlockError::imageConversionFailed))
        return std::nullopt;
    return FaceUnlockError(error.code);
}

std::vector<float> VisionFeaturePrintEmbedder::values(const platform::ImageFeaturePrint& print) {
    using Type = platform::ImageFeaturePrint::ElementType;
    const std::size_t count = std::size_t(std::max(print.elementCount, 0));
    std::vector<float> out;
    if (print.elementType == Type::float32) {
        // The data size is in bytes, so a count of 128 over 400 bytes yields 100 floats.
        out.resize(std::min(count, print.data.size() / 4));
        if (!out.empty()) std::memcpy(out.data(), print.data.data(), out.size() * 4);
    } else if (print.elementType == Type::float64) {
        const std::size_t n = std::min(count, print.data.size() / 8);
        out.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            double d;
            // Copying the bytes avoids reading a double through a pointer that may not be aligned
            // for one.
            std::memcpy(&d, print.data.data() + i * 8, 8);
            out.push_back(float(d));
        }
    }
    return out;
}

Result<FacePrint> VisionFeaturePrintEmbedder::embed(const platform::BgraImage& face) {
    auto prints = m_vision.featurePrints(face);
    if (!prints) return prints.error();
    if (prints->empty()) return toError(FaceUnlockError::noPrint);
    return FacePrint { kind(), normalisedValues(values(prints->front())) };
}

std::optional<std::string> CoreMLFaceEmbedder::modelURL(const platform::FaceVision& vision) {
    if (auto compiled = vision.modelResource("FaceEmbedding", "mlmodelc")) return compiled;
    return vision.modelResource("FaceEmbedding", "mlpackage");
}

std::shared_ptr<CoreMLFaceEmbedder> CoreMLFaceEmbedder::make(platform::FaceVision& vision) {
    const auto url = modelURL(vision);
    if (!url) return nullptr;
    auto model = vision.loadModel(*url);
    if (!model) return nullptr;
    // The version becomes part of the kind, so prints from differing model versions are not scored
    // against each other. A model without a version counts as "1".
    const std::string version = model->versionString().value_or("1");
    return std::make_shared<CoreMLFaceEmbedder>(std::move(model), "coreml.FaceEmbedding." + version);
}

Result<FacePrint> CoreMLFaceEmbedder::embed(const platform::BgraImage& face) {
    auto output = m_model->firstOutput(face);
    if (!output) return output.error();
    // The call can succeed and still carry no vector, which is reported as noPrint.
    if (!*output) return toError(FaceUnlockError::noPrint);
    return FacePrint { m_kind, normalisedValues(**output) };
}

namespace FaceEmbedders {

Family preferredFamily(const platform::FaceVision& vision) {
    return CoreMLFaceEmbedder::modelURL(vision) ? Family::coreML : Family::featurePrint;
}

bool canMatch(Family family, std::string_view kind, const platform::FaceVision& vision) {
    if (family == Family::coreML) return kind.starts_with("coreml.FaceEmbedding.");
    // The revision must match exactly: at revision 2, a "vision.featureprint.1.gray" profile is
    // refused.
    return kind == "vision.featureprint." + std::to_string(vision.featurePrintRevision()) + ".gray";
}

std::shared_ptr<FaceEmbedder> makeEmbedder(platform::FaceVision& vision) {
    if (auto model = CoreMLFaceEmbedder::make(vision)) return model;
    return std::make_shared<VisionFeaturePrintEmbedder>(vision, vision.featurePrintRevision());
}

}

}
