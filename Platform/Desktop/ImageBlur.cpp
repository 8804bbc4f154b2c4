#include "Platform/Desktop/ImageBlur.hpp"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tarnwick::platform::desktop {

namespace {

// Beyond this deviation the blur runs on a copy scaled down so its deviation is about this.
constexpr double fullResolutionSigma = 4;
constexpr int largestReduction = 8;

// One box pass along rows: src and dst are w × h pixels, `stride` pixels a row apart.
void boxRows(const std::uint32_t* src, std::uint32_t* dst, int w, int h, int stride, int box) {
    const int span = 2 * box + 1;
    const std::uint64_t inverse = ((std::uint64_t(1) << 24) + span / 2) / std::uint64_t(span);
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* in = src + std::size_t(y) * stride;
        std::uint32_t* out = dst + std::size_t(y) * stride;
        std::uint32_t sum[4] = { 0, 0, 0, 0 };
        auto add = [&](int x) {
            if (x < 0 || x >= w) return;
            const std::uint32_t px = in[x];
            for (int c = 0; c < 4; ++c) sum[c] += (px >> (8 * c)) & 0xFF;
        };
        auto remove = [&](int x) {
            if (x < 0 || x >= w) return;
            const std::uint32_t px = in[x];
            for (int c = 0; c < 4; ++c) sum[c] -= (px >> (8 * c)) & 0xFF;
        };
        for (int x = -box; x < box; ++x) add(x);
        for (int x = 0; x < w; ++x) {
            add(x + box);
            std::uint32_t v = 0;
            for (int c = 0; c < 4; ++c)
                v |= std::min<std::uint32_t>(255, std::uint32_t((sum[c] * inverse + (1u << 23)) >> 24)) << (8 * c);
            out[x] = v;
            remove(x - box);
        }
    }
}

// One box pass along columns, a whole row at a time so memory is read in order.
void boxColumns(const std::uint32_t* src, std::uint32_t* dst, int w, int h, int stride, int box) {
    const int span = 2 * box + 1;
    const std::uint64_t inverse = ((std::uint64_t(1) << 24) + span / 2) / std::uint64_t(span);
    std::vector<std::uint32_t> sums(std::size_t(w) * 4, 0);
    auto addRow = [&](int y, bool adding) {
        if (y < 0 || y >= h) return;
        const std::uint32_t* row = src + std::size_t(y) * stride;
        std::uint32_t* s = sums.data();
        for (int x = 0; x < w; ++x, s += 4) {
            const std::uint32_t px = row[x];
            for (int c = 0; c < 4; ++c) {
                const std::uint32_t ch = (px >> (8 * c)) & 0xFF;
                s[c] = adding ? s[c] + ch : s[c] - ch;
            }
        }
    };
    for (int y = -box; y < box; ++y) addRow(y, true);
    for (int y = 0; y < h; ++y) {
        addRow(y + box, true);
        std::uint32_t* out = dst + std::size_t(y) * stride;
        const std::uint32_t* s = sums.data();
        for (int x = 0; x < w; ++x, s += 4) {
            std::uint32_t v = 0;
            for (int c = 0; c < 4; ++c)
                v |= std::min<std::uint32_t>(255, std::uint32_t((s[c] * inverse + (1u << 23)) >> 24)) << (8 * c);
            out[x] = v;
        }
        addRow(y - box, false);
    }
}

void boxBlur(QImage& image, double sigma) {
    const int w = image.width(), h = image.height();
    if (w == 0 || h == 0) return;
    // Three boxes of two odd widths, the narrower first, whose variances add up to the gaussian's.
    int narrow = int(std::floor(std::sqrt(12 * sigma * sigma / 3 + 1)));
    if (narrow % 2 == 0) --narrow;
    narrow = std::max(1, narrow);
    const int narrowPasses = int(std::lround((12 * sigma * sigma - 3.0 * narrow * narrow - 12.0 * narrow - 9) / (-4.0 * narrow - 4)));
    const int stride = int(image.bytesPerLine() / 4);
    auto* bits = reinterpret_cast<std::uint32_t*>(image.bits());
    std::vector<std::uint32_t> scratch(std::size_t(stride) * h);
    for (int k = 0; k < 3; ++k) {
        const int box = std::max(1, ((k < narrowPasses ? narrow : narrow + 2) - 1) / 2);
        boxRows(bits, scratch.data(), w, h, stride, box);
        boxColumns(scratch.data(), bits, w, h, stride, box);
    }
}

}

void blurImage(QImage& image, double sigma) {
    if (sigma < 0.3 || image.isNull()) return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int reduction = std::clamp(int(sigma / fullResolutionSigma), 1, largestReduction);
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

}
