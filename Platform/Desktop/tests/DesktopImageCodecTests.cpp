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
