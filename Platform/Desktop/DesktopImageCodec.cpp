#include "Platform/Desktop/DesktopImageCodec.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPixelFormat>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Platform/Desktop/QtPasses.hpp"

namespace tarnwick::platform::desktop {

namespace {

// The format of the commonest pictures by their first bytes. Left to recognise them, Qt asks every
// image-format plugin whether it reads the bytes, which loads all of them and their libraries (TIFF, WebP,
// MNG, colour management) for the first cover; named, only the one that reads it is loaded.
QByteArray formatByContent(const Bytes& data) {
    const auto startsWith = [&](std::size_t at, std::string_view magic) {
        return data.size() >= at + magic.size() && std::memcmp(data.data() + at, magic.data(), magic.size()) == 0;
    };
    if (startsWith(0, "\x89PNG\r\n\x1a\n")) return "png";
    if (startsWith(0, "\xff\xd8\xff")) return "jpeg";
    if (startsWith(0, "GIF87a") || startsWith(0, "GIF89a")) return "gif";
    if (startsWith(0, "RIFF") && startsWith(8, "WEBP")) return "webp";
    return {};
}

// A reader over the caller's bytes (not copied), its format named by the content where known; other
// content is left to Qt to recognise.
struct Reading {
    QBuffer buffer;
    QImageReader reader;

    explicit Reading(const Bytes& data, std::size_t allocationLimit = ImageCodec::defaultAllocationLimit) {
        buffer.setData(QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()), qsizetype(data.size())));
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
        if (const QByteArray format = formatByContent(data); !format.isEmpty()) {
            reader.setFormat(format);
            // Else Qt still asks every plugin before its own PNG reader.
            reader.setAutoDetectImageFormat(false);
        }
        reader.setAllocationLimit(int(std::max<std::size_t>(1, allocationLimit >> 20)));
    }
};

}

Bitmap bitmapOf(const QImage& image) {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    std::vector<std::uint8_t> px(std::size_t(rgba.width()) * rgba.height() * 4);
    for (int y = 0; y < rgba.height(); ++y)
        std::copy_n(rgba.constScanLine(y), std::size_t(rgba.width()) * 4, px.data() + std::size_t(y) * rgba.width() * 4);
    return Bitmap(rgba.width(), rgba.height(), std::move(px));
}

std::optional<Bitmap> DesktopImageCodec::decode(const Bytes& data) const {
    if (data.empty()) return std::nullopt;
    const QtPass pass;
    if (!pass) return std::nullopt;
    Reading r(data);
    r.reader.setAutoTransform(false);
    QImage image;
    if (!r.reader.read(&image) || image.isNull()) return std::nullopt;
    return bitmapOf(image);
}

std::optional<PixelSize> DesktopImageCodec::pixelSize(const Bytes& data) const {
    if (data.empty()) return std::nullopt;
    const QtPass pass;
    if (!pass) return std::nullopt;
    Reading r(data);
    if (!r.reader.canRead()) return std::nullopt;
    const QSize size = r.reader.size();
    if (size.width() <= 0 || size.height() <= 0) return std::nullopt;
    return PixelSize { size.width(), size.height() };
}

std::optional<Bitmap> DesktopImageCodec::thumbnail(const Bytes& data, int maxPixelSize, std::size_t allocationLimitBytes) const {
    return frameThumbnail(data, 0, maxPixelSize, allocationLimitBytes);
}

std::vector<int> DesktopImageCodec::frameWidths(const Bytes& data) const {
    if (data.empty()) return {};
    const QtPass pass;
    if (!pass) return {};
    Reading r(data);
    if (!r.reader.canRead()) return {};
    // Formats that do not count their pictures say 0; they hold the first at least.
    const int count = std::max(1, r.reader.imageCount());
    std::vector<int> widths;
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !r.reader.jumpToImage(i)) break;
        widths.push_back(std::max(0, r.reader.size().width()));
    }
    return widths;
}

std::optional<Bitmap> DesktopImageCodec::frameThumbnail(const Bytes& data, int frame, int maxPixelSize, std::size_t allocationLimitBytes) const {
    if (data.empty() || maxPixelSize <= 0 || frame < 0) return std::nullopt;
    const QtPass pass;
    if (!pass) return std::nullopt;
    Reading r(data, allocationLimitBytes);
    if (frame > 0 && !r.reader.jumpToImage(frame)) return std::nullopt;
    r.reader.setAutoTransform(true);
    const QSize size = r.reader.size();
    if (size.width() <= 0 || size.height() <= 0) return std::nullopt;
    // A reader that scales while it reads never allocates the whole picture; the limit still holds for it.
    if (std::uint64_t(size.width()) * std::uint64_t(size.height()) * 4 > allocationLimitBytes) return std::nullopt;
    const double scale = std::min(1.0, double(maxPixelSize) / std::max(size.width(), size.height()));
    if (scale < 1)
        r.reader.setScaledSize(QSize(std::max(1, int(std::lround(size.width() * scale))),
                                     std::max(1, int(std::lround(size.height() * scale)))));
    QImage image;
    if (!r.reader.read(&image) || image.isNull()) return std::nullopt;
    return bitmapOf(image);
}

std::unique_ptr<OffscreenCanvas> DesktopImageCodec::makeCanvas(Size size, double scale) const {
    return std::make_unique<QPainterCanvas>(size, scale);
}

namespace {
// The bitmap written in one format; JPEG has no alpha and takes a quality.
std::optional<Bytes> encodeBitmap(const Bitmap& image, const char* format, std::optional<double> quality) {
    if (image.isNull()) return std::nullopt;
    const QtPass pass;
    if (!pass) return std::nullopt;
    const QImage source(image.pixels(), image.width(), image.height(), qsizetype(image.width()) * 4, QImage::Format_RGBA8888);
    QBuffer buffer;
    if (!buffer.open(QIODevice::WriteOnly)) return std::nullopt;
    QImageWriter writer(&buffer, format);
    if (quality) writer.setQuality(int(std::lround(std::clamp(*quality, 0.0, 1.0) * 100)));
    if (!writer.write(quality ? source.convertToFormat(QImage::Format_RGB888) : source)) return std::nullopt;
    const QByteArray& bytes = buffer.data();
    return Bytes(bytes.begin(), bytes.end());
}
}

std::optional<Bytes> DesktopImageCodec::encodePng(const Bitmap& image) const { return encodeBitmap(image, "png", std::nullopt); }

std::optional<Bytes> DesktopImageCodec::encodeJpeg(const Bitmap& image, double quality) const { return encodeBitmap(image, "jpeg", quality); }

std::optional<bool> DesktopImageCodec::hasAlphaChannel(const Bytes& data) const {
    if (data.empty()) return std::nullopt;
    const QtPass pass;
    if (!pass) return std::nullopt;
    Reading r(data);
    if (!r.reader.canRead()) return std::nullopt;
    const QImage::Format format = r.reader.imageFormat();
    if (format != QImage::Format_Invalid)
        return QImage::toPixelFormat(format).alphaUsage() == QPixelFormat::UsesAlpha;
    QImage image;
    if (!r.reader.read(&image) || image.isNull()) return std::nullopt;
    return image.hasAlphaChannel();
}

std::optional<Bytes> DesktopImageCodec::drawPdfPage(Size mediaBox, const std::function<void(Canvas&)>& draw) const {
    if (!(mediaBox.width > 0 && mediaBox.height > 0)) return std::nullopt;
    const QtPass pass;
    if (!pass) return std::nullopt;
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
