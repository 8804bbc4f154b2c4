#pragma once
#include <cstddef>
#include <memory>
#include <optional>

#include "Foundation/Bytes.hpp"
#include "Foundation/Geometry.hpp"
#include "Platform/Bitmap.hpp"
#include "Platform/Canvas.hpp"

namespace tarnwick::platform {

// A picture's size in pixels, as its header gives it.
struct PixelSize {
    int width { 0 };
    int height { 0 };
    bool operator==(const PixelSize&) const = default;
};

// Encoded images to pixels and back, and surfaces to draw new pictures on. Application code cannot build
// the platform's canvas itself, so every picture it makes starts here. Every member may be called from any
// thread (icons are decoded and redrawn on work queues).
class ImageCodec {
public:
    virtual ~ImageCodec() = default;

    // The first picture the bytes hold, in straight alpha, as stored (no orientation applied); none when
    // they hold no image the platform can read.
    virtual std::optional<Bitmap> decode(const Bytes& data) const = 0;

    // A transparent surface of `size` points at `scale` pixels a point; its snapshot is the finished picture.
    virtual std::unique_ptr<OffscreenCanvas> makeCanvas(Size size, double scale = 1) const = 0;

    // The first picture's size from its header alone, nothing decoded; none when the bytes hold no image or
    // one without a positive width and height.
    virtual std::optional<PixelSize> pixelSize(const Bytes& data) const = 0;
    bool holdsImage(const Bytes& data) const { return pixelSize(data).has_value(); }
    // The first picture scaled to at most `maxPixelSize` pixels on its longer side (never enlarged), with the
    // orientation the image records applied. None when the bytes hold no readable image or decoding would
    // allocate more than `allocationLimitBytes`, a limit set before anything is decoded.
    virtual std::optional<Bitmap> thumbnail(const Bytes& data, int maxPixelSize,
                                            std::size_t allocationLimitBytes = defaultAllocationLimit) const = 0;
    static constexpr std::size_t defaultAllocationLimit = 256u << 20;
    // The bitmap as a PNG of one image; none when it cannot be encoded.
    virtual std::optional<Bytes> encodePNG(const Bitmap& image) const = 0;
};

}
