#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "Platform/Desktop/DesktopImageCodec.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"

namespace tarnwick::platform::desktop {
namespace {

Bytes encoded(const QImage& image, const char* format) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return Bytes(out.begin(), out.end());
}

class DesktopImageCodecTest : public testing::Test {
protected:
    void SetUp() override { QtTextShaper::ensureApplication(); }
    DesktopImageCodec codec;
};

TEST_F(DesktopImageCodecTest, APngDecodesWithStraightAlpha) {
    QImage image(3, 2, QImage::Format_RGBA8888);
    image.fill(Qt::transparent);
    image.setPixelColor(1, 0, QColor(255, 0, 0, 128));
    image.setPixelColor(2, 1, QColor(0, 0, 255, 255));
    const auto decoded = codec.decode(encoded(image, "PNG"));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width(), 3);
    EXPECT_EQ(decoded->height(), 2);
    const Color half = decoded->pixel(1, 0);
    EXPECT_NEAR(half.red, 1, 0.01);  // not premultiplied
    EXPECT_NEAR(half.alpha, 128 / 255.0, 0.01);
    EXPECT_NEAR(decoded->pixel(2, 1).blue, 1, 0.01);
    EXPECT_EQ(decoded->pixel(0, 0).alpha, 0);
}

TEST_F(DesktopImageCodecTest, OtherFormatsTheReadersKnowDecodeToo) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(QColor(0, 255, 0));
    const auto decoded = codec.decode(encoded(image, "BMP"));
    ASSERT_TRUE(decoded);
    EXPECT_NEAR(decoded->pixel(3, 3).green, 1, 0.01);
}

TEST_F(DesktopImageCodecTest, BytesThatHoldNoImageDecodeToNothing) {
    QImage image(8, 8, QImage::Format_RGBA8888);
    image.fill(Qt::red);
    const Bytes png = encoded(image, "PNG");
    const Bytes header(png.begin(), png.begin() + 30);
    for (const Bytes& bytes : { Bytes {}, bytesOf("not a picture"), header })
        EXPECT_FALSE(codec.decode(bytes)) << bytes.size() << " bytes";
}

TEST_F(DesktopImageCodecTest, ACanvasDrawsAtItsScaleAndHandsThePictureBack) {
    auto canvas = codec.makeCanvas({ 10, 10 }, 2);
    canvas->fill(Path::rect({ 5, 0, 5, 10 }), Color::rgb(1, 0, 0));
    const Bitmap picture = canvas->snapshot();
    EXPECT_EQ(picture.width(), 20);
    EXPECT_EQ(picture.pixel(2, 2).alpha, 0);
    EXPECT_NEAR(picture.pixel(15, 2).red, 1, 0.01);
}

}
}

namespace tarnwick::platform::desktop {
namespace {

// A JPEG with an Exif orientation tag inserted after its start marker.
Bytes withOrientation(Bytes jpeg, std::uint8_t orientation) {
    const std::uint8_t app1[] = { 0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0,
                                  'M', 'M', 0x00, 0x2A, 0x00, 0x00, 0x00, 0x08,  // big-endian TIFF, IFD at 8
                                  0x00, 0x01,                                    // one entry
                                  0x01, 0x12, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, orientation, 0x00, 0x00,
                                  0x00, 0x00, 0x00, 0x00 };  // no next IFD
    jpeg.insert(jpeg.begin() + 2, std::begin(app1), std::end(app1));
    return jpeg;
}

TEST_F(DesktopImageCodecTest, AThumbnailIsScaledFromTheFullImageWithItsOrientationApplied) {
    QImage image(80, 40, QImage::Format_RGB32);
    image.fill(QColor(0, 0, 255));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) image.setPixelColor(x, y, QColor(255, 0, 0));  // the left half red
    const Bytes rotated = withOrientation(encoded(image, "JPEG"), 6);  // shown turned a quarter clockwise

    const auto stored = codec.decode(rotated);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->width(), 80) << "decoding keeps the image as stored";

    const auto thumb = codec.thumbnail(rotated, 20);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->width(), 10);
    EXPECT_EQ(thumb->height(), 20);
    EXPECT_GT(thumb->pixel(5, 3).red, 0.8) << "the left half is now on top";
    EXPECT_GT(thumb->pixel(5, 16).blue, 0.8);

    const auto small = codec.thumbnail(encoded(image, "PNG"), 256);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width(), 80) << "never enlarged";
    EXPECT_FALSE(codec.thumbnail(encoded(image, "PNG"), 256, 1000)) << "over the allocation limit";
    EXPECT_FALSE(codec.thumbnail(bytesOf("not an image"), 256));
}

}
}
