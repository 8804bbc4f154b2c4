#pragma once
#include <map>
#include <mutex>

#include "Platform/Images.hpp"

namespace tarnwick::platform::sim {

// Decodes the bytes a test registered for a picture, and its own plain form (below); anything else holds no
// image. Its canvases record what is drawn and snapshot as transparent pictures of their pixel size. Its PNG
// encoding writes the plain form, and thumbnails are the picture sampled down to the size asked for.
class SimImageCodec final : public ImageCodec {
public:
    std::optional<Bitmap> decode(const Bytes& data) const override;
    std::unique_ptr<OffscreenCanvas> makeCanvas(Size size, double scale = 1) const override;
    std::optional<PixelSize> pixelSize(const Bytes& data) const override;
    std::optional<Bitmap> thumbnail(const Bytes& data, int maxPixelSize,
                                    std::size_t allocationLimitBytes = defaultAllocationLimit) const override;
    std::optional<Bytes> encodePNG(const Bitmap& image) const override;

    // Scripting: these exact bytes decode to `image`.
    void registerImage(Bytes data, Bitmap image);
    // Scripting: these exact bytes carry a header of that size but decode to nothing (too large to decode).
    void registerHeaderOnly(Bytes data, PixelSize size);
    // Scripting: encoding PNGs fails from now on (or works again).
    void failEncoding(bool fail);

    // The plain form: "SIMIMAGE", the width and height as 32-bit little-endian integers, then the pixels as
    // straight RGBA rows, top to bottom.
    static Bytes plainEncoding(const Bitmap& image);

private:
    mutable std::mutex m_mutex;
    std::map<Bytes, Bitmap> m_registered;
    std::map<Bytes, PixelSize> m_headers;
    bool m_failEncoding { false };
};

}
