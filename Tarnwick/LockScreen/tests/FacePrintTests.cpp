/*
 * Covers the arithmetic behind a face match: scaling vectors, comparing a print with a stored
 * profile, and choosing the similarity a match needs. A profile's self-similarity, taken from its
 * own enrolment prints, feeds into that threshold together with the strictness setting. Prints
 * compare just when kind and length agree, which is why the helpers take the kind as a parameter.
 * The last test stores a profile as JSON and reads it back unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <unordered_set>

#include "Tarnwick/LockScreen/FacePrint.hpp"

namespace tarnwick {
namespace {

const std::string featureKind = "vision.featureprint.1.gray";
const std::string modelKind = "coreml.FaceEmbedding.1";

// On the unit circle the dot product of two prints is the cosine of the angle between them, so a
// test picks a similarity by picking an angle.
FacePrint unitPrint(std::string kind, double angle) {
    return { std::move(kind), { float(std::cos(angle)), float(std::sin(angle)) } };
}

// Has no prints, which is enough for the threshold tests: they depend on the kind and the
// self-similarity.
FaceUnlockProfile profileOf(std::string kind, double selfSimilarity) {
    FaceUnlockProfile p;
    p.kind = std::move(kind);
    p.selfSimilarity = selfSimilarity;
    return p;
}

TEST(FacePrints, NormalisationScalesToUnitLengthAndLeavesZeroVectorsAlone) {
    const std::vector<float> n = normalisedValues({ 3, 4 });
    ASSERT_EQ(n.size(), 2u);
    EXPECT_FLOAT_EQ(n[0], 0.6f);
    EXPECT_FLOAT_EQ(n[1], 0.8f);
    // A zero vector has no length to divide by, so it comes back as it was.
    EXPECT_EQ(normalisedValues({ 0, 0 }), (std::vector<float> { 0, 0 }));
    EXPECT_TRUE(normalisedValues({}).empty());
    const std::vector<float> withNaN { NAN, 1 };
    EXPECT_TRUE(std::isnan(normalisedValues(withNaN)[0]));
}

TEST(FacePrints, SimilarityTakesTheBestComparablePrintAndIsAbsentWithoutOne) {
    FaceUnlockProfile profile = profileOf(featureKind, 1);
    // The best comparable print is the one at 0.1, with cos 0.1 ≈ 0.995. The last print would
    // score a full 1 if its different kind were ignored, and the empty and three-element prints
    // must be passed over without an error.
    profile.prints = { unitPrint(featureKind, 1.0), unitPrint(featureKind, 0.1), { featureKind, {} },
                       { featureKind, { 1, 0, 0 } }, unitPrint(modelKind, 0) };
    EXPECT_NEAR(*profile.similarity(unitPrint(featureKind, 0)), std::cos(0.1), 1e-6);
    // Identical vectors of another kind or length never compare.
    EXPECT_FALSE(profile.similarity(unitPrint("vision.featureprint.2.gray", 0)).has_value());
    EXPECT_FALSE(profile.similarity({ featureKind, { 1, 0, 0, 0 } }).has_value());
    EXPECT_FALSE(FaceUnlockProfile().similarity(unitPrint(featureKind, 0)).has_value());
    // A dot product a rounding above 1 is reported as 1; opposite vectors as -1.
    FaceUnlockProfile rounding = profileOf(featureKind, 1);
    rounding.prints = { { featureKind, { 1.0000001f } } };
    EXPECT_EQ(*rounding.similarity({ featureKind, { 1.0f } }), 1.0);
    EXPECT_EQ(*rounding.similarity({ featureKind, { -1.5f } }), -1.0);
}

TEST(FacePrints, SelfSimilarityIsTheMedianOfEachPrintsBestPartner) {
    EXPECT_EQ(FaceUnlockProfile::selfSimilarityOf({}), 1.0);
    // With no second print there is nothing to doubt, so the answer is 1.0. Two prints that cannot
    // be compared, as further down, give the lowest value, −1.0.
    EXPECT_EQ(FaceUnlockProfile::selfSimilarityOf({ unitPrint(featureKind, 0) }), 1.0);
    EXPECT_NEAR(FaceUnlockProfile::selfSimilarityOf({ unitPrint(featureKind, 0), unitPrint(featureKind, 0.5) }),
                std::cos(0.5), 1e-6);
    EXPECT_EQ(FaceUnlockProfile::selfSimilarityOf({ unitPrint(featureKind, 0), unitPrint(modelKind, 0) }), -1.0);
    // a·b = 0.9, a·c = 0.8, c·d = 0.6, every other pair lower: the best partners give 0.9, 0.9, 0.8 and 0.6,
    // and an even count takes the mean of the middle two, 0.85.
    const std::vector<float> a { 1, 0, 0 };
    // The second component makes b a unit vector while keeping a·b at 0.9.
    const std::vector<float> b { 0.9f, std::sqrt(1 - 0.81f), 0 };
    const std::vector<float> c { 0.8f, -0.6f, 0 };
    // Solves c·d = 0.8·dx − 0.6·dy = 0.6 for dy, which gives about −0.733 with dx = 0.2. The third
    // component then brings d to unit length without changing its products with a, b and c, which
    // have 0 there.
    const float dx = 0.2f, dy = (0.6f - 0.8f * dx) / -0.6f;
    const std::vector<float> d { dx, dy, std::sqrt(1 - dx * dx - dy * dy) };
    EXPECT_NEAR(FaceUnlockProfile::selfSimilarityOf({ { featureKind, a }, { featureKind, b }, { featureKind, c },
                                                    { featureKind, d } }),
                0.85, 1e-6);
}

TEST(FacePrints, ThresholdsForEachFamily) {
    struct Case {
        std::string kind;
        double strictness, selfSimilarity, threshold;
    };
    // Between strictness 0 and 1 the threshold moves in a straight line: 0.84 is halfway from 0.80
    // to 0.88, and for the weak enrolment 0.69 is halfway from 0.58 to 0.80. Feature prints stop
    // at 0.95 even for a perfect enrolment, while an unknown kind may go up to 0.995.
    const Case cases[] = {
        // Strong enrolments give the worked values.
        { featureKind, 0.5, 0.9, 0.84 },
        { featureKind, 0, 0.9, 0.80 },
        { featureKind, 1, 0.9, 0.88 },
        { modelKind, 0.5, 0.9, 0.60 },
        { "face.other", 0.5, 0.9, 0.80 },
        // A weak enrolment: strictness still raises the threshold, from the enrolment's own level up to the anchor.
        { featureKind, 1, 0.6, 0.80 },
        { featureKind, 0, 0.6, 0.58 },
        { featureKind, 0.5, 0.6, 0.69 },
        { modelKind, 0, 0.6, 0.45 },
        { modelKind, 1, 0.6, 0.58 },
        // Clamps: strictness −3 is 0 and 7 is 1; self-similarity 0.2 is 0.5 and 1.0 is 0.995.
        { featureKind, -3, 0.9, 0.80 },
        { featureKind, 7, 0.9, 0.88 },
        { featureKind, 0, 0.2, 0.55 },
        { featureKind, 1, 1.0, 0.95 },
        { "face.other", 1, 1.0, 0.995 },
        { "face.other", 0, 0.2, 0.55 },
        // The prefixes: a letter straight after the feature-print prefix still counts; "coreml" without its dot
        // does not.
        { "vision.featureprintX", 1, 0.9, 0.88 },
        { "coremlFaceEmbedding.1", 0.5, 0.9, 0.80 },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(profileOf(c.kind, c.selfSimilarity).similarityThreshold(c.strictness), c.threshold, 1e-9)
            << c.kind << " strictness " << c.strictness << " self-similarity " << c.selfSimilarity;
}

TEST(FacePrints, AStricterSettingNeverLowersTheThreshold) {
    for (const std::string& kind : { featureKind, modelKind, std::string("face.other") })
        for (double q = 0.2; q <= 1.0; q += 0.05) {
            const FaceUnlockProfile p = profileOf(kind, q);
            // Ten additions of 0.1 end slightly below 1, so a last round compares against a
            // strictness of about 1.1, which the clamp treats as 1. The 1e-12 allows for rounding
            // where both thresholds are equal.
            for (double s = 0; s < 1; s += 0.1)
                EXPECT_LE(p.similarityThreshold(s), p.similarityThreshold(s + 0.1) + 1e-12) << kind << " " << q << " " << s;
        }
}

TEST(FacePrints, ProfileJsonRoundTripsAndNeedsEveryKey) {
    // The profile takes its kind from the prints it is given.
    FaceUnlockProfile p = FaceUnlockProfile::fromEnrollment(
        { unitPrint(featureKind, 0), unitPrint(featureKind, 0.3), { featureKind, { 0.6f, 0.8f } } },
        Date::fromTimeIntervalSinceReferenceDate(1000.25));
    EXPECT_EQ(p.version, 1);
    EXPECT_EQ(p.kind, featureKind);
    const std::string text = *encodeJson(p);
    // The date is written as a plain number of seconds since the reference date; .25 is exact in
    // binary, so the text can be compared.
    EXPECT_NE(text.find("\"createdAt\":1000.25"), std::string::npos) << text;
    // Floats are written in their short form. Widened to double first, 0.6f would read
    // 0.6000000238.
    EXPECT_NE(text.find("[0.6,0.8]"), std::string::npos) << text;
    EXPECT_EQ(*decodeJson<FaceUnlockProfile>(text), p);
    const std::unordered_set<FacePrint> distinct(p.prints.begin(), p.prints.end());
    EXPECT_EQ(distinct.size(), 3u);
    // Finding the decoded print in the set needs every float to come back bit for bit, and equal
    // prints to hash alike.
    EXPECT_EQ(distinct.count(decodeJson<FaceUnlockProfile>(text)->prints[2]), 1u);

    const std::string print = R"({"kind":"k","values":[1]})";
    // A different version number and an unknown key are both accepted; what fails below is an
    // absent key or a value of the wrong type, such as the fractional version 1.5.
    EXPECT_TRUE(decodeJson<FaceUnlockProfile>(
                    R"({"version":3,"kind":"k","prints":[)" + print + R"(],"createdAt":0,"selfSimilarity":1,"extra":true})")
                    .ok());
    const std::string broken[] = {
        R"({"version":1,"kind":"k","prints":[],"createdAt":0})",
        R"({"kind":"k","prints":[],"createdAt":0,"selfSimilarity":1})",
        R"({"version":1,"kind":"k","prints":[{"kind":"k"}],"createdAt":0,"selfSimilarity":1})",
        R"({"version":1,"kind":"k","prints":[],"createdAt":"today","selfSimilarity":1})",
        R"({"version":1.5,"kind":"k","prints":[],"createdAt":0,"selfSimilarity":1})",
    };
    for (const std::string& b : broken) EXPECT_FALSE(decodeJson<FaceUnlockProfile>(b).ok()) << b;
}

}
}
