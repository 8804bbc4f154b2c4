#include "UI/Backdrop.hpp"

#include <algorithm>
#include <cmath>

#include "UI/Element.hpp"

namespace tarnwick::ui::detail {

void TransformTracker::save() {
    m_states.push_back(m_states.back());
    m_target.save();
}

void TransformTracker::restore() {
    if (m_states.size() > 1) m_states.pop_back();
    m_target.restore();
}

void TransformTracker::concatenate(const platform::AffineTransform& t) {
    m_states.back() = t.concatenated(m_states.back());
    m_target.concatenate(t);
}

void TransformTracker::beginLayer(const platform::LayerStyle& style, const Rect& bounds) {
    m_states.push_back(m_states.back());
    m_target.beginLayer(style, bounds);
}

void TransformTracker::endLayer() {
    if (m_states.size() > 1) m_states.pop_back();
    m_target.endLayer();
}

platform::Bitmap blurred(const platform::Bitmap& image, double sigma) {
    if (image.isNull() || sigma < 0.3) return image;
    const int w = image.width(), h = image.height();
    std::vector<float> px(std::size_t(w) * h * 4);
    const std::uint8_t* in = image.pixels();
    for (std::size_t i = 0; i < px.size(); i += 4) {
        const float a = in[i + 3] / 255.0f;
        for (int c = 0; c < 3; ++c) px[i + c] = in[i + c] / 255.0f * a;
        px[i + 3] = a;
    }
    // Three passes of a box this wide have the gaussian's variance.
    const int r = std::max(1, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    std::vector<float> line(std::size_t(std::max(w, h)) * 4);
    auto pass = [&](bool horizontal) {
        const int count = horizontal ? h : w, length = horizontal ? w : h;
        auto index = [&](int i, int j) { return (horizontal ? std::size_t(i) * w + j : std::size_t(j) * w + i) * 4; };
        auto at = [&](int j) { return &line[std::size_t(std::clamp(j, 0, length - 1)) * 4]; };
        for (int i = 0; i < count; ++i) {
            for (int j = 0; j < length; ++j) std::copy_n(&px[index(i, j)], 4, &line[std::size_t(j) * 4]);
            float sum[4] {};
            for (int k = -r; k <= r; ++k)
                for (int c = 0; c < 4; ++c) sum[c] += at(k)[c];
            const float span = float(2 * r + 1);
            for (int j = 0; j < length; ++j) {
                float* out = &px[index(i, j)];
                const float* enter = at(j + r + 1);
                const float* leave = at(j - r);
                for (int c = 0; c < 4; ++c) {
                    out[c] = sum[c] / span;
                    sum[c] += enter[c] - leave[c];
                }
            }
        }
    };
    for (int k = 0; k < 3; ++k) {
        pass(true);
        pass(false);
    }
    std::vector<std::uint8_t> out(px.size());
    auto byte = [](float v) { return std::uint8_t(std::clamp(std::lround(v * 255), 0l, 255l)); };
    for (std::size_t i = 0; i < px.size(); i += 4) {
        const float a = px[i + 3];
        for (int c = 0; c < 3; ++c) out[i + c] = a > 1e-6f ? byte(px[i + c] / a) : 0;
        out[i + 3] = byte(a);
    }
    return platform::Bitmap(w, h, std::move(out));
}

namespace {

// Every `factor` by `factor` block averaged into one pixel (premultiplied), the last blocks partly outside.
platform::Bitmap shrunk(const platform::Bitmap& image, int factor) {
    if (factor <= 1 || image.isNull()) return image;
    const int w = image.width(), h = image.height();
    const int sw = (w + factor - 1) / factor, sh = (h + factor - 1) / factor;
    std::vector<std::uint8_t> out(std::size_t(sw) * sh * 4);
    const std::uint8_t* in = image.pixels();
    for (int sy = 0; sy < sh; ++sy)
        for (int sx = 0; sx < sw; ++sx) {
            double sum[4] {};
            int n = 0;
            for (int y = sy * factor; y < std::min(h, (sy + 1) * factor); ++y)
                for (int x = sx * factor; x < std::min(w, (sx + 1) * factor); ++x, ++n) {
                    const std::uint8_t* p = in + (std::size_t(y) * w + x) * 4;
                    const double a = p[3] / 255.0;
                    for (int c = 0; c < 3; ++c) sum[c] += p[c] * a;
                    sum[3] += a;
                }
            std::uint8_t* q = &out[(std::size_t(sy) * sw + sx) * 4];
            for (int c = 0; c < 3; ++c) q[c] = sum[3] > 1e-9 ? std::uint8_t(std::clamp(std::lround(sum[c] / sum[3]), 0l, 255l)) : 0;
            q[3] = std::uint8_t(std::clamp(std::lround(sum[3] / n * 255), 0l, 255l));
        }
    return platform::Bitmap(sw, sh, std::move(out));
}

}

bool drawBackdrop(DrawContext& dc, const Element& element, const platform::Path& shape, double radius, double opacity) {
    if (!dc.tracker || !dc.root || dc.stopAt) return false;
    const platform::AffineTransform toRoot = dc.tracker->transform();
    // Whole points, with room for the blur to reach in from beyond the shape.
    const Rect region = toRoot.apply(shape.boundingRect()).insetBy(-std::ceil(radius * 1.5), -std::ceil(radius * 1.5));
    const double x0 = std::floor(region.minX()), y0 = std::floor(region.minY());
    const Rect area { x0, y0, std::ceil(region.maxX()) - x0, std::ceil(region.maxY()) - y0 };
    if (area.width() <= 0 || area.height() <= 0) return false;
    auto surface = dc.canvas.makeOffscreen(area.size);
    if (!surface) return false;
    {
        TransformTracker behind(*surface);
        behind.translate(-area.minX(), -area.minY());
        DrawContext inner { behind, dc.shaper };
        inner.tracker = &behind;
        inner.root = dc.root;
        inner.stopAt = &element;
        if (dc.root != &element) dc.root->draw(inner);
    }
    platform::Bitmap pixels = surface->snapshot();
    // A wide blur leaves no detail finer than a third of its deviation, so it runs on a smaller image.
    const double sigma = radius / 2 * pixels.width() / area.width();
    const int factor = std::max(1, int(sigma / 3));
    const int w = pixels.width(), h = pixels.height();
    pixels = blurred(shrunk(pixels, factor), sigma / factor);
    // The last blocks reach past the edge: the image covers that much more.
    const Rect destination { area.origin,
                             { area.width() * pixels.width() * factor / std::max(w, 1), area.height() * pixels.height() * factor / std::max(h, 1) } };
    auto& c = dc.canvas;
    c.save();
    c.clip(shape);
    c.multiplyOpacity(opacity);
    c.concatenate(toRoot.inverted());
    c.drawImage(pixels, destination, platform::Interpolation::high);
    c.restore();
    return true;
}

}
