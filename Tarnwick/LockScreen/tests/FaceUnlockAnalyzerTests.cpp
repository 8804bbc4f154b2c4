/*
 * Runs the analyzer on a small synthetic frame with scripted detector answers and checks the faces
 * it returns. A frame goes through detection, then faces are sorted by height and cut to a
 * maximum, and each is joined to the pose and quality observations that overlap it best. If prints
 * are asked for, the face is cropped, made grey and evened in exposure when the embedder wants
 * that, and embedded. The static steps, such as overlap, pitch, eye openness, crop and exposure,
 * are also tested alone with worked numbers.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Platform/Sim/SimFaceVision.hpp"
#include "Tarnwick/LockScreen/FaceImageWork.hpp"
#include "Tarnwick/LockScreen/FaceUnlockAnalyzer.hpp"

namespace tarnwick {
namespace {

using platform::BgraImage;
using platform::FaceLandmarkObservation;
using platform::FaceLandmarks;
using platform::FaceObservations;
using platform::FaceQualityObservation;
using platform::FaceRectangleObservation;
using platform::ImageFeaturePrint;
using platform::sim::SimFaceVision;

// Landmarks of a 100 × 100 frame, in the unit square: eyes at 60 px, lips at 20 px, nose down to `noseLow`.
FaceLandmarks landmarksWithNoseDownTo(double noseLowPixels) {
    // The points span 0.30 to 0.50 across and 0.58 to 0.62 up, centred at 0.60. The right eye is
    // the same shape moved sideways, so both eyes give the same height and openness.
    const std::vector<Point> eye { { 0.30, 0.60 }, { 0.40, 0.62 }, { 0.40, 0.58 }, { 0.50, 0.60 } };
    std::vector<Point> right = eye;
    for (Point& p : right) p.x += 0.3;
    return { eye, right, std::vector<Point> { { 0.5, 0.55 }, { 0.5, noseLowPixels / 100 } },
             std::vector<Point> { { 0.4, 0.2 }, { 0.6, 0.2 } } };
}

struct FaceAnalysis : ::testing::Test {
    // Declared first because members are built in order, and the embedder and analyzer below are
    // constructed with it.
    SimFaceVision vision;
    std::shared_ptr<FaceEmbedder> embedder = std::make_shared<VisionFeaturePrintEmbedder>(vision, 1);
    FaceUnlockAnalyzer analyzer { vision, embedder };
    BgraImage frame = BgraImage::filled(100, 100, 40, 90, 200);

    FaceAnalysis() {
        // Two floats, 3 and 4, as eight raw bytes, so embedding succeeds unless a test replaces
        // this answer.
        vision.answerFeaturePrints([](const BgraImage&) -> Result<std::vector<ImageFeaturePrint>> {
            std::vector<float> v { 3, 4 };
            Bytes data(8);
            std::memcpy(data.data(), v.data(), 8);
            return std::vector<ImageFeaturePrint> { { ImageFeaturePrint::ElementType::float32, 2, data } };
        });
    }
    // The options are written by position in these tests: prints wanted, quality wanted, least
    // face height for a print, and most faces to return.
    std::vector<FaceUnlockFace> analyze(FaceUnlockAnalyzer::Options options) {
        auto faces = analyzer.analyze(frame, options);
        EXPECT_TRUE(faces.ok());
        return faces.ok() ? *faces : std::vector<FaceUnlockFace> {};
    }
};

TEST_F(FaceAnalysis, FacesComeTallestFirstAndAreCutToTheMaximum) {
    FaceObservations o;
    o.landmarks = { { Rect(0.1, 0.1, 0.3, 0.3), 0.1, 0.2, std::nullopt },
                    { Rect(0.5, 0.5, 0.4, 0.4), std::nullopt, std::nullopt, std::nullopt },
                    { Rect(0.6, 0.1, 0.3, 0.3), 0.3, std::nullopt, std::nullopt } };
    vision.script(o);
    auto faces = analyze({ false, false, 0, 3 });
    ASSERT_EQ(faces.size(), 3u);
    EXPECT_EQ(faces[0].boundingBox, Rect(0.5, 0.5, 0.4, 0.4));
    // An angle the detector did not give becomes 0.
    EXPECT_EQ(faces[0].roll, 0);
    // Equally tall faces keep the detector's order; the face's own angles serve without a companion.
    EXPECT_EQ(faces[1].roll, 0.1);
    EXPECT_EQ(faces[1].yaw, 0.2);
    EXPECT_EQ(faces[2].roll, 0.3);
    EXPECT_FALSE(faces[1].pitchIsEstimated);
    EXPECT_EQ(analyze({ false, false, 0, 1 }).size(), 1u);
    // A maximum of zero is a successful empty answer, unlike the failed detection below, which
    // comes back as an error. A caller can thus tell "no face" from "could not look".
    EXPECT_TRUE(analyze({ false, false, 0, 0 }).empty());

    vision.failDetection();
    EXPECT_FALSE(analyzer.analyze(frame, {}).ok());
}

TEST_F(FaceAnalysis, OverlapIsMeasuredAgainstTheEnclosingRectangleAndMustExceedHalf) {
    const Rect face(0.25, 0.25, 0.5, 0.5);
    struct Case {
        std::vector<Rect> candidates;
        std::optional<std::size_t> best;
    };
    // The overlap is the shared area divided by the area of the smallest rectangle round both. In
    // the row with four candidates the values are 0, 0.6, 0.9 and 0.9, and index 2 shows that the
    // first of two equal ones wins.
    const Case cases[] = {
        { { Rect(0.25, 0.25, 0.5, 0.25) }, std::nullopt },  // exactly 0.5
        { { Rect(0.25, 0.25, 0.5, 0.26) }, 0 },             // 0.52
        // Intersection over union would be 0.506; over the enclosing rectangle it is 0.483.
        { { Rect(0.34, 0.34, 0.5, 0.5) }, std::nullopt },
        { { Rect(0.8, 0.8, 0.1, 0.1), Rect(0.25, 0.25, 0.5, 0.3), Rect(0.25, 0.25, 0.5, 0.45), Rect(0.25, 0.25, 0.5, 0.45) }, 2 },
        { {}, std::nullopt },
    };
    for (const Case& c : cases) EXPECT_EQ(FaceUnlockAnalyzer::bestOverlap(face, c.candidates), c.best);

    // A companion at exactly half: the pitch is estimated and the angles come from the landmark face.
    FaceObservations o;
    o.landmarks = { { face, 0.05, 0.07, landmarksWithNoseDownTo(32) } };
    o.rectangles = { { Rect(0.25, 0.25, 0.5, 0.25), 0.5, 0.6, 0.7 } };
    vision.script(o);
    auto faces = analyze({});
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_TRUE(faces[0].pitchIsEstimated);
    EXPECT_NEAR(faces[0].pitch, 0.24, 1e-9);
    EXPECT_EQ(faces[0].roll, 0.05);
    EXPECT_EQ(faces[0].yaw, 0.07);
    // A real companion gives its measured angles.
    o.rectangles = { { Rect(0.25, 0.25, 0.5, 0.3), 0.5, std::nullopt, 0.7 } };
    vision.script(o);
    faces = analyze({});
    EXPECT_FALSE(faces[0].pitchIsEstimated);
    EXPECT_EQ(faces[0].pitch, 0.7);
    EXPECT_EQ(faces[0].roll, 0.5);
    // Each angle falls back by itself: this companion has no yaw, so the landmark face's 0.07 is
    // used beside the companion's roll and pitch.
    EXPECT_EQ(faces[0].yaw, 0.07);
}

TEST_F(FaceAnalysis, PitchAndEyeMeasuresFromLandmarks) {
    const Size size { 100, 100 };
    EXPECT_NEAR(*FaceUnlockAnalyzer::estimatedPitch(landmarksWithNoseDownTo(36), size), 0, 1e-9);
    // The nose's drop below the eyes is taken as a share of the eye-to-mouth distance, here 60 −
    // 20 = 40 px. A nose at 36 px gives 24 / 40 = 0.6, which counts as level; at 32 px it is 28 /
    // 40 = 0.7, and the extra tenth gives 0.24.
    EXPECT_NEAR(*FaceUnlockAnalyzer::estimatedPitch(landmarksWithNoseDownTo(32), size), 0.24, 1e-9);
    FaceLandmarks noLips = landmarksWithNoseDownTo(32);
    noLips.outerLips.reset();
    EXPECT_FALSE(FaceUnlockAnalyzer::estimatedPitch(noLips, size));
    FaceLandmarks flat = landmarksWithNoseDownTo(32);
    flat.outerLips = std::vector<Point> { { 0.5, 0.595 } };  // eyes only half a pixel above the mouth
    EXPECT_FALSE(FaceUnlockAnalyzer::estimatedPitch(flat, size));
    FaceLandmarks emptyNose = landmarksWithNoseDownTo(32);
    // Present but without points: an empty list has no lowest point, so it must be treated like
    // absent landmarks.
    emptyNose.nose = std::vector<Point> {};
    EXPECT_FALSE(FaceUnlockAnalyzer::estimatedPitch(emptyNose, size));

    // Each eye of the fixture is 20 px wide and 4 px tall.
    EXPECT_NEAR(*FaceUnlockAnalyzer::eyeOpenness(landmarksWithNoseDownTo(32), size), 0.2, 1e-9);
    FaceLandmarks oneEye;
    // One eye is enough. It is 10 px wide and 3 px tall, so its openness is 0.3.
    oneEye.leftEye = std::vector<Point> { { 0, 0 }, { 0.1, 0.03 }, { 0.05, 0 }, { 0.02, 0.01 } };
    EXPECT_NEAR(*FaceUnlockAnalyzer::eyeOpenness(oneEye, size), 0.3, 1e-9);
    FaceLandmarks threePoints;
    threePoints.leftEye = std::vector<Point> { { 0, 0 }, { 0.1, 0.03 }, { 0.05, 0 } };
    // Both eyes get the same three points, so neither can stand in for the other.
    threePoints.rightEye = threePoints.leftEye;
    EXPECT_FALSE(FaceUnlockAnalyzer::eyeOpenness(threePoints, size));
    FaceLandmarks noWidth;
    // Four points in one place pass the count but have no width, and openness divides by the
    // width.
    noWidth.leftEye = std::vector<Point>(4, Point { 0.5, 0.5 });
    EXPECT_FALSE(FaceUnlockAnalyzer::eyeOpenness(noWidth, size));
    EXPECT_FALSE(FaceUnlockAnalyzer::eyeOpenness(std::nullopt, size));
}

TEST_F(FaceAnalysis, TheCropNeedsTwentyFourPixelsInsideTheFrame) {
    struct Case {
        Rect box;
        std::optional<Rect> crop;
    };
    // The square is 1.2 times the face and centred on it, then clipped to the frame. In the first
    // row 50 px becomes 60, from 20 to 80. In the fourth the centre is 15 px from the left, so −3
    // to 33 is clipped to 0 to 33. Both sides must keep 24 px: the third row fails on its width
    // alone.
    const Case cases[] = {
        { Rect(0.25, 0.25, 0.5, 0.5), Rect(20, 20, 60, 60) },
        { Rect(0.41, 0.41, 0.18, 0.18), std::nullopt },  // an 18 px face: a 21.6 px square
        { Rect(-0.10, 0.35, 0.3, 0.3), std::nullopt },  // centred 5 px from the left edge: 23 px remain
        { Rect(0.0, 0.35, 0.3, 0.3), Rect(0, 32, 33, 36) },
        { Rect(0.8, 0.8, 0.3, 0.3), std::nullopt },  // the top-right corner clips it to 23 px
    };
    for (const Case& c : cases)
        EXPECT_EQ(FaceUnlockAnalyzer::cropRect(c.box, 100, 100), c.crop) << c.box.minX() << "," << c.box.minY();

    // The crop is cut from the bottom-left-origin rectangle: the top rows of the frame hold its upper part.
    std::vector<std::uint8_t> px(100 * 100 * 4, 0);
    for (int x = 0; x < 100; ++x) px[(std::size_t(0) * 100 + x) * 4 + 2] = 255;  // the top row red
    const BgraImage marked(100, 100, px);
    // Measured from the bottom, 70 to 100 is the top 30 rows, so the red row must land in the
    // crop's first row. Reading y from the top instead would miss it.
    const BgraImage top = faceimage::cropped(marked, Rect(10, 70, 30, 30));
    ASSERT_EQ(top.width(), 30);
    EXPECT_EQ(top.pixel(0, 0)[2], 255);
    EXPECT_EQ(top.pixel(0, 1)[2], 0);
}

TEST_F(FaceAnalysis, ExposureIsPulledTowardAFifthByAtMostThreeStops) {
    struct Case {
        double level;
        std::optional<double> ev;
    };
    // The adjustment is log2(0.2 / level): 0.05 needs two stops up and 1.0 about 2.32 down. A
    // level of 0.021 would need 3.25 and is held at 3, while 0.02 and below count as too dark to
    // correct.
    const Case cases[] = { { 0.05, 2 }, { 0.8, -2 }, { 0.2, 0 }, { 0.001, std::nullopt }, { 0.02, std::nullopt },
                           { 0.021, 3 }, { 1.0, -2.321928094887362 } };
    for (const Case& c : cases) {
        const auto ev = FaceUnlockAnalyzer::exposureAdjustment(c.level);
        // This must be an ASSERT, because the next line reads both optionals on the strength of
        // it.
        ASSERT_EQ(ev.has_value(), c.ev.has_value()) << c.level;
        if (ev) EXPECT_NEAR(*ev, *c.ev, 1e-9) << c.level;
    }

    // A colour crop comes out grey with its mean near 0.2 in linear light.
    const BgraImage bright = FaceUnlockAnalyzer::normaliseExposure(BgraImage::filled(30, 30, 200, 220, 240));
    EXPECT_EQ(bright.pixel(3, 3)[0], bright.pixel(3, 3)[2]);
    EXPECT_EQ(bright.pixel(3, 3)[1], bright.pixel(3, 3)[2]);
    EXPECT_NEAR(faceimage::areaAverageRedLevel(bright), 0.2, 0.01);
    // A black crop is only made grey, never brightened.
    const BgraImage dark = FaceUnlockAnalyzer::normaliseExposure(BgraImage::filled(30, 30, 0, 0, 2));
    EXPECT_EQ(dark.pixel(0, 0)[2], faceimage::desaturated(BgraImage::filled(1, 1, 0, 0, 2)).pixel(0, 0)[2]);
    EXPECT_LE(dark.pixel(0, 0)[2], 1);
}

TEST_F(FaceAnalysis, PrintsAndQualityOnlyWhenAsked) {
    FaceObservations o;
    o.landmarks = { { Rect(0.3, 0.3, 0.4, 0.4), std::nullopt, std::nullopt, std::nullopt },
                    { Rect(0.0, 0.0, 0.2, 0.2), std::nullopt, std::nullopt, std::nullopt } };
    // The first quality box is slightly shorter than its face, an overlap of 0.95, so it is
    // matched by overlap and not by equality. The second one matches exactly but carries no value.
    o.qualities = { { Rect(0.3, 0.3, 0.4, 0.38), 0.75f }, { Rect(0.0, 0.0, 0.2, 0.2), std::nullopt } };
    vision.script(o);

    auto faces = analyze({ false, false, 0, 2 });
    EXPECT_TRUE(vision.printImages().empty());
    EXPECT_FALSE(faces[0].captureQuality);
    // Quality that is not wanted is not requested from the detector at all.
    EXPECT_FALSE(vision.qualityAsked().back());

    faces = analyze({ true, true, 0.3, 2 });
    EXPECT_TRUE(vision.qualityAsked().back());
    EXPECT_EQ(faces[0].captureQuality, 0.75);
    EXPECT_FALSE(faces[1].captureQuality);
    ASSERT_TRUE(faces[0].print);
    EXPECT_EQ(faces[0].print->kind, "vision.featureprint.1.gray");
    EXPECT_FALSE(faces[1].print);  // below the height for a print
    ASSERT_EQ(vision.printImages().size(), 1u);
    const BgraImage crop = vision.printImages().front();
    // The face is 40 px tall, and 40 × 1.2 = 48.
    EXPECT_EQ(crop.width(), 48);
    EXPECT_EQ(crop.pixel(0, 0)[0], crop.pixel(0, 0)[2]);  // grey for the feature print

    // A failing embedding leaves the face without a print.
    vision.answerFeaturePrints([](const BgraImage&) -> Result<std::vector<ImageFeaturePrint>> { return Error("v", 1, "x"); });
    // The helper still expects success here: one failed embedding costs that face its print and
    // not the whole analysis.
    EXPECT_FALSE(analyze({ true, false, 0, 1 })[0].print);
}

TEST_F(FaceAnalysis, WarmUpAnalysesOnceAndEmbedsTheCentreOnce) {
    analyzer.warmUp();
    ASSERT_EQ(vision.frames().size(), 1u);
    EXPECT_EQ(vision.frames()[0].width(), 640);
    EXPECT_FALSE(vision.qualityAsked()[0]);
    ASSERT_EQ(vision.printImages().size(), 1u);
    EXPECT_EQ(vision.printImages()[0].width(), 192);
    vision.failDetection();
    analyzer.warmUp();
    // The embedding step does not depend on the detection step, so a failed detection still leaves
    // the embedder warmed.
    EXPECT_EQ(vision.printImages().size(), 2u);
}

}
}
