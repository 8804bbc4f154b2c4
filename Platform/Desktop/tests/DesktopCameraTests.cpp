// The desktop camera's frame conversion on frames built from known pixels, and the camera on this machine
// where it has a video device.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <chrono>
#include <functional>

#include "Foundation/Logger.hpp"
#include "Platform/Desktop/DesktopCamera.hpp"
#include "Platform/Desktop/QtCamera.hpp"

namespace tarnwick::platform::desktop {
namespace {

using Bgra = std::array<std::uint8_t, 4>;
using Yuv = std::array<std::uint8_t, 3>;

// Three stripes, left to right, in studio-range BT.601 and what they are in BGRA.
const std::array<Yuv, 3> stripesYuv { Yuv { 81, 90, 240 }, Yuv { 235, 128, 128 }, Yuv { 16, 128, 128 } };
// Both tables share the stripe number as index. The bytes here run blue, green, red, alpha, so
// pure red is 0, 0, 255, 255.
const std::array<Bgra, 3> stripesBgra { Bgra { 0, 0, 255, 255 }, Bgra { 255, 255, 255, 255 }, Bgra { 0, 0, 0, 255 } };

// Integer division gives the stripe: at width 640, column 213 gives 639 / 640 = 0 and column 214
// gives 642 / 640 = 1, so the stripes start at 0, 214 and 427. The cap keeps the index inside the
// tables for an x at or past the width.
int stripeAt(int x, int width) { return std::min(2, x * 3 / width); }

// Paints the same stripes on every row in the format's own memory layout. A format without a case
// of its own is written as four bytes a pixel, so a new one with another layout needs its own
// case.
QVideoFrame frameOf(int width, int height, QVideoFrameFormat::PixelFormat format) {
    QVideoFrame frame(QVideoFrameFormat(QSize(width, height), format));
    // EXPECT and not ASSERT, because gtest's fatal assertions only compile in functions returning
    // void.
    EXPECT_TRUE(frame.map(QVideoFrame::WriteOnly));
    uchar* p0 = frame.bits(0);
    // Rows may be padded, so row addresses come from this stride and not from the width.
    const int l0 = frame.bytesPerLine(0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int s = stripeAt(x, width);
            switch (format) {
            case QVideoFrameFormat::Format_NV12: {
                p0[y * l0 + x] = stripesYuv[s][0];
                // The second plane holds one U, V pair for each 2 x 2 block: pixel (5, 3) goes to
                // row 1, bytes 4 and 5.
                uchar* uv = frame.bits(1) + (y / 2) * frame.bytesPerLine(1) + (x / 2) * 2;
                // Both columns of a pair take the chroma of the even one, so the result does not
                // depend on which is written last. At width 321 column 107 is white in luma but
                // has the red chroma of column 106; the tests sample away from such edges.
                const int pairStripe = stripeAt(x / 2 * 2, width);
                uv[0] = stripesYuv[pairStripe][1];
                uv[1] = stripesYuv[pairStripe][2];
                break;
            }
            case QVideoFrameFormat::Format_YUYV: {
                uchar* pair = p0 + y * l0 + (x / 2) * 4;
                // Two pixels share four bytes, Y U Y V: x = 5 has its pair at byte 8 and its luma
                // at byte 10.
                pair[(x % 2) * 2] = stripesYuv[s][0];
                pair[1] = stripesYuv[stripeAt(x / 2 * 2, width)][1];
                pair[3] = stripesYuv[stripeAt(x / 2 * 2, width)][2];
                break;
            }
            default:
                std::memcpy(p0 + y * l0 + x * 4, stripesBgra[s].data(), 4);
                break;
            }
        }
    frame.unmap();
    // In microseconds; the conversion test expects it back as 2.5 seconds.
    frame.setStartTime(2'500'000);
    return frame;
}

// A null pixel pointer becomes all zeros, whose alpha of 0 matches no stripe, so the comparison
// fails instead of reading through null.
Bgra imagePixel(const BgraImage& image, int x, int y) {
    const std::uint8_t* p = image.pixel(x, y);
    return p ? Bgra { p[0], p[1], p[2], p[3] } : Bgra {};
}

Color colourOf(const Bgra& bgra) { return { bgra[2] / 255.0, bgra[1] / 255.0, bgra[0] / 255.0, bgra[3] / 255.0 }; }

TEST(DesktopCameraFrames, EachFormatBecomesExactBgraAtTheConfiguredSizeWithAMirroredPreview) {
    struct Case {
        QVideoFrameFormat::PixelFormat format;
        int width;
        int height;
    };
    // The sizes cover enlarging, an equal size, odd widths and a 16:9 source. In the last, output
    // columns 0, 320 and 639 read near source columns 160, 640 and 1118, which still lie in the
    // red, white and black stripes.
    for (const auto& c : std::vector<Case> { { QVideoFrameFormat::Format_NV12, 321, 240 },
                                             { QVideoFrameFormat::Format_YUYV, 320, 240 },
                                             { QVideoFrameFormat::Format_BGRA8888, 321, 240 },
                                             { QVideoFrameFormat::Format_NV12, 640, 480 },
                                             { QVideoFrameFormat::Format_BGRX8888, 1280, 720 } }) {
        SCOPED_TRACE(testing::Message() << int(c.format) << " " << c.width << "x" << c.height);
        const auto converted = cameraFrameOf(frameOf(c.width, c.height, c.format), 640, 480);
        ASSERT_TRUE(converted.has_value());
        ASSERT_EQ(converted->image.width(), 640);
        ASSERT_EQ(converted->image.height(), 480);
        ASSERT_EQ(converted->mirroredPreview.width(), 640);
        EXPECT_DOUBLE_EQ(converted->presentationTime, 2.5);
        for (const int y : { 0, 239, 479 }) {
            EXPECT_EQ(imagePixel(converted->image, 0, y), stripesBgra[0]);
            EXPECT_EQ(imagePixel(converted->image, 320, y), stripesBgra[1]);
            EXPECT_EQ(imagePixel(converted->image, 639, y), stripesBgra[2]);
            // Mirroring sends column x to 639 - x, so 0, 320 and 639 above are found at 639, 319
            // and 0 here.
            EXPECT_EQ(converted->mirroredPreview.pixel(639, y), colourOf(stripesBgra[0]));
            EXPECT_EQ(converted->mirroredPreview.pixel(319, y), colourOf(stripesBgra[1]));
            EXPECT_EQ(converted->mirroredPreview.pixel(0, y), colourOf(stripesBgra[2]));
        }
    }
}

TEST(DesktopCameraFrames, AWideFrameLosesItsSidesAndAnInvalidFrameGivesNothing) {
    // 16:9 into 4:3: the outer eighths go, so the stripes' edges move outwards.
    const auto converted = cameraFrameOf(frameOf(1280, 720, QVideoFrameFormat::Format_BGRA8888), 640, 480);
    ASSERT_TRUE(converted.has_value());
    // Source column 160 + x * 960 / 640: the red stripe (below 426.67) ends at output column 177.
    EXPECT_EQ(imagePixel(converted->image, 177, 0), stripesBgra[0]);
    // Column 178 reads source column 160 + 267 = 427, the first white one. Without the crop, red
    // would reach output column 213, so this pair of checks tells cropping from squeezing.
    EXPECT_EQ(imagePixel(converted->image, 178, 0), stripesBgra[1]);
    EXPECT_FALSE(cameraFrameOf(QVideoFrame(), 640, 480).has_value());
}

// Without its module the camera has no device, and a session cannot be configured and says why; the reason is
// logged once (privately: it names a path).
TEST(DesktopCameraModule, WithoutItsModuleThereIsNoDeviceAndASessionSaysWhy) {
    LogCapture log;
    DesktopCamera camera("/nonexistent/tarnwick-camera.so");
    EXPECT_TRUE(camera.devices().empty());
    EXPECT_FALSE(camera.defaultDevice().has_value());
    auto session = camera.makeSession();
    EXPECT_EQ(session->configure(), CameraSetupFailure::unknown);
    EXPECT_EQ(session->configure(CameraDevice { "/dev/video0", "Camera", CameraDeviceKind::builtIn }, 640, 480), CameraSetupFailure::unknown);
    EXPECT_NE(session->failureDescription().find("tarnwick-camera.so"), std::string::npos) << session->failureDescription();
    session->startRunning();
    EXPECT_FALSE(session->isRunning());
    const auto records = log.records();
    // Several calls above need the module, so a count of one also shows that the later ones do not
    // log the error again.
    EXPECT_EQ(std::count_if(records.begin(), records.end(), [](const LogRecord& r) { return r.level == LogLevel::error && r.category == "Camera"; }), 1);
}

// Only where this machine has a video device: its first frame arrives at 640 x 480.
TEST(DesktopCameraOnThisMachine, TheFirstDeviceDeliversConvertedFrames) {
    DesktopCamera camera;
    const auto devices = camera.devices();
    if (devices.empty()) GTEST_SKIP() << "this machine has no video device";
    auto session = camera.makeSession();
    std::atomic<int> frames { 0 };
    std::atomic<int> width { 0 };
    session->onTimedFrame = [&](const CameraFrame& f) {
        // The width is stored before the count rises, so once the waiting loop sees a frame the
        // width is already set.
        width = f.image.width();
        ++frames;
    };
    ASSERT_EQ(session->configure(devices.front(), 640, 480), std::nullopt) << session->failureDescription();
    session->startRunning();
    // The loop keeps processing Qt events while it waits, and the deadline turns a silent device
    // into a failure instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (frames == 0 && std::chrono::steady_clock::now() < deadline) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // The callback holds references to the two counters, which are destroyed before the session
    // because they are declared after it, so delivery is stopped first.
    session->stopRunning();
    ASSERT_GT(frames.load(), 0);
    EXPECT_EQ(width.load(), 640);
}

}
}
