/*
 * Judges a picture file against its reference by decoding both to the same pixel format and
 * counting the pixels whose channels lie too far apart. The canvas overload writes the file and
 * hands it to the one-path overload, which derives the reference's path from the running test, and
 * the two-path overload does the work. That one ends in success, in a rewritten reference when
 * updating is switched on, or in a failure whose text tells apart a missing, unreadable,
 * differently sized and differing reference.
 */
#include "Tests/Support/Desktop/ReferencePictures.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <system_error>

#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Tests/Support/BuildFolder.hpp"

// Qt last: its keyword macros clash with our Signal.
#include <QColor>
#include <QImage>
#include <QPainter>

namespace tarnwick::test {

namespace fs = std::filesystem;

namespace {

// A file that cannot be read comes back as a null image, which callers must test before using its
// size or pixels.
QImage loadPicture(const fs::path& file) {
    QImage image(QString::fromStdString(file.string()));
    return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32);
}

// Unset, empty and "0" all mean no; any other value, even "false", switches updating on.
bool updatingReferences() {
    const char* update = std::getenv("TARNWICK_UPDATE_PICTURES");
    return update && *update && std::string(update) != "0";
}

// Outside a running test there is no test info, and the fixed folder name stands in.
std::string suiteFolderName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info ? info->test_suite_name() : "Unsuited";
}

std::string sizeText(const QImage& image) { return std::to_string(image.width()) + " × " + std::to_string(image.height()); }

// The reference, the picture and the differing pixels in red over the faded picture, side by side, cut to the
// region that differs (and a margin).
QImage differenceImage(const QImage& reference, const QImage& written, const PictureDifference& d) {
    constexpr int margin = 8;
    // The corners are inclusive, as the bounds in `d` are. Bounds from 10,10 to 12,12 grow to 2,2
    // to 20,20, a box of 19 × 19, unless the picture's edge cuts it. Clipping to one picture is
    // enough because both have the same size here.
    const QRect box = QRect(QPoint(d.left, d.top), QPoint(d.right, d.bottom)).adjusted(-margin, -margin, margin, margin)
                          .intersected(written.rect());
    // Three panels with two gaps of 8 pixels: a box 19 wide gives 19 * 3 + 16 = 73. The gaps keep
    // the magenta fill.
    QImage out(box.width() * 3 + 16, box.height(), QImage::Format_ARGB32);
    out.fill(QColor(255, 0, 255));
    QPainter painter(&out);
    painter.drawImage(QPoint(0, 0), reference, box);
    painter.drawImage(QPoint(box.width() + 8, 0), written, box);
    // The painter has to let go of the image before setPixel changes it directly below.
    painter.end();
    const int maskX = 2 * box.width() + 16;
    for (int y = 0; y < box.height(); ++y)
        for (int x = 0; x < box.width(); ++x) {
            const QRgb a = reference.pixel(box.x() + x, box.y() + y), b = written.pixel(box.x() + x, box.y() + y);
            const int far = std::max({ std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                                       std::abs(qAlpha(a) - qAlpha(b)) });
            // Fades the picture to greys between 32 and 95, so that red pixels stand out on light
            // and dark areas alike.
            const int grey = qGray(b) / 4 + 32;
            out.setPixel(maskX + x, y, far > pictureChannelThreshold ? qRgb(255, 0, 0) : qRgb(grey, grey, grey));
        }
    return out;
}

std::string updateHint() {
    return "; if the change is meant, run scripts/update-pictures and look at the new reference before committing it";
}

} // namespace

// Pictures of different sizes are not compared pixel by pixel: the result has `sameSize` false and
// its counts and bounds at their defaults, and `matches()` is false.
PictureDifference comparePictures(const QImage& reference, const QImage& written) {
    PictureDifference d;
    if (reference.size() != written.size()) {
        d.sameSize = false;
        return d;
    }
    const QImage a = reference.convertToFormat(QImage::Format_ARGB32), b = written.convertToFormat(QImage::Format_ARGB32);
    const long total = long(a.width()) * a.height();
    // 1920 × 1080 is 2,073,600 pixels and allows 103; 200 × 100 would allow 1 and is raised to 8.
    d.allowed = std::max(8L, total / 20000);
    // Left and top start past the last column and row, so the first differing pixel always lowers
    // them; right and bottom start at -1 for the same reason.
    d.left = a.width();
    d.top = a.height();
    for (int y = 0; y < a.height(); ++y) {
        const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (ra[x] == rb[x]) continue;
            const int far = std::max({ std::abs(qRed(ra[x]) - qRed(rb[x])), std::abs(qGreen(ra[x]) - qGreen(rb[x])),
                                       std::abs(qBlue(ra[x]) - qBlue(rb[x])), std::abs(qAlpha(ra[x]) - qAlpha(rb[x])) });
            // Taken before the threshold test, so `largest` can be above zero while `differing` is
            // 0: a channel 24 off shows up here, and one 25 off is also counted below.
            d.largest = std::max(d.largest, far);
            if (far <= pictureChannelThreshold) continue;
            ++d.differing;
            d.left = std::min(d.left, x);
            d.top = std::min(d.top, y);
            d.right = std::max(d.right, x);
            d.bottom = std::max(d.bottom, y);
        }
    }
    // Without a differing pixel left and top would still hold the width and height; 0 with -1 on
    // the other side describes an empty region.
    if (d.differing == 0) d.left = d.top = 0;
    return d;
}

fs::path referencePicturesFolder() { return fs::path(TARNWICK_SOURCE_DIR) / "Tests" / "Pictures"; }

::testing::AssertionResult matchesReference(const fs::path& written) {
    return matchesReference(written, referencePicturesFolder() / suiteFolderName() / written.filename());
}

::testing::AssertionResult matchesReference(const fs::path& written, const fs::path& reference) {
    // "a.png" gets "a.diff.png". The one from an earlier run goes first, so that a passing test
    // leaves no outdated difference behind.
    fs::path diff = written;
    diff.replace_extension(".diff.png");
    std::error_code ignored;
    fs::remove(diff, ignored);

    const QImage picture = loadPicture(written);
    if (picture.isNull()) return ::testing::AssertionFailure() << "the picture " << written << " was not written or cannot be read";
    const bool haveReference = fs::exists(reference, ignored);
    const QImage expected = haveReference ? loadPicture(reference) : QImage();
    // A missing or unreadable reference is treated like one of another size: it cannot match, and
    // the branches below find out which case it was.
    const PictureDifference d = expected.isNull() ? PictureDifference { .sameSize = false } : comparePictures(expected, picture);
    if (d.matches()) return ::testing::AssertionSuccess();

    // Reached after the match test, so a reference that still matches within the tolerance is not
    // rewritten by an update run.
    if (updatingReferences()) {
        // QImage::save reports just true or false, so its failure is turned into an error code
        // that shares the message with a failed folder creation.
        std::error_code error;
        fs::create_directories(reference.parent_path(), error);
        // Compressed harder than the tests write them: the references are kept in the repository.
        if (!error && !QImage(QString::fromStdString(written.string())).save(QString::fromStdString(reference.string()), "PNG", 0))
            error = std::make_error_code(std::errc::io_error);
        if (error) return ::testing::AssertionFailure() << "could not write the reference " << reference << ": " << error.message();
        std::printf("updated reference picture %s\n", reference.string().c_str());
        return ::testing::AssertionSuccess();
    }
    if (!haveReference)
        return ::testing::AssertionFailure() << "the picture " << written << " has no reference " << reference
                                             << ": run scripts/update-pictures, look at the picture and commit it";
    // The order of these checks matters: the size text needs a readable reference, and the
    // difference image needs two pictures of equal size.
    if (expected.isNull()) return ::testing::AssertionFailure() << "the reference " << reference << " cannot be read" << updateHint();
    if (!d.sameSize)
        return ::testing::AssertionFailure() << "the picture " << written << " is " << sizeText(picture) << " but its reference "
                                             << reference << " is " << sizeText(expected) << updateHint();
    const bool diffWritten = differenceImage(expected, picture, d).save(QString::fromStdString(diff.string()), "PNG");
    std::ostringstream region;
    // The bounds are inclusive, hence the + 1: left 10 and right 12 are 3 columns.
    region << d.right - d.left + 1 << " × " << d.bottom - d.top + 1 << " at " << d.left << "," << d.top;
    return ::testing::AssertionFailure() << "the picture " << written << " differs from its reference " << reference << ": "
                                         << d.differing << " pixels differ by more than " << pictureChannelThreshold << " of 255 (at most "
                                         << d.allowed << " may; the largest difference is " << d.largest << ") in the region "
                                         << region.str() << "; "
                                         << (diffWritten ? "the reference, the picture and the differing pixels are in " + diff.string()
                                                         : "the difference could not be written to " + diff.string())
                                         << updateHint();
}

::testing::AssertionResult matchesReference(platform::desktop::QPainterCanvas& canvas, const std::string& file) {
    // A subfolder in `file` counts for the written picture alone, since the reference is looked up
    // by the bare file name.
    const fs::path written = buildFolder() / file;
    if (!canvas.writePng(written)) return ::testing::AssertionFailure() << "could not write the picture " << written;
    return matchesReference(written);
}

} // namespace tarnwick::test
