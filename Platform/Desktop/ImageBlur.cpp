#include "Platform/Desktop/ImageBlur.hpp"

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>

namespace tarnwick::platform::desktop {

namespace {

// Beyond this deviation the blur runs on a copy scaled down so its deviation is about this.
constexpr double fullResolutionSigma = 4;
constexpr int largestReduction = 8;

// The average of a channel's sum over a box, `inverse` being 2^24 / the box's width, put at `shift`.
inline std::uint32_t imageBlurChannel(std::uint64_t sum, std::uint64_t inverse, int shift) {
    const auto v = std::uint32_t((sum * inverse + (1u << 23)) >> 24);
    return (v > 255 ? 255u : v) << shift;
}

// One box pass along a line of `n` pixels `step` apart, from `in` to `out`; pixels beyond its ends count as
// transparent. The sums stay in locals and the pixels are walked by pointer: the pass runs under the sanitizers
// in the tests, where every memory access is checked.
void imageBlurLine(const std::uint32_t* in, std::uint32_t* out, int n, std::ptrdiff_t step, int box, std::uint64_t inverse) {
    std::uint64_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    const std::uint32_t* ahead = in;
    const std::uint32_t* behind = in;
    for (int x = 0, lead = std::min(box, n); x < lead; ++x, ahead += step) {
        const std::uint32_t px = *ahead;
        s0 += px & 0xFF, s1 += (px >> 8) & 0xFF, s2 += (px >> 16) & 0xFF, s3 += px >> 24;
    }
    for (int x = 0; x < n; ++x, out += step) {
        if (x + box < n) {
            const std::uint32_t px = *ahead;
            ahead += step;
            s0 += px & 0xFF, s1 += (px >> 8) & 0xFF, s2 += (px >> 16) & 0xFF, s3 += px >> 24;
        }
        *out = imageBlurChannel(s0, inverse, 0) | imageBlurChannel(s1, inverse, 8) | imageBlurChannel(s2, inverse, 16)
            | imageBlurChannel(s3, inverse, 24);
        if (x >= box) {
            const std::uint32_t px = *behind;
            behind += step;
            s0 -= px & 0xFF, s1 -= (px >> 8) & 0xFF, s2 -= (px >> 16) & 0xFF, s3 -= px >> 24;
        }
    }
}

// One box pass along the rows of `src` into `dst`, then one along the columns of `dst` back into `src`.
void imageBlurBox(std::uint32_t* src, std::uint32_t* dst, int w, int h, int stride, int box) {
    const int span = 2 * box + 1;
    const std::uint64_t inverse = ((std::uint64_t(1) << 24) + span / 2) / std::uint64_t(span);
    for (int y = 0; y < h; ++y)
        imageBlurLine(src + std::size_t(y) * stride, dst + std::size_t(y) * stride, w, 1, box, inverse);
    for (int x = 0; x < w; ++x) imageBlurLine(dst + x, src + x, h, stride, box, inverse);
}

// The half widths of the three boxes of deviation `sigma`: two odd widths, the narrower first, whose variances
// add up to the gaussian's.
std::array<int, 3> imageBlurBoxes(double sigma) {
    int narrow = int(std::floor(std::sqrt(12 * sigma * sigma / 3 + 1)));
    if (narrow % 2 == 0) --narrow;
    narrow = std::max(1, narrow);
    const int narrowPasses = int(std::lround((12 * sigma * sigma - 3.0 * narrow * narrow - 12.0 * narrow - 9) / (-4.0 * narrow - 4)));
    std::array<int, 3> boxes {};
    for (int k = 0; k < 3; ++k) boxes[std::size_t(k)] = std::max(1, ((k < narrowPasses ? narrow : narrow + 2) - 1) / 2);
    return boxes;
}

void boxBlur(QImage& image, double sigma) {
    const int w = image.width(), h = image.height();
    if (w == 0 || h == 0) return;
    const int stride = int(image.bytesPerLine() / 4);
    auto* bits = reinterpret_cast<std::uint32_t*>(image.bits());
    // Every pixel of the scratch is written before it is read.
    const auto scratch = std::make_unique_for_overwrite<std::uint32_t[]>(std::size_t(stride) * h);
    for (int box : imageBlurBoxes(sigma)) imageBlurBox(bits, scratch.get(), w, h, stride, box);
}

int reductionFor(double sigma) { return std::clamp(int(sigma / fullResolutionSigma), 1, largestReduction); }

}

void blurImage(QImage& image, double sigma) {
    if (sigma < 0.3 || image.isNull()) return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int reduction = reductionFor(sigma);
    if (reduction == 1 || image.width() < 4 * reduction || image.height() < 4 * reduction) {
        boxBlur(image, sigma);
        return;
    }
    const QSize full = image.size();
    QImage small = image.scaled((full.width() + reduction - 1) / reduction, (full.height() + reduction - 1) / reduction,
                                Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    boxBlur(small, sigma * small.width() / full.width());
    QImage back = small.scaled(full, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    back.setDotsPerMeterX(image.dotsPerMeterX());
    back.setDotsPerMeterY(image.dotsPerMeterY());
    image = std::move(back);
}

std::optional<int> blurSupport(double sigma) {
    if (sigma < 0.3) return 0;
    if (reductionFor(sigma) != 1) return std::nullopt;
    const auto boxes = imageBlurBoxes(sigma);
    return boxes[0] + boxes[1] + boxes[2];
}

}
