#include "Platform/Desktop/DesktopImageCodec.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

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

}
