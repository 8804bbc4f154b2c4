#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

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

    // The first picture scaled from the full image to at most `maxPixelSize` pixels on its longer side (never
    // enlarged), with the orientation the image records applied. None when the bytes hold no readable image
    // or decoding would allocate more than `allocationLimitBytes`. By default: decode, then area-average.
    virtual std::optional<Bitmap> thumbnail(const Bytes& data, int maxPixelSize,
                                            std::size_t allocationLimitBytes = defaultAllocationLimit) const;
    static constexpr std::size_t defaultAllocationLimit = 256u << 20;

    // The width in pixels each picture of a file of several declares (an icon file's sizes), in file order,
    // read from the headers before any picture is decoded; 0 for a picture that declares none, and nothing
    // when the bytes hold no image. By default the file holds its first picture alone.
    virtual std::vector<int> frameWidths(const Bytes& data) const;
    // `thumbnail` of the picture at `frame` (as `frameWidths` counts); by default only frame 0 exists.
    virtual std::optional<Bitmap> frameThumbnail(const Bytes& data, int frame, int maxPixelSize,
                                                 std::size_t allocationLimitBytes = defaultAllocationLimit) const;

    // A transparent surface of `size` points at `scale` pixels a point; its snapshot is the finished picture.
    virtual std::unique_ptr<OffscreenCanvas> makeCanvas(Size size, double scale = 1) const = 0;

    // The picture as PNG bytes, 8 bits a component, with no extra properties; none when it cannot be encoded.
    virtual std::optional<Bytes> encodePng(const Bitmap& image) const = 0;

    // The picture as JPEG bytes at `quality` (0 to 1), its alpha dropped; none when it cannot be encoded
    // (by default: never).
    virtual std::optional<Bytes> encodeJpeg(const Bitmap& image, double quality) const;

    // Whether the first picture the bytes hold carries alpha, as its format records it; none when they hold
    // no image. By default: decode, then look for a pixel that is not opaque.
    virtual std::optional<bool> hasAlphaChannel(const Bytes& data) const;

    // A document of one page whose media box is `mediaBox` points; `draw` paints it on a canvas in points,
    // origin top left, y down. None when the platform cannot make the document.
    virtual std::optional<Bytes> drawPdfPage(Size mediaBox, const std::function<void(Canvas&)>& draw) const = 0;

    // The first picture's size from its header alone, nothing decoded; none when the bytes hold no image or
    // one without a positive width and height.
    virtual std::optional<PixelSize> pixelSize(const Bytes& data) const = 0;
    bool holdsImage(const Bytes& data) const { return pixelSize(data).has_value(); }
};

// The image resampled to width × height by averaging, for each target pixel, the source area it covers
// (weighted by coverage, in premultiplied alpha), so a colour reads the same on every backend. The answer
// is premultiplied RGBA, rows top to bottom; empty for an empty image or size.
std::vector<std::uint8_t> areaAveragedPremultiplied(const Bitmap& image, int width, int height);
// The same, back in straight alpha as a bitmap.
Bitmap areaAveraged(const Bitmap& image, int width, int height);

}
