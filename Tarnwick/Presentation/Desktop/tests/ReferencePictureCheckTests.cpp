// The picture tests' check against their references: antialiasing passes, a changed glyph-sized patch or a
// new size fails with both files named and the differing region written beside the picture, a missing
// reference fails with the way to make one, and the update mode writes it instead.
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "Tests/Support/Desktop/ReferencePictures.hpp"
#include "Tests/Support/TemporaryHome.hpp"

// Qt last: its keyword macros clash with our Signal.
#include <QImage>

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// Stripes, so a shift or a patch shows.
QImage stripes(int width, int height) {
    // The bands are 6 pixels wide, dark for x 0 to 5, light for 6 to 11 and so on. The colour
    // depends on x alone, so pictures of different sizes agree wherever they overlap.
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, (x / 6) % 2 ? qRgb(240, 240, 240) : qRgb(30, 40, 60));
    return image;
}

// Fills a square whose last column is x0 + size - 1. Nothing is clipped, so the square has to lie
// inside the image.
void paint(QImage& image, int x0, int y0, int size, QRgb color) {
    for (int y = y0; y < y0 + size; ++y)
        for (int x = x0; x < x0 + size; ++x) image.setPixel(x, y, color);
}

TEST(ReferencePictureCheck, AntialiasingPassesAndAGlyphSizedChangeDoesNot) {
    const QImage reference = stripes(400, 300);
    EXPECT_TRUE(test::comparePictures(reference, reference).matches());

    QImage faint = reference;
    // Shifts red and green by 20 in every third column: 30 becomes 10 and 240 becomes 220. A
    // difference this small passes however many pixels have it.
    for (int y = 0; y < faint.height(); ++y)
        for (int x = 0; x < faint.width(); x += 3) {
            const QRgb p = faint.pixel(x, y);
            faint.setPixel(x, y, qRgb(std::abs(qRed(p) - 20), std::abs(qGreen(p) - 20), qBlue(p)));
        }
    const auto soft = test::comparePictures(reference, faint);
    EXPECT_TRUE(soft.matches()) << soft.differing;
    EXPECT_EQ(soft.largest, 20);

    QImage edges = reference;
    // The opposite case: six single pixels, 7 apart from x 50 to 85, with a strong change. They
    // are too few to count as a difference.
    for (int i = 0; i < 6; ++i) edges.setPixel(50 + 7 * i, 40, qRgb(255, 0, 0));
    EXPECT_TRUE(test::comparePictures(reference, edges).matches()) << "a few pixels of an edge may differ";

    QImage glyph = reference;
    paint(glyph, 100, 120, 12, qRgb(255, 0, 0));
    const auto changed = test::comparePictures(reference, glyph);
    EXPECT_FALSE(changed.matches());
    // The bounds include the last differing pixel: a square of 12 from 100 ends at 111, and from
    // 120 at 131.
    EXPECT_EQ(changed.left, 100);
    EXPECT_EQ(changed.top, 120);
    EXPECT_EQ(changed.right, 111);
    EXPECT_EQ(changed.bottom, 131);

    EXPECT_FALSE(test::comparePictures(reference, stripes(401, 300)).matches());
    EXPECT_TRUE(test::comparePictures(reference, reference.convertToFormat(QImage::Format_RGB32)).matches())
        << "the same pixels in another format";
}

TEST(ReferencePictureCheck, AFailureNamesBothFilesAndWritesTheDifferenceBesideThePicture) {
    const fs::path dir = test::TemporaryHome::current()->path();
    const fs::path written = dir / "sheet.png", reference = dir / "references" / "sheet.png";
    QImage picture = stripes(200, 100);
    ASSERT_TRUE(picture.save(QString::fromStdString(written.string()), "PNG"));

    // The references folder does not exist yet, so this is the missing case; the message has to
    // name the path and the script that makes the reference.
    const auto missing = test::matchesReference(written, reference);
    EXPECT_FALSE(missing);
    EXPECT_NE(std::string(missing.message()).find(reference.string()), std::string::npos) << missing.message();
    EXPECT_NE(std::string(missing.message()).find("scripts/update-pictures"), std::string::npos) << missing.message();

    fs::create_directories(reference.parent_path());
    ASSERT_TRUE(stripes(200, 100).save(QString::fromStdString(reference.string()), "PNG"));
    EXPECT_TRUE(test::matchesReference(written, reference));
    // Neither the missing reference nor the match may leave a difference picture behind, so the
    // one read further down must come from the changed patch.
    EXPECT_FALSE(fs::exists(dir / "sheet.diff.png"));

    paint(picture, 20, 30, 16, qRgb(0, 200, 0));
    ASSERT_TRUE(picture.save(QString::fromStdString(written.string()), "PNG"));
    const auto differs = test::matchesReference(written, reference);
    ASSERT_FALSE(differs);
    const std::string message = differs.message();
    EXPECT_NE(message.find(written.string()), std::string::npos) << message;
    EXPECT_NE(message.find(reference.string()), std::string::npos) << message;
    EXPECT_NE(message.find("16 × 16 at 20,30"), std::string::npos) << message;
    const QImage diff(QString::fromStdString((dir / "sheet.diff.png").string()));
    ASSERT_FALSE(diff.isNull()) << message;
    // The patch is 16 pixels high, so 32 leaves 16 for the margin above and below. The width holds
    // three such panels and 16 more: 3 × 32 + 16 = 112.
    EXPECT_EQ(diff.height(), 32) << "the region and a margin, not the whole picture";
    EXPECT_EQ(diff.width(), 3 * 32 + 16) << "the reference, the picture and the differing pixels";

    // The reference is still 200 by 100 here, so only the height differs.
    ASSERT_TRUE(stripes(200, 120).save(QString::fromStdString(written.string()), "PNG"));
    const auto resized = test::matchesReference(written, reference);
    EXPECT_FALSE(resized);
    EXPECT_NE(std::string(resized.message()).find("200 × 120"), std::string::npos) << resized.message();

    setenv("TARNWICK_UPDATE_PICTURES", "1", 1);
    const auto updated = test::matchesReference(written, reference);
    // Unset before anything is checked, so update mode cannot leak into later tests in this
    // process. The last comparison then runs as an ordinary check and proves the file was really
    // replaced.
    unsetenv("TARNWICK_UPDATE_PICTURES");
    EXPECT_TRUE(updated) << updated.message();
    EXPECT_TRUE(test::matchesReference(written, reference)) << "the reference is the new picture";
}

}
}
