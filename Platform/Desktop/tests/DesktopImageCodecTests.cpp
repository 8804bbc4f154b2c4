/*
 * Checks image decoding, encoding, header-only sizes and thumbnails against pictures drawn with Qt
 * in memory or assembled byte by byte. The codec cases pass encoded bytes straight to the codec
 * and compare pixels or sizes. The thumbnail service cases write files to a temporary directory
 * and run the event loop until the answers arrive. Two pieces of state belong to the whole
 * process: whether Qt passes are open, and which image plugins are loaded. The test that closes
 * the passes therefore opens them again, and the plugin test runs in a child process.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "Foundation/FileSystem.hpp"
#include "Platform/Desktop/DesktopImageCodec.hpp"
#include "Platform/Desktop/DesktopThumbnails.hpp"
#include "Platform/Desktop/QtPasses.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "Platform/Desktop/tests/DesktopFixture.hpp"

namespace tarnwick::platform::desktop {
namespace {

// The format has to be named because a memory buffer has no file suffix from which Qt could work
// it out.
Bytes encoded(const QImage& image, const char* format) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return Bytes(out.begin(), out.end());
}

class DesktopImageCodecTest : public ::testing::Test {
protected:
    // The fixture's members are built before SetUp runs, so the application is ensured before a
    // test uses the codec, but not before the codec is constructed.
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
    // Premultiplied red would be 255 × 128 / 255 = 128, about 0.5, which is far outside the
    // tolerance.
    EXPECT_NEAR(half.red, 1, 0.01);  // not premultiplied
    EXPECT_NEAR(half.alpha, 128 / 255.0, 0.01);
    EXPECT_NEAR(decoded->pixel(2, 1).blue, 1, 0.01);
    EXPECT_EQ(decoded->pixel(0, 0).alpha, 0);
}

TEST_F(DesktopImageCodecTest, AJpegReadsBackOpaqueAndTheAlphaTestFollowsTheFormat) {
    QImage opaque(8, 8, QImage::Format_RGB32);
    opaque.fill(QColor(200, 40, 40));
    QImage translucent(8, 8, QImage::Format_ARGB32);
    translucent.fill(QColor(0, 0, 255, 100));
    const auto jpeg = codec.encodeJpeg(bitmapOf(translucent), 0.9);
    ASSERT_TRUE(jpeg);
    // Fatal, so that the indexing below never reads past a stream that is too short.
    ASSERT_GE(jpeg->size(), 3u);
    EXPECT_EQ((*jpeg)[0], 0xFF);
    EXPECT_EQ((*jpeg)[1], 0xD8) << "a JPEG stream";
    const auto back = codec.decode(*jpeg);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width(), 8);
    EXPECT_EQ(back->pixel(3, 3).alpha, 1) << "alpha dropped";

    EXPECT_EQ(codec.hasAlphaChannel(*jpeg), false);
    EXPECT_EQ(codec.hasAlphaChannel(encoded(opaque, "PNG")), false);
    EXPECT_EQ(codec.hasAlphaChannel(encoded(translucent, "PNG")), true);
    EXPECT_FALSE(codec.hasAlphaChannel(Bytes { 1, 2, 3 }));
    EXPECT_FALSE(codec.encodeJpeg(Bitmap(), 0.9));
}

// A store's queue still decoding as the application goes: closing waits for it, and later decodes answer
// nothing instead of reaching a Qt that is being destroyed.
TEST_F(DesktopImageCodecTest, ClosedPassesWaitForThoseOutAndDecodeNothingUntilOpenedAgain) {
    QImage image(2, 2, QImage::Format_RGBA8888);
    image.fill(Qt::red);
    const Bytes png = encoded(image, "PNG");
    std::atomic<bool> closed { false };
    // Declared outside the block so that it can be joined after the passes are gone. Joining
    // inside would deadlock: closing waits for the outer pass, and the pass would wait for the
    // join.
    std::thread closer;
    {
        // Taken before the closing thread starts, so closing is certain to find a pass out.
        const QtPass outer;
        // Checked while no thread is running yet, since returning early past a joinable
        // std::thread would terminate the process.
        ASSERT_TRUE(outer);
        closer = std::thread([&] {
            closeQtPasses();
            closed = true;
        });
        // A pass inside a held one (a lookup that reads a file) is given without a second lock.
        const QtPass inner;
        EXPECT_TRUE(inner);
        EXPECT_TRUE(codec.decode(png));
        EXPECT_FALSE(closed) << "closing returned while a pass was out";
    }
    // Leaving the block has released the inner pass and then the outer one, which is what lets
    // closeQtPasses return and this join finish.
    closer.join();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(QtPass());
    EXPECT_FALSE(codec.decode(png));
    // The bitmap is a valid single pixel, so the missing result comes from the closed passes and
    // not from the input.
    EXPECT_FALSE(codec.encodePng(Bitmap(1, 1, { 0, 0, 0, 255 })));
    // Without this, later tests in the same process would find the passes still closed and decode
    // nothing.
    openQtPasses();
    EXPECT_TRUE(codec.decode(png));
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
    // A PNG signature takes 8 bytes and the IHDR chunk 25, so the header ends at byte 33. Thirty
    // bytes stop inside that chunk's checksum.
    const Bytes header(png.begin(), png.begin() + 30);
    for (const Bytes& bytes : { Bytes {}, bytesOf("not a picture"), header })
        EXPECT_FALSE(codec.decode(bytes)) << bytes.size() << " bytes";
}

// The image-format plugins mapped into this process.
std::set<std::string> imageFormatPlugins() {
    // A library is usually mapped in several segments, each with its own line in the maps file;
    // the set folds them into one name.
    std::set<std::string> plugins;
    std::ifstream maps("/proc/self/maps");
    // The 14 skipped characters are the length of "/imageformats/", so a path ending in
    // "/imageformats/libqjpeg.so" is stored as "libqjpeg.so".
    for (std::string line; std::getline(maps, line);)
        if (const auto at = line.find("/imageformats/"); at != std::string::npos) plugins.insert(line.substr(at + 14));
    return plugins;
}

// Decodes a PNG, then a JPEG's first bytes, and says whether the PNG read and only the JPEG plugin was loaded.
bool readsLoadingOnlyThePluginsOfTheirFormats() {
    QtTextShaper::ensureApplication();
    const Bytes redPixelPng { 0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
                              0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90,
                              0x77, 0x53, 0xde, 0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8,
                              0xcf, 0xc0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0xc9, 0xfe, 0x92, 0xef, 0x00, 0x00, 0x00,
                              0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82 };
    const DesktopImageCodec codec;
    const auto png = codec.decode(redPixelPng);
    const bool pngRead = png && png->width() == 1 && png->pixel(0, 0).red > 0.99;
    // Taken between the two reads, so that a plugin loaded for the PNG is not mistaken for one
    // loaded by the JPEG.
    const auto afterPng = imageFormatPlugins();
    (void)codec.decode(Bytes { 0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 'J', 'F', 'I', 'F' });
    const auto afterJpeg = imageFormatPlugins();
    // Printed in the child process, where the names show which plugins were loaded if the
    // expectation fails.
    for (const auto& p : afterJpeg) std::fprintf(stderr, "mapped %s\n", p.c_str());
    // Qt reads PNG without a plugin, so the first set must be empty; the JPEG bytes need only
    // trigger the loading, and their decoded result is ignored.
    return pngRead && afterPng.empty() && afterJpeg.size() == 1 && afterJpeg.begin()->starts_with("libqjpeg.so");
}

// A picture's format is named by its first bytes: the first PNG loads no image-format plugin, the first JPEG
// its own alone, where a format left to recognise loads every plugin and their libraries. In a process of its
// own, so no other test has loaded one, and with its bytes written out, as Qt's writer loads them all too.
TEST(DesktopImageCodecFirstReadTest, LoadsNoPluginButTheOneThatReadsTheFormat) {
    // This style starts the test program afresh for the child and runs just this test there. A
    // plain fork would inherit the plugins that earlier tests had already mapped.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // _Exit ends the child without running exit handlers or static destructors, so the exit code
    // is the answer of the check alone.
    EXPECT_EXIT(std::_Exit(readsLoadingOnlyThePluginsOfTheirFormats() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// A PNG whose header claims `w` by `h` RGBA pixels, with no pixel data.
Bytes claimedPng(std::uint32_t w, std::uint32_t h) {
    // The CRC-32 that PNG requires, computed bit by bit. Readers check it, so a header with a
    // wrong checksum would be rejected before its size was looked at.
    auto crc = [](const Bytes& chunk) {
        std::uint32_t c = 0xFFFFFFFF;
        for (std::uint8_t b : chunk) {
            c ^= b;
            // Subtracting the low bit from zero gives a mask of all ones when the bit is 1 and
            // zero otherwise, so the polynomial is applied only for a set bit.
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
        }
        return ~c;
    };
    // PNG stores its numbers with the highest byte first: 40000 is 0x9C40 and is written as 00 00
    // 9C 40.
    auto be = [](Bytes& out, std::uint32_t v) {
        for (int i = 3; i >= 0; --i) out.push_back(std::uint8_t(v >> (8 * i)));
    };
    Bytes out { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    // The length field counts the data alone, while the checksum covers the four type letters and
    // the data. That is why the two are joined before the checksum is taken.
    auto chunk = [&](const char* type, const Bytes& data) {
        be(out, std::uint32_t(data.size()));
        Bytes typed(type, type + 4);
        typed.insert(typed.end(), data.begin(), data.end());
        out.insert(out.end(), typed.begin(), typed.end());
        be(out, crc(typed));
    };
    Bytes ihdr;
    be(ihdr, w);
    be(ihdr, h);
    // Eight bits per channel and colour type 6, which is RGBA, then the default compression,
    // filter and no interlacing. With the two sizes this makes the 13 bytes an IHDR must have.
    ihdr.insert(ihdr.end(), { 8, 6, 0, 0, 0 });
    chunk("IHDR", ihdr);
    chunk("IDAT", { 0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01 });  // an empty deflate stream
    chunk("IEND", {});
    return out;
}

TEST_F(DesktopImageCodecTest, PngAndTiffSizesComeFromTheHeader) {
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::blue);
    EXPECT_EQ(codec.pixelSize(encoded(image, "PNG")), (PixelSize { 300, 200 }));
    EXPECT_EQ(codec.pixelSize(encoded(image, "TIFF")), (PixelSize { 300, 200 })) << "the TIFF reader is installed";
    EXPECT_TRUE(codec.holdsImage(encoded(image, "TIFF")));
    // Decoded, this picture would take 40000 × 30000 × 4 bytes, about 4.8 GB, so a size can only
    // come from the header.
    EXPECT_EQ(codec.pixelSize(claimedPng(40000, 30000)), (PixelSize { 40000, 30000 })) << "nothing is decoded for it";
    for (const Bytes& bytes : { Bytes {}, bytesOf("plain words") }) EXPECT_FALSE(codec.pixelSize(bytes));
}

TEST_F(DesktopImageCodecTest, ThumbnailsAreScaledReadsWithinTheAllocationLimit) {
    QImage image(800, 400, QImage::Format_RGB32);
    image.fill(QColor(255, 0, 0));
    // The limit applies to the longer side: 800 becomes 320, a factor of 0.4, and 400 becomes 160.
    const auto thumb = codec.thumbnail(encoded(image, "PNG"), 320);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->width(), 320);
    EXPECT_EQ(thumb->height(), 160);
    EXPECT_NEAR(thumb->pixel(100, 80).red, 1, 0.01);
    const auto small = codec.thumbnail(encoded(image.scaled(40, 20), "TIFF"), 320);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width(), 40) << "never scaled up";
    // 40000 × 30000 RGBA is far past the allocation limit: its size reads, its picture does not.
    EXPECT_FALSE(codec.thumbnail(claimedPng(40000, 30000), 320));
    const Bytes png = encoded(image, "PNG");
    // Forty bytes hold the complete 33-byte header and part of the next chunk's start, so the size
    // is readable but there are no pixels to scale.
    EXPECT_FALSE(codec.thumbnail(Bytes(png.begin(), png.begin() + 40), 320)) << "truncated";
}

TEST_F(DesktopImageCodecTest, APngEncodedDecodesToTheSamePixels) {
    platform::Bitmap bitmap(2, 1, { 255, 0, 0, 255, 0, 0, 255, 128 });
    const auto png = codec.encodePng(bitmap);
    ASSERT_TRUE(png);
    EXPECT_EQ(codec.pixelSize(*png), (PixelSize { 2, 1 }));
    const auto back = codec.decode(*png);
    ASSERT_TRUE(back);
    EXPECT_EQ(std::vector<std::uint8_t>(back->pixels(), back->pixels() + 8), (std::vector<std::uint8_t> { 255, 0, 0, 255, 0, 0, 255, 128 }));
    EXPECT_FALSE(codec.encodePng(platform::Bitmap {}));
}

using DesktopThumbnailsTest = test::DesktopFixture;

TEST_F(DesktopThumbnailsTest, ImageFilesGiveThumbnailsOfAtMostThreeHundredTwentyPixelsAndOthersNone) {
    // The process id keeps test runs that share the temporary directory from writing over each
    // other's files.
    const auto dir = std::filesystem::temp_directory_path() / ("thumbs-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    QImage image(1000, 500, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(QString::fromStdString((dir / "photo.png").string())));
    std::ofstream(dir / "notes.txt") << "words";
    // Real PNG content under a text name, to show that the name decides whether a file gets a
    // thumbnail.
    std::filesystem::copy_file(dir / "photo.png", dir / "photo-named.txt");
    DesktopThumbnails thumbnails(std::make_shared<DesktopImageCodec>());
    std::map<std::string, std::optional<Bitmap>> answers;
    // Keeps the handles until the test ends, so none is dropped while its request is still
    // waiting.
    std::vector<Cancellable> requests;
    for (const char* name : { "photo.png", "notes.txt", "photo-named.txt", "missing.png" })
        requests.push_back(thumbnails.generate({ dir / name, { 160, 160 }, 2 }, [&answers, name](std::optional<Bitmap> b) { answers[name] = std::move(b); }));
    bool cancelledAnswered = false;
    // Cancelled before the loop runs again. The flag is read only after the other four requests
    // have answered, which gives a stray answer time to show itself.
    thumbnails.generate({ dir / "photo.png", { 160, 160 }, 2 }, [&](std::optional<Bitmap>) { cancelledAnswered = true; }).cancel();
    // Files without a thumbnail must answer too, with an empty optional, or the count would never
    // reach four.
    ASSERT_TRUE(waitFor([&] { return answers.size() == 4; }));
    ASSERT_TRUE(answers["photo.png"]);
    // 160 at scale 2 allows 320 pixels, and the 1000 × 500 picture shrinks to 320 × 160.
    EXPECT_EQ(answers["photo.png"]->width(), 320);
    EXPECT_EQ(answers["photo.png"]->height(), 160);
    EXPECT_FALSE(answers["notes.txt"]);
    EXPECT_FALSE(answers["photo-named.txt"]) << "only image files";
    EXPECT_FALSE(answers["missing.png"]);
    EXPECT_FALSE(cancelledAnswered);
    std::filesystem::remove_all(dir);
}

// This process's threads, and those of them with this name.
int threadsOfThisProcess(const char* named = nullptr) {
    // Linux lists each thread as a directory under /proc/self/task, with its name in the comm
    // file. If the list cannot be opened, the error code makes the loop end at once and the count
    // is 0.
    int count = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        // Adds 1 for a match. A thread that ends between the listing and the read gives an empty
        // name, so it still counts in the total but not under a name.
        count += !named || comm == named;
    }
    return count;
}

// The workers start with a request and end when none is left: a quiet app holds no thumbnail thread.
TEST_F(DesktopThumbnailsTest, WorkersLiveOnlyWhileThereAreRequests) {
    const auto dir = std::filesystem::temp_directory_path() / ("thumbs-idle-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    QImage image(64, 32, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(QString::fromStdString((dir / "photo.png").string())));
    const int before = threadsOfThisProcess();
    DesktopThumbnails thumbnails(std::make_shared<DesktopImageCodec>());
    EXPECT_LE(threadsOfThisProcess(), before) << "no worker before the first request";
    // The second round shows that workers start again after the first round's have all ended.
    for (int round = 0; round < 2; ++round) {
        std::optional<Bitmap> answer;
        bool answered = false;
        const Cancellable request = thumbnails.generate({ dir / "photo.png", { 32, 32 }, 1 }, [&](std::optional<Bitmap> b) {
            answer = std::move(b);
            answered = true;
        });
        ASSERT_TRUE(waitFor([&] { return answered; })) << round;
        EXPECT_TRUE(answer) << round;
        // Polled rather than checked once, because a worker may still be finishing when its answer
        // arrives.
        EXPECT_TRUE(waitFor([] { return threadsOfThisProcess("thumbnails") == 0; })) << "ended with the work, " << round;
    }
    std::filesystem::remove_all(dir);
}

TEST_F(DesktopImageCodecTest, ACanvasDrawsAtItsScaleAndHandsThePictureBack) {
    auto canvas = codec.makeCanvas({ 10, 10 }, 2);
    // At scale 2 the rectangle from x = 5 to 10 covers pixel columns 10 to 19, so column 2 stays
    // clear and column 15 is red.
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
    // The segment length 0x22 is 34: 2 bytes for the length itself, 6 for the Exif mark and 26 of
    // TIFF data (8 header, 2 count, 12 entry, 4 next offset). Adding an entry means changing it.
    const std::uint8_t app1[] = { 0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0,
                                  'M', 'M', 0x00, 0x2A, 0x00, 0x00, 0x00, 0x08,  // big-endian TIFF, IFD at 8
                                  0x00, 0x01,                                    // one entry
                                  0x01, 0x12, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, orientation, 0x00, 0x00,
                                  0x00, 0x00, 0x00, 0x00 };  // no next IFD
    // A JPEG's start marker is two bytes long, so the input must hold at least those.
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
    // Turned, the 80 × 40 image is shown as 40 × 80, and a limit of 20 on the longer side gives 10
    // × 20.
    EXPECT_EQ(thumb->width(), 10);
    EXPECT_EQ(thumb->height(), 20);
    // The colours meet at row 10. Rows 3 and 16 lie well away from it, and 0.8 leaves room for
    // JPEG loss and for blending during scaling.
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
