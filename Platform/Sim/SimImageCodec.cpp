/*
 * Stands in for an image codec with trivial uncompressed formats, so pictures survive an encode
 * and decode without a real library. decode tries registered bytes first, then the opaque form,
 * then the plain form, and both encoders write what it reads. PDF pages are drawn on a recording
 * canvas and reduced to their texts. The registered maps and the encoding switch share a mutex,
 * while the drawing switch is atomic and read without it.
 */
#include "Platform/Sim/SimImageCodec.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "Platform/Sim/RecordingCanvas.hpp"

namespace tarnwick::platform::sim {

namespace {

constexpr std::string_view plainMagic = "SIMIMAGE";
constexpr std::string_view plainDocumentMagic = "SIMPDF";
// The magic plus two 32-bit sizes: 8 + 8 = 16 bytes here, and 7 + 8 = 15 for the opaque form.
constexpr std::size_t plainHeader = plainMagic.size() + 8;
constexpr std::string_view plainOpaqueMagic = "SIMJPEG";
constexpr std::size_t plainOpaqueHeader = plainOpaqueMagic.size() + 8;

void putUInt32(Bytes& out, std::uint32_t v) {
    // Lowest byte first: 258 is written as 2, 1, 0, 0.
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

// The caller must have checked that four bytes exist from `at`; there is no bounds check here.
std::uint32_t readUInt32(const Bytes& in, std::size_t at) {
    std::uint32_t v = 0;
    // Widened before the shift, as a byte would otherwise become a signed int and a shift by 24
    // could reach its sign bit.
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(in[at + i]) << (8 * i);
    return v;
}

}

std::optional<Bitmap> SimImageCodec::decode(const Bytes& data) const {
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_registered.find(data); it != m_registered.end()) return it->second;
    }
    if (data.size() >= plainOpaqueHeader && std::equal(plainOpaqueMagic.begin(), plainOpaqueMagic.end(), data.begin())) {
        const std::uint64_t width = readUInt32(data, plainOpaqueMagic.size());
        const std::uint64_t height = readUInt32(data, plainOpaqueMagic.size() + 4);
        // The limit of 2^30 a side keeps the int casts below in range, and width * height * 4 at
        // no more than 2^62, within 64 bits.
        if (width == 0 || height == 0 || width > 1u << 30 || height > 1u << 30) return std::nullopt;
        // The length must match exactly, which also bounds the allocation by the input: a 2 by 1
        // picture needs 15 + 6 = 21 bytes.
        if (data.size() - plainOpaqueHeader != width * height * 3) return std::nullopt;
        std::vector<std::uint8_t> rgba(width * height * 4);
        for (std::uint64_t i = 0; i < width * height; ++i) {
            // Pixel i moves from offset i * 3 to i * 4, leaving the fourth byte for full alpha,
            // since this form stores none.
            std::copy_n(data.begin() + plainOpaqueHeader + i * 3, 3, rgba.begin() + i * 4);
            rgba[i * 4 + 3] = 255;
        }
        return Bitmap(int(width), int(height), std::move(rgba));
    }
    if (data.size() < plainHeader || !std::equal(plainMagic.begin(), plainMagic.end(), data.begin())) return std::nullopt;
    const std::uint64_t width = readUInt32(data, plainMagic.size());
    const std::uint64_t height = readUInt32(data, plainMagic.size() + 4);
    // Both fit in 32 bits, so the product cannot overflow; the length alone decides, before anything is allocated.
    if (width == 0 || height == 0 || width > 1u << 30 || height > 1u << 30) return std::nullopt;
    if (data.size() - plainHeader != width * height * 4) return std::nullopt;
    return Bitmap(int(width), int(height), std::vector<std::uint8_t>(data.begin() + plainHeader, data.end()));
}

std::unique_ptr<OffscreenCanvas> SimImageCodec::makeCanvas(Size size, double scale) const {
    if (m_failsDrawing) return nullptr;
    return std::make_unique<RecordingCanvas>(size, scale);
}

std::optional<Bytes> SimImageCodec::encodePng(const Bitmap& image) const {
    {
        std::lock_guard lock(m_mutex);
        if (m_failEncoding) return std::nullopt;
    }
    if (m_failsDrawing || image.isNull()) return std::nullopt;
    return plainEncoding(image);
}

std::optional<Bytes> SimImageCodec::encodeJpeg(const Bitmap& image, double) const {
    {
        std::lock_guard lock(m_mutex);
        if (m_failEncoding) return std::nullopt;
    }
    if (m_failsDrawing || image.isNull()) return std::nullopt;
    return plainOpaqueEncoding(image);
}

std::optional<Bytes> SimImageCodec::drawPdfPage(Size mediaBox, const std::function<void(Canvas&)>& draw) const {
    // Written as a negated test so that a NaN side is refused along with zero and negative ones.
    if (m_failsDrawing || !(mediaBox.width > 0 && mediaBox.height > 0)) return std::nullopt;
    RecordingCanvas page(mediaBox, 1);
    draw(page);
    std::vector<std::string> texts;
    // Only the text commands are kept; anything else drawn leaves no trace in the document.
    for (const auto* command : page.commands(RecordingCanvas::Kind::text)) texts.push_back(command->run.text);
    return plainDocument(mediaBox, texts);
}

void SimImageCodec::failDrawing(bool fails) { m_failsDrawing = fails; }

std::optional<PixelSize> SimImageCodec::pixelSize(const Bytes& data) const {
    {
        std::lock_guard lock(m_mutex);
        // A registered header wins over the pixels, so a size can be reported for bytes that
        // decode rejects.
        if (auto it = m_headers.find(data); it != m_headers.end()) return it->second;
    }
    // Called after the lock is released because decode takes the same mutex, which is not
    // recursive.
    const auto image = decode(data);
    if (!image || image->isNull()) return std::nullopt;
    return PixelSize { image->width(), image->height() };
}

void SimImageCodec::registerHeaderOnly(Bytes data, PixelSize size) {
    std::lock_guard lock(m_mutex);
    m_headers[std::move(data)] = size;
}

void SimImageCodec::failEncoding(bool fail) {
    std::lock_guard lock(m_mutex);
    m_failEncoding = fail;
}

void SimImageCodec::registerImage(Bytes data, Bitmap image) {
    std::lock_guard lock(m_mutex);
    m_registered[std::move(data)] = std::move(image);
}

Bytes SimImageCodec::plainDocument(Size mediaBox, const std::vector<std::string>& texts) {
    Bytes out(plainDocumentMagic.begin(), plainDocumentMagic.end());
    // Rounded to the nearest point, so a width of 595.28 is stored as 595.
    putUInt32(out, std::uint32_t(std::lround(mediaBox.width)));
    putUInt32(out, std::uint32_t(std::lround(mediaBox.height)));
    for (const auto& text : texts) {
        out.insert(out.end(), text.begin(), text.end());
        out.push_back('\n');
    }
    return out;
}

Bytes SimImageCodec::plainEncoding(const Bitmap& image) {
    Bytes out(plainMagic.begin(), plainMagic.end());
    putUInt32(out, std::uint32_t(image.width()));
    putUInt32(out, std::uint32_t(image.height()));
    // Widened to size_t before multiplying, so the byte count is not computed in int. A null image
    // yields just the header.
    if (!image.isNull()) out.insert(out.end(), image.pixels(), image.pixels() + std::size_t(image.width()) * image.height() * 4);
    return out;
}

Bytes SimImageCodec::plainOpaqueEncoding(const Bitmap& image) {
    Bytes out(plainOpaqueMagic.begin(), plainOpaqueMagic.end());
    putUInt32(out, std::uint32_t(image.width()));
    putUInt32(out, std::uint32_t(image.height()));
    // A negative height counts as zero; converted to size_t it would become a huge count.
    const std::size_t count = std::size_t(image.width()) * std::max(image.height(), 0);
    // Takes the first three of each four bytes, dropping alpha. Without pixels the loop ends at
    // once.
    for (std::size_t i = 0; i < count && image.pixels(); ++i) out.insert(out.end(), image.pixels() + i * 4, image.pixels() + i * 4 + 3);
    return out;
}

}
