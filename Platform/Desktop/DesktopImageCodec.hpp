#pragma once
#include "Platform/Images.hpp"

class QImage;

namespace tarnwick::platform::desktop {

// Qt's image readers (every format its plugins read) and writers, the QPainter canvas and Qt's PDF writer.
// Every read sets the reader's allocation limit first, so a header that claims a huge picture is refused
// before anything is allocated. Text needs a QGuiApplication.
class DesktopImageCodec final : public ImageCodec {
public:
    std::optional<Bitmap> decode(const Bytes& data) const override;
    // A scaled read, so a large picture is decoded at a fraction of its size, with the orientation tag applied.
    std::optional<Bitmap> thumbnail(const Bytes& data, int maxPixelSize,
                                    std::size_t allocationLimitBytes = defaultAllocationLimit) const override;
    std::optional<PixelSize> pixelSize(const Bytes& data) const override;
    // Through the image reader's image count: an icon file's entries declare their sizes.
    std::vector<int> frameWidths(const Bytes& data) const override;
    std::optional<Bitmap> frameThumbnail(const Bytes& data, int frame, int maxPixelSize,
                                         std::size_t allocationLimitBytes = defaultAllocationLimit) const override;
    std::unique_ptr<OffscreenCanvas> makeCanvas(Size size, double scale = 1) const override;
    std::optional<Bytes> encodePng(const Bitmap& image) const override;
    std::optional<Bytes> encodeJpeg(const Bitmap& image, double quality) const override;
    // From the reader's pixel format, nothing decoded where the format says it.
    std::optional<bool> hasAlphaChannel(const Bytes& data) const override;
    std::optional<Bytes> drawPdfPage(Size mediaBox, const std::function<void(Canvas&)>& draw) const override;
};

// A Qt image as a straight-alpha bitmap.
Bitmap bitmapOf(const QImage& image);

}
