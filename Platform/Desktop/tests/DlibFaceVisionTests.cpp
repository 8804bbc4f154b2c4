// The desktop face vision on two faces drawn for the project (tests/fixtures/draw-faces.sh) and on a blank
// frame, and the recognition network's loading on whole, missing, cut and wrong files.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTransform>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "Foundation/Paths.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Platform/Desktop/DlibFaceVision.hpp"
#include "Platform/Desktop/FaceVisionOnFirstUse.hpp"
#include "Platform/FaceDescriptorDistance.hpp"

namespace tarnwick::platform::desktop {
namespace {

namespace fs = std::filesystem;

// The path is relative, so the tests find their pictures only when run from the folder that holds
// Platform. A missing picture fails the test here but does not stop it: the null image still goes
// back to the caller, so look at this failure before any later one.
QImage drawnFaceImage(const char* name) {
    QImage image(QString("Platform/Desktop/tests/fixtures/") + name);
    EXPECT_FALSE(image.isNull()) << name;
    return image;
}

// Format_ARGB32 keeps each pixel as one 32-bit number with alpha on top, which lies in memory as
// B, G, R, A on a little-endian machine. Rows are copied one at a time, width * 4 bytes each, so
// the result is tightly packed whatever the image's own row stride.
BgraImage bgraOfImage(QImage image) {
    image = image.convertToFormat(QImage::Format_ARGB32);
    std::vector<std::uint8_t> px;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = image.constScanLine(y);
        px.insert(px.end(), row, row + image.width() * 4);
    }
    return BgraImage(image.width(), image.height(), std::move(px));
}

BgraImage drawnFacePicture(const char* name) { return bgraOfImage(drawnFaceImage(name)); }

// The origin is the corner with the smallest x and y, and points exactly on an edge count as
// inside.
bool insideFaceBox(const Rect& box, const Point& p) {
    return p.x >= box.origin.x && p.x <= box.origin.x + box.size.width && p.y >= box.origin.y &&
           p.y <= box.origin.y + box.size.height;
}

// A folder of this test's own, removed afterwards.
struct DlibScratchFolder {
    // The process id keeps test runs going on at the same time apart. Two of these alive in one
    // process would share the folder, and the first one destroyed would delete the other's files.
    fs::path path = fs::temp_directory_path() / ("tarnwick-dlib-" + std::to_string(::getpid()));
    DlibScratchFolder() { fs::create_directories(path); }
    ~DlibScratchFolder() { fs::remove_all(path); }
};

TEST(DlibFaceVision, FindsTheDrawnFacesWithTheirEyesInsideTheBox) {
    DlibFaceVision vision(DlibFaceVision::standardLandmarkModel, "");
    for (const char* name : { "drawn-face-light.png", "drawn-face-dark.png" }) {
        SCOPED_TRACE(name);
        const auto found = vision.detectFaces(drawnFacePicture(name), true);
        ASSERT_TRUE(found) << found.error().message;
        ASSERT_EQ(found->landmarks.size(), 1u);
        ASSERT_EQ(found->rectangles.size(), 1u);
        EXPECT_TRUE(found->qualities.empty());
        const auto& face = found->landmarks.front();
        // The face fills about half of the picture, centred a little below the middle (y upward).
        EXPECT_GT(face.boundingBox.size.height, 0.35);
        // Coordinates are fractions of the picture, so the box's centre must lie between 0.4 and
        // 0.6 across.
        EXPECT_LT(std::abs(face.boundingBox.origin.x + face.boundingBox.size.width / 2 - 0.5), 0.1);
        ASSERT_TRUE(face.landmarks);
        // Each landmark group is optional. The assertion ends the test before the lines below
        // dereference an absent one.
        ASSERT_TRUE(face.landmarks->leftEye && face.landmarks->rightEye && face.landmarks->nose && face.landmarks->outerLips);
        EXPECT_EQ(face.landmarks->leftEye->size(), 6u);
        EXPECT_EQ(face.landmarks->outerLips->size(), 12u);
        for (const auto* eye : { &*face.landmarks->leftEye, &*face.landmarks->rightEye })
            for (const Point& p : *eye) EXPECT_TRUE(insideFaceBox(face.boundingBox, p)) << p.x << "," << p.y;
        // The subject's left eye is on the image's right, and both lie above the lips.
        EXPECT_GT(face.landmarks->leftEye->front().x, 0.5);
        EXPECT_LT(face.landmarks->rightEye->front().x, 0.5);
        // With y upward, the greater value is the higher point.
        EXPECT_GT(face.landmarks->rightEye->front().y, face.landmarks->outerLips->front().y);
        // Drawn straight on: level and facing the viewer.
        ASSERT_TRUE(face.roll && face.yaw);
        EXPECT_LT(std::abs(*face.roll), 0.1);
        EXPECT_LT(std::abs(*face.yaw), 0.35);
        const auto& rectangle = found->rectangles.front();
        // Both lists describe the same face, so their boxes must be equal. Roll and yaw are read
        // from the landmarks entry, pitch from the rectangle.
        EXPECT_EQ(rectangle.boundingBox, face.boundingBox);
        ASSERT_TRUE(rectangle.pitch);
        EXPECT_LT(std::abs(*rectangle.pitch), 0.6);
    }
}

TEST(DlibFaceVision, RollFollowsTheEyeLine) {
    DlibFaceVision vision(DlibFaceVision::standardLandmarkModel, "");
    // Qt turns clockwise on the screen for a positive angle, which lowers the eye line's right end.
    for (const double degrees : { 15.0, -15.0 }) {
        SCOPED_TRACE(degrees);
        const QImage turned = drawnFaceImage("drawn-face-light.png").transformed(QTransform().rotate(degrees), Qt::SmoothTransformation);
        QImage frame(turned.size(), QImage::Format_ARGB32);
        // Turning the picture enlarges it and leaves transparent corners. Painting it over an
        // opaque fill gives the detector a plain background there, and a new QImage holds
        // undefined pixels until it is filled.
        frame.fill(QColor(144, 160, 176));
        // The painter is a temporary, so it has finished with the frame by the end of this
        // statement, before the pixels are read.
        QPainter(&frame).drawImage(0, 0, turned);
        const auto found = vision.detectFaces(bgraOfImage(frame), false);
        ASSERT_TRUE(found) << found.error().message;
        ASSERT_EQ(found->landmarks.size(), 1u);
        ASSERT_TRUE(found->landmarks.front().roll);
        // Roll is in radians and positive anticlockwise. For 15 degrees the expected value is
        // about -0.262, so -0.342 to -0.182 passes and a flipped sign fails.
        EXPECT_NEAR(*found->landmarks.front().roll, -degrees * M_PI / 180, 0.08);
    }
}

TEST(DlibFaceVision, ABlankFrameHasNoFaceAndThereIsNoFeaturePrint) {
    DlibFaceVision vision(DlibFaceVision::standardLandmarkModel, "");
    // Finding no face is a success with empty lists, not an error.
    const auto found = vision.detectFaces(BgraImage::filled(640, 480, 128, 128, 128), false);
    ASSERT_TRUE(found) << found.error().message;
    EXPECT_TRUE(found->landmarks.empty());
    EXPECT_TRUE(found->rectangles.empty());
    const auto prints = vision.featurePrints(BgraImage::filled(64, 64, 128, 128, 128));
    ASSERT_TRUE(prints);
    EXPECT_TRUE(prints->empty());
}

TEST(FaceVisionOnFirstUse, DetectsThroughTheModuleAndAnswersTheModelResourceWithoutIt) {
    DlibScratchFolder scratch;
    const fs::path weights = scratch.path / "weights.dat";
    // One byte is enough, because modelResource gives the path without loading the file. The
    // temporary stream closes at the end of the statement, so the file is complete before it is
    // used.
    std::ofstream(weights) << "x";
    FaceVisionOnFirstUse vision(TARNWICK_FEATURES_MODULE, weights);
    EXPECT_EQ(vision.modelResource("FaceEmbedding", "mlmodelc"), weights.string());
    EXPECT_EQ(vision.featurePrintRevision(), DlibFaceVision::printRevision);
    const auto found = vision.detectFaces(drawnFacePicture("drawn-face-light.png"), false);
    ASSERT_TRUE(found) << found.error().message;
    EXPECT_EQ(found->landmarks.size(), 1u);
}

TEST(FaceVisionOnFirstUse, AMissingModuleFailsDetectionWithTheLoadersMessageAndLoadsNoModel) {
    FaceVisionOnFirstUse vision("/nonexistent/tarnwick-features.so", "");
    // The second attempt checks that a failed load keeps failing in the same way, with the
    // module's path still in the message.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto found = vision.detectFaces(BgraImage::filled(64, 64, 0, 0, 0), false);
        ASSERT_FALSE(found);
        EXPECT_NE(found.error().message.find("/nonexistent/tarnwick-features.so"), std::string::npos);
    }
    EXPECT_FALSE(vision.featurePrints(BgraImage::filled(64, 64, 0, 0, 0)));
    EXPECT_EQ(vision.loadModel("/nonexistent/weights.dat"), nullptr);
}

TEST(DlibFaceVision, AMissingLandmarkModelFailsDetectionWithAMessage) {
    // Construction accepts a bad path; the error comes out of detectFaces.
    DlibFaceVision vision("/nonexistent/landmarks.dat", "");
    const auto found = vision.detectFaces(BgraImage::filled(64, 64, 0, 0, 0), false);
    ASSERT_FALSE(found);
    EXPECT_NE(found.error().message.find("/nonexistent/landmarks.dat"), std::string::npos);
}

TEST(DlibFaceVision, TheRecognitionModelIsPresentOnlyWhileItsFileExists) {
    DlibScratchFolder scratch;
    const fs::path weights = scratch.path / "weights.dat";
    DlibFaceVision vision(DlibFaceVision::standardLandmarkModel, weights);
    EXPECT_FALSE(vision.modelResource("FaceEmbedding", "mlmodelc"));
    // The file appears after the object was built, so the answer must come from a look at the disk
    // on each call, not from one kept since construction.
    std::ofstream(weights) << "x";
    EXPECT_EQ(vision.modelResource("FaceEmbedding", "mlmodelc"), weights.string());
    EXPECT_FALSE(vision.modelResource("FaceEmbedding", "mlpackage"));
    EXPECT_FALSE(vision.modelResource("Other", "mlmodelc"));
    // A file that is not the network does not load.
    EXPECT_EQ(vision.loadModel(weights.string()), nullptr);
}

TEST(DlibFaceVision, TheWeightsFileComesFromTheSettingElseTheDataFolder) {
    const auto defaults = UserDefaults::suite("test.dlibFaceVision");
    ASSERT_TRUE(defaults);
    // This must come before the set below, since the default folder is the answer only while the
    // suite has no value for the key.
    EXPECT_EQ(DlibFaceVision::recognitionModelPath(*defaults),
              Paths::applicationSupport() / "Tarnwick/FaceUnlock/dlib_face_recognition_resnet_model_v1.dat");
    defaults->set(DlibFaceVision::modelPathKey, PlistValue(std::string("/models/face.dat")));
    EXPECT_EQ(DlibFaceVision::recognitionModelPath(*defaults), fs::path("/models/face.dat"));
}

TEST(DlibFaceVision, LoadingRefusesMissingCutAndWrongFilesWithAMessage) {
    DlibScratchFolder scratch;
    const fs::path whole = scratch.path / "whole.dat";
    // The flag decides whether weights are written. An untrained network is enough here, because
    // only loading and the output's shape are checked.
    ASSERT_TRUE(DlibFaceVision::writeUntrainedRecognitionNetwork(whole, true));
    std::string bytes;
    {
        std::ifstream in(whole, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The stream is closed before the path is returned, and binary mode keeps the bytes exactly as
    // given.
    auto write = [&](const char* name, const std::string& content) {
        const fs::path p = scratch.path / name;
        std::ofstream(p, std::ios::binary) << content;
        return p;
    };
    const fs::path noWeights = scratch.path / "noWeights.dat";
    ASSERT_TRUE(DlibFaceVision::writeUntrainedRecognitionNetwork(noWeights, false));
    struct Case {
        fs::path file;
        const char* says;
    };
    // The whole list is built before the first load, so each file but missing.dat already exists
    // by then. The cut by a single byte shows that even the smallest loss is noticed, and the five
    // extra bytes that reading must not simply stop where the model ends.
    for (const Case& c : { Case { scratch.path / "missing.dat", "No face model file" },
                           Case { write("empty.dat", ""), "damaged or incomplete" },
                           Case { write("cut.dat", bytes.substr(0, bytes.size() / 2)), "damaged or incomplete" },
                           Case { write("lastByte.dat", bytes.substr(0, bytes.size() - 1)), "damaged or incomplete" },
                           Case { write("longer.dat", bytes + "extra"), "data after the model" },
                           Case { noWeights, "holds 0 weights" },
                           Case { write("text.dat", "not a model at all\n"), "damaged or incomplete" } }) {
        const auto loaded = DlibFaceVision::loadRecognitionModel(c.file, DlibFaceVision::standardLandmarkModel);
        ASSERT_FALSE(loaded) << c.file;
        EXPECT_NE(loaded.error().message.find(c.says), std::string::npos) << loaded.error().message;
        EXPECT_NE(loaded.error().message.find(c.file.string()), std::string::npos) << loaded.error().message;
    }

    // The whole file loads; its version is its size and digest, and a face crop gives a descriptor.
    const auto loaded = DlibFaceVision::loadRecognitionModel(whole, DlibFaceVision::standardLandmarkModel);
    ASSERT_TRUE(loaded) << loaded.error().message;
    const auto version = (*loaded)->versionString();
    ASSERT_TRUE(version);
    EXPECT_TRUE(version->starts_with("dlib-resnet-v1." + std::to_string(bytes.size()) + ".")) << *version;
    // The digest takes 64 characters after a dot. A file of 1234 bytes would give 15 + 4 + 1 + 64
    // = 84.
    EXPECT_EQ(version->size(), std::string("dlib-resnet-v1.").size() + std::to_string(bytes.size()).size() + 1 + 64);
    // Descriptor kinds are matched by this prefix, so a change to the version's opening words must
    // keep to it.
    EXPECT_TRUE(("coreml.FaceEmbedding." + *version).starts_with(FaceDescriptorDistance::kindPrefix));
    const auto output = (*loaded)->firstOutput(drawnFacePicture("drawn-face-light.png"));
    ASSERT_TRUE(output);
    // The result has two layers: the call can fail, or succeed without an output. Both are checked
    // before the values are read.
    ASSERT_TRUE(*output);
    // The descriptor from dlib's network has 128 values; the one after them must be exactly 1.
    ASSERT_EQ((*output)->size(), 129u);
    EXPECT_EQ((*output)->back(), 1.0f);
}

}
}
