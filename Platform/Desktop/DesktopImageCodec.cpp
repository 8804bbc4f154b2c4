#include "Platform/Desktop/DesktopImageCodec.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include "Platform/Desktop/QPainterCanvas.hpp"

namespace tarnwick::platform::desktop {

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
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    std::vector<std::uint8_t> px(std::size_t(rgba.width()) * rgba.height() * 4);
    for (int y = 0; y < rgba.height(); ++y)
        std::copy_n(rgba.constScanLine(y), std::size_t(rgba.width()) * 4, px.data() + std::size_t(y) * rgba.width() * 4);
    return Bitmap(rgba.width(), rgba.height(), std::move(px));
}

std::unique_ptr<OffscreenCanvas> DesktopImageCodec::makeCanvas(Size size, double scale) const {
    return std::make_unique<QPainterCanvas>(size, scale);
}

}
