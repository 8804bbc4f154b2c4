/*
 * Checks how a face crop becomes a normalised vector labelled with a kind, using a scripted
 * SimFaceVision in place of real models. Each test first sets what the vision object will answer,
 * then makes an embedder and compares the print, the error or the kind string it gives. The kind
 * carries the model version or the feature-print revision, and the last test shows how a family
 * uses it to decide whether a stored print still fits.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Platform/Sim/SimFaceVision.hpp"
#include "Tarnwick/LockScreen/FaceEmbedders.hpp"

namespace tarnwick {
namespace {

using platform::BgraImage;
using platform::ImageFeaturePrint;
using platform::sim::SimFaceEmbeddingModel;
using platform::sim::SimFaceVision;

// Copies the raw memory of the elements, so the result is values.size() * sizeof(T) bytes in the
// host's byte order, and T must be trivially copyable.
template <class T> Bytes bytesOf(const std::vector<T>& values) {
    Bytes out(values.size() * sizeof(T));
    std::memcpy(out.data(), values.data(), out.size());
    return out;
}

const BgraImage faceCrop = BgraImage::filled(32, 32, 10, 20, 30);

TEST(FaceEmbedders, FeaturePrintReadsTheVectorItsDataHoldsAndNormalisesIt) {
    SimFaceVision vision;
    VisionFeaturePrintEmbedder embedder(vision, 3);
    EXPECT_EQ(embedder.kind(), "vision.featureprint.3.gray");
    EXPECT_TRUE(embedder.normalisesExposure());

    // No observation at all, and a failing request.
    EXPECT_EQ(faceUnlockError(embedder.embed(faceCrop).error()), FaceUnlockError::noPrint);
    vision.answerFeaturePrints([](const BgraImage&) -> Result<std::vector<ImageFeaturePrint>> {
        return Error("vision", 9, "request failed");
    });
    // The request's own error comes through with its code 9; it is not turned into noPrint like
    // the empty answer above.
    EXPECT_EQ(embedder.embed(faceCrop).error().code, 9);

    struct Case {
        ImageFeaturePrint print;
        std::vector<float> values;
    };
    using Type = ImageFeaturePrint::ElementType;
    // The element count and the data size both limit what is read. In the first row a count of 2
    // leaves out the 99, and 3, 4 has length 5, giving 0.6, 0.8. Seven bytes hold no whole double,
    // so that row gives an empty vector, not an error.
    const Case cases[] = {
        { { Type::float32, 2, bytesOf(std::vector<float> { 3, 4, 99 }) }, { 0.6f, 0.8f } },
        // Fewer 64-bit elements in the data than the count claims: only those the data holds.
        { { Type::float64, 4, bytesOf(std::vector<double> { 0, 2 }) }, { 0, 1 } },
        { { Type::float64, 1, Bytes(7, 0) }, {} },
        { { Type::float64, 0, bytesOf(std::vector<double> { 1 }) }, {} },
        { { Type::other, 2, bytesOf(std::vector<float> { 1, 1 }) }, {} },
    };
    for (const Case& c : cases) {
        // The answer holds c by reference, so embed must run within the same iteration.
        vision.answerFeaturePrints([&](const BgraImage&) -> Result<std::vector<ImageFeaturePrint>> {
            return std::vector<ImageFeaturePrint> { c.print };
        });
        auto print = embedder.embed(faceCrop);
        ASSERT_TRUE(print.ok());
        EXPECT_EQ(print->kind, "vision.featureprint.3.gray");
        EXPECT_EQ(print->values, c.values) << c.print.elementCount;
    }
    // The embedder passes the crop on in colour although its kind ends in gray: normalisesExposure
    // tells the caller to do that work beforehand.
    EXPECT_EQ(vision.printImages().back(), faceCrop);
}

TEST(FaceEmbedders, TheModelTakesItsVersionIntoTheKindAndRefusesAnOutputThatIsNoArray) {
    SimFaceVision vision;
    EXPECT_FALSE(CoreMLFaceEmbedder::make(vision));
    EXPECT_EQ(FaceEmbedders::preferredFamily(vision), FaceEmbedders::Family::featurePrint);

    auto model = std::make_shared<SimFaceEmbeddingModel>();
    vision.addModelResource("FaceEmbedding.mlpackage", model);
    EXPECT_EQ(*CoreMLFaceEmbedder::modelURL(vision), "/sim/bundle/FaceEmbedding.mlpackage");
    EXPECT_EQ(FaceEmbedders::preferredFamily(vision), FaceEmbedders::Family::coreML);
    auto embedder = CoreMLFaceEmbedder::make(vision);
    ASSERT_TRUE(embedder);
    EXPECT_EQ(embedder->kind(), "coreml.FaceEmbedding.1");
    EXPECT_FALSE(embedder->normalisesExposure());
    // A classification (or nothing) instead of a numeric array.
    EXPECT_EQ(faceUnlockError(embedder->embed(faceCrop).error()), FaceUnlockError::noPrint);
    model->answer = [](const BgraImage&) {
        return Result<std::optional<std::vector<float>>>(std::optional<std::vector<float>>({ 0, 5 }));
    };
    EXPECT_EQ(embedder->embed(faceCrop)->values, (std::vector<float> { 0, 1 }));

    model->version = "2.3";
    // The version becomes the end of the kind, which keeps prints of model 1 and model 2.3 from
    // being compared with each other.
    EXPECT_EQ(CoreMLFaceEmbedder::make(vision)->kind(), "coreml.FaceEmbedding.2.3");
    // The compiled model comes first.
    auto compiled = std::make_shared<SimFaceEmbeddingModel>();
    compiled->version = "9";
    vision.addModelResource("FaceEmbedding.mlmodelc", compiled);
    EXPECT_EQ(FaceEmbedders::makeEmbedder(vision)->kind(), "coreml.FaceEmbedding.9");
}

TEST(FaceEmbedders, APresentModelThatDoesNotLoadFallsBackToTheFeaturePrint) {
    SimFaceVision vision;
    vision.setFeaturePrintRevision(2);
    // A null model is a resource that is present but cannot be loaded. The preferred family goes
    // by presence and still says coreML; making the embedder is what finds the failure.
    vision.addModelResource("FaceEmbedding.mlmodelc", nullptr);
    EXPECT_EQ(FaceEmbedders::preferredFamily(vision), FaceEmbedders::Family::coreML);
    EXPECT_EQ(FaceEmbedders::makeEmbedder(vision)->kind(), "vision.featureprint.2.gray");
    // One load across both calls above: choosing the family costs none, and the failed load is not
    // repeated.
    EXPECT_EQ(vision.modelLoads(), 1);
}

TEST(FaceEmbedders, FamiliesMatchTheirKinds) {
    SimFaceVision vision;
    using F = FaceEmbedders::Family;
    // A Core ML kind matches by its name up to the version, so 7 is accepted here with no model
    // added.
    EXPECT_TRUE(FaceEmbedders::canMatch(F::coreML, "coreml.FaceEmbedding.7", vision));
    EXPECT_FALSE(FaceEmbedders::canMatch(F::coreML, "coreml.Other.7", vision));
    EXPECT_FALSE(FaceEmbedders::canMatch(F::coreML, "vision.featureprint.1.gray", vision));
    EXPECT_TRUE(FaceEmbedders::canMatch(F::featurePrint, "vision.featureprint.1.gray", vision));
    EXPECT_FALSE(FaceEmbedders::canMatch(F::featurePrint, "vision.featureprint.1", vision));
    // A feature print must match the current revision exactly, so the kind accepted two lines
    // earlier is refused once the revision moves from 1 to 2.
    vision.setFeaturePrintRevision(2);
    EXPECT_FALSE(FaceEmbedders::canMatch(F::featurePrint, "vision.featureprint.1.gray", vision));
}

}
}
