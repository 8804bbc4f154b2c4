// The canvas's blur against the gaussian it stands for, on the fast path and on the reduced copy.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Desktop/ImageBlur.hpp"

namespace tarnwick::platform::desktop {
namespace {

// A red square of side `side` centred in a transparent `size` × `size` image.
QImage square(int size, int side) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const int from = (size - side) / 2;
    for (int y = from; y < from + side; ++y)
        for (int x = from; x < from + side; ++x) image.setPixel(x, y, qRgba(255, 0, 0, 255));
    return image;
}

// The share of a gaussian of deviation `sigma` that falls in [a, b) when centred at `x`.
double coverage(double x, double a, double b, double sigma) {
    const double r = sigma * std::sqrt(2.0);
    return 0.5 * (std::erf((b - x) / r) - std::erf((a - x) / r));
}

TEST(ImageBlur, FollowsTheGaussianItStandsForAndKeepsItsMassAndPremultipliedColour) {
    struct Case {
        double sigma;
        int size, side;
    };
    // 3 runs at full size; 12 and 30 on a smaller copy.
    for (const Case c : { Case { 3, 120, 30 }, Case { 12, 320, 80 }, Case { 30, 600, 160 } }) {
        SCOPED_TRACE(c.sigma);
        QImage image = square(c.size, c.side);
        blurImage(image, c.sigma);
        ASSERT_EQ(image.size(), QSize(c.size, c.size));
        const double a = (c.size - c.side) / 2.0, b = a + c.side;
        double mass = 0, worst = 0;
        for (int y = 0; y < c.size; ++y)
            for (int x = 0; x < c.size; ++x) {
                const QRgb px = image.pixel(x, y);
                EXPECT_LE(qRed(px), qAlpha(px) + 1);
                ASSERT_LE(qGreen(px), 1);
                mass += qAlpha(px) / 255.0;
                const double expected = coverage(x + 0.5, a, b, c.sigma) * coverage(y + 0.5, a, b, c.sigma);
                worst = std::max(worst, std::abs(qAlpha(px) / 255.0 - expected));
            }
        EXPECT_NEAR(mass, double(c.side) * c.side, 0.03 * c.side * c.side);
        EXPECT_LT(worst, 0.06);
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "nothing reaches a far corner";
    }
}

// Premultiplied noise, the same for the same seed.
QImage imageBlurNoise(int w, int h, unsigned seed) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int a = int(seed >> 24), r = int((seed >> 16) & 0xFF) * a / 255, g = int((seed >> 8) & 0xFF) * a / 255;
            image.setPixel(x, y, qRgba(r, g, a / 2, a));
        }
    return image;
}

// `image` with its colour cleared: a black shadow's alpha alone.
// An alpha image as the pixels it stands for: black at each alpha, premultiplied.
QImage pixelsOf(const QImage& alpha) {
    EXPECT_EQ(alpha.format(), QImage::Format_Alpha8);
    QImage out(alpha.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < alpha.height(); ++y)
        for (int x = 0; x < alpha.width(); ++x) reinterpret_cast<std::uint32_t*>(out.scanLine(y))[x] = std::uint32_t(alpha.constScanLine(y)[x]) << 24;
    return out;
}

QImage alphaAlone(QImage image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgba(0, 0, 0, qAlpha(image.pixel(x, y))));
    return image;
}

// An image of noise `w` × `h` blurred at `sigma`, of which `part` is looked at; with its alpha alone, or every channel.
struct PartCase {
    int w, h;
    double sigma;
    QRect part;
    bool alphaOnly { true };
    // For a failure's trace.
    std::string described() const {
        return (testing::Message() << w << "x" << h << " sigma " << sigma << " part " << part.x() << "," << part.y() << " " << part.width() << "x"
                                   << part.height())
            .GetString();
    }
};

// The box passes' windows are centred and the pixels beyond the edges count alike on both sides, so a
// mirrored image blurs to the mirrored blur, pixel for pixel: a window one pixel off, or an edge read wrongly,
// breaks it. Images narrower than the boxes are among the cases; all blur at full resolution.
TEST(ImageBlur, AMirroredImageBlursToTheMirroredBlur) {
    struct Case {
        int w, h;
        double sigma;
    };
    for (const Case c : { Case { 61, 37, 2.5 }, Case { 9, 40, 3.6 }, Case { 5, 3, 3.9 }, Case { 1, 1, 1 }, Case { 90, 50, 7.5 } }) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " sigma " << c.sigma);
        const QImage noise = imageBlurNoise(c.w, c.h, unsigned(c.w * 31 + c.h));
        QImage blurred = noise;
        blurImage(blurred, c.sigma);
        for (const bool across : { true, false }) {
            QImage mirrored = noise.mirrored(across, !across);
            blurImage(mirrored, c.sigma);
            EXPECT_EQ(mirrored, blurred.mirrored(across, !across)) << (across ? "left to right" : "top to bottom");
        }
    }
}

// Three box passes each way done the plain way: every pixel the rounded average of its window, pixels beyond the
// edges clear, channel by channel.
QImage imageBlurReference(QImage image, double sigma) {
    int narrow = int(std::floor(std::sqrt(12 * sigma * sigma / 3 + 1)));
    if (narrow % 2 == 0) --narrow;
    narrow = std::max(1, narrow);
    const int narrowPasses = int(std::lround((12 * sigma * sigma - 3.0 * narrow * narrow - 12.0 * narrow - 9) / (-4.0 * narrow - 4)));
    const int w = image.width(), h = image.height();
    for (int k = 0; k < 3; ++k) {
        const int box = std::max(1, ((k < narrowPasses ? narrow : narrow + 2) - 1) / 2);
        const std::uint64_t span = 2 * box + 1, inverse = ((std::uint64_t(1) << 24) + span / 2) / span;
        for (const bool across : { true, false }) {
            QImage out = image;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    QRgb px = 0;
                    for (int shift = 0; shift < 32; shift += 8) {
                        std::uint64_t sum = 0;
                        for (int d = -box; d <= box; ++d) {
                            const int u = across ? x + d : x, v = across ? y : y + d;
                            if (u >= 0 && u < w && v >= 0 && v < h) sum += (image.pixel(u, v) >> shift) & 0xFF;
                        }
                        px |= QRgb(std::min<std::uint64_t>(255, (sum * inverse + (1u << 23)) >> 24)) << shift;
                    }
                    out.setPixel(x, y, px);
                }
            image = out;
        }
    }
    return image;
}

// The passes give, pixel for pixel, what averaging each window does: noise in every channel, and a black shadow's
// alpha alone, at sizes narrower and wider than the boxes.
TEST(ImageBlur, GivesEachWindowsRoundedAverage) {
    struct Case {
        int w, h;
        double sigma;
        bool alphaOnly;
    };
    for (const Case c : { Case { 61, 37, 2.5, false }, Case { 5, 3, 3.9, false }, Case { 40, 70, 7, true }, Case { 1, 9, 1.5, true }, Case { 35, 28, 1, true },
                          Case { 203, 11, 6, true } }) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " sigma " << c.sigma);
        QImage noise = imageBlurNoise(c.w, c.h, unsigned(c.w * 7 + c.h));
        if (c.alphaOnly) noise = alphaAlone(noise);
        QImage blurred = noise;
        blurImage(blurred, c.sigma);
        EXPECT_EQ(blurred, imageBlurReference(noise, c.sigma));
    }
}

// A part blurred alone holds, pixel for pixel, what blurring the whole image gives there: parts inside, at each
// edge, one pixel wide, the whole image, and beyond it; noise in every channel and an alpha alone.
TEST(ImageBlur, APartBlursAsTheWholeImageDoesThere) {
    using Case = PartCase;
    for (const Case c : { Case { 80, 60, 3.5, QRect(30, 20, 12, 9), true }, Case { 80, 60, 2, QRect(0, 0, 9, 60), false },
                          Case { 80, 60, 3.9, QRect(70, 51, 30, 30), true }, Case { 40, 30, 1.2, QRect(17, 0, 1, 1), false },
                          Case { 7, 5, 3, QRect(0, 0, 7, 5), false }, Case { 50, 40, 4, QRect(-5, 12, 20, 3), true } }) {
        SCOPED_TRACE(c.described());
        QImage noise = imageBlurNoise(c.w, c.h, unsigned(c.w * 5 + c.h));
        if (c.alphaOnly) noise = alphaAlone(noise);
        QImage whole = noise, part = noise;
        blurImage(whole, c.sigma);
        blurImagePart(part, c.sigma, c.part);
        const QRect r = c.part & noise.rect();
        EXPECT_EQ(part.copy(r), whole.copy(r));
        const int beside = r.right() + 1 < c.w ? r.right() + 1 : r.left() - 1;
        if (beside >= 0) EXPECT_EQ(part.pixel(beside, r.top()), noise.pixel(beside, r.top())) << "what lies outside the part is left";
    }
}

// An alpha blurred alone, from its rows, gives what blurring an image that holds nothing else gives in the part:
// on the narrow boxes' lanes and the wider boxes' sums, unblurred, clear, in part and beyond the edges, and on the
// smaller copy a wide blur runs on (Qt's smooth scaling both ways), where the image is large enough for one.
TEST(ImageBlur, AnAlphaBlurredAloneGivesWhatTheImageOfItGives) {
    const auto alone = [](const QImage& alpha, double sigma, const QRect& part) {
        return pixelsOf(blurAlphaPart(alpha.size(), sigma, part, [&](int y, std::uint8_t* row) {
            for (int x = 0; x < alpha.width(); ++x) row[x] = std::uint8_t(qAlpha(alpha.pixel(x, y)));
        }));
    };
    using Case = PartCase;
    for (const Case c : { Case { 90, 70, 2.5, QRect(0, 0, 90, 70) }, Case { 90, 70, 2.5, QRect(13, 0, 60, 41) }, Case { 61, 37, 3.9, QRect(0, 0, 61, 37) },
                          Case { 61, 37, 3.9, QRect(50, 30, 20, 20) }, Case { 40, 30, 0.2, QRect(5, 6, 20, 10) }, Case { 33, 3, 1, QRect(-4, -2, 40, 9) },
                          Case { 17, 19, 1.5, QRect(0, 0, 17, 19) }, Case { 97, 61, 9, QRect(0, 0, 97, 61) }, Case { 301, 127, 15, QRect(0, 0, 301, 127) },
                          Case { 301, 127, 15, QRect(40, 3, 200, 100) }, Case { 203, 98, 40, QRect(0, 0, 203, 98) }, Case { 7, 40, 9, QRect(0, 0, 7, 40) } }) {
        SCOPED_TRACE(c.described());
        const QImage alpha = alphaAlone(imageBlurNoise(c.w, c.h, unsigned(c.w * 3 + c.h)));
        QImage whole = alpha;
        blurImagePart(whole, c.sigma, c.part);
        EXPECT_EQ(alone(alpha, c.sigma, c.part), whole.copy(c.part));
    }
    // A clear alpha, on the lanes and on the smaller copy, blurs to clear.
    for (const double sigma : { 2.0, 12.0 }) {
        QImage clear(120, 80, QImage::Format_ARGB32_Premultiplied);
        clear.fill(Qt::transparent);
        EXPECT_EQ(alone(clear, sigma, QRect(10, 10, 100, 60)), clear.copy(10, 10, 100, 60)) << sigma;
    }
    // Clear but for one pixel at a row's first or last column, or one faint one: not clear, it blurs as the image does.
    for (const QPoint dot : { QPoint(0, 40), QPoint(119, 40), QPoint(60, 0), QPoint(119, 79) })
        for (const int a : { 255, 1 })
            for (const double sigma : { 0.2, 2.0, 3.9 }) {
                QImage lone(120, 80, QImage::Format_ARGB32_Premultiplied);
                lone.fill(Qt::transparent);
                lone.setPixel(dot, qRgba(0, 0, 0, a));
                QImage whole = lone;
                blurImagePart(whole, sigma, lone.rect());
                EXPECT_EQ(alone(lone, sigma, lone.rect()), whole) << dot.x() << "," << dot.y() << " alpha " << a << " sigma " << sigma;
            }
}

// A shadow's alpha: clear around a block of 255 with a soft edge, a band of one grey reaching the right edge, and a
// lone dip inside; long runs of equal bytes, broken and ending at every place a run can.
QImage shadowLike(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int inset = std::min({ x, y, w - 1 - x, h - 1 - y });
            int a = std::clamp((inset - w / 9) * 60, 0, 255);
            if (y == h / 3 && x > w / 2) a = 97;
            if (x == w / 2 + 1 && y == h / 2) a = 254;
            image.setPixel(x, y, qRgba(0, 0, 0, a));
        }
    return image;
}

// On the smaller copy a wide blur runs on, a shadow's alpha blurred alone gives, byte for byte, what Qt's scaling
// both ways around the blur gives: at awkward sizes and each reduction, whole and in parts.
TEST(ImageBlur, AShadowsRunsScaleAsQtScalesThem) {
    using Case = PartCase;
    for (const Case c : { Case { 157, 61, 9, QRect(0, 0, 157, 61) }, Case { 301, 127, 15, QRect(0, 0, 301, 127) }, Case { 301, 127, 15, QRect(77, 5, 151, 90) },
                          Case { 518, 333, 22, QRect(0, 0, 518, 333) }, Case { 203, 98, 40, QRect(0, 0, 203, 98) }, Case { 33, 41, 32, QRect(-3, 2, 40, 30) },
                          Case { 640, 45, 29, QRect(0, 0, 640, 45) } }) {
        SCOPED_TRACE(c.described());
        const QImage alpha = shadowLike(c.w, c.h);
        QImage whole = alpha;
        blurImagePart(whole, c.sigma, c.part);
        const QImage alone = pixelsOf(blurAlphaPart(alpha.size(), c.sigma, c.part, [&](int y, std::uint8_t* row) {
            for (int x = 0; x < alpha.width(); ++x) row[x] = std::uint8_t(qAlpha(alpha.pixel(x, y)));
        }));
        EXPECT_EQ(alone, whole.copy(c.part));
    }
}

// A shadow's alpha (see shadowLike) in every channel, with rows that differ from the row before in one byte, at
// the first and last columns and on each side of where sixteen, thirty-two and sixty-four bytes end.
QImage shadowWithSpans(int w, int h) {
    QImage image = shadowLike(w, h);
    const int columns[] = { 0, 15, 16, 31, 32, 63, 64, 65, w / 2, w - 17, w - 16, w - 1 };
    int k = 0;
    for (int y = 2; y < h; y += 3, ++k) {
        const int x = std::clamp(columns[k % std::size(columns)], 0, w - 1);
        image.setPixel(x, y, qRgba(0, 0, 0, (qAlpha(image.pixel(x, y)) + 77) % 256));
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int a = qAlpha(image.pixel(x, y));
            image.setPixel(x, y, qRgba(a, a / 2, a / 3, a));
        }
    return image;
}

// A wide blur's part, made on the smaller copy's grid of the whole area from only the pixels it reads, holds byte for
// byte what blurring the whole area and cutting the part out gives: noise in every channel, and runs of one colour
// broken here and there (see shadowWithSpans), at odd sizes, at an offset in a larger image, at each reduction,
// parts inside, at every edge, one pixel, whole and reaching beyond.
TEST(ImageBlur, AWideBlursPartIsTheWholeBlursPart) {
    struct Case {
        int w, h;  // the area's, which stands at (7, 5) in an image two larger each way than it
        double sigma;
        QRect part;
        bool runs { false };
    };
    for (const Case c : { Case { 301, 127, 15, QRect(40, 3, 200, 100) }, Case { 301, 127, 15, QRect(0, 0, 301, 127) }, Case { 157, 61, 8, QRect(150, 54, 7, 7) },
                          Case { 1021, 665, 12.5, QRect(401, 233, 333, 211) }, Case { 1021, 665, 12.5, QRect(0, 600, 90, 65) },
                          Case { 203, 98, 40, QRect(101, 0, 1, 98) }, Case { 97, 61, 9, QRect(96, 60, 1, 1) }, Case { 518, 333, 22, QRect(-9, 17, 60, 400) },
                          Case { 640, 45, 29, QRect(311, 20, 329, 25) }, Case { 33, 41, 32, QRect(3, 2, 27, 30) },
                          Case { 1021, 665, 12.5, QRect(37, 41, 947, 583), true }, Case { 301, 127, 15, QRect(0, 0, 301, 127), true },
                          Case { 518, 333, 22, QRect(200, 100, 318, 233), true }, Case { 157, 61, 8, QRect(3, 50, 150, 11), true } }) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " sigma " << c.sigma << " part " << c.part.x() << "," << c.part.y() << " "
                                        << c.part.width() << "x" << c.part.height());
        const QImage image = c.runs ? shadowWithSpans(c.w + 9, c.h + 7) : imageBlurNoise(c.w + 9, c.h + 7, unsigned(c.w * 11 + c.h));
        const QRect area(7, 5, c.w, c.h);
        QImage whole = image.copy(area);
        blurImage(whole, c.sigma);
        const std::optional<QRect> reads = reducedBlurReads(area.size(), c.sigma, c.part);
        ASSERT_TRUE(reads);
        EXPECT_TRUE(QRect(0, 0, c.w, c.h).contains(*reads));
        const QImage part = reducedBlurPart(image, area, c.sigma, c.part);
        ASSERT_EQ(part.size(), c.part.size());
        const QRect inside = c.part & QRect(0, 0, c.w, c.h);
        EXPECT_EQ(part.copy(inside.translated(-c.part.topLeft())), whole.copy(inside));
        // What it reads is all it depends on: noise beyond it changes nothing.
        QImage elsewhere = image;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (!reads->translated(area.topLeft()).contains(x, y)) elsewhere.setPixel(x, y, qRgba(0, 0, 90, 200));
        EXPECT_EQ(reducedBlurPart(elsewhere, area, c.sigma, c.part), part);
    }
    // A blur on the image itself has no part made so.
    EXPECT_FALSE(reducedBlurReads(QSize(300, 200), 3.9, QRect(10, 10, 20, 20)));
    EXPECT_FALSE(reducedBlurReads(QSize(30, 7), 9, QRect(0, 0, 5, 5))) << "too small for a smaller copy";
}

// Rows that read as the row before did in all or most of their bytes (a shadow's middle and clear outside, one byte
// changed here and there) are blurred, byte for byte, as averaging each window does: on the narrow boxes' lanes and
// the wider boxes' sums, at widths about the lanes' sizes, whole and in parts.
TEST(ImageBlur, RowsThatRepeatTheRowBeforeBlurAsEachWindowAverages) {
    using Case = PartCase;
    for (const Case c : { Case { 130, 47, 1.5, QRect(0, 0, 130, 47) }, Case { 200, 40, 2.5, QRect(0, 0, 200, 40) }, Case { 200, 40, 2.5, QRect(17, 9, 150, 20) },
                          Case { 65, 30, 3, QRect(0, 0, 65, 30) }, Case { 17, 25, 1, QRect(0, 0, 17, 25) }, Case { 150, 36, 3.9, QRect(0, 0, 150, 36) },
                          Case { 97, 33, 3.5, QRect(40, 3, 57, 28) }, Case { 16, 21, 3.9, QRect(0, 0, 16, 21) } }) {
        SCOPED_TRACE(c.described());
        const QImage image = shadowWithSpans(c.w, c.h);
        const QImage reference = imageBlurReference(image, c.sigma);
        QImage whole = image, part = image;
        blurImage(whole, c.sigma);
        EXPECT_EQ(whole, reference);
        blurImagePart(part, c.sigma, c.part);
        EXPECT_EQ(part.copy(c.part), reference.copy(c.part));
        const QImage alpha = alphaAlone(image);
        const QImage alone = pixelsOf(blurAlphaPart(alpha.size(), c.sigma, c.part, [&](int y, std::uint8_t* row) {
            for (int x = 0; x < alpha.width(); ++x) row[x] = std::uint8_t(qAlpha(alpha.pixel(x, y)));
        }));
        EXPECT_EQ(alone, alphaAlone(reference).copy(c.part));
    }
}

// A shadow of one value inside, clear outside, with one slanted side: each row differs from the row before only near
// that side, and where the boxes are wider than the narrow passes take (those run through all rows at once) the
// averages are made only there, a small share of every pass's over every pixel.
TEST(ImageBlur, AShadowsRowsAreMadeOnlyWhereTheyDifferFromTheRowBefore) {
    for (const double sigma : { 3.9, 4.0 }) {
        SCOPED_TRACE(sigma);
        QImage image(400, 120, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        for (int y = 10; y < 110; ++y)
            for (int x = 20; x < 300 + y / 2; ++x) image.setPixel(x, y, qRgba(0, 0, 0, 200));
        const std::uint64_t before = blurAveragesMade();
        QImage blurred = image;
        blurImage(blurred, sigma);
        const std::uint64_t made = blurAveragesMade() - before, every = 6ull * 400 * 120;
        EXPECT_LT(made, every / 4) << "of " << every;
        EXPECT_GT(made, 0u);
        EXPECT_EQ(blurred, imageBlurReference(image, sigma));
    }
}

// The plain average over blocks: each block's alpha summed pixel by pixel and divided, rounded.
std::vector<std::uint8_t> blockAverageReference(const QImage& source, const QRect& read, QPoint offset, int r, QSize size) {
    std::vector<std::uint64_t> sums(std::size_t(size.width() * size.height()), 0);
    for (int y = read.top(); y <= read.bottom(); ++y)
        for (int x = read.left(); x <= read.right(); ++x) {
            const int bx = std::min(size.width() - 1, (x + offset.x()) / r), by = std::min(size.height() - 1, (y + offset.y()) / r);
            sums[std::size_t(by * size.width() + bx)] += std::uint64_t(qAlpha(source.pixel(x, y)));
        }
    std::vector<std::uint8_t> out(sums.size());
    const std::uint64_t count = std::uint64_t(r) * r;
    for (std::size_t i = 0; i < sums.size(); ++i) out[i] = std::uint8_t((sums[i] + count / 2) / count);
    return out;
}

// An alpha averaged over blocks gives each block's rounded average: noise and a shadow's rows, reads that begin and
// end inside a block, blocks of every size a shadow is made smaller by and larger (whose quotient is divided), and a
// read reaching past the last block, which takes it.
TEST(ImageBlur, AlphaAveragedOverBlocksGivesEachBlocksRoundedAverage) {
    struct Case {
        QRect read;
        QPoint offset;
        int r;
        QSize size;
    };
    // A shadow's runs and repeated rows, one row with a byte changed, and noise at the foot.
    QImage source = shadowLike(150, 90);
    source.setPixel(70, 40, qRgba(0, 0, 0, 3));
    const QImage noise = imageBlurNoise(150, 20, 11);
    for (int y = 70; y < 90; ++y)
        for (int x = 0; x < 150; ++x) source.setPixel(x, y, noise.pixel(x, y - 70));
    for (const Case c : { Case { QRect(0, 0, 150, 90), QPoint(0, 0), 2, QSize(75, 45) }, Case { QRect(3, 1, 140, 88), QPoint(-2, 0), 3, QSize(48, 30) },
                          Case { QRect(5, 7, 131, 80), QPoint(1, 3), 4, QSize(35, 23) }, Case { QRect(0, 0, 150, 90), QPoint(2, 5), 5, QSize(31, 19) },
                          Case { QRect(1, 1, 149, 89), QPoint(6, 0), 6, QSize(26, 16) }, Case { QRect(0, 0, 150, 90), QPoint(0, 0), 7, QSize(22, 13) },
                          Case { QRect(9, 0, 141, 90), QPoint(0, 2), 8, QSize(19, 12) }, Case { QRect(0, 0, 150, 90), QPoint(0, 0), 17, QSize(9, 6) },
                          Case { QRect(0, 0, 150, 90), QPoint(0, 0), 2, QSize(40, 30) }, Case { QRect(20, 30, 1, 1), QPoint(0, 0), 3, QSize(50, 30) },
                          Case { QRect(), QPoint(0, 0), 2, QSize(7, 5) } }) {
        SCOPED_TRACE(testing::Message() << "read " << c.read.x() << "," << c.read.y() << " " << c.read.width() << "x" << c.read.height() << " r " << c.r);
        std::vector<std::uint8_t> out(std::size_t(c.size.width() * c.size.height()), 0xAB);
        averageAlphaOverBlocks(source, c.read, c.offset, c.r, c.size, out.data());
        EXPECT_EQ(out, blockAverageReference(source, c.read, c.offset, c.r, c.size));
    }
}

TEST(ImageBlur, ASmallDeviationOrAnEmptyImageChangesNothing) {
    QImage image = square(20, 6);
    const QImage before = image;
    blurImage(image, 0.2);
    EXPECT_EQ(image, before);
    QImage empty;
    blurImage(empty, 5);
    EXPECT_TRUE(empty.isNull());
}

}
}
