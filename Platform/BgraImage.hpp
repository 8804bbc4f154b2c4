#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace tarnwick::platform {

// A shared, immutable camera-format image: 8-bit blue, green, red, alpha, rows top to bottom, no padding.
class BgraImage {
public:
    BgraImage() = default;
    BgraImage(int width, int height, std::vector<std::uint8_t> bgra)
        : m_data(std::make_shared<const Data>(Data { width, height, std::move(bgra) })) {}
    static BgraImage filled(int width, int height, std::uint8_t blue, std::uint8_t green, std::uint8_t red,
                            std::uint8_t alpha = 255) {
        std::vector<std::uint8_t> px(std::size_t(width > 0 ? width : 0) * (height > 0 ? height : 0) * 4);
        for (std::size_t i = 0; i < px.size(); i += 4) {
            px[i] = blue;
            px[i + 1] = green;
            px[i + 2] = red;
            px[i + 3] = alpha;
        }
        return BgraImage(width, height, std::move(px));
    }

    int width() const { return m_data ? m_data->width : 0; }
    int height() const { return m_data ? m_data->height : 0; }
    int bytesPerRow() const { return width() * 4; }
    bool isNull() const { return !m_data || m_data->width <= 0 || m_data->height <= 0; }
    const std::uint8_t* bytes() const { return m_data ? m_data->bgra.data() : nullptr; }
    // The pixel at column x of row y counted from the top; null outside the image.
    const std::uint8_t* pixel(int x, int y) const {
        if (isNull() || x < 0 || y < 0 || x >= width() || y >= height()) return nullptr;
        return bytes() + (std::size_t(y) * width() + x) * 4;
    }
    bool operator==(const BgraImage& o) const { return m_data == o.m_data; }

private:
    struct Data {
        int width;
        int height;
        std::vector<std::uint8_t> bgra;
    };
    std::shared_ptr<const Data> m_data;
};

}
