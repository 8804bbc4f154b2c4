#pragma once
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Images.hpp"

namespace tarnwick::platform::sim {

// Decodes the bytes a test registered for a picture, and its own plain form (below); anything else holds no
// image. Its canvases record what is drawn and snapshot as transparent pictures of their pixel size. Its PNG
// encoding writes the plain form; thumbnails are the base codec's, the picture area-averaged down.
class SimImageCodec final : public ImageCodec {
public:
    std::optional<Bitmap> decode(const Bytes& data) const override;
    std::unique_ptr<OffscreenCanvas> makeCanvas(Size size, double scale = 1) const override;
    // The plain form below, which decode reads back.
    std::optional<Bytes> encodePng(const Bitmap& image) const override;
    // The plain opaque form below (alpha dropped, the quality ignored), which decode reads back.
    std::optional<Bytes> encodeJpeg(const Bitmap& image, double quality) const override;
    // The page is drawn into a recording canvas and written in the plain document form below.
    std::optional<Bytes> drawPdfPage(Size mediaBox, const std::function<void(Canvas&)>& draw) const override;
    std::optional<PixelSize> pixelSize(const Bytes& data) const override;

    // Scripting: these exact bytes decode to `image`.
    void registerImage(Bytes data, Bitmap image);
    // Scripting: these exact bytes carry a header of that size but decode to nothing (too large to decode).
    void registerHeaderOnly(Bytes data, PixelSize size);
    // Scripting: encoding PNGs and JPEGs fails from now on (or works again).
    void failEncoding(bool fail);

    // The plain form: "SIMIMAGE", the width and height as 32-bit little-endian integers, then the pixels as
    // straight RGBA rows, top to bottom.
    static Bytes plainEncoding(const Bitmap& image);
    // The plain opaque form: "SIMJPEG", the width and height as above, then the pixels as RGB rows.
    static Bytes plainOpaqueEncoding(const Bitmap& image);

    // The plain document form: "SIMPDF", the media box's width and height in whole points as 32-bit
    // little-endian integers, then each text drawn on the page followed by a line feed, in drawing order.
    static Bytes plainDocument(Size mediaBox, const std::vector<std::string>& texts);

    // Scripting: drawing fails, as on a platform that cannot make a picture or a document.
    void failDrawing(bool fails);

private:
    std::atomic<bool> m_failsDrawing { false };
    mutable std::mutex m_mutex;
    std::map<Bytes, Bitmap> m_registered;
    std::map<Bytes, PixelSize> m_headers;
    bool m_failEncoding { false };
};

}
