#include "UI/Backdrop.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "UI/Damage.hpp"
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

void TransformTracker::openLayer(const platform::LayerStyle& style) {
    m_spreads.push_back(layerSpread() + detail::layerSpread(style, m_states.back()));
    m_states.push_back(m_states.back());
    ++m_layers;
}

void TransformTracker::beginLayer(const platform::LayerStyle& style, const Rect& bounds) {
    openLayer(style);
    m_target.beginLayer(style, bounds);
}

bool TransformTracker::beginKeptLayer(const platform::LayerStyle& style, const Rect& bounds, std::uint64_t name, std::uint64_t stamp, bool reuse,
                                      const platform::LayerChange* change) {
    openLayer(style);
    if (m_keeping) return m_keeping->beginKeptLayer(style, bounds, name, stamp, reuse, change);
    m_target.beginLayer(style, bounds);
    return false;
}

void TransformTracker::endLayer() {
    if (m_states.size() > 1) m_states.pop_back();
    if (m_layers > 0) --m_layers;
    if (!m_spreads.empty()) m_spreads.pop_back();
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
    const float scale = 1.0f / float(2 * r + 1);
    std::vector<float> line(std::size_t(std::max(w, h)) * 4);
    // One pass along every row (stride 4 floats) or every column (stride a row); beyond the ends the end repeats.
    auto pass = [&](int count, int length, std::size_t lineStep, std::size_t pixelStep) {
        float* buffer = line.data();
        for (int i = 0; i < count; ++i) {
            float* base = px.data() + i * lineStep;
            for (int j = 0; j < length; ++j) {
                const float* p = base + j * pixelStep;
                float* q = buffer + j * 4;
                q[0] = p[0], q[1] = p[1], q[2] = p[2], q[3] = p[3];
            }
            const float* last = buffer + std::size_t(length - 1) * 4;
            float s0 = 0, s1 = 0, s2 = 0, s3 = 0;
            for (int k = -r; k <= r; ++k) {
                const float* p = k <= 0 ? buffer : k >= length ? last : buffer + k * 4;
                s0 += p[0], s1 += p[1], s2 += p[2], s3 += p[3];
            }
            for (int j = 0; j < length; ++j) {
                float* out = base + j * pixelStep;
                out[0] = s0 * scale, out[1] = s1 * scale, out[2] = s2 * scale, out[3] = s3 * scale;
                const int in = j + r + 1, gone = j - r;
                const float* p = in >= length ? last : buffer + in * 4;
                const float* q = gone <= 0 ? buffer : buffer + gone * 4;
                s0 += p[0] - q[0], s1 += p[1] - q[1], s2 += p[2] - q[2], s3 += p[3] - q[3];
            }
        }
    };
    for (int k = 0; k < 3; ++k) {
        pass(h, w, std::size_t(w) * 4, 4);
        pass(w, h, 4, std::size_t(w) * 4);
    }
    std::vector<std::uint8_t> out(px.size());
    auto byte = [](float v) { return std::uint8_t(std::clamp(v * 255 + 0.5f, 0.0f, 255.0f)); };
    for (std::size_t i = 0; i < px.size(); i += 4) {
        const float a = px[i + 3];
        for (int c = 0; c < 3; ++c) out[i + c] = a > 1e-6f ? byte(px[i + c] / a) : 0;
        out[i + 3] = byte(a);
    }
    return platform::Bitmap(w, h, std::move(out));
}

bool beginElementLayer(DrawContext& dc, const Element& element, const platform::LayerStyle& style, const Rect& bounds) {
    // Named by its place and how deep it nests, so a layer inside another of the same view has a name of its own.
    const std::uint64_t name = dc.tracker ? mix(element.identity, std::uint64_t(dc.tracker->openLayers()) + 1) : 0;
    if (dc.recording && name) dc.recording->nameNextLayer(name);
    const DrawnLayer* drawn = nullptr;
    if (dc.frame && name && !dc.recording && !dc.stopAt && dc.backdrops && &dc.canvas == dc.tracker)
        if (auto it = dc.frame->layers.find(name); it != dc.frame->layers.end()) drawn = &it->second;
    if (!drawn || !drawn->stamp) {
        dc.canvas.beginLayer(style, bounds);
        return false;
    }
    BackdropCache& cache = *dc.backdrops;
    const auto& backdrops = drawn->backdrops;
    const bool reuse = backdrops.empty() || (!cache.allStale && std::none_of(backdrops.begin(), backdrops.end(), [&](std::uint64_t b) { return cache.stale.count(b); }));
    // Kept per root: two roots may build the same views.
    const std::uint64_t kept = mix(name, std::uint64_t(reinterpret_cast<std::uintptr_t>(dc.backdrops)));
    // Where its content changed since the frame drawn last, in the layer's coordinates.
    std::optional<platform::LayerChange> change;
    const platform::AffineTransform& toRoot = dc.tracker->transform();
    if (cache.damage && !cache.allStale && std::abs(toRoot.a * toRoot.d - toRoot.b * toRoot.c) > 1e-9)
        if (auto it = cache.damage->layers.find(name); it != cache.damage->layers.end())
            change = platform::LayerChange { it->second.stamp, toRoot.inverted().apply(it->second.area), it->second.maskChanged };
    // The canvas drawn on is the tracker itself (checked above).
    if (!static_cast<TransformTracker&>(dc.canvas).beginKeptLayer(style, bounds, kept, drawn->stamp, reuse, change ? &*change : nullptr)) return false;
    // The backdrops inside are not drawn this frame, and stay kept for when the layer is drawn again.
    for (std::uint64_t b : backdrops)
        if (auto e = cache.entries.find(b); e != cache.entries.end()) e->second.frame = cache.frame;
    return true;
}

void BackdropCache::trim() {
    // About ten seconds of frames at the panels' rate, and a few more backdrops than the open island shows.
    constexpr std::uint64_t unusedFrames = 600;
    constexpr std::size_t most = 48;
    std::erase_if(entries, [&](const auto& e) { return e.second.frame + unusedFrames < frame; });
    while (entries.size() > most)
        entries.erase(std::min_element(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.second.frame < b.second.frame; }));
}

bool drawBackdrop(DrawContext& dc, const Element& element, const platform::Path& shape, double radius, double opacity) {
    if (!dc.tracker || !dc.root || dc.stopAt) return false;
    const platform::AffineTransform toRoot = dc.tracker->transform();
    // Whole points, with room for the blur to reach in from beyond the shape.
    const Rect region = toRoot.apply(shape.boundingRect()).insetBy(-std::ceil(radius * 1.5), -std::ceil(radius * 1.5));
    const double x0 = std::floor(region.minX()), y0 = std::floor(region.minY());
    const Rect area { x0, y0, std::ceil(region.maxX()) - x0, std::ceil(region.maxY()) - y0 };
    if (area.width() <= 0 || area.height() <= 0) return false;
    // A wide blur leaves no detail finer than a third of its deviation, so what lies behind is drawn no finer:
    // about three pixels to the deviation.
    const double sigma = radius / 2;
    const double resolution = sigma > 1 ? 3 / sigma : 1;
    if (dc.recording) {
        dc.recording->noteBackdrop(element.identity, area, toRoot.apply(shape.boundingRect()), radius);
        return true;
    }
    // What lies behind it now, as the frame's recording fingerprints it; none for a canvas drawn elsewhere.
    std::uint64_t behind = 0;
    if (dc.frame)
        if (auto b = dc.frame->backdrops.find(element.identity); b != dc.frame->backdrops.end()) behind = b->second;
    BackdropCache::Entry* kept = nullptr;
    if (dc.backdrops) {
        auto& cache = *dc.backdrops;
        auto it = cache.entries.find(element.identity);
        if (it != cache.entries.end() && !cache.allStale && behind && it->second.behind == behind && it->second.area == area
            && it->second.radius == radius) {
            it->second.frame = cache.frame;
            kept = &it->second;
        }
    }
    if (kept) {
        auto& c = dc.canvas;
        c.save();
        c.clip(shape);
        c.multiplyOpacity(opacity);
        c.concatenate(toRoot.inverted());
        c.drawImage(kept->image, area, platform::Interpolation::high);
        c.restore();
        return true;
    }
    auto surface = dc.canvas.makeOffscreen(area.size, resolution);
    if (!surface) return false;
    {
        TransformTracker behind(*surface);
        behind.translate(-area.minX(), -area.minY());
        DrawContext inner { behind, dc.shaper };
        inner.tracker = &behind;
        inner.root = dc.root;
        inner.stopAt = &element;
        // Only what reaches the area is drawn behind it, as the frame skips what lies outside its clip: where each
        // element's drawing lands was recorded before this frame was drawn.
        inner.visible = area;
        if (dc.root != &element) dc.root->draw(inner);
    }
    platform::Bitmap pixels = surface->snapshot();
    pixels = blurred(pixels, sigma * pixels.width() / area.width());
    if (dc.backdrops) {
        dc.backdrops->entries[element.identity] = { area, radius, behind, pixels, dc.backdrops->frame };
        ++dc.backdrops->blurs;
    }
    auto& c = dc.canvas;
    c.save();
    c.clip(shape);
    c.multiplyOpacity(opacity);
    c.concatenate(toRoot.inverted());
    c.drawImage(pixels, area, platform::Interpolation::high);
    c.restore();
    return true;
}

}
