#include "UI/Backdrop.hpp"

#include "Platform/StretchBound.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <immintrin.h>
#include <numeric>
#include <optional>
#include <utility>
#include <variant>

#include "UI/Damage.hpp"
#include "UI/Element.hpp"

namespace tarnwick::ui::detail {

namespace {
// A tracker lives for one drawing (a frame, a backdrop): room for the states and layers a drawing nests, once,
// rather than growing through them.
constexpr std::size_t nestedStates = 32;
template <class T> void roomForStates(std::vector<T>& v) {
    if (v.capacity() < nestedStates) v.reserve(nestedStates);
}
}

void TransformTracker::save() {
    roomForStates(m_states);
    m_states.push_back(m_states.back());
    m_target.save();
}

void TransformTracker::restore() {
    if (m_states.size() > 1) m_states.pop_back();
    m_target.restore();
}

void TransformTracker::concatenate(const platform::AffineTransform& t) {
    m_states.back().transform = t.concatenated(m_states.back().transform);
    m_target.concatenate(t);
}

void TransformTracker::clip(const platform::Path& path, bool antialias) {
    State& s = m_states.back();
    const Rect r = s.transform.apply(path.boundingRect());
    s.clip = s.clip ? s.clip->intersection(r) : r;
    m_target.clip(path, antialias);
}

void TransformTracker::openLayer(const platform::LayerStyle& style) {
    if (m_spreads.capacity() == 0) {
        m_spreads.reserve(nestedStates);
        m_coarser.reserve(nestedStates);
    }
    roomForStates(m_states);
    m_spreads.push_back(layerSpread() + detail::layerSpread(style, m_states.back().transform));
    m_states.push_back(m_states.back());
    m_coarser.emplace_back();
    ++m_layers;
}

void TransformTracker::beginLayer(const platform::LayerStyle& style, const Rect& bounds) {
    openLayer(style);
    m_target.beginLayer(style, bounds);
}

bool TransformTracker::beginKeptLayer(const platform::LayerStyle& style, const Rect& bounds, std::uint64_t name, std::uint64_t stamp, bool reuse,
                                      const platform::LayerChange* change, bool* resampled) {
    openLayer(style);
    if (m_keeping) return m_keeping->beginKeptLayer(style, bounds, name, stamp, reuse, change, resampled);
    m_target.beginLayer(style, bounds);
    return false;
}

void TransformTracker::beginFadeEnd(const platform::LayerStyle& style, const Rect& bounds, std::uint64_t name, std::uint64_t stamp, int end) {
    openLayer(style);
    m_keeping->beginFadeEnd(style, bounds, name, stamp, end);
}

bool TransformTracker::beginKeptAside(const platform::LayerStyle& style, const Rect& bounds, std::uint64_t name, std::uint64_t stamp,
                                      const platform::LayerChange* change) {
    openLayer(style);
    return m_keeping->beginKeptAside(style, bounds, name, stamp, change);
}

void TransformTracker::endLayer() {
    if (m_states.size() > 1) m_states.pop_back();
    if (m_layers > 0) --m_layers;
    if (!m_spreads.empty()) m_spreads.pop_back();
    m_target.endLayer();
    if (m_coarser.empty()) return;
    const Coarser c = m_coarser.back();
    m_coarser.pop_back();
    if (c.into && m_keeping && m_keeping->endedLayerCoarser()) (*c.into)[c.name] = c.area;
}

void TransformTracker::noteIfDrawnCoarser(std::unordered_map<std::uint64_t, Rect>& into, std::uint64_t name, const Rect& area) {
    if (!m_coarser.empty()) m_coarser.back() = { &into, name, area };
}

namespace {
// A pixel's four channels, added and scaled together (in one register where the processor has them).
using Quad = float __attribute__((vector_size(16)));
Quad load(const float* p) {
    Quad q;
    std::memcpy(&q, p, sizeof q);
    return q;
}
void store(float* p, Quad q) { std::memcpy(p, &q, sizeof q); }

// A box 2r + 1 pixels wide along each of `Count` rows of `w` pixels (4 floats each), from `in` to `out`; beyond the
// ends the end repeats. The rows' sums are independent, so they run side by side; each channel adds and scales
// the very values in the very order a row taken alone would.
template <int Count> __attribute__((target_clones("avx2", "default"))) void boxAlongRowsOf(const float* const* rowsIn, float* const* rowsOut, int w, int r) {
    // Held here, where no row written can overwrite them: read once, not again after every pixel stored.
    const float* in[Count];
    float* out[Count];
    for (int q = 0; q < Count; ++q) in[q] = rowsIn[q], out[q] = rowsOut[q];
    const float scale = 1.0f / float(2 * r + 1);
    const Quad toScale { scale, scale, scale, scale };
    Quad s[Count] {};
    for (int q = 0; q < Count; ++q)
        for (int k = -r; k <= r; ++k) s[q] = s[q] + load(in[q] + std::size_t(std::clamp(k, 0, w - 1)) * 4);
    // The window enters at j + r + 1 and leaves at j - r, each held to the ends.
    const auto step = [&](int j, int enters, int leaves) {
        for (int q = 0; q < Count; ++q) {
            store(out[q] + std::size_t(j) * 4, s[q] * toScale);
            s[q] = s[q] + (load(in[q] + std::size_t(enters) * 4) - load(in[q] + std::size_t(leaves) * 4));
        }
    };
    const int head = std::min(w, r + 1), tail = std::max(head, w - r - 1);
    int j = 0;
    for (; j < head; ++j) step(j, std::min(j + r + 1, w - 1), 0);
    for (; j < tail; ++j) step(j, j + r + 1, j - r);
    for (; j < w; ++j) step(j, w - 1, std::max(j - r, 0));
}

// A row of `n` pixels' bytes in floats: each byte's share of 255, the colours times alpha's and alpha times one.
void premultipliedRow(const std::uint8_t* p, float* px, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* q = p + i * 4;
        const Quad v = Quad { float(q[0]), float(q[1]), float(q[2]), float(q[3]) } / 255.0f;
        const Quad premultiplied = v * Quad { v[3], v[3], v[3], 1 };
        std::memcpy(px + i * 4, &premultiplied, sizeof premultiplied);
    }
}

// A row of `n` premultiplied pixels in floats back to bytes: the colours divided by alpha and alpha by one, rounded
// and held to a byte; a clear pixel's colour is black.
void bytesOfRow(const float* px, std::uint8_t* to, std::size_t n) {
    const auto byte = [](float v) { return std::uint8_t(std::clamp(v * 255 + 0.5f, 0.0f, 255.0f)); };
    for (std::size_t i = 0; i < n; ++i) {
        const float* p = px + i * 4;
        std::uint8_t* t = to + i * 4;
        const float a = p[3];
        if (!(a > 1e-6f)) {
            t[0] = t[1] = t[2] = 0;
            t[3] = byte(a);
            continue;
        }
        // Four quotients at once: the very ones dividing each alone gives, rounded and held to a byte the same way.
        Quad v;
        std::memcpy(&v, p, sizeof v);
        v = v / Quad { a, a, a, 1 } * 255.0f + 0.5f;
        v = v < 0.0f ? Quad {} : v;
        v = v > 255.0f ? Quad {} + 255.0f : v;
        const auto r = __builtin_convertvector(v, std::int32_t __attribute__((vector_size(16))));
        for (int c = 0; c < 4; ++c) t[c] = std::uint8_t(r[c]);
    }
}

// The two rows above, two pixels at once where the processor has the room: each float takes the very operations
// it takes there (no fused multiply and add), so the bytes are the same.
__attribute__((target("avx2"))) void premultipliedRowTwoAtATime(const std::uint8_t* p, float* px, std::size_t n) {
    const __m256 one = _mm256_set1_ps(1), byteScale = _mm256_set1_ps(255);
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        std::int64_t eight;
        std::memcpy(&eight, p + i * 4, sizeof eight);
        const __m256 v = _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_cvtsi64_si128(eight))), byteScale);
        // Each pixel's alpha in its colours' lanes, one in its own.
        const __m256 by = _mm256_blend_ps(_mm256_permute_ps(v, 0xff), one, 0x88);
        _mm256_storeu_ps(px + i * 4, _mm256_mul_ps(v, by));
    }
    premultipliedRow(p + i * 4, px + i * 4, n - i);
}

__attribute__((target("avx2"))) void bytesOfRowTwoAtATime(const float* px, std::uint8_t* to, std::size_t n) {
    const __m256 one = _mm256_set1_ps(1), byteScale = _mm256_set1_ps(255), half = _mm256_set1_ps(0.5f), zero = _mm256_setzero_ps();
    const __m256 least = _mm256_set1_ps(1e-6f);
    const __m256 alphaLanes = _mm256_castsi256_ps(_mm256_setr_epi32(0, 0, 0, -1, 0, 0, 0, -1));
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        const __m256 v = _mm256_loadu_ps(px + i * 4);
        const __m256 alpha = _mm256_permute_ps(v, 0xff);
        // Where alpha is next to nothing the colours are black; alpha itself is divided by one all the same.
        const __m256 kept = _mm256_or_ps(_mm256_cmp_ps(alpha, least, _CMP_GT_OQ), alphaLanes);
        const __m256 by = _mm256_blendv_ps(one, _mm256_blend_ps(alpha, one, 0x88), kept);
        __m256 q = _mm256_add_ps(_mm256_mul_ps(_mm256_div_ps(v, by), byteScale), half);
        q = _mm256_andnot_ps(_mm256_cmp_ps(q, zero, _CMP_LT_OQ), q);
        q = _mm256_blendv_ps(q, byteScale, _mm256_cmp_ps(q, byteScale, _CMP_GT_OQ));
        q = _mm256_and_ps(q, kept);
        // The eight values, each within a byte, packed to bytes: the low four of each half are its pixel's.
        const __m256i whole = _mm256_cvttps_epi32(q);
        const __m256i packed = _mm256_packus_epi16(_mm256_packus_epi32(whole, whole), _mm256_packus_epi32(whole, whole));
        const std::int32_t first = _mm_cvtsi128_si32(_mm256_castsi256_si128(packed)), second = _mm_cvtsi128_si32(_mm256_extracti128_si256(packed, 1));
        std::memcpy(to + i * 4, &first, 4);
        std::memcpy(to + i * 4 + 4, &second, 4);
    }
    bytesOfRow(px + i * 4, to + i * 4, n - i);
}

// Rows gathered four at a time, boxed along together and handed on in order, each written where `into` says.
class RowBox {
public:
    RowBox(int w, int r) : m_n(std::size_t(w) * 4), m_w(w), m_r(r), m_in(m_n * 4) {}
    float* nextRow() { return m_in.data() + m_count * m_n; }
    // The row `nextRow` gave was filled; with `last`, no more follow. `into(q)` is where the q-th row of those
    // boxed now goes, and `then()` is told of each in turn.
    template <class Into, class Then> void filled(bool last, Into&& into, Then&& then) {
        if (++m_count < 4 && !last) return;
        const float* in[4];
        float* out[4];
        for (int q = 0; q < m_count; ++q) in[q] = m_in.data() + q * m_n, out[q] = into(q);
        if (m_count == 4) boxAlongRowsOf<4>(in, out, m_w, m_r);
        else
            for (int q = 0; q < m_count; ++q) boxAlongRowsOf<1>(in + q, out + q, m_w, m_r);
        for (int q = 0; q < m_count; ++q) then();
        m_count = 0;
    }

private:
    std::size_t m_n;
    int m_w, m_r;
    std::vector<float> m_in;
    int m_count { 0 };
};

// One row of a box down the columns: each sum scaled out, then the row entering added and the one leaving taken
// away. Eight floats at once where the processor has them; each float's operations are the same either way.
__attribute__((target_clones("avx2", "default"))) void slideDown(float* out, float* sums, const float* enters, const float* leaves, std::size_t n,
                                                                 float scale) {
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = sums[i] * scale;
        sums[i] = sums[i] + (enters[i] - leaves[i]);
    }
}

// A box 2r + 1 pixels high down every column of rows handed in top to bottom, all columns at once: each column adds
// and scales the very values in the very order it would taken alone. A row out is handed on as soon as the rows
// its window reaches are in. A ring holds those it still reaches, with room for the four rows a row box writes
// into it at once.
class ColumnBox {
public:
    ColumnBox(int w, int h, int r)
        : m_n(std::size_t(w) * 4), m_h(h), m_r(r), m_ringRows(std::min(2 * r + 5, h)), m_ring(m_n * std::size_t(m_ringRows)), m_sums(m_n),
          m_out(m_n), m_scale(1.0f / float(2 * r + 1)) {}
    // Where the row `ahead` after the next one in goes.
    float* slot(int ahead) { return held(m_in + ahead); }
    // The next row is in its slot: hands each row out now complete to `then`, written where `into` says (its own
    // row where that says null).
    template <class Into, class Then> void took(Into&& into, Then&& then) {
        ++m_in;
        while (m_next < m_h && m_in > std::min(m_next + m_r + 1, m_h - 1)) {
            float* s = m_sums.data();
            if (m_next == 0)
                for (int k = -m_r; k <= m_r; ++k) {
                    const float* p = held(std::clamp(k, 0, m_h - 1));
                    for (std::size_t i = 0; i < m_n; ++i) s[i] = s[i] + p[i];
                }
            const float* enters = held(std::min(m_next + m_r + 1, m_h - 1));
            const float* leaves = held(std::max(m_next - m_r, 0));
            float* out = into();
            if (!out) out = m_out.data();
            slideDown(out, s, enters, leaves, m_n, m_scale);
            then(static_cast<const float*>(out), m_next == m_h - 1);
            ++m_next;
        }
    }

private:
    float* held(int y) { return m_ring.data() + std::size_t(y % m_ringRows) * m_n; }
    std::size_t m_n;
    int m_h, m_r, m_ringRows;
    std::vector<float> m_ring, m_sums, m_out;
    float m_scale;
    int m_in { 0 }, m_next { 0 };
};
}

platform::Bitmap blurred(const platform::Bitmap& image, double sigma, bool* oneColour) {
    if (oneColour) *oneColour = false;
    if (image.isNull() || sigma < 0.3) return image;
    const int w = image.width(), h = image.height();
    // Glass over a plain ground: the passes would only add and scale equal values, and give them back (a clear
    // pixel's colour as black).
    const std::uint8_t* first = image.pixels();
    const std::size_t bytes = std::size_t(w) * h * 4;
    bool same = true;
    for (std::size_t i = 4; i < bytes && same; i += 4) same = std::memcmp(first + i, first, 4) == 0;
    if (same) {
        if (oneColour) *oneColour = true;
        // Shared with every other blur of that colour kept: a tile's glass over the set-up's ground holds no image.
        return platform::Bitmap::oneColour(w, h, first[3] ? std::array { first[0], first[1], first[2], first[3] } : std::array<std::uint8_t, 4> {});
    }
    const std::uint8_t* in = image.pixels();
    // Three passes of a box this wide have the gaussian's variance.
    const int r = std::max(1, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    // The passes, along the rows then down the columns three times over, run row by row as their windows fill, so
    // only the rows those windows reach are held, never the whole image in floats.
    RowBox along[3] { { w, r }, { w, r }, { w, r } };
    ColumnBox down[3] { { w, h, r }, { w, h, r }, { w, h, r } };
    std::vector<std::uint8_t> out(bytes);
    // Each pass hands its rows on to the next, the last to the bytes out.
    const std::size_t rowFloats = std::size_t(w) * 4;
    int done = 0;
    static const bool twoAtATime = __builtin_cpu_supports("avx2");
    const auto toBytes = [&](const float* px, bool) {
        std::uint8_t* to = out.data() + std::size_t(done++) * rowFloats;
        if (twoAtATime) bytesOfRowTwoAtATime(px, to, std::size_t(w));
        else bytesOfRow(px, to, std::size_t(w));
    };
    const auto own = [] { return static_cast<float*>(nullptr); };
    const auto intoThird = [&] { return along[2].nextRow(); };
    const auto intoSecond = [&] { return along[1].nextRow(); };
    const auto downThird = [&] { down[2].took(own, toBytes); };
    const auto downSecond = [&] { down[1].took(intoThird, [&](const float*, bool last) { along[2].filled(last, [&](int q) { return down[2].slot(q); }, downThird); }); };
    const auto downFirst = [&] { down[0].took(intoSecond, [&](const float*, bool last) { along[1].filled(last, [&](int q) { return down[1].slot(q); }, downSecond); }); };
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = in + std::size_t(y) * w * 4;
        if (twoAtATime) premultipliedRowTwoAtATime(row, along[0].nextRow(), std::size_t(w));
        else premultipliedRow(row, along[0].nextRow(), std::size_t(w));
        along[0].filled(y == h - 1, [&](int q) { return down[0].slot(q); }, downFirst);
    }
    return platform::Bitmap(w, h, std::move(out));
}

namespace {
// Whether the glass inside a layer blurs what it blurred when the layer was kept.
bool backdropsHold(const BackdropCache& cache, const std::vector<std::uint64_t>& backdrops) {
    return backdrops.empty() || (!cache.allStale && std::none_of(backdrops.begin(), backdrops.end(), [&](std::uint64_t b) { return cache.stale.count(b); }));
}

// The backdrops inside a layer put back are not drawn this frame, and stay kept for when it is drawn again.
void keepBackdrops(BackdropCache& cache, const std::vector<std::uint64_t>& backdrops) {
    for (std::uint64_t b : backdrops)
        if (auto e = cache.entries.find(b); e != cache.entries.end()) e->second.frame = cache.frame;
}

// What a layer of `element` is named in the recording, and kept under.
std::uint64_t layerName(const DrawContext& dc, const Element& element) { return mix(element.identity, std::uint64_t(dc.tracker->layerDepth()) + 1); }
std::uint64_t keptName(const DrawContext& dc, std::uint64_t name) { return mix(name, dc.backdrops->keeper); }
}

bool composeFadingLayer(DrawContext& dc, const Element& element, const platform::LayerStyle& style, const Rect& bounds) {
    if (!dc.frame || dc.recording || dc.stopAt || !dc.backdrops || dc.fadeShown || !dc.tracker || &dc.canvas != dc.tracker || !dc.tracker->keeping())
        return false;
    const auto it = dc.frame->layers.find(layerName(dc, element));
    if (it == dc.frame->layers.end() || !it->second.stamp || it->second.fades != 1 || !it->second.fade) return false;
    const DrawnLayer& drawn = it->second;
    const std::optional<Fade> fade = fadeOf(drawn.fade);
    if (!fade) return false;
    BackdropCache& cache = *dc.backdrops;
    const std::uint64_t kept = keptName(dc, it->first);
    auto& tracker = static_cast<TransformTracker&>(dc.canvas);
    platform::LayerKeeping& keeping = *tracker.keeping();
    // Each end is drawn whole, once: the images at rest, each alone. Where glass inside blurs anew (the arriving
    // image's, in the change's first frame) and an end is still to be drawn, both are drawn with it; where both
    // are kept, or the canvas cannot compose them here, the layer is drawn as it is.
    const bool hold = backdropsHold(cache, drawn.backdrops);
    if (!hold && !keeping.missingFadeEnd(style, bounds, kept, drawn.stamp)) return false;
    for (int tries = 0; tries < 2; ++tries) {
        const std::optional<int> end = hold ? keeping.missingFadeEnd(style, bounds, kept, drawn.stamp) : std::optional(tries);
        if (!end) break;
        tracker.beginFadeEnd(style, bounds, kept, drawn.stamp, *end);
        DrawContext inner = dc;
        inner.fadeShown = *end ? fade->to : fade->from;
        inner.fadeHidden = *end ? fade->from : fade->to;
        inner.visible = std::nullopt;
        element.drawChildren(inner);
        tracker.endLayer();
    }
    if (!keeping.composeFade(style, bounds, kept, drawn.stamp, fade->weight)) return false;
    keepBackdrops(cache, drawn.backdrops);
    return true;
}

bool composeScaledLayer(DrawContext& dc, const Element& element, const Rect& bounds, const platform::AffineTransform& scale) {
    if (!dc.frame || dc.recording || dc.stopAt || !dc.backdrops || !dc.backdrops->inMotion || dc.fadeShown || !dc.tracker || &dc.canvas != dc.tracker
        || !dc.tracker->keeping())
        return false;
    const std::uint64_t name = layerName(dc, element);
    const auto it = dc.frame->layers.find(name);
    if (it == dc.frame->layers.end() || !it->second.stamp || it->second.fades) return false;
    const DrawnLayer& drawn = it->second;
    BackdropCache& cache = *dc.backdrops;
    const std::uint64_t kept = keptName(dc, name);
    auto& tracker = static_cast<TransformTracker&>(dc.canvas);
    // Drawn whole, where drawing would otherwise skip what lies beyond this frame's change.
    DrawContext inner = dc;
    inner.visible = std::nullopt;
    if (const auto aside = cache.drawnAside.find(kept); aside == cache.drawnAside.end() || aside->second != drawn.stamp) {
        // At full size, so the scaled frames are made smaller from it, never larger.
        // What it draws inside is kept under names of its own: drawn where no clip holds, none of it is put back at rest.
        const std::uint64_t keeper = cache.keeper;
        cache.keeper = mix(keeper, 0x5A5A5A5A5A5A5A5Aull);
        // Where only something inside it changed since the frame before (a card's own animation), only that is
        // drawn again over what was kept aside.
        std::optional<platform::LayerChange> change;
        if (aside != cache.drawnAside.end() && cache.damage && !cache.allStale)
            if (auto c = cache.damage->layers.find(name); c != cache.damage->layers.end() && c->second.stamp == aside->second && c->second.within)
                change = platform::LayerChange { c->second.stamp, *c->second.within, c->second.maskChanged };
        tracker.save();
        tracker.setUnclipped();
        // Drawn over in part, what lies elsewhere is not drawn at all: the canvas would draw none of it.
        const bool inPart = tracker.beginKeptAside({}, bounds, kept, drawn.stamp, change ? &*change : nullptr);
        if (inPart) inner.visible = drawn.toRoot.apply(change->area).insetBy(-1, -1);
        ++cache.drawingAside;
        const bool over = std::exchange(cache.drawingOverAside, inPart);
        element.drawChildren(inner);
        cache.drawingOverAside = over;
        --cache.drawingAside;
        tracker.endLayer();
        tracker.restore();
        cache.keeper = keeper;
        // Its glass blurred what lay behind it in motion: no frame at rest takes that blur.
        for (std::uint64_t b : drawn.backdrops)
            if (auto e = cache.entries.find(b); e != cache.entries.end()) e->second.reduced = true;
        cache.drawnAside[kept] = drawn.stamp;
    }
    tracker.save();
    tracker.concatenate(scale);
    bool resampled = false;
    if (tracker.beginKeptLayer({}, bounds, kept, drawn.stamp, true, nullptr, &resampled)) {
        const double spread = tracker.layerSpread();
        const Rect where = tracker.transform().apply(bounds).insetBy(-spread, -spread);
        cache.reduced[kept] = where;
        // The glass inside went back as it was kept: the layers around it are drawn again whole at rest.
        for (std::uint64_t b : drawn.backdrops) cache.reduced.try_emplace(b, where);
        keepBackdrops(cache, drawn.backdrops);
    } else {
        // What was kept cannot go here (clipped when drawn, or let go): drawn at the scale, and kept as it is.
        element.drawChildren(dc);
    }
    tracker.endLayer();
    tracker.restore();
    return true;
}

void recordScaledLayer(DrawContext& dc, const Element& element, const Rect& bounds) {
    if (dc.tracker) dc.recording->nameNextLayer(layerName(dc, element), true);
    dc.canvas.beginLayer({}, bounds);
    element.drawChildren(dc);
    dc.canvas.endLayer();
}

bool beginElementLayer(DrawContext& dc, const Element& element, const platform::LayerStyle& style, const Rect& bounds) {
    // Named by its place and how deep it nests, so a layer inside another of the same view has a name of its own.
    const std::uint64_t name = dc.tracker ? layerName(dc, element) : 0;
    if (dc.recording && name) dc.recording->nameNextLayer(name);
    const DrawnLayer* drawn = nullptr;
    if (dc.frame && name && !dc.recording && !dc.stopAt && dc.backdrops && &dc.canvas == dc.tracker)
        if (auto it = dc.frame->layers.find(name); it != dc.frame->layers.end()) drawn = &it->second;
    // Drawn at one end of a fade, a layer that holds it keeps nothing: its stamp is the same at either end.
    if (!drawn || !drawn->stamp || (drawn->fades && dc.fadeShown)) {
        dc.canvas.beginLayer(style, bounds);
        return false;
    }
    BackdropCache& cache = *dc.backdrops;
    const auto& backdrops = drawn->backdrops;
    // Kept per root: two roots may build the same views.
    const std::uint64_t kept = keptName(dc, name);
    const bool keptInMotion = cache.drawingOverAside && [&] {
        const auto it = cache.keptAside.find(kept);
        return it != cache.keptAside.end() && it->second == drawn->stamp;
    }();
    const bool reuse = !drawn->fades && (backdropsHold(cache, backdrops) || keptInMotion);
    // Where its content changed since the frame drawn last, in the layer's coordinates.
    std::optional<platform::LayerChange> change;
    const platform::AffineTransform& toRoot = dc.tracker->transform();
    // A layer holding glass blurred coarser in motion is drawn again whole at rest: its content did not change.
    const bool settles = !cache.inMotion && std::any_of(backdrops.begin(), backdrops.end(), [&](std::uint64_t b) { return cache.reduced.count(b); });
    if (cache.damage && !cache.allStale && !settles && invertible(toRoot))
        if (auto it = cache.damage->layers.find(name); it != cache.damage->layers.end())
            change = platform::LayerChange { it->second.stamp, toRoot.inverted().apply(it->second.area), it->second.maskChanged };
    // The canvas drawn on is the tracker itself (checked above). In motion a kept layer may go back resampled where
    // it moved, or be drawn coarser; the first frame at rest draws it exactly.
    auto& tracker = static_cast<TransformTracker&>(dc.canvas);
    bool resampled = false;
    const bool putBack = tracker.beginKeptLayer(style, bounds, kept, drawn->stamp, reuse, change ? &*change : nullptr, cache.inMotion ? &resampled : nullptr);
    const auto where = [&] {
        const double spread = tracker.layerSpread();
        return tracker.transform().apply(bounds).insetBy(-spread, -spread);
    };
    if (resampled) cache.reduced[kept] = where();
    else if (cache.inMotion) tracker.noteIfDrawnCoarser(cache.reduced, kept, where());
    if (cache.drawingAside) cache.keptAside[kept] = drawn->stamp;
    if (!putBack) return false;
    keepBackdrops(cache, backdrops);
    return true;
}

void BackdropCache::trim() {
    // About ten seconds of frames at the panels' rate, and a few more backdrops than the open island shows.
    constexpr std::uint64_t unusedFrames = 600;
    std::erase_if(entries, [&](const auto& e) { return e.second.frame + unusedFrames < frame; });
    while (entries.size() > most)
        entries.erase(std::min_element(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.second.frame < b.second.frame; }));
    std::erase_if(atRest, [&](const auto& e) { return !entries.count(e.first); });
    // A few seconds of the steps of glass drifting over what a surface held holds.
    constexpr std::uint64_t heldFrames = 120;
    std::erase_if(held, [&](const Held& h) { return h.used + heldFrames < frame; });
    if (!inMotion) {
        drawnAside.clear();
        keptAside.clear();
    }
}

void BackdropCache::releaseUnused() {
    std::erase_if(entries, [&](const auto& e) { return e.second.frame != frame; });
    atRest.clear();
    std::erase_if(held, [&](const Held& h) { return h.used != frame; });
}

long BackdropCache::bytes() const {
    // Images that share pixels (blurs of one colour) count once, as large as the largest of them.
    std::unordered_map<const std::uint8_t*, long> held;
    const auto count = [&](const platform::Bitmap& b) {
        long& n = held[b.pixels()];
        n = std::max(n, long(b.width()) * b.height() * 4);
    };
    for (const auto& [identity, e] : entries) count(e.image);
    for (const auto& [identity, sizes] : atRest)
        for (const Entry& e : sizes) count(e.image);
    held.erase(nullptr);
    return std::accumulate(held.begin(), held.end(), 0L, [](long n, const auto& h) { return n + h.second; });
}

int BackdropCache::kept() const {
    std::size_t n = entries.size();
    for (const auto& [identity, sizes] : atRest) n += sizes.size();
    return int(n);
}

namespace {

enum Tag : std::uint64_t { tagFill = 1, tagStroke, tagImage, tagText, tagLayer, tagMask, tagCover, tagClip, tagWhole };

// Whether `path` drawn under `t` holds all of `r`: no piece of its outline comes near `r` (a curve keeps within
// its control points), so every point of `r` is inside where its centre is.
bool holds(const platform::Path& path, const platform::AffineTransform& t, const Rect& r) {
    if (path.isEmpty() || r.isEmpty() || std::abs(t.a * t.d - t.b * t.c) < 1e-12) return false;
    bool clear = true;
    auto segment = [&](std::initializer_list<Point> points) {
        double x0 = points.begin()->x, x1 = x0, y0 = points.begin()->y, y1 = y0;
        for (Point p : points) x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        if (x1 >= r.minX() && x0 <= r.maxX() && y1 >= r.minY() && y0 <= r.maxY()) clear = false;
    };
    // As the path does: a subpath starts where the last ended, and is closed for filling.
    Point start = t.apply(Point {}), current = start;
    bool open = false;  // the subpath has a piece
    auto closing = [&] {
        if (open) segment({ current, start });
        current = start;
        open = false;
    };
    using Verb = platform::Path::Verb;
    for (const auto& e : path.elements()) {
        switch (e.verb) {
        case Verb::move:
            closing();
            start = current = t.apply(e.points[0]);
            break;
        case Verb::line: {
            const Point p = t.apply(e.points[0]);
            segment({ current, p });
            current = p;
            break;
        }
        case Verb::quad: {
            const Point c = t.apply(e.points[0]), p = t.apply(e.points[1]);
            segment({ current, c, p });
            current = p;
            break;
        }
        case Verb::cubic: {
            const Point c1 = t.apply(e.points[0]), c2 = t.apply(e.points[1]), p = t.apply(e.points[2]);
            segment({ current, c1, c2, p });
            current = p;
            break;
        }
        case Verb::close: closing(); break;
        }
        open |= e.verb == Verb::line || e.verb == Verb::quad || e.verb == Verb::cubic;
        if (!clear) return false;
    }
    closing();
    return clear && path.contains(t.inverted().apply(Point { r.midX(), r.midY() }));
}

// Records what is drawn behind a backdrop, to draw it later on the surface that is blurred, and fingerprints it
// in its own coordinates: the same fingerprint draws the same pixels there, wherever the area was in the root.
// Geometry is hashed where it lands (each point under the transform), besides the transform's linear part.
// What cannot reach a pixel of the surface is left out of the fingerprint: a clip whose outline lies beyond
// the surface, a layer's bounds beyond what it can hold, all drawn before an opaque colour filled over the
// whole surface; and a layer that shows nothing (nothing drawn in it, or an empty mask) is not drawn at all.
class BackdropRecorder final : public platform::Canvas {
public:
    // `pixelsAPoint`: the surface's, the canvas's own times the resolution it is made at.
    BackdropRecorder(Size size, double pixelsAPoint) : m_pixel(1 / pixelsAPoint) {
        // The surface's pixels, each a point over `pixelsAPoint` wide, can end beyond the area by part of one;
        // antialiasing reaches a pixel further.
        m_surfaces.push_back({ .model = Rect { {}, size }.insetBy(-m_pixel - 1, -m_pixel - 1) });
    }

    void save() override {
        m_states.push_back(m_states.back());
        m_commands.emplace_back(Save {});
    }
    void restore() override {
        if (m_states.size() > 1) m_states.pop_back();
        m_commands.emplace_back(Restore {});
    }
    void concatenate(const platform::AffineTransform& t) override {
        auto& s = m_states.back();
        s.transform = t.concatenated(s.transform);
        m_commands.emplace_back(Concatenate { t });
    }
    void clip(const platform::Path& path, bool antialias) override {
        auto& s = m_states.back();
        // A clip holding the whole surface changes none of its pixels, nor where a layer begun in it lands.
        if (!holds(path, s.transform, m_surfaces.back().model)) {
            Hasher h;
            h.word(s.clip);
            h.word(tagClip);
            placed(h, path, s.transform);
            h.word(antialias);
            s.clip = h.h;
        }
        m_commands.emplace_back(Clip { path, antialias });
    }
    void multiplyOpacity(double opacity) override {
        m_states.back().opacity *= opacity;
        m_commands.emplace_back(Opacity { opacity });
    }
    void fill(const platform::Path& path, const platform::Paint& paint, bool antialias) override {
        const State& s = m_states.back();
        const auto* colour = std::get_if<platform::Color>(&paint);
        if (m_surfaces.size() == 1 && s.opacity == 1 && !s.clip && colour && colour->alpha == 1 && holds(path, s.transform, m_surfaces[0].model)) {
            // Every pixel is this colour now, whatever was there.
            Hasher h;
            h.word(tagCover);
            h.color(*colour);
            m_surfaces[0].hash = h.h;
            m_surfaces[0].content = true;
        } else {
            Hasher h;
            h.word(tagFill);
            placed(h, path, s.transform);
            placed(h, paint, s.transform);
            h.word(antialias);
            drawn(h);
        }
        m_commands.emplace_back(Fill { path, paint, antialias });
    }
    void stroke(const platform::Path& path, const platform::Paint& paint, const platform::StrokeStyle& style) override {
        const State& s = m_states.back();
        Hasher h;
        h.word(tagStroke);
        placed(h, path, s.transform);
        placed(h, paint, s.transform);
        h.strokeStyle(style);
        drawn(h);
        m_commands.emplace_back(Stroke { path, paint, style });
    }
    void drawImage(const platform::Bitmap& image, const Rect& destination, platform::Interpolation interpolation) override {
        const State& s = m_states.back();
        // By identity: the image is held with the fingerprint, so no other takes its place in memory.
        Hasher h;
        h.word(tagImage);
        h.word(std::uint64_t(reinterpret_cast<std::uintptr_t>(image.pixels())));
        h.word(std::uint64_t(image.width()) << 32 | std::uint32_t(image.height()));
        h.point(s.transform.apply(destination.origin));
        h.number(destination.width());
        h.number(destination.height());
        h.word(std::uint64_t(interpolation));
        drawn(h);
        m_images.push_back(image);
        m_commands.emplace_back(Image { image, destination, interpolation });
    }
    void drawText(const platform::TextRun& run, Point origin, const platform::Paint& paint) override {
        const State& s = m_states.back();
        Hasher h;
        h.word(tagText);
        h.text(run.text);
        h.font(run.font);
        h.number(run.tracking);
        h.point(s.transform.apply(origin));
        placed(h, paint, s.transform);
        drawn(h);
        m_commands.emplace_back(Text { run, origin, paint });
    }
    void beginLayer(const platform::LayerStyle& style, const Rect& bounds) override {
        const State s = m_states.back();
        const Rect& around = m_surfaces.back().model;
        // How far blur and shadow carry the layer's pixels (more where the transform turns them), and the pixels
        // the layer's surface rounds out to.
        const double reach = layerSpread(style, s.transform) * 1.5 + 3 * m_pixel + 1;
        const Rect at = s.transform.apply(bounds);
        // Bounds beyond all the surface around can hold leave the layer what that surface leaves it.
        const bool whole = at.contains(around.insetBy(-reach - m_pixel, -reach - m_pixel));
        Hasher h;
        h.word(tagLayer);
        h.layerStyle(style);
        linear(h, s.transform);
        h.number(s.opacity);
        h.word(s.clip);
        if (whole) h.word(tagWhole);
        else h.rect(at);
        Surface layer;
        layer.hash = h.h;
        layer.begin = m_commands.size();
        layer.model = whole ? around.insetBy(-reach, -reach) : at.insetBy(-m_pixel, -m_pixel).intersection(around.insetBy(-reach, -reach));
        layer.opaqueBlur = style.blurRadius > 0 && style.blurIsOpaque;
        m_surfaces.push_back(layer);
        // Its content is drawn at full opacity, and composed at the opacity around it.
        m_states.push_back(s);
        m_states.back().opacity = 1;
        m_commands.emplace_back(BeginLayer { style, bounds });
    }
    void beginMask() override {
        if (m_surfaces.size() > 1) m_surfaces.back().masked = true;
        m_commands.emplace_back(BeginMask {});
    }
    void endLayer() override {
        if (m_surfaces.size() < 2) {
            m_commands.emplace_back(EndLayer {});
            return;
        }
        const Surface layer = m_surfaces.back();
        m_surfaces.pop_back();
        if (m_states.size() > 1) m_states.pop_back();
        // Nothing in it, or all masked away: the layer leaves no pixel (an opaque blur fills its bounds all the same).
        if (!layer.opaqueBlur && (!layer.content || (layer.masked && !layer.mask))) {
            m_commands.resize(layer.begin);
            return;
        }
        Hasher h;
        h.word(layer.hash);
        h.word(layer.masked ? tagMask : tagLayer);
        mark(h.h);
        m_commands.emplace_back(EndLayer {});
    }

    std::uint64_t fingerprint() const {
        Hasher h;
        for (const Surface& s : m_surfaces) h.word(s.hash);
        return h.h;
    }
    // Nothing reached the area: its blur is clear and puts no pixel down.
    bool isEmpty() const { return !m_surfaces.front().content; }
    // What is drawn, wherever it lies: the calls, their paints, images, text and layers without their places. The
    // same drawing resized (a shell an animation grows) keeps it.
    std::uint64_t drawing() const {
        Hasher h;
        for (const Command& command : m_commands) {
            h.word(command.index());
            if (const auto* f = std::get_if<Fill>(&command)) colours(h, f->paint);
            else if (const auto* s = std::get_if<Stroke>(&command)) colours(h, s->paint);
            else if (const auto* o = std::get_if<Opacity>(&command)) h.number(o->opacity);
            else if (const auto* i = std::get_if<Image>(&command)) h.word(std::uint64_t(reinterpret_cast<std::uintptr_t>(i->image.pixels())));
            else if (const auto* t = std::get_if<Text>(&command)) h.text(t->run.text), colours(h, t->paint);
            else if (const auto* l = std::get_if<BeginLayer>(&command)) {
                // A shadow's reach and offset are where it lies: an animation resizing its layer changes them too.
                platform::LayerStyle style = l->style;
                if (style.shadow) style.shadow->radius = 0, style.shadow->offset = {};
                h.layerStyle(style);
            }
        }
        return h.h;
    }
    std::vector<platform::Bitmap> takeImages() { return std::move(m_images); }
    void replay(platform::Canvas& c) const {
        for (const Command& command : m_commands) std::visit([&](const auto& k) { k(c); }, command);
    }

private:
    struct State {
        platform::AffineTransform transform {};
        double opacity { 1 };
        std::uint64_t clip { 0 };  // the clips that can change pixels
    };
    struct Surface {
        std::uint64_t hash { 0 };
        std::size_t begin { 0 };  // its command
        Rect model {};            // where its pixels can be, at most
        bool opaqueBlur { false };
        bool masked { false };
        bool content { false };  // something drawn in it
        bool mask { false };     // something drawn in its mask
    };
    struct Save {
        void operator()(platform::Canvas& c) const { c.save(); }
    };
    struct Restore {
        void operator()(platform::Canvas& c) const { c.restore(); }
    };
    struct Concatenate {
        platform::AffineTransform t;
        void operator()(platform::Canvas& c) const { c.concatenate(t); }
    };
    struct Clip {
        platform::Path path;
        bool antialias;
        void operator()(platform::Canvas& c) const { c.clip(path, antialias); }
    };
    struct Opacity {
        double opacity;
        void operator()(platform::Canvas& c) const { c.multiplyOpacity(opacity); }
    };
    struct Fill {
        platform::Path path;
        platform::Paint paint;
        bool antialias;
        void operator()(platform::Canvas& c) const { c.fill(path, paint, antialias); }
    };
    struct Stroke {
        platform::Path path;
        platform::Paint paint;
        platform::StrokeStyle style;
        void operator()(platform::Canvas& c) const { c.stroke(path, paint, style); }
    };
    struct Image {
        platform::Bitmap image;
        Rect destination;
        platform::Interpolation interpolation;
        void operator()(platform::Canvas& c) const { c.drawImage(image, destination, interpolation); }
    };
    struct Text {
        platform::TextRun run;
        Point origin;
        platform::Paint paint;
        void operator()(platform::Canvas& c) const { c.drawText(run, origin, paint); }
    };
    struct BeginLayer {
        platform::LayerStyle style;
        Rect bounds;
        void operator()(platform::Canvas& c) const { c.beginLayer(style, bounds); }
    };
    struct BeginMask {
        void operator()(platform::Canvas& c) const { c.beginMask(); }
    };
    struct EndLayer {
        void operator()(platform::Canvas& c) const { c.endLayer(); }
    };
    using Command = std::variant<Save, Restore, Concatenate, Clip, Opacity, Fill, Stroke, Image, Text, BeginLayer, BeginMask, EndLayer>;

    static void colours(Hasher& h, const platform::Paint& p) {
        h.word(p.index());
        if (const auto* c = std::get_if<platform::Color>(&p)) h.color(*c);
        else if (const auto* l = std::get_if<platform::LinearGradientPaint>(&p)) h.stops(l->stops);
        else if (const auto* r = std::get_if<platform::RadialGradientPaint>(&p)) h.stops(r->stops);
    }
    static void linear(Hasher& h, const platform::AffineTransform& t) {
        for (double v : { t.a, t.b, t.c, t.d }) h.number(v);
    }
    static void placed(Hasher& h, const platform::Path& path, const platform::AffineTransform& t) {
        linear(h, t);
        h.word(path.elements().size());
        for (const auto& e : path.elements()) {
            h.word(std::uint64_t(e.verb));
            const int n = e.verb == platform::Path::Verb::cubic ? 3 : e.verb == platform::Path::Verb::quad ? 2 : e.verb == platform::Path::Verb::close ? 0 : 1;
            for (int i = 0; i < n; ++i) h.point(t.apply(e.points[i]));
        }
    }
    static void placed(Hasher& h, const platform::Paint& p, const platform::AffineTransform& t) {
        colours(h, p);
        if (const auto* l = std::get_if<platform::LinearGradientPaint>(&p)) {
            h.point(t.apply(l->start));
            h.point(t.apply(l->end));
        } else if (const auto* r = std::get_if<platform::RadialGradientPaint>(&p)) {
            h.point(t.apply(r->center));
            h.number(r->startRadius);
            h.number(r->endRadius);
        }
    }
    // A drawing call in the current surface, at the state's opacity and under its clips.
    void drawn(Hasher& h) {
        const State& s = m_states.back();
        linear(h, s.transform);
        h.number(s.opacity);
        h.word(s.clip);
        mark(h.h);
    }
    void mark(std::uint64_t hash) {
        Surface& f = m_surfaces.back();
        Hasher h;
        h.word(f.hash);
        h.word(hash);
        f.hash = h.h;
        (f.masked ? f.mask : f.content) = true;
    }

    double m_pixel;
    std::vector<State> m_states { State {} };
    std::vector<Surface> m_surfaces;
    std::vector<Command> m_commands;
    std::vector<platform::Bitmap> m_images;
};


// A wide blur leaves no detail finer than a third of its deviation, so what lies behind is drawn no finer:
// about three pixels to the deviation, counted in the canvas's own pixels (twice as many a point on a dense
// display).
double resolutionFor(double radius, double pixelsAPoint) {
    const double sigma = radius / 2 * pixelsAPoint;
    return sigma > 1 ? 3 / sigma : 1;
}

// Records what the root draws behind `stopAt` within `area` (root coordinates, whole points), in the area's own
// coordinates. Only what reaches the area is drawn, as the frame skips what lies outside its clip: where each
// element's drawing lands was recorded before this frame was drawn.
void recordBehind(BackdropRecorder& into, const DrawContext& dc, const Element& stopAt, const Rect& area) {
    TransformTracker tracker(into);
    tracker.translate(-area.minX(), -area.minY());
    DrawContext inner { tracker, dc.shaper };
    inner.tracker = &tracker;
    inner.root = dc.root;
    inner.stopAt = &stopAt;
    inner.visible = area;
    if (dc.root != &stopAt) dc.root->draw(inner);
}

// Whether the frame blurs the glass of `item` anew at its resolution (as drawBackdrop decides, ahead of it): none
// drawn yet this frame whose blur kept still serves, nor one an animation stretches or blurs coarser.
bool blursAnew(const BackdropCache& cache, const DrawnItem& item) {
    if (cache.overNothing.count(item.backdrop)) return false;
    const auto e = cache.entries.find(item.backdrop);
    if (e == cache.entries.end()) return true;
    const BackdropCache::Entry& kept = e->second;
    if (kept.frame == cache.frame) return false;
    const bool changed = cache.allStale || cache.stale.count(item.backdrop) || kept.radius != item.radius;
    if (cache.inMotion) return changed && kept.size == item.area.size;
    return changed || kept.reduced || kept.size != item.area.size;
}

// Pixels [x, x + w) × [y, y + h) of `image`.
platform::Bitmap cropped(const platform::Bitmap& image, int x, int y, int w, int h) {
    std::vector<std::uint8_t> out(std::size_t(w) * h * 4);
    for (int row = 0; row < h; ++row)
        std::memcpy(out.data() + std::size_t(row) * w * 4, image.pixels() + (std::size_t(y + row) * image.width() + x) * 4, std::size_t(w) * 4);
    return platform::Bitmap(w, h, std::move(out));
}

// The surface held from an earlier frame that holds `area` at `resolution`, where what lies behind it now, up to
// `element`, is what was drawn on it (the same fingerprint draws the same pixels); one whose drawing changed is let go.
BackdropCache::Held* stillHeld(DrawContext& dc, const Element& element, const Rect& area, double resolution) {
    std::vector<BackdropCache::Held>& held = dc.backdrops->held;
    const auto it = std::find_if(held.begin(), held.end(), [&](const BackdropCache::Held& h) { return h.resolution == resolution && h.area.contains(area); });
    if (it == held.end()) return nullptr;
    BackdropRecorder now(it->area.size, resolution * dc.canvas.pixelsAPoint());
    recordBehind(now, dc, element, it->area);
    if (now.fingerprint() == it->behind) return &*it;
    held.erase(it);
    return nullptr;
}

// What lies behind `element` within `area`, taken from the surface the frame drew behind the glass it blurs anew
// at the same resolution (drawn by the first of them, over all their areas), where nothing drawn
// since that surface's glass reaches `area`: `behind` (the recording behind this glass) holds what the same walk
// stopped at that glass would.
// Null where it cannot serve, or where the frame has no other such glass to share one with.
platform::Bitmap sharedBehind(DrawContext& dc, const Element& element, const Rect& area, double resolution, const BackdropRecorder& behind) {
    if (!dc.backdrops || !dc.frame) return {};
    BackdropCache& cache = *dc.backdrops;
    BackdropCache::Shared& shared = cache.shared;
    // Held only by canvases that keep what they draw from frame to frame (a panel's), whose surfaces hold real
    // pixels: a recording canvas's hold none.
    const bool holds = dc.tracker && dc.tracker->keeping();
    if (shared.frame == cache.frame && shared.stopAt && shared.area.contains(area) && shared.resolution == resolution) {
        BackdropRecorder check(area.size, resolution * dc.canvas.pixelsAPoint());
        recordBehind(check, dc, *shared.stopAt, area);
        if (check.fingerprint() != behind.fingerprint()) return {};
    } else if (BackdropCache::Held* held = holds ? stillHeld(dc, element, area, resolution) : nullptr) {
        held->used = cache.frame;
        shared = { cache.frame, &element, held->area, resolution, held->pixels };
    } else {
        // The other glass the frame blurs anew at this resolution that lies in view, while one surface over them covers
        // little more than their areas do (the tiles of a page, side by side): all of them, or else those that keep it
        // so in turn. Glass of another radius is drawn at its own resolution: a wide blur over a finer surface would
        // blur four times the pixels for the detail it takes away.
        std::vector<const DrawnItem*> others;
        for (const DrawnItem& item : dc.frame->items)
            if (item.backdrop && item.radius > 0 && item.backdrop != element.identity && resolutionFor(item.radius, dc.canvas.pixelsAPoint()) == resolution
                && (!dc.visible || dc.visible->intersects(item.area)) && blursAnew(cache, item))
                others.push_back(&item);
        const auto size = [](const Rect& r) { return r.width() * r.height(); };
        Rect united = area;
        double covered = size(area);
        int glasses = 1;
        for (bool all : { true, false }) {
            for (const DrawnItem* item : others) {
                const Rect with = united.united(item->area);
                if (!all && size(with) > 1.25 * (covered + size(item->area))) continue;
                united = with;
                covered += size(item->area);
                ++glasses;
            }
            if (!all || size(united) <= 1.25 * covered) break;
            united = area, covered = size(area), glasses = 1;
        }
        if (glasses < 2) return {};
        BackdropRecorder all(united.size, resolution * dc.canvas.pixelsAPoint());
        recordBehind(all, dc, element, united);
        auto surface = dc.canvas.makeOffscreen(united.size, resolution);
        if (!surface) return {};
        all.replay(*surface);
        ++cache.replays;
        shared = { cache.frame, &element, united, resolution, surface->snapshot() };
        cache.pixelsReplayed += long(shared.pixels.width()) * shared.pixels.height();
        // Held for later frames in place of those it covers, the oldest beyond a few.
        if (holds) {
            std::erase_if(cache.held, [&](const BackdropCache::Held& h) { return united.contains(h.area); });
            const std::uint64_t fingerprint = all.fingerprint();
            cache.held.insert(cache.held.begin(), { united, resolution, fingerprint, all.takeImages(), shared.pixels, cache.frame });
            if (cache.held.size() > BackdropCache::mostHeld) cache.held.pop_back();
        }
    }
    // Whole points land on whole pixels where the surface's pixels a point are whole; elsewhere the glass draws its own.
    const double perPoint = shared.pixels.width() / shared.area.width();
    const double x = (area.minX() - shared.area.minX()) * perPoint, y = (area.minY() - shared.area.minY()) * perPoint;
    if (std::abs(x - std::round(x)) > 1e-6 || std::abs(y - std::round(y)) > 1e-6) return {};
    const int left = int(std::round(x)), top = int(std::round(y));
    const int w = std::min(shared.pixels.width() - left, int(std::ceil(area.width() * perPoint - 1e-6)));
    const int h = std::min(shared.pixels.height() - top, int(std::ceil(area.height() * perPoint - 1e-6)));
    if (w <= 0 || h <= 0) return {};
    return cropped(shared.pixels, left, top, w, h);
}

}

bool drawBackdrop(DrawContext& dc, const Element& element, const platform::Path& shape, double radius, double opacity) {
    if (!dc.tracker || !dc.root || dc.stopAt) return false;
    const platform::AffineTransform toRoot = dc.tracker->transform();
    // What the clips leave of the shape (a tile half scrolled out of its strip), in whole points, with room for the
    // blur to reach in from beyond it: what lies behind the rest never shows.
    const Rect bounds = toRoot.apply(shape.boundingRect());
    const Rect seen = dc.tracker->clipped() ? bounds.intersection(*dc.tracker->clipped()) : bounds;
    const Rect region = (seen.isEmpty() ? bounds : seen).insetBy(-std::ceil(radius * 1.5), -std::ceil(radius * 1.5));
    const double x0 = std::floor(region.minX()), y0 = std::floor(region.minY());
    const Rect area { x0, y0, std::ceil(region.maxX()) - x0, std::ceil(region.maxY()) - y0 };
    if (area.width() <= 0 || area.height() <= 0) return false;
    const double sigma = radius / 2;
    const double resolution = resolutionFor(radius, dc.canvas.pixelsAPoint());
    const bool inMotion = dc.backdrops && dc.backdrops->inMotion;
    if (dc.recording) {
        dc.recording->noteBackdrop(element.identity, area, bounds, radius);
        return true;
    }
    // Unseen (under a view drawn transparent, as a page beside the shown one, or clipped away): nothing of it
    // shows, so nothing is blurred.
    for (const Element* a = element.parent; a; a = a->parent)
        if (a->opacityFactor() <= 0) return true;
    if (const auto clip = dc.canvas.clipBounds(); clip && !clip->intersects(shape.boundingRect())) return true;
    // Past the clips even as far as the layers around it carry what it draws (a tile beyond its strip's end): none
    // of it reaches a pixel.
    if (const double reach = dc.tracker->layerSpread(); dc.tracker->clipped() && !dc.tracker->clipped()->intersects(bounds.insetBy(-reach, -reach)))
        return true;
    auto put = [&](const platform::Bitmap& pixels, bool reduced) {
        if (reduced && dc.backdrops) dc.backdrops->reduced[element.identity] = area;
        auto& c = dc.canvas;
        c.save();
        c.clip(shape);
        c.multiplyOpacity(opacity);
        c.concatenate(toRoot.inverted());
        c.drawImage(pixels, area, platform::Interpolation::high);
        c.restore();
    };
    // What lies behind is first only recorded, in the area's own coordinates: its fingerprint tells whether the
    // blur kept from an earlier frame still holds, wherever the area is now.
    BackdropRecorder behind(area.size, resolution * dc.canvas.pixelsAPoint());
    recordBehind(behind, dc, element, area);
    // A glass over nothing (the island's own surface in a clear panel) blurs nothing: no surface, no blur, even
    // while its area changes on every frame of an animation.
    if (behind.isEmpty()) {
        if (dc.backdrops && dc.backdrops->overNothing.size() < BackdropCache::most) dc.backdrops->overNothing.insert(element.identity);
        return true;
    }
    if (dc.backdrops) dc.backdrops->overNothing.erase(element.identity);
    const std::uint64_t fingerprint = behind.fingerprint();
    if (dc.backdrops && !dc.backdrops->allStale) {
        auto& cache = *dc.backdrops;
        // A blur from a coarser copy serves frames in motion alone.
        const auto same = [&](const BackdropCache::Entry& e) {
            return e.behind == fingerprint && e.size == area.size && e.radius == radius && (!e.reduced || inMotion);
        };
        if (auto it = cache.entries.find(element.identity); it != cache.entries.end() && same(it->second)) {
            it->second.frame = cache.frame;
            it->second.served = area.size;
            put(it->second.image, it->second.reduced);
            return true;
        }
        // Blurred coarser or stretched by an animation, it takes back an exact blur it had at rest.
        const auto last = cache.entries.find(element.identity);
        const bool moved = last != cache.entries.end() && (last->second.reduced || last->second.served != last->second.size);
        if (auto rest = cache.atRest.find(element.identity); moved && rest != cache.atRest.end()) {
            const auto it = std::find_if(rest->second.begin(), rest->second.end(), same);
            if (it != rest->second.end()) {
                BackdropCache::Entry& e = cache.entries[element.identity] = *it;
                e.frame = cache.frame;
                e.served = area.size;
                put(e.image, false);
                return true;
            }
        }
        // Another glass blurred the same behind at the same size (the same surface built again at another place in
        // the tree, as a cross-fade's new image): its blur serves this one too.
        if (auto it = std::find_if(cache.entries.begin(), cache.entries.end(), [&](const auto& e) { return same(e.second); }); it != cache.entries.end()) {
            BackdropCache::Entry copy = it->second;
            copy.frame = cache.frame;
            copy.served = area.size;
            put(copy.image, copy.reduced);
            cache.entries[element.identity] = std::move(copy);
            return true;
        }
        // Glass that an animation resizes over the same drawing, resized with it (the shell it lies on, growing),
        // takes the blur it kept, resampled to its new size, while that stays within a quarter of the size blurred:
        // the blur is made again in steps, not on every frame.
        if (auto it = cache.entries.find(element.identity); inMotion && it != cache.entries.end()) {
            BackdropCache::Entry& e = it->second;
            const bool resized = e.size != area.size || e.served != e.size;
            if (resized && e.radius == radius && platform::withinStretch(area.width(), e.size.width)
                && platform::withinStretch(area.height(), e.size.height) && e.drawing == behind.drawing()) {
                e.frame = cache.frame;
                e.served = area.size;
                put(e.image, true);
                return true;
            }
        }
    }
    // Glass that an animation resizes, or that a layer drawn aside in motion holds, has what lies behind drawn and
    // blurred at half the resolution: a quarter of the pixels, and a blur half as wide. The frame at rest blurs it
    // again at full resolution.
    const bool coarse = inMotion && [&] {
        if (dc.backdrops->drawingAside) return true;
        const auto last = dc.backdrops->entries.find(element.identity);
        return last != dc.backdrops->entries.end() && last->second.size != area.size;
    }();
    platform::Bitmap pixels = coarse ? platform::Bitmap {} : sharedBehind(dc, element, area, resolution, behind);
    if (pixels.isNull()) {
        auto surface = dc.canvas.makeOffscreen(area.size, coarse ? resolution / 2 : resolution);
        if (!surface) return false;
        behind.replay(*surface);
        pixels = surface->snapshot();
        if (dc.backdrops) {
            ++dc.backdrops->replays;
            dc.backdrops->pixelsReplayed += long(pixels.width()) * pixels.height();
        }
    }
    const long copied = long(pixels.width()) * pixels.height();
    bool oneColour = false;
    pixels = blurred(pixels, sigma * pixels.width() / area.width(), &oneColour);
    if (dc.backdrops) {
        auto& cache = *dc.backdrops;
        const std::uint64_t drawing = behind.drawing();  // before its images are taken
        const BackdropCache::Entry& made = cache.entries[element.identity] = { area.size, radius, fingerprint, drawing, area.size, behind.takeImages(), pixels, cache.frame, coarse };
        if (!inMotion) {
            std::vector<BackdropCache::Entry>& sizes = cache.atRest[element.identity];
            std::erase_if(sizes, [&](const BackdropCache::Entry& e) { return e.size == area.size; });
            sizes.insert(sizes.begin(), made);
            if (sizes.size() > BackdropCache::sizesAtRest) sizes.pop_back();
        }
        ++cache.blurs;
        if (!oneColour) cache.pixelsBlurred += copied;
    }
    put(pixels, coarse);
    return true;
}

}
