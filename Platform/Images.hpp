#pragma once
#include <functional>
#include <memory>
#include <optional>

#include "Foundation/Bytes.hpp"
#include "Foundation/Geometry.hpp"
#include "Platform/Bitmap.hpp"
#include "Platform/Canvas.hpp"

namespace tarnwick::platform {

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

    // The picture as PNG bytes, 8 bits a component, with no extra properties; none when it cannot be encoded.
    virtual std::optional<Bytes> encodePng(const Bitmap& image) const = 0;

    // A document of one page whose media box is `mediaBox` points; `draw` paints it on a canvas in points,
    // origin top left, y down. None when the platform cannot make the document.
    virtual std::optional<Bytes> drawPdfPage(Size mediaBox, const std::function<void(Canvas&)>& draw) const = 0;
};

}
