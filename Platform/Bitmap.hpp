#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/Color.hpp"

namespace tarnwick::platform {

// A shared, immutable RGBA image with straight alpha, 8 bits a channel, rows top to bottom.
class Bitmap {
public:
    Bitmap() = default;
    Bitmap(int width, int height, std::vector<std::uint8_t> rgba)
        : m_data(std::make_shared<const Data>(width, height, std::move(rgba))) {}
    static Bitmap filled(int width, int height, Color c);
    // An image of one colour (bytes as stored). Those of the same colour share the pixels of the largest one alive
    // on this thread: a cache of many (glass over a plain ground, one a tile) holds one image's worth.
    static Bitmap oneColour(int width, int height, std::array<std::uint8_t, 4> rgba);

    int width() const { return m_data ? m_data->width : 0; }
    int height() const { return m_data ? m_data->height : 0; }
    bool isNull() const { return !m_data || m_data->width <= 0 || m_data->height <= 0; }
    const std::uint8_t* pixels() const { return m_data ? (m_data->shared ? m_data->shared->rgba.data() : m_data->rgba.data()) : nullptr; }
    Color pixel(int x, int y) const;
    // Images compare by identity: two loads of the same file are different images.
    bool operator==(const Bitmap& o) const { return m_data == o.m_data; }
    // A fingerprint of the size and pixels: equal for equal pixels. Worked out on first use and kept with the
    // pixels, which never change, so every copy of the image shares it; 0 for a null image.
    std::uint64_t contentHash() const;
    // How many fingerprints have been worked out in this process, for tests that an image is hashed once.
    static std::uint64_t contentHashesComputed();

private:
    struct Data {
        Data(int w, int h, std::vector<std::uint8_t> px) : width(w), height(h), rgba(std::move(px)) {}
        Data(int w, int h, std::shared_ptr<const Data> of) : width(w), height(h), shared(std::move(of)) {}
        int width;
        int height;
        std::vector<std::uint8_t> rgba;
        // Another image's pixels, read in place of `rgba`: its first width × height are this image's.
        std::shared_ptr<const Data> shared;
        // 0 until worked out; a thread that finds it so works out the same value.
        mutable std::atomic<std::uint64_t> hash { 0 };
    };
    explicit Bitmap(std::shared_ptr<const Data> data) : m_data(std::move(data)) {}
    std::shared_ptr<const Data> m_data;
};

inline Bitmap Bitmap::filled(int width, int height, Color c) {
    std::vector<std::uint8_t> px(std::size_t(std::max(width, 0)) * std::max(height, 0) * 4);
    for (std::size_t i = 0; i < px.size(); i += 4) {
        px[i] = std::uint8_t(c.red * 255 + 0.5);
        px[i + 1] = std::uint8_t(c.green * 255 + 0.5);
        px[i + 2] = std::uint8_t(c.blue * 255 + 0.5);
        px[i + 3] = std::uint8_t(c.alpha * 255 + 0.5);
    }
    return Bitmap(width, height, std::move(px));
}

inline Color Bitmap::pixel(int x, int y) const {
    if (isNull() || x < 0 || y < 0 || x >= width() || y >= height()) return { 0, 0, 0, 0 };
    const std::uint8_t* p = pixels() + (std::size_t(y) * width() + x) * 4;
    return { p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, p[3] / 255.0 };
}

}
