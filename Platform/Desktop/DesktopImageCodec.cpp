#include "Platform/Desktop/DesktopImageCodec.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>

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
