/*
 * Crops, greys, measures and brightens 8-bit BGRA images. Colour values go through
 * linearFromSrgbByte and srgbByteFromLinear, so the arithmetic between them is on linear light.
 * Pixels are addressed as tightly packed groups of four bytes, and results are built in new
 * buffers.
 */
#include "Tarnwick/LockScreen/FaceImageWork.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace tarnwick::faceimage {

namespace {

const std::array<double, 256>& srgbToLinearTable() {
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t {};
        for (int i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            // The sRGB curve is straight near black and a power above: byte 10 (0.0392) is the
            // last on the straight part.
            t[i] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        }
        return t;
    }();
    return table;
}

template <class PerPixel> platform::BgraImage mappedBgraImage(const platform::BgraImage& image, PerPixel perPixel) {
    if (image.isNull()) return image;
    std::vector<std::uint8_t> out(std::size_t(image.width()) * image.height() * 4);
    const std::uint8_t* in = image.bytes();
    for (std::size_t i = 0; i < out.size(); i += 4) perPixel(in + i, out.data() + i);
    return platform::BgraImage(image.width(), image.height(), std::move(out));
}

}

double linearFromSrgbByte(std::uint8_t byte) { return srgbToLinearTable()[byte]; }

std::uint8_t srgbByteFromLinear(double linear) {
    // clamp would let a NaN through, and rounding one to an integer has no defined value, so it
    // becomes 0 first.
    const double l = std::clamp(std::isnan(linear) ? 0.0 : linear, 0.0, 1.0);
    const double c = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
    return std::uint8_t(std::lround(std::clamp(c, 0.0, 1.0) * 255));
}

platform::BgraImage cropped(const platform::BgraImage& image, const Rect& rect) {
    const int x0 = int(rect.minX()), w = int(rect.width()), h = int(rect.height());
    // The rectangle counts y upwards but rows are stored from the top: in a 100-pixel-high image,
    // a maxY of 80 starts at row 20.
    const int top = image.height() - int(rect.maxY());
    // A rectangle reaching outside the image gives an empty image; it is not clipped to fit.
    if (image.isNull() || w <= 0 || h <= 0 || x0 < 0 || top < 0 || x0 + w > image.width() || top + h > image.height())
        return {};
    std::vector<std::uint8_t> out(std::size_t(w) * h * 4);
    for (int row = 0; row < h; ++row)
        std::copy_n(image.pixel(x0, top + row), std::size_t(w) * 4, out.data() + std::size_t(row) * w * 4);
    return platform::BgraImage(w, h, std::move(out));
}

platform::BgraImage desaturated(const platform::BgraImage& image) {
    return mappedBgraImage(image, [](const std::uint8_t* in, std::uint8_t* out) {
        // The weights add up to 1, so a pixel that is already grey keeps its level.
        const double luminance = 0.2125 * linearFromSrgbByte(in[2]) + 0.7154 * linearFromSrgbByte(in[1])
            + 0.0721 * linearFromSrgbByte(in[0]);
        const std::uint8_t grey = srgbByteFromLinear(luminance);
        out[0] = out[1] = out[2] = grey;
        out[3] = in[3];
    });
}

double areaAverageRedLevel(const platform::BgraImage& image) {
    if (image.isNull()) return 0;
    double sum = 0;
    const std::size_t count = std::size_t(image.width()) * image.height();
    const std::uint8_t* px = image.bytes();
    // Red alone stands for brightness only when the channels are equal, as desaturated leaves
    // them.
    for (std::size_t i = 0; i < count; ++i) sum += linearFromSrgbByte(px[i * 4 + 2]);
    const double mean = std::clamp(sum / double(count), 0.0, 1.0);
    return std::lround(mean * 255) / 255.0;
}

platform::BgraImage exposureAdjusted(const platform::BgraImage& image, double ev) {
    const double gain = std::exp2(ev);
    std::array<std::uint8_t, 256> table {};
    // A channel's result depends on its byte alone, so 256 entries replace a power per pixel. At
    // ev 1, byte 128 goes from 0.216 to 0.432 linear and becomes 176.
    for (int i = 0; i < 256; ++i) table[i] = srgbByteFromLinear(linearFromSrgbByte(std::uint8_t(i)) * gain);
    return mappedBgraImage(image, [&](const std::uint8_t* in, std::uint8_t* out) {
        out[0] = table[in[0]];
        out[1] = table[in[1]];
        out[2] = table[in[2]];
        out[3] = in[3];
    });
}

}
