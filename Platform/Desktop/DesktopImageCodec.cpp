#include "Platform/Desktop/DesktopImageCodec.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>

#include "Platform/Desktop/QPainterCanvas.hpp"

namespace tarnwick::platform::desktop {

namespace {
Bitmap bitmapOf(const QImage& image) {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    std::vector<std::uint8_t> px(std::size_t(rgba.width()) * rgba.height() * 4);
    for (int y = 0; y < rgba.height(); ++y)
        std::copy_n(rgba.constScanLine(y), std::size_t(rgba.width()) * 4, px.data() + std::size_t(y) * rgba.width() * 4);
    return Bitmap(rgba.width(), rgba.height(), std::move(px));
}
}

std::optional<Bitmap> DesktopImageCodec::decode(const Bytes& data) const {
    if (data.empty()) return std::nullopt;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
    // The reader guesses the format from the content; its allocation limit refuses a header that claims a huge picture.
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    QImage image;
    if (!reader.read(&image) || image.isNull()) return std::nullopt;
    return bitmapOf(image);
}

std::optional<Bitmap> DesktopImageCodec::thumbnail(const Bytes& data, int maxPixelSize, std::size_t allocationLimitBytes) const {
    if (data.empty() || maxPixelSize <= 0) return std::nullopt;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
    // The limit is the reader's, process-wide, in whole megabytes; every thumbnail asks for its own.
    QImageReader::setAllocationLimit(int(std::max<std::size_t>(1, allocationLimitBytes >> 20)));
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (!full.isValid() || full.isEmpty()) return std::nullopt;
    if (std::size_t(full.width()) * std::size_t(full.height()) * 4 > allocationLimitBytes) return std::nullopt;
    const int longer = std::max(full.width(), full.height());
    if (longer > maxPixelSize) {
        const double scale = double(maxPixelSize) / longer;
        reader.setScaledSize(QSize(std::max(1, int(std::lround(full.width() * scale))),
                                   std::max(1, int(std::lround(full.height() * scale)))));
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) return std::nullopt;
    return bitmapOf(image);
}

std::unique_ptr<OffscreenCanvas> DesktopImageCodec::makeCanvas(Size size, double scale) const {
    return std::make_unique<QPainterCanvas>(size, scale);
}

std::optional<Bytes> DesktopImageCodec::encodePng(const Bitmap& image) const {
    if (image.isNull()) return std::nullopt;
    const QImage source(image.pixels(), image.width(), image.height(), qsizetype(image.width()) * 4, QImage::Format_RGBA8888);
    QBuffer buffer;
    if (!buffer.open(QIODevice::WriteOnly)) return std::nullopt;
    QImageWriter writer(&buffer, "png");
    if (!writer.write(source)) return std::nullopt;
    const QByteArray& bytes = buffer.data();
    return Bytes(bytes.begin(), bytes.end());
}

std::optional<Bytes> DesktopImageCodec::drawPdfPage(Size mediaBox, const std::function<void(Canvas&)>& draw) const {
    if (!(mediaBox.width > 0 && mediaBox.height > 0)) return std::nullopt;
    QBuffer buffer;
    if (!buffer.open(QIODevice::WriteOnly)) return std::nullopt;
    {
        QPdfWriter writer(&buffer);
        // One unit a point, so the canvas draws in the page's own points.
        writer.setResolution(72);
        if (!writer.setPageLayout(QPageLayout(QPageSize(QSizeF(mediaBox.width, mediaBox.height), QPageSize::Point),
                                              QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point)))
            return std::nullopt;
        QPainterCanvas page(static_cast<QPaintDevice&>(writer));
        draw(page);
        page.end();
    }
    const QByteArray& bytes = buffer.data();
    if (bytes.isEmpty()) return std::nullopt;
    return Bytes(bytes.begin(), bytes.end());
}

}
