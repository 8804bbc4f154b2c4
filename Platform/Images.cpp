/*
 * Fingerprints bitmaps, builds one-colour ones over shared pixels, resamples images by area and
 * gives the image codec its fallback behaviour. The fallbacks rest on what a backend implements:
 * thumbnail() and hasAlphaChannel() go through decode(), frameWidths() through pixelSize(), and
 * frameThumbnail() through thumbnail(), which shrinks with areaAveraged(). A fingerprint is cached
 * in the pixel data it was worked out from, so later calls on that data only read it.
 */
#include "Platform/Images.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

namespace tarnwick::platform {

namespace {

std::atomic<std::uint64_t> bitmapHashesComputed { 0 };

// Eight bytes at a time, each word mixed in with a multiply; a 600 × 600 cover takes well under a millisecond.
std::uint64_t bitmapHash(int width, int height, std::span<const std::uint8_t> rgba) {
    // The size seeds the hash, so the same bytes laid out as 2 × 8 and as 4 × 4 start from
    // different values. Going through 32 bits unsigned keeps the height out of the width's half.
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ (std::uint64_t(std::uint32_t(width)) << 32 | std::uint32_t(height));
    const auto mix = [&h](std::uint64_t w) {
        h ^= w;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    };
    std::size_t i = 0;
    for (; i + 8 <= rgba.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, rgba.data() + i, 8);
        mix(w);
    }
    std::uint64_t rest = 0;
    if (i < rgba.size()) std::memcpy(&rest, rgba.data() + i, rgba.size() - i);
    // At most seven bytes are left over, and copying just those avoids reading past the end. The
    // low byte of the length goes in at the top: 12 bytes make one full word, then a rest of 4
    // bytes mixed with 12 << 56.
    mix(rest ^ std::uint64_t(rgba.size()) << 56);
    return h ? h : 1;  // 0 stands for not worked out yet
}

}

// Null bitmaps answer 0. Relaxed ordering is enough because the hash depends on nothing but size
// and pixels: two threads that both find 0 work out and store the same number, at the cost of
// counting the work twice.
std::uint64_t Bitmap::contentHash() const {
    if (!m_data) return 0;
    std::uint64_t h = m_data->hash.load(std::memory_order_relaxed);
    if (h) return h;
    // A buffer borrowed through `shared` may be longer than this bitmap needs, so just width ×
    // height × 4 bytes of it are hashed. Hashing the whole buffer would give equal pictures
    // different values.
    h = m_data->shared ? bitmapHash(m_data->width, m_data->height, { pixels(), std::size_t(width()) * std::size_t(height()) * 4 })
                       : bitmapHash(m_data->width, m_data->height, m_data->rgba);
    ++bitmapHashesComputed;
    m_data->hash.store(h, std::memory_order_relaxed);
    return h;
}

std::uint64_t Bitmap::contentHashesComputed() { return bitmapHashesComputed.load(); }

Bitmap Bitmap::oneColour(int width, int height, std::array<std::uint8_t, 4> rgba) {
    const std::size_t bytes = std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0)) * 4;
    // By colour, held by the images that share them alone: they go with the last of those.
    thread_local std::vector<std::pair<std::array<std::uint8_t, 4>, std::weak_ptr<const Data>>> shared;
    // Expired entries go before the search, so the iterator found next stays valid. The list is
    // per thread and needs no lock, but images may be released on another thread, so lock() can
    // still come back null and is checked below.
    std::erase_if(shared, [](const auto& s) { return s.second.expired(); });
    auto it = std::find_if(shared.begin(), shared.end(), [&](const auto& s) { return s.first == rgba; });
    std::shared_ptr<const Data> of = it == shared.end() ? nullptr : it->second.lock();
    // A buffer is reused while it is long enough, whatever shape it was made for, since its pixels
    // are all alike. With 400 bytes held for 10 × 10, an 11 × 10 request needs 440 and allocates
    // 800; images on the old buffer keep it alive themselves.
    if (!of || of->rgba.size() < bytes) {
        // At least twice what it outgrew: glass that widens a pixel a step (a tile sliding in) makes a few, not one
        // a step, each held by the blurs made from it.
        std::vector<std::uint8_t> px(std::max(bytes, of ? 2 * of->rgba.size() : 0));
        for (std::size_t i = 0; i < px.size(); i += 4) std::copy(rgba.begin(), rgba.end(), px.begin() + std::ptrdiff_t(i));
        of = std::make_shared<const Data>(width, height, std::move(px));
        if (it == shared.end()) shared.emplace_back(rgba, of);
        else it->second = of;
    }
    return Bitmap(std::make_shared<const Data>(width, height, std::move(of)));
}

std::vector<std::uint8_t> areaAveragedPremultiplied(const Bitmap& image, int width, int height) {
    if (image.isNull() || width <= 0 || height <= 0) return {};
    const int sw = image.width(), sh = image.height();
    const std::uint8_t* src = image.pixels();
    const double sx = double(sw) / width, sy = double(sh) / height;
    std::vector<std::uint8_t> out(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        const double y0 = y * sy, y1 = (y + 1) * sy;
        for (int x = 0; x < width; ++x) {
            const double x0 = x * sx, x1 = (x + 1) * sx;
            double acc[4] = { 0, 0, 0, 0 }, total = 0;
            // The source span is clipped to the image because rounding can push the upper edge
            // just past it. Going from 3 pixels to 2, each target covers 1.5: the first takes
            // source pixel 0 with weight 1 and pixel 1 with weight 0.5.
            for (int py = int(y0); py < std::min(sh, int(std::ceil(y1))); ++py) {
                const double wy = std::min(y1, py + 1.0) - std::max(y0, double(py));
                if (wy <= 0) continue;
                for (int px = int(x0); px < std::min(sw, int(std::ceil(x1))); ++px) {
                    const double wx = std::min(x1, px + 1.0) - std::max(x0, double(px));
                    if (wx <= 0) continue;
                    const double w = wx * wy;
                    const std::uint8_t* p = src + (std::size_t(py) * sw + px) * 4;
                    const double a = p[3] / 255.0;
                    // Colour is weighted by alpha as well as coverage, so the hidden colour of a
                    // transparent pixel doesn't bleed into its neighbours.
                    acc[0] += w * p[0] * a;
                    acc[1] += w * p[1] * a;
                    acc[2] += w * p[2] * a;
                    acc[3] += w * p[3];
                    total += w;
                }
            }
            std::uint8_t* o = out.data() + (std::size_t(y) * width + x) * 4;
            for (int c = 0; c < 4; ++c)
                o[c] = total > 0 ? std::uint8_t(std::clamp(std::lround(acc[c] / total), 0L, 255L)) : 0;
        }
    }
    return out;
}

Bitmap areaAveraged(const Bitmap& image, int width, int height) {
    std::vector<std::uint8_t> px = areaAveragedPremultiplied(image, width, height);
    if (px.empty()) return {};
    for (std::size_t i = 0; i < px.size(); i += 4) {
        const int a = px[i + 3];
        // Undoes the premultiplication: a stored 64 at alpha 128 becomes 127.5, rounded to 128. At
        // alpha 0 there is no colour to recover, and the test avoids dividing by zero.
        for (int c = 0; c < 3; ++c) px[i + c] = a ? std::uint8_t(std::min(255L, std::lround(px[i + c] * 255.0 / a))) : 0;
    }
    return Bitmap(width, height, std::move(px));
}

std::optional<Bitmap> ImageCodec::thumbnail(const Bytes& data, int maxPixelSize, std::size_t allocationLimitBytes) const {
    auto image = decode(data);
    if (!image || image->isNull() || maxPixelSize <= 0) return std::nullopt;
    if (std::size_t(image->width()) * std::size_t(image->height()) * 4 > allocationLimitBytes) return std::nullopt;
    const int longer = std::max(image->width(), image->height());
    if (longer <= maxPixelSize) return image;
    const double scale = double(maxPixelSize) / longer;
    // Both sides use one scale, so 4000 × 3000 at a limit of 256 becomes 256 × 192. The floor of 1
    // matters for thin images: 10000 × 10 at 100 would otherwise round to a height of 0 and come
    // back empty.
    return areaAveraged(*image, std::max(1, int(std::lround(image->width() * scale))),
                        std::max(1, int(std::lround(image->height() * scale))));
}

// The single entry matches frameThumbnail() refusing any index but 0. A backend that overrides one
// should override the other, so that indexes keep meaning the same picture.
std::vector<int> ImageCodec::frameWidths(const Bytes& data) const {
    const auto size = pixelSize(data);
    if (!size) return {};
    return { size->width };
}

std::optional<Bitmap> ImageCodec::frameThumbnail(const Bytes& data, int frame, int maxPixelSize, std::size_t allocationLimitBytes) const {
    if (frame != 0) return std::nullopt;
    return thumbnail(data, maxPixelSize, allocationLimitBytes);
}

std::optional<Bytes> ImageCodec::encodeJpeg(const Bitmap&, double) const { return std::nullopt; }

// Costs a full decode when the picture is opaque, as the scan stops early just at a pixel that
// isn't. A file that stores an alpha channel with each pixel at 255 answers false here.
std::optional<bool> ImageCodec::hasAlphaChannel(const Bytes& data) const {
    const auto image = decode(data);
    if (!image || image->isNull()) return std::nullopt;
    const std::uint8_t* px = image->pixels();
    const std::size_t count = std::size_t(image->width()) * image->height();
    for (std::size_t i = 0; i < count; ++i)
        if (px[i * 4 + 3] != 255) return true;
    return false;
}

}
