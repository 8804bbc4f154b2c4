#include "Platform/Desktop/ImageBlur.hpp"
#include "Platform/Desktop/PixelBlocks.hpp"

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tarnwick::platform::desktop {

namespace {

// The box averages this thread's passes made by arithmetic, rather than copied from the row before.
thread_local std::uint64_t averagesMade = 0;

// Beyond this deviation the blur runs on a copy scaled down so its deviation is about this.
constexpr double fullResolutionSigma = 4;
constexpr int largestReduction = 8;
// The widest half box: a box's sums then give their rounded averages within 32 bits. No blur drawn comes near it.
constexpr int widestBox = 32000;

// The half widths of the three boxes of deviation `sigma`: two odd widths, the narrower first, whose variances
// add up to the gaussian's.
std::array<int, 3> imageBlurBoxes(double sigma) {
    int narrow = int(std::floor(std::sqrt(12 * sigma * sigma / 3 + 1)));
    if (narrow % 2 == 0) --narrow;
    narrow = std::max(1, narrow);
    const int narrowPasses = int(std::lround((12 * sigma * sigma - 3.0 * narrow * narrow - 12.0 * narrow - 9) / (-4.0 * narrow - 4)));
    std::array<int, 3> boxes {};
    for (int k = 0; k < 3; ++k) boxes[std::size_t(k)] = std::clamp(((k < narrowPasses ? narrow : narrow + 2) - 1) / 2, 1, widestBox);
    return boxes;
}

// Pixels [x0, x1] × [y0, y1] of a plane, both ends included.
struct PlaneRect {
    int x0, y0, x1, y1;
    PlaneRect grown(int dx, int dy, int w, int h) const {
        return { std::max(0, x0 - dx), std::max(0, y0 - dy), std::min(w - 1, x1 + dx), std::min(h - 1, y1 + dy) };
    }
};

// What a box's sum is multiplied by, and shifted 24 bits down, to give its average rounded. Up to the widest box,
// the largest sum times this, plus the half for rounding, stays within 32 bits and comes to at most 255.
std::uint32_t averageInverse(std::uint32_t span) { return ((std::uint32_t(1) << 24) + span / 2) / span; }

// The rounded average of a box's sum.
inline std::uint8_t averageOf(std::uint32_t sum, std::uint32_t inverse) { return std::uint8_t((sum * inverse + (std::uint32_t(1) << 23)) >> 24); }

// One row of the pass along the rows, x from `x0` to `x1`: the row's running totals (in `totals`, `w` + 1 long) give
// each box's sum as the difference of two, so the averages, made by arithmetic, are made many at once.
__attribute__((target_clones("avx2", "default"))) void averageAlongRow(std::uint8_t* to, const std::uint8_t* row, std::uint32_t* totals, int w, int box,
                                                                       int x0, int x1, std::uint32_t inverse) {
    // totals[i] holds the row's pixels from `first` up to i; only differences are read.
    const int first = std::max(0, x0 - box), last = std::min(w, x1 + box + 1);
    totals[first] = 0;
    int i = first;
#if defined(__SSE2__)
    // Sixteen at a time: each four's running totals by two shifted adds, on the total before them.
    const __m128i zero = _mm_setzero_si128();
    __m128i before = zero;
    for (; i + 16 <= last; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i words[2] = { _mm_unpacklo_epi8(v, zero), _mm_unpackhi_epi8(v, zero) };
        for (int k = 0; k < 4; ++k) {
            __m128i q = k % 2 ? _mm_unpackhi_epi16(words[k / 2], zero) : _mm_unpacklo_epi16(words[k / 2], zero);
            q = _mm_add_epi32(q, _mm_slli_si128(q, 4));
            q = _mm_add_epi32(q, _mm_slli_si128(q, 8));
            q = _mm_add_epi32(q, before);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(totals + i + 1 + 4 * k), q);
            before = _mm_shuffle_epi32(q, 0xFF);
        }
    }
#endif
    for (; i < last; ++i) totals[i + 1] = totals[i] + row[i];
    const auto clamped = [&](int x) { return averageOf(totals[std::min(w, x + box + 1)] - totals[std::max(0, x - box)], inverse); };
    // Between the columns where the box reaches past an edge, the box's ends are read unclamped.
    const int inside = std::max(x0, box), insideEnd = std::min(x1, w - 1 - box);
    int x = x0;
    for (; x <= x1 && x < inside; ++x) to[x] = clamped(x);
    for (; x <= insideEnd; ++x) to[x] = averageOf(totals[x + box + 1] - totals[x - box], inverse);
    for (; x <= x1; ++x) to[x] = clamped(x);
}

// One row of the pass down the columns: each column's sum drops the row leaving the box and takes the row entering
// it (either row may be none), and gives its average rounded.
__attribute__((target_clones("avx2", "default"))) void averageDownRow(std::uint8_t* to, std::uint32_t* sums, const std::uint8_t* entering,
                                                                      const std::uint8_t* leaving, int x0, int x1, std::uint32_t inverse) {
    if (leaving)
        for (int x = x0; x <= x1; ++x) sums[x] -= leaving[x];
    if (entering)
        for (int x = x0; x <= x1; ++x) sums[x] += entering[x];
    for (int x = x0; x <= x1; ++x) to[x] = averageOf(sums[x], inverse);
}

#if defined(__x86_64__)
bool hasWideLanes() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// Which of thirty-two bytes from `at` two rows hold alike.
__attribute__((target("avx2"))) inline __m256i equalBytes(const std::uint8_t* a, const std::uint8_t* b, int at) {
    return _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + at)), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + at)));
}

// Where differingSpan's scans stop, sixty-four bytes at a time on the wider registers: from `i` on (before `x1`) at
// the first differing byte or where fewer are left; from `j` back (after `i`) at the last or where fewer are left.
__attribute__((target("avx2"))) int firstDifferingWide(const std::uint8_t* a, const std::uint8_t* b, int i, int x1) {
    for (; i + 63 <= x1; i += 64) {
        const __m256i e0 = equalBytes(a, b, i), e1 = equalBytes(a, b, i + 32);
        if (unsigned(_mm256_movemask_epi8(_mm256_and_si256(e0, e1))) != ~0u) {
            const unsigned d = ~unsigned(_mm256_movemask_epi8(e0));
            return d ? i + __builtin_ctz(d) : i + 32 + __builtin_ctz(~unsigned(_mm256_movemask_epi8(e1)));
        }
    }
    return i;
}

__attribute__((target("avx2"))) int lastDifferingWide(const std::uint8_t* a, const std::uint8_t* b, int i, int j) {
    for (; j - 63 >= i; j -= 64) {
        const __m256i e0 = equalBytes(a, b, j - 63), e1 = equalBytes(a, b, j - 31);
        if (unsigned(_mm256_movemask_epi8(_mm256_and_si256(e0, e1))) != ~0u) {
            const unsigned d = ~unsigned(_mm256_movemask_epi8(e1));
            return d ? j - 31 + 31 - __builtin_clz(d) : j - 63 + 31 - __builtin_clz(~unsigned(_mm256_movemask_epi8(e0)));
        }
    }
    return j;
}
#endif

// The first and last columns from `x0` to `x1` where two rows differ, in `span`; false where they hold the same bytes.
// Either may be none (a clear row beyond an edge): then every column is taken as differing, unless both are none.
bool differingSpan(const std::uint8_t* a, const std::uint8_t* b, int x0, int x1, std::pair<int, int>& span) {
    if (!a || !b) {
        span = { x0, x1 };
        return a != b;
    }
    int i = x0, j = x1;
#if defined(__x86_64__)
    if (hasWideLanes()) i = firstDifferingWide(a, b, i, x1);
#endif
#if defined(__SSE2__)
    const auto differ = [&](int at) {
        return ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at)),
                                                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at))))) & 0xFFFF;
    };
    // Sixteen at a time, the last sixteen reaching back over bytes already found alike.
    const bool wide = x1 - x0 + 1 >= 16;
    if (wide) {
        for (;; i += 16) {
            const int at = std::min(i, x1 - 15);
            if (const unsigned d = differ(at)) {
                i = at + __builtin_ctz(d);
                break;
            }
            if (at == x1 - 15) return false;
        }
    }
    if (!wide)
#endif
        for (; i <= x1 && a[i] == b[i]; ++i) {}
    if (i > x1) return false;
#if defined(__x86_64__)
    if (hasWideLanes()) j = lastDifferingWide(a, b, i, j);
#endif
#if defined(__SSE2__)
    if (wide) {
        for (;; j -= 16) {
            const int at = std::max(x0, j - 15);
            if (const unsigned d = differ(at)) {
                span = { i, at + 31 - __builtin_clz(d) };
                return true;
            }
        }
    }
#endif
    for (; a[j] == b[j]; --j) {}
    span = { i, j };
    return true;
}

// Columns `x0` to `x1` of row `to` copied from `before`, but for those from `c0` to `c1` (none where `c0` > `c1`).
void copyBeside(std::uint8_t* to, const std::uint8_t* before, int x0, int x1, int c0, int c1) {
    if (c0 > c1) c0 = x1 + 1, c1 = x1;
    if (c0 > x0) std::memcpy(to + x0, before + x0, std::size_t(c0 - x0));
    if (c1 < x1) std::memcpy(to + c1 + 1, before + c1 + 1, std::size_t(x1 - c1));
}

// One channel's box pass of half width `box` along each row of `in` into `out`, then down each column of `out`
// back into `in` (`w` × `h` bytes, rows `w` apart). Pixels beyond the edges count as clear; a sum over the box
// becomes its average rounded. The columns are walked a row at a time, their sums side by side, so both passes
// read memory in order. Only `along` is made by the pass along the rows and `down` by the pass down the columns,
// each from the whole plane as it stands, so what they make is what a pass over the whole plane would. A row reads
// what the row before it read except in some columns (a shadow's middle reads the same throughout), so only the
// averages those reach are made, and the rest copied from the row before.
void imageBlurPlane(std::uint8_t* in, std::uint8_t* out, std::uint32_t* sums, int w, int h, int box, const PlaneRect& along, const PlaneRect& down) {
    const std::uint32_t inverse = averageInverse(std::uint32_t(2 * box + 1));
    // The bytes of a row the pass along it reads.
    const int first = std::max(0, along.x0 - box), last = std::min(w - 1, along.x1 + box);
    std::pair<int, int> span;
    for (int y = along.y0; y <= along.y1; ++y) {
        std::uint8_t* to = out + std::size_t(y) * w;
        const std::uint8_t* row = in + std::size_t(y) * w;
        int x0 = along.x0, x1 = along.x1;
        if (y > along.y0) {
            if (!differingSpan(row, row - w, first, last, span)) x0 = x1 + 1;
            else x0 = std::max(along.x0, span.first - box), x1 = std::min(along.x1, span.second + box);
            copyBeside(to, to - w, along.x0, along.x1, x0, x1);
        }
        if (x0 > x1) continue;
        averageAlongRow(to, row, sums, w, box, x0, x1, inverse);
        averagesMade += std::uint64_t(x1 - x0 + 1);
    }
    const int x0 = down.x0, x1 = down.x1;
    std::fill(sums + x0, sums + x1 + 1, 0u);
    // The sums hold the rows before the first row's box ends, and its row before it begins.
    for (int y = std::max(0, down.y0 - box - 1), lead = std::min(down.y0 + box, h); y < lead; ++y) {
        const std::uint8_t* row = out + std::size_t(y) * w;
        for (int x = x0; x <= x1; ++x) sums[x] += row[x];
    }
    for (int y = down.y0; y <= down.y1; ++y) {
        const std::uint8_t* entering = y + box < h ? out + std::size_t(y + box) * w : nullptr;
        const std::uint8_t* leaving = y - box - 1 >= 0 ? out + std::size_t(y - box - 1) * w : nullptr;
        std::uint8_t* to = in + std::size_t(y) * w;
        // A column's box that takes the byte it drops holds the sum it held for the row before.
        int c0 = x0, c1 = x1;
        if (y > down.y0) {
            if (!differingSpan(entering, leaving, x0, x1, span)) c0 = c1 + 1;
            else c0 = span.first, c1 = span.second;
            copyBeside(to, to - w, x0, x1, c0, c1);
        }
        if (c0 > c1) continue;
        averageDownRow(to, sums, entering, leaving, c0, c1, inverse);
        averagesMade += std::uint64_t(c1 - c0 + 1);
    }
}

// The three passes each way over `plane` (`w` × `h`, rows `w` apart, with `spare` as large beside it), which then
// holds the blur at `last`.
void planeBlur(std::uint8_t* plane, std::uint8_t* spare, std::uint32_t* sums, int w, int h, const std::array<int, 3>& boxes, const PlaneRect& last) {
    // Each pass makes what the passes after it read of it, down to the wanted pixels.
    for (std::size_t k = 0; k < 3; ++k) {
        int after = 0;
        for (std::size_t j = k + 1; j < 3; ++j) after += boxes[j];
        const PlaneRect down = last.grown(after, after, w, h);
        imageBlurPlane(plane, spare, sums, w, h, boxes[k], down.grown(0, boxes[k], w, h), down);
    }
}

// What a blur works in, kept from one blur to the next on its thread while it is small (a frame's shadows), so
// drawing a frame allocates none for them: the channel planes and the columns' sums. A larger one (the open
// island's shadow) is a block of the frames' own, given back at the next blur.
class BlurScratch {
public:
    std::uint8_t* planes(std::size_t bytes) { return room(m_planes, m_ownPlanes, bytes); }
    std::uint32_t* sums(std::size_t count) { return room(m_sums, m_ownSums, count); }
private:
    static constexpr std::size_t keptBytes = std::size_t(1) << 18;
    template <class T>
    static T* room(std::vector<T>& kept, PixelBlocks::Block& own, std::size_t count) {
        own.reset();
        if (count * sizeof(T) > keptBytes) {
            // Every element is written before it is read.
            own = PixelBlocks::take(count * sizeof(T));
            return reinterpret_cast<T*>(own.get());
        }
        if (kept.size() < count) kept.resize(count);
        return kept.data();
    }
    std::vector<std::uint8_t> m_planes;
    std::vector<std::uint32_t> m_sums;
    PixelBlocks::Block m_ownPlanes;
    PixelBlocks::Block m_ownSums;
};

BlurScratch& blurScratch() {
    thread_local BlurScratch scratch;
    return scratch;
}

// Channel `shift` of each pixel of `image` into `plane`, rows `stride` apart: sixteen pixels at a time.
void channelInto(const QImage& image, int shift, std::uint8_t* plane, std::ptrdiff_t stride) {
    const int w = image.width(), h = image.height();
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        std::uint8_t* to = plane + y * stride;
        int x = 0;
#if defined(__SSE2__)
        const __m128i low = _mm_set1_epi32(0xFF), by = _mm_cvtsi32_si128(shift);
        for (; x + 16 <= w; x += 16) {
            __m128i q[4];
            for (int i = 0; i < 4; ++i) q[i] = _mm_and_si128(_mm_srl_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + 4 * i)), by), low);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x), _mm_packus_epi16(_mm_packs_epi32(q[0], q[1]), _mm_packs_epi32(q[2], q[3])));
        }
#endif
        for (; x < w; ++x) to[x] = std::uint8_t(row[x] >> shift);
    }
}

// Channel `shift` of the pixels of `image` in `last` from `plane`, rows `stride` apart: sixteen pixels at a time.
void channelBack(QImage& image, int shift, const std::uint8_t* plane, std::ptrdiff_t stride, const PlaneRect& last) {
    auto* bits = image.bits();
    const qsizetype bytesPerLine = image.bytesPerLine();
    const std::uint32_t keep = ~(std::uint32_t(0xFF) << shift);
    for (int y = last.y0; y <= last.y1; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(bits + y * bytesPerLine);
        const std::uint8_t* from = plane + y * stride;
        int x = last.x0;
#if defined(__SSE2__)
        const __m128i kept = _mm_set1_epi32(int(keep)), zero = _mm_setzero_si128(), by = _mm_cvtsi32_si128(shift);
        for (; x + 16 <= last.x1 + 1; x += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x));
            const __m128i words[2] = { _mm_unpacklo_epi8(v, zero), _mm_unpackhi_epi8(v, zero) };
            for (int i = 0; i < 4; ++i) {
                const __m128i channel = _mm_sll_epi32(i % 2 ? _mm_unpackhi_epi16(words[i / 2], zero) : _mm_unpacklo_epi16(words[i / 2], zero), by);
                auto* at = reinterpret_cast<__m128i*>(row + x + 4 * i);
                _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(at), kept), channel));
            }
        }
#endif
        for (; x <= last.x1; ++x) row[x] = (row[x] & keep) | std::uint32_t(from[x]) << shift;
    }
}

// The bits set in any pixel of `image`: sixteen pixels at a time.
std::uint32_t channelsUsed(const QImage& image) {
    const int w = image.width(), h = image.height();
    std::uint32_t used = 0;
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        int x = 0;
#if defined(__SSE2__)
        __m128i any = _mm_setzero_si128();
        for (; x + 16 <= w; x += 16) {
            const auto* p = reinterpret_cast<const __m128i*>(row + x);
            any = _mm_or_si128(any, _mm_or_si128(_mm_or_si128(_mm_loadu_si128(p), _mm_loadu_si128(p + 1)), _mm_or_si128(_mm_loadu_si128(p + 2), _mm_loadu_si128(p + 3))));
        }
        any = _mm_or_si128(any, _mm_shuffle_epi32(any, _MM_SHUFFLE(1, 0, 3, 2)));
        any = _mm_or_si128(any, _mm_shuffle_epi32(any, _MM_SHUFFLE(2, 3, 0, 1)));
        used |= std::uint32_t(_mm_cvtsi128_si32(any));
#endif
        for (; x < w; ++x) used |= row[x];
    }
    return used;
}

#if defined(__SSE2__)
// A box's rounded average as sixteen-bit lanes make it: the sum plus `add`, its high half of the product by `mul`,
// shifted `shift` further down. Used only where it gives averageOf's byte for every sum the box can hold.
struct LaneAverage {
    std::uint16_t add { 0 }, mul { 0 };
    int shift { 0 };
    std::uint8_t of(std::uint32_t sum) const { return std::uint8_t(((sum + add) * mul) >> (16 + shift)); }
};

// The narrowest boxes are summed tap by tap, sixteen pixels at a time; a wider one's taps cost more than the
// running sums of the passes below.
constexpr int widestLaneBox = 3;

// The lane average for half width `box`, found once a thread by trying each sum against averageOf; none where no
// such product gives them all.
const std::optional<LaneAverage>& laneAverage(int box) {
    thread_local std::array<std::optional<std::optional<LaneAverage>>, widestLaneBox + 1> found;
    auto& f = found[std::size_t(box)];
    if (f) return *f;
    f.emplace();
    const std::uint32_t span = std::uint32_t(2 * box + 1), inverse = averageInverse(span);
    for (int shift = 0; shift < 16 && !*f; ++shift) {
        const std::uint32_t mul = ((std::uint32_t(1) << (16 + shift)) + span - 1) / span;
        if (mul > 0xFFFF) break;
        const LaneAverage a { std::uint16_t(span / 2), std::uint16_t(mul), shift };
        bool all = true;
        for (std::uint32_t sum = 0; all && sum <= 255 * span; ++sum) all = a.of(sum) == averageOf(sum, inverse);
        if (all) *f = a;
    }
    return *f;
}

// Sixteen box averages of `Count` rows of bytes (each read from `x` on) into `to + x`.
template <int Count> inline void laneAverages(std::uint8_t* to, const std::uint8_t* const* taps, int x, const LaneAverage& a) {
    const __m128i zero = _mm_setzero_si128();
    __m128i lo = zero, hi = zero;
    for (int i = 0; i < Count; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(taps[i] + x));
        lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(v, zero));
        hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(v, zero));
    }
    const __m128i add = _mm_set1_epi16(short(a.add)), mul = _mm_set1_epi16(short(a.mul)), shift = _mm_cvtsi32_si128(a.shift);
    lo = _mm_srl_epi16(_mm_mulhi_epu16(_mm_add_epi16(lo, add), mul), shift);
    hi = _mm_srl_epi16(_mm_mulhi_epu16(_mm_add_epi16(hi, add), mul), shift);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x), _mm_packus_epi16(lo, hi));
}

#if defined(__x86_64__)
// laneSpan's averages thirty-two at a time, where the processor has the wider registers: each half of a register
// unpacks and packs on its own, so the bytes keep their order. At least thirty-two columns.
template <int Count>
__attribute__((target("avx2"))) void wideLaneSpan(std::uint8_t* to, const std::uint8_t* const* taps, int x0, int x1, const LaneAverage& a) {
    const __m256i zero = _mm256_setzero_si256(), add = _mm256_set1_epi16(short(a.add)), mul = _mm256_set1_epi16(short(a.mul));
    const __m128i shift = _mm_cvtsi32_si128(a.shift);
    for (int x = x0;; x += 32) {
        const int at = std::min(x, x1 - 31);
        __m256i lo = zero, hi = zero;
        for (int i = 0; i < Count; ++i) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps[i] + at));
            lo = _mm256_add_epi16(lo, _mm256_unpacklo_epi8(v, zero));
            hi = _mm256_add_epi16(hi, _mm256_unpackhi_epi8(v, zero));
        }
        lo = _mm256_srl_epi16(_mm256_mulhi_epu16(_mm256_add_epi16(lo, add), mul), shift);
        hi = _mm256_srl_epi16(_mm256_mulhi_epu16(_mm256_add_epi16(hi, add), mul), shift);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + at), _mm256_packus_epi16(lo, hi));
        if (x + 32 > x1) break;
    }
}

#endif

// Columns `x0` to `x1` of `to` as box averages of the `Count` taps: sixteen at a time, the last sixteen overlapping
// those before (each is made from the taps alone, which `to` is none of), one by one where fewer are wanted.
template <int Count> void laneSpan(std::uint8_t* to, const std::uint8_t* const* taps, int x0, int x1, const LaneAverage& a) {
#if defined(__x86_64__)
    if (x1 - x0 + 1 >= 32 && hasWideLanes()) return wideLaneSpan<Count>(to, taps, x0, x1, a);
#endif
    if (x1 - x0 + 1 < 16) {
        for (int x = x0; x <= x1; ++x) {
            std::uint32_t sum = 0;
            for (int i = 0; i < Count; ++i) sum += taps[i][x];
            to[x] = a.of(sum);
        }
        return;
    }
    for (int x = x0;; x += 16) {
        laneAverages<Count>(to, taps, std::min(x, x1 - 15), a);
        if (x + 16 > x1) break;
    }
}

void laneSpan(std::uint8_t* to, const std::uint8_t* const* taps, int box, int x0, int x1, const LaneAverage& a) {
    static_assert(widestLaneBox == 3);
    switch (box) {
    case 1: return laneSpan<3>(to, taps, x0, x1, a);
    case 2: return laneSpan<5>(to, taps, x0, x1, a);
    default: return laneSpan<7>(to, taps, x0, x1, a);
    }
}

// One pass of boxBlur's where every box is narrow, from the taps around each byte of `from` into `to` (planes
// `stride` apart, in room with clear bytes around them; see boxBlurByLanes), over columns x0 to x1 of rows y0 to
// y1: `step` apart, the taps lie along the row (1) or down the column (`stride`). Where the columns are most of a
// row, the rows go as one run through the room beside them, which a window reaching past a row's edge reads clear:
// it also writes there, and what it writes there the pass along the rows clears again.
void lanePass(std::uint8_t* to, const std::uint8_t* from, int stride, int width, int box, std::ptrdiff_t step, const PlaneRect& r,
              const LaneAverage& a) {
    const std::uint8_t* taps[2 * widestLaneBox + 1];
    const auto run = [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
        for (int d = -box; d <= box; ++d) taps[d + box] = from + d * step;
        laneSpan(to, taps, box, int(begin), int(end), a);
        averagesMade += std::uint64_t(end - begin + 1);
    };
    if (2 * (r.x1 - r.x0 + 1) >= width) {
        run(std::ptrdiff_t(r.y0) * stride + r.x0, std::ptrdiff_t(r.y1) * stride + r.x1);
        if (step == 1) {
            constexpr std::uint8_t clear[2 * widestLaneBox] {};
            for (int y = r.y0 - 1; y <= r.y1; ++y) std::memcpy(to + std::ptrdiff_t(y) * stride + width, clear, sizeof clear);
        }
        return;
    }
    for (int y = r.y0; y <= r.y1; ++y) run(std::ptrdiff_t(y) * stride + r.x0, std::ptrdiff_t(y) * stride + r.x1);
}

// The lane averages of the three boxes, or false where a box is wider than lanes sum or none gives its averages.
bool laneAveragesOf(const std::array<int, 3>& boxes, const LaneAverage* (&lanes)[3]) {
    for (std::size_t k = 0; k < 3; ++k) {
        if (boxes[k] > widestLaneBox) return false;
        const std::optional<LaneAverage>& a = laneAverage(boxes[k]);
        if (!a) return false;
        lanes[k] = &*a;
    }
    return true;
}

// The two planes of boxBlurByLanes, in the blur's scratch, their room beside and around the rows cleared.
struct LanePlanes {
    static constexpr int pad = widestLaneBox;
    int stride;
    std::uint8_t* in;  // pixel (0, 0) of each plane
    std::uint8_t* out;
    LanePlanes(int w, int h) : stride(w + 2 * pad) {
        const std::size_t n = std::size_t(stride) * std::size_t(h + 2 * pad);
        std::uint8_t* planes = blurScratch().planes(2 * n);
        in = planes + std::size_t(pad) * stride + pad;
        out = in + n;
        // The room the passes read: beside the rows of the first plane, above and below the second's.
        constexpr std::uint8_t clear[2 * pad] {};
        for (int y = -1; y < h; ++y) std::memcpy(in + std::ptrdiff_t(y) * stride + w, clear, sizeof clear);
        std::memset(planes + n, 0, std::size_t(pad) * stride);
        std::memset(out + std::ptrdiff_t(h) * stride - pad, 0, std::size_t(pad) * stride);
    }
};

// The three passes each way of boxBlurByLanes over the plane in `p.in`, which then holds the blur at `last`.
void lanePlaneBlur(const LanePlanes& p, int w, int h, const std::array<int, 3>& boxes, const PlaneRect& last, const LaneAverage* const (&lanes)[3]) {
    // Each pass makes what the passes after it read of it, down to the wanted pixels.
    for (std::size_t k = 0; k < 3; ++k) {
        int after = 0;
        for (std::size_t j = k + 1; j < 3; ++j) after += boxes[j];
        const PlaneRect down = last.grown(after, after, w, h);
        lanePass(p.out, p.in, p.stride, w, boxes[k], 1, down.grown(0, boxes[k], w, h), *lanes[k]);
        lanePass(p.in, p.out, p.stride, w, boxes[k], p.stride, down, *lanes[k]);
    }
}

// boxBlur's passes where every box is narrow: each average is the sum of its window's taps, made sixteen at once.
// The planes stand in room with `widestLaneBox` clear bytes beside every row and clear rows above and below, which
// are the clear pixels beyond the edges: every window is whole, with no edge handled apart. False, with nothing
// done, where a box is wider.
bool boxBlurByLanes(QImage& image, const std::array<int, 3>& boxes, const QRect& target, std::uint32_t used) {
    const LaneAverage* lanes[3];
    if (!laneAveragesOf(boxes, lanes)) return false;
    const int w = image.width(), h = image.height();
    const LanePlanes p(w, h);
    std::uint8_t* const in = p.in;
    const int stride = p.stride;
    const PlaneRect last { target.left(), target.top(), target.right(), target.bottom() };
    for (int shift = 0; shift < 32; shift += 8) {
        if (!((used >> shift) & 0xFF)) continue;
        channelInto(image, shift, in, stride);
        lanePlaneBlur(p, w, h, boxes, last, lanes);
        channelBack(image, shift, in, stride, last);
    }
    return true;
}
#endif

// Three box passes each way, channel by channel; a channel clear in every pixel (the colour of a black
// shadow) stays clear and is not blurred.
void boxBlur(QImage& image, double sigma, const QRect& wanted) {
    const int w = image.width(), h = image.height();
    if (w == 0 || h == 0) return;
    const QRect target = wanted & image.rect();
    if (target.isEmpty()) return;
    const auto boxes = imageBlurBoxes(sigma);
    const std::size_t n = std::size_t(w) * h;
    const std::uint32_t used = channelsUsed(image);
    if (!used) return;
#if defined(__SSE2__)
    if (boxBlurByLanes(image, boxes, target, used)) return;
#endif
    BlurScratch& scratch = blurScratch();
    std::uint8_t* planes = scratch.planes(2 * n);
    // The columns' sums, and a row's running totals before them.
    std::uint32_t* sums = scratch.sums(std::size_t(w) + 1);
    const PlaneRect last { target.left(), target.top(), target.right(), target.bottom() };
    for (int shift = 0; shift < 32; shift += 8) {
        if (!((used >> shift) & 0xFF)) continue;
        channelInto(image, shift, planes, w);
        planeBlur(planes, planes + n, sums, w, h, boxes, last);
        channelBack(image, shift, planes, w, last);
    }
}

// A plane of bytes in the blur's scratch and how far apart its rows are.
struct Plane {
    const std::uint8_t* bytes;
    std::ptrdiff_t stride;
};

// The alpha that `alphaRow` writes (`w` × `h`) blurred by `boxes` (none: left as it is) as boxBlur blurs a channel,
// made as far as the pixels of `target`; none where every byte is clear, which blurs to clear.
std::optional<Plane> blurAlphaPlane(int w, int h, const std::array<int, 3>* boxes, const QRect& target, const AlphaRows& alphaRow) {
    const PlaneRect last { target.left(), target.top(), target.right(), target.bottom() };
    const auto written = [&](std::uint8_t* at, std::ptrdiff_t apart) {
        bool any = false;
        for (int y = 0; y < h; ++y) {
            std::uint8_t* row = at + y * apart;
            alphaRow(y, row);
            // A clear row is one whose bytes all equal its first, which is clear: compared as memcmp compares, not
            // a byte at a time (a shadow's clear rows above and below what casts it).
            any = any || (w > 0 && (row[0] != 0 || std::memcmp(row, row + 1, std::size_t(w - 1)) != 0));
        }
        return any;
    };
    if (!boxes) {
        std::uint8_t* plane = blurScratch().planes(std::size_t(w) * std::size_t(h));
        written(plane, w);
        return Plane { plane, w };
    }
#if defined(__SSE2__)
    const LaneAverage* lanes[3];
    if (laneAveragesOf(*boxes, lanes)) {
        const LanePlanes p(w, h);
        if (!written(p.in, p.stride)) return std::nullopt;
        lanePlaneBlur(p, w, h, *boxes, last, lanes);
        return Plane { p.in, p.stride };
    }
#endif
    const std::size_t n = std::size_t(w) * std::size_t(h);
    BlurScratch& scratch = blurScratch();
    std::uint8_t* plane = scratch.planes(2 * n);
    if (!written(plane, w)) return std::nullopt;
    planeBlur(plane, plane + n, scratch.sums(std::size_t(w) + 1), w, h, *boxes, last);
    return Plane { plane, w };
}

// The averages of `blocks` runs of `r` column sums in a row, from `columns` on, into `to`.
template <int R, class Average> void sumWholeBlocksOf(std::uint8_t* to, const std::uint32_t* columns, int blocks, int r, const Average& average) {
    const int n = R ? R : r;
    for (int b = 0; b < blocks; ++b, columns += n) {
        std::uint32_t sum = 0;
        for (int i = 0; i < n; ++i) sum += columns[i];
        to[b] = average(sum);
    }
}

// As `average` gives them; where a block's count of pixels is a power of two, its rounded quotient is a shift.
template <class Average> void sumWholeBlocks(std::uint8_t* to, const std::uint32_t* columns, int blocks, int r, const Average& average) {
    // The common reductions, unrolled.
    switch (r) {
    case 2: return sumWholeBlocksOf<2>(to, columns, blocks, r, [](std::uint32_t sum) { return std::uint8_t((sum + 2) >> 2); });
    case 3: return sumWholeBlocksOf<3>(to, columns, blocks, r, average);
    case 4: return sumWholeBlocksOf<4>(to, columns, blocks, r, [](std::uint32_t sum) { return std::uint8_t((sum + 8) >> 4); });
    case 8: return sumWholeBlocksOf<8>(to, columns, blocks, r, [](std::uint32_t sum) { return std::uint8_t((sum + 32) >> 6); });
    default: return sumWholeBlocksOf<0>(to, columns, blocks, r, average);
    }
}

// The alpha of `count` pixels into `to`, or added to it: made many at once.
__attribute__((target_clones("avx2", "default"))) void alphaDown(std::uint32_t* to, const std::uint32_t* from, int count, bool add) {
    if (add)
        for (int x = 0; x < count; ++x) to[x] += from[x] >> 24;
    else
        for (int x = 0; x < count; ++x) to[x] = from[x] >> 24;
}

// The `target` bytes of an alpha image of `part`'s size standing at `at`: `row(y, bytes)` writes row y's (`bytes`
// indexed by the whole image's x), or clear where there is none.
void writeAlpha(QImage& out, QPoint at, const QRect& target, const std::function<void(int, std::uint8_t*)>& row) {
    const qsizetype bytesPerLine = out.bytesPerLine();
    uchar* bits = out.bits();
    for (int y = target.top(); y <= target.bottom(); ++y) {
        std::uint8_t* bytes = bits + (y - at.y()) * bytesPerLine - at.x();
        if (row) row(y, bytes);
        else std::memset(bytes + target.left(), 0, std::size_t(target.width()));
    }
}

// Where Qt's smooth scaling reads along one axis, `s` pixels made `d` (its area sampling, ported from an older
// library's): for each pixel made, the first it reads and its weights, as Qt works them out.
struct ScaleAxis {
    std::vector<int> points;
    // Down: the first pixel's weight in 16384ths, and the others' above 16 bits. Up: the next pixel's weight in 256ths.
    std::vector<int> weights;
    bool up;
    ScaleAxis(int s, int d) : points(std::size_t(d)), weights(std::size_t(d)), up(d >= s) {
        const std::int64_t inc = (std::int64_t(s) << 16) / d;
        std::int64_t val = up ? 0x8000 * std::int64_t(s) / d - 0x8000 : 0;
        const std::int64_t cp = ((std::int64_t(d) << 14) + s - 1) / s;
        for (std::size_t i = 0; i < std::size_t(d); ++i, val += inc) {
            points[i] = int(std::max<std::int64_t>(0, val >> 16));
            if (!up) {
                weights[i] = int((((0x10000 - (val & 0xffff)) * cp) >> 16) | (cp << 16));
            } else {
                const std::int64_t pos = val >> 16;
                weights[i] = pos < 0 || pos >= s - 1 ? 0 : int((val >> 8) & 0xff);
            }
        }
    }
    // Scaling down, how many pixels pixel `i` reads, and their weights into `to` where given: its first's, whole
    // ones, and what is left (at most ten, up to the largest reduction).
    int taps(int i, int* to = nullptr) const {
        const int c = weights[std::size_t(i)] >> 16, a = weights[std::size_t(i)] & 0xffff;
        int n = 0;
        if (to) to[n] = a;
        ++n;
        int j = (1 << 14) - a;
        for (; j > c; j -= c, ++n)
            if (to) to[n] = c;
        if (to) to[n] = j;
        return n + 1;
    }
};

// The last index from `i` on, before `end`, up to which `row` holds the byte or pixel at `i`: sixteen bytes
// compared at a time.
template <class T> int sameUntil(const T* row, int i, int end) {
    static_assert(sizeof(T) == 1 || sizeof(T) == 4);
    const T c = row[i];
    int j = i + 1;
#if defined(__SSE2__)
    constexpr int lanes = 16 / int(sizeof(T));
    const __m128i v = sizeof(T) == 1 ? _mm_set1_epi8(char(c)) : _mm_set1_epi32(int(c));
    for (; j + lanes <= end; j += lanes) {
        const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + j));
        const unsigned differ = ~unsigned(_mm_movemask_epi8(sizeof(T) == 1 ? _mm_cmpeq_epi8(at, v) : _mm_cmpeq_epi32(at, v))) & 0xFFFF;
        if (differ) return j + __builtin_ctz(differ) / int(sizeof(T)) - 1;
    }
#endif
    for (; j < end && row[j] == c; ++j) {}
    return j - 1;
}

// The weighted sums along a row of `sw` bytes (clear bytes after it) that Qt's scaling down makes: `taps` weights to
// each of `dw` sums, from `first` on; where they reach past the row's end (`past`), its last byte is read there. A
// pixel's weights add up to 16384, so where its taps all read one byte the sum is that byte's 16384 times.
template <int Taps>
void rowSumsOf(std::uint32_t* to, const std::uint8_t* row, int sw, const int* first, const int* weight, const std::uint8_t* past, int dw, int taps) {
    const int n = Taps ? Taps : taps;
    // The bytes from the last one looked at up to `same` are equal.
    int same = -1;
    for (int x = 0; x < dw; ++x, weight += n) {
        const int f = first[x];
        const std::uint8_t* p = row + f;
        if (f > same) same = sameUntil(row, f, sw);
        std::uint32_t v = 0;
        if (f + n - 1 <= same) {
            v = std::uint32_t(p[0]) << 14;
        } else if (!past[x]) {
            for (int i = 0; i < n; ++i) v += std::uint32_t(p[i]) * std::uint32_t(weight[i]);
        } else {
            for (int i = 0; i < n; ++i) v += std::uint32_t(p[std::min(i, sw - 1 - f)]) * std::uint32_t(weight[i]);
        }
        to[x] = v;
    }
}

void rowSumsAsQtMakesThem(std::uint32_t* to, const std::uint8_t* row, int sw, const int* first, const int* weight, const std::uint8_t* past, int dw,
                          int taps) {
    // The common counts of taps, unrolled.
    switch (taps) {
    case 2: return rowSumsOf<2>(to, row, sw, first, weight, past, dw, taps);
    case 3: return rowSumsOf<3>(to, row, sw, first, weight, past, dw, taps);
    case 4: return rowSumsOf<4>(to, row, sw, first, weight, past, dw, taps);
    case 5: return rowSumsOf<5>(to, row, sw, first, weight, past, dw, taps);
    case 6: return rowSumsOf<6>(to, row, sw, first, weight, past, dw, taps);
    default: return rowSumsOf<0>(to, row, sw, first, weight, past, dw, taps);
    }
}

// Qt's smooth scaling down both ways, of the alpha `alphaRow` writes for an image of `full`, into `to` (`reduced`,
// rows its width apart): each pixel the weighted sum of a block of pixels along the row, those sums weighted down the
// column, in Qt's fixed point. The sums along a row are made once for each row read.
void scaleDownAsQtDoes(QSize full, const AlphaRows& alphaRow, std::uint8_t* to, QSize reduced) {
    const int sw = full.width(), sh = full.height(), dw = reduced.width(), dh = reduced.height();
    const ScaleAxis across(sw, dw), down(sh, dh);
    // Each pixel's taps along a row: where they begin and their weights, `taps` to each (the last ones clear where it
    // has fewer), and whether they reach past the row's end.
    thread_local std::vector<int> first, weight;
    thread_local std::vector<std::uint8_t> past;
    first.assign(std::size_t(dw), 0);
    past.assign(std::size_t(dw), 0);
    int taps = 1;
    for (int x = 0; x < dw; ++x) taps = std::max(taps, across.taps(x));
    weight.assign(std::size_t(dw) * std::size_t(taps), 0);
    for (int x = 0; x < dw; ++x) {
        first[std::size_t(x)] = across.points[std::size_t(x)];
        past[std::size_t(x)] = first[std::size_t(x)] + across.taps(x, weight.data() + std::size_t(x) * std::size_t(taps)) > sw;
    }
    // The rows' sums, by row, for the rows an output row reads (two rows read by neighbours are made once). A row
    // has clear bytes after it for the clear taps to read.
    thread_local std::vector<std::uint8_t> row, lastRow;
    thread_local std::vector<std::uint32_t> sums, total;
    row.assign(std::size_t(sw + taps), 0);
    lastRow.assign(std::size_t(sw + taps), 0);
    const std::uint32_t* lastSums = nullptr;
    total.resize(std::size_t(dw));
    // Enough rows held for every row one output row reads, and one more.
    int ring = 2;
    for (int y = 0; y < dh; ++y) ring = std::max(ring, down.taps(y) + 1);
    sums.resize(std::size_t(ring) * std::size_t(dw));
    thread_local std::vector<int> held;
    held.assign(std::size_t(ring), -1);
    const auto sumsOf = [&](int r) -> const std::uint32_t* {
        r = std::min(r, sh - 1);
        std::uint32_t* s = sums.data() + std::size_t(r % ring) * std::size_t(dw);
        if (held[std::size_t(r % ring)] == r) return s;
        held[std::size_t(r % ring)] = r;
        // A row as the row read before it gives the sums it gave.
        std::swap(row, lastRow);
        alphaRow(r, row.data());
        if (lastSums && std::memcmp(row.data(), lastRow.data(), std::size_t(sw)) == 0) {
            if (s != lastSums) std::memcpy(s, lastSums, std::size_t(dw) * sizeof *s);
        } else {
            rowSumsAsQtMakesThem(s, row.data(), sw, first.data(), weight.data(), past.data(), dw, taps);
        }
        lastSums = s;
        return s;
    };
    for (int y = 0; y < dh; ++y) {
        int by[16];
        const int n = down.taps(y, by), r = down.points[std::size_t(y)];
        std::uint32_t* t = total.data();
        const std::uint32_t* s = sumsOf(r);
        for (int x = 0; x < dw; ++x) t[x] = (s[x] >> 4) * std::uint32_t(by[0]);
        for (int k = 1; k < n; ++k) {
            const std::uint32_t* more = sumsOf(r + k);
            for (int x = 0; x < dw; ++x) t[x] += (more[x] >> 4) * std::uint32_t(by[k]);
        }
        std::uint8_t* out = to + std::size_t(y) * std::size_t(dw);
        for (int x = 0; x < dw; ++x) out[x] = std::uint8_t(total[std::size_t(x)] >> 24);
    }
}

// One row between two rows of bytes, `dy` 256ths of the way to `b` and rounded down, as Qt scales up: sixteen at
// a time in sixteen-bit lanes (each product and their sum stay within sixteen bits).
void betweenRows(std::uint8_t* to, const std::uint8_t* t, const std::uint8_t* b, int count, std::uint32_t dy) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), up = _mm_set1_epi16(short(256 - dy)), by = _mm_set1_epi16(short(dy));
    for (; i + 16 <= count; i += 16) {
        const __m128i vt = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i)), vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const auto half = [&](__m128i lt, __m128i lb) { return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(lt, up), _mm_mullo_epi16(lb, by)), 8); };
        const __m128i lo = half(_mm_unpacklo_epi8(vt, zero), _mm_unpacklo_epi8(vb, zero));
        const __m128i hi = half(_mm_unpackhi_epi8(vt, zero), _mm_unpackhi_epi8(vb, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < count; ++i) to[i] = std::uint8_t((t[i] * (256 - dy) + b[i] * dy) >> 8);
}

// Qt's smooth scaling up both ways of the alpha `from` (`reduced`) to `full`, into the `target` pixels of `out` (which
// stands at `at`), as alpha alone: between two rows, then between two columns of that, in 256ths, rounded down.
// Between two equal bytes every weight gives that byte, so a run of them (a shadow's inside, its clear outside) is
// filled rather than weighed.
void scaleUpAsQtDoes(const Plane& from, QSize reduced, QSize full, QImage& out, QPoint at, const QRect& target) {
    const int sw = reduced.width();
    const ScaleAxis across(sw, full.width()), down(reduced.height(), full.height());
    // Scaling up reads each column from the one before it or the next: the target's columns fall in spans, one for
    // each column read first, in order.
    struct Span {
        int column, x0, x1;
    };
    thread_local std::vector<Span> spans;
    spans.clear();
    for (int x = target.left(); x <= target.right(); ++x) {
        const int column = across.points[std::size_t(x)];
        if (spans.empty() || spans.back().column != column) spans.push_back({ column, x, x });
        else spans.back().x1 = x;
    }
    // This row's bytes between two rows and the last row's: a row between the same bytes is the row made before it.
    thread_local std::vector<std::uint8_t> betweens[2];
    for (auto& b : betweens) b.assign(std::size_t(sw) + 1, 0);
    int now = 0;
    const std::uint8_t* before = nullptr;
    writeAlpha(out, at, target, [&](int y, std::uint8_t* pixels) {
        const std::uint8_t* t = from.bytes + std::ptrdiff_t(down.points[std::size_t(y)]) * from.stride;
        const std::uint32_t dy = std::uint32_t(down.weights[std::size_t(y)]);
        std::uint8_t* v = betweens[now].data();
        if (dy) betweenRows(v, t, t + from.stride, sw, dy);
        else std::memcpy(v, t, std::size_t(sw));
        if (before && std::memcmp(v, betweens[now ^ 1].data(), std::size_t(sw)) == 0) {
            std::memcpy(pixels + target.left(), before + target.left(), std::size_t(target.width()));
            before = pixels;
            return;
        }
        before = pixels;
        now ^= 1;
        for (std::size_t s = 0; s < spans.size();) {
            const Span& first = spans[s];
            const std::uint32_t a = v[first.column];
            if (a == v[first.column + 1]) {
                // The spans on while the bytes they read stay equal.
                std::size_t e = s + 1;
                while (e < spans.size() && v[spans[e].column + 1] == a && v[spans[e].column] == a) ++e;
                std::fill(pixels + first.x0, pixels + spans[e - 1].x1 + 1, std::uint8_t(a));
                s = e;
                continue;
            }
            const std::uint32_t b = v[first.column + 1];
            for (int x = first.x0; x <= first.x1; ++x) {
                const std::uint32_t dx = std::uint32_t(across.weights[std::size_t(x)]);
                pixels[x] = std::uint8_t((a * (256 - dx) + b * dx) >> 8);
            }
            ++s;
        }
    });
}

int reductionFor(double sigma) { return std::clamp(int(sigma / fullResolutionSigma), 1, largestReduction); }

// Where a wide blur of a part of an image of `full` works on the smaller copy's grid (that of the whole image):
// the copy's pixels scaling back up to the part reads, those the passes read for them, and the image's pixels
// scaling down to those reads.
struct ReducedWindows {
    QSize reduced;
    std::array<int, 3> boxes;
    QRect up, down, read;
};

std::optional<ReducedWindows> reducedWindows(QSize full, double sigma, const QRect& part) {
    const int reduction = sigma < 0.3 ? 1 : reductionFor(sigma);
    if (reduction == 1 || full.width() < 4 * reduction || full.height() < 4 * reduction) return std::nullopt;
    const QRect target = part & QRect(QPoint(0, 0), full);
    if (target.isEmpty()) return std::nullopt;
    ReducedWindows w;
    w.reduced = QSize((full.width() + reduction - 1) / reduction, (full.height() + reduction - 1) / reduction);
    w.boxes = imageBlurBoxes(sigma * w.reduced.width() / full.width());
    const int rw = w.reduced.width(), rh = w.reduced.height();
    const ScaleAxis upX(rw, full.width()), upY(rh, full.height());
    w.up = QRect(QPoint(upX.points[std::size_t(target.left())], upY.points[std::size_t(target.top())]),
                 QPoint(std::min(rw - 1, upX.points[std::size_t(target.right())] + 1), std::min(rh - 1, upY.points[std::size_t(target.bottom())] + 1)));
    const int s = w.boxes[0] + w.boxes[1] + w.boxes[2];
    w.down = w.up.adjusted(-s, -s, s, s) & QRect(QPoint(0, 0), w.reduced);
    const ScaleAxis downX(full.width(), rw), downY(full.height(), rh);
    w.read = QRect(QPoint(downX.points[std::size_t(w.down.left())], downY.points[std::size_t(w.down.top())]),
                   QPoint(std::min(full.width() - 1, downX.points[std::size_t(w.down.right())] + downX.taps(w.down.right()) - 1),
                          std::min(full.height() - 1, downY.points[std::size_t(w.down.bottom())] + downY.taps(w.down.bottom()) - 1)));
    return w;
}

// Qt's smooth scaling down both ways of the `full` pixels of `image` at `at`, only the `window` pixels of the
// `reduced` copy, as an image of their own: each channel as Qt weighs it, a row's taps first, then those sums down
// the column. Taps past the last column or row read that one, as the alpha's port does. A pixel's weights add up
// to a whole, so taps that all read one pixel give it back: a run of one colour (a glass's ground) is not weighed,
// and a row as the row before it gives the sums it gave.
QImage scaledDownWindow(const QImage& image, QPoint at, QSize full, QSize reduced, const QRect& window) {
    const ScaleAxis across(full.width(), reduced.width()), down(full.height(), reduced.height());
    const int ww = window.width();
    // Each column's taps along a row: the first it reads, the last, and their weights.
    const std::size_t columns = std::size_t(ww);
    std::vector<int> first(columns), last(columns), count(columns);
    std::vector<std::array<int, 16>> weights(columns);
    const int lastColumn = full.width() - 1;
    for (int i = 0; i < ww; ++i) {
        const int x = window.left() + i;
        first[std::size_t(i)] = across.points[std::size_t(x)];
        const int n = across.taps(x, weights[std::size_t(i)].data());
        count[std::size_t(i)] = n;
        last[std::size_t(i)] = std::min(lastColumn, first[std::size_t(i)] + n - 1);
    }
    QImage out(window.size(), QImage::Format_ARGB32_Premultiplied);
    // The rows' weighted sums, four channels to a pixel, as the output rows read them, in order: each row as the row
    // before it is known by the same number and gives the sums it gave. The last few rows of different pixels are
    // held, in a ring with room for every row one output row reads.
    const int r0 = down.points[std::size_t(window.top())];
    const int r1 = std::min(full.height() - 1, down.points[std::size_t(window.bottom())] + down.taps(window.bottom()) - 1);
    const std::size_t slotSize = columns * 4;
    int ring = 2;
    for (int y = window.top(); y <= window.bottom(); ++y) ring = std::max(ring, down.taps(y) + 1);
    std::vector<std::uint32_t> sums(std::size_t(ring) * slotSize);
    std::vector<long> rowIs(std::size_t(r1 - r0 + 1));
    const int c0 = first[0], c1 = last[columns - 1];
    const std::uint32_t* before = nullptr;
    long rows = 0;
    int readTo = r0 - 1;
    const auto readThrough = [&](int to) {
        for (; readTo < to;) {
            const int r = ++readTo;
            const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(at.y() + r)) + at.x();
            if (before && std::memcmp(row + c0, before + c0, std::size_t(c1 - c0 + 1) * 4) == 0) {
                rowIs[std::size_t(r - r0)] = rows - 1;
                continue;
            }
            before = row;
            rowIs[std::size_t(r - r0)] = rows;
            std::uint32_t* s = sums.data() + std::size_t(rows++ % ring) * slotSize;
            int same = -1;
            for (int i = 0; i < ww; ++i, s += 4) {
                const int f = first[std::size_t(i)];
                if (f > same) same = sameUntil(row, f, lastColumn + 1);
                if (last[std::size_t(i)] <= same) {
                    const std::uint32_t p = row[f];
                    s[0] = (p & 0xff) << 14, s[1] = ((p >> 8) & 0xff) << 14, s[2] = ((p >> 16) & 0xff) << 14, s[3] = (p >> 24) << 14;
                    continue;
                }
                const int* wt = weights[std::size_t(i)].data();
                std::uint32_t b = 0, g = 0, rr = 0, a = 0;
                for (int k = 0; k < count[std::size_t(i)]; ++k) {
                    const std::uint32_t p = row[std::min(f + k, lastColumn)], by = std::uint32_t(wt[k]);
                    b += (p & 0xff) * by, g += ((p >> 8) & 0xff) * by, rr += ((p >> 16) & 0xff) * by, a += (p >> 24) * by;
                }
                s[0] = b, s[1] = g, s[2] = rr, s[3] = a;
            }
        }
    };
    const qsizetype bytesPerLine = out.bytesPerLine();
    long lastOne = -1;  // the one row of pixels the row before read, if it read one
    for (int y = window.top(); y <= window.bottom(); ++y) {
        const int r = down.points[std::size_t(y)];
        // The row's taps down the column: the rows of pixels they read and their weights.
        long tapRows[16];
        int tapWeights[16];
        const int n = down.taps(y, tapWeights);
        readThrough(std::min(r + n - 1, full.height() - 1));
        for (int k = 0; k < n; ++k) tapRows[k] = rowIs[std::size_t(std::min(r + k, full.height() - 1) - r0)];
        const auto sumsOf = [&](long row) { return sums.data() + std::size_t(row % ring) * slotSize; };
        auto* to = reinterpret_cast<std::uint32_t*>(out.bits() + (y - window.top()) * bytesPerLine);
        bool one = true;
        for (int k = 1; k < n; ++k) one = one && tapRows[k] == tapRows[0];
        if (one) {
            // Weights that add up to a whole over one row's sums.
            if (tapRows[0] == lastOne) {
                std::memcpy(to, to - bytesPerLine / 4, columns * 4);
                continue;
            }
            lastOne = tapRows[0];
            const std::uint32_t* s = sumsOf(tapRows[0]);
            for (int i = 0; i < ww; ++i, s += 4) to[i] = (s[0] >> 14) | (s[1] >> 14) << 8 | (s[2] >> 14) << 16 | (s[3] >> 14) << 24;
            continue;
        }
        lastOne = -1;
        for (int i = 0; i < ww; ++i) {
            std::uint32_t t[4] {};
            for (int k = 0; k < n; ++k) {
                const std::uint32_t* s = sumsOf(tapRows[k]) + std::size_t(i) * 4;
                const std::uint32_t by = std::uint32_t(tapWeights[k]);
                for (int q = 0; q < 4; ++q) t[q] += (s[q] >> 4) * by;
            }
            to[i] = (t[0] >> 24) | (t[1] >> 24) << 8 | (t[2] >> 24) << 16 | (t[3] >> 24) << 24;
        }
    }
    return out;
}

// Two pixels `b` 256ths of the way from `x` to `y`, each channel rounded down, as Qt weighs them.
inline std::uint32_t between(std::uint32_t x, std::uint32_t y, std::uint32_t b) {
    const std::uint32_t a = 256 - b;
    const std::uint32_t low = (((x & 0xff00ff) * a + (y & 0xff00ff) * b) >> 8) & 0xff00ff;
    const std::uint32_t high = (((x >> 8) & 0xff00ff) * a + ((y >> 8) & 0xff00ff) * b) & 0xff00ff00;
    return low | high;
}

}

void blurImage(QImage& image, double sigma) {
    if (sigma < 0.3 || image.isNull()) return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int reduction = reductionFor(sigma);
    if (reduction == 1 || image.width() < 4 * reduction || image.height() < 4 * reduction) {
        boxBlur(image, sigma, image.rect());
        return;
    }
    const QSize full = image.size();
    QImage small = image.scaled((full.width() + reduction - 1) / reduction, (full.height() + reduction - 1) / reduction,
                                Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    boxBlur(small, sigma * small.width() / full.width(), small.rect());
    QImage back = small.scaled(full, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    back.setDotsPerMeterX(image.dotsPerMeterX());
    back.setDotsPerMeterY(image.dotsPerMeterY());
    image = std::move(back);
}

void blurImagePart(QImage& image, double sigma, const QRect& part) {
    if (sigma < 0.3 || image.isNull() || reductionFor(sigma) != 1) return blurImage(image, sigma);
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    boxBlur(image, sigma, part);
}

QImage blurAlphaPart(QSize size, double sigma, const QRect& part, const AlphaRows& alphaRow) {
    QImage out = PixelBlocks::alphaImage(part.size());
    const QRect target = part & QRect(QPoint(0, 0), size);
    if (target != part) out.fill(0);
    if (target.isEmpty()) return out;
    const int reduction = reductionFor(sigma);
    if (sigma < 0.3 || reduction == 1 || size.width() < 4 * reduction || size.height() < 4 * reduction) {
        const std::array<int, 3> boxes = imageBlurBoxes(sigma);
        const std::optional<Plane> plane = blurAlphaPlane(size.width(), size.height(), sigma < 0.3 ? nullptr : &boxes, target, alphaRow);
        writeAlpha(out, part.topLeft(), target, plane ? [&](int y, std::uint8_t* row) {
            std::memcpy(row + target.left(), plane->bytes + y * plane->stride + target.left(), std::size_t(target.width()));
        } : std::function<void(int, std::uint8_t*)>());
        return out;
    }
    // As blurImage makes a wide blur: scaled down as Qt scales smoothly, blurred there and scaled back, here the
    // alpha alone.
    const QSize full = size, reduced((full.width() + reduction - 1) / reduction, (full.height() + reduction - 1) / reduction);
    // Made for this blur alone: a wide shadow's copy is too large to hold at rest.
    std::vector<std::uint8_t> small(std::size_t(reduced.width()) * std::size_t(reduced.height()));
    scaleDownAsQtDoes(full, alphaRow, small.data(), reduced);
    const std::array<int, 3> boxes = imageBlurBoxes(sigma * reduced.width() / full.width());
    const std::optional<Plane> plane = blurAlphaPlane(reduced.width(), reduced.height(), &boxes, QRect(QPoint(0, 0), reduced),
                                                      [&](int y, std::uint8_t* row) { std::memcpy(row, small.data() + std::size_t(y) * reduced.width(), std::size_t(reduced.width())); });
    if (!plane) {
        writeAlpha(out, part.topLeft(), target, {});
        return out;
    }
    scaleUpAsQtDoes(*plane, reduced, full, out, part.topLeft(), target);
    return out;
}

std::optional<QRect> reducedBlurReads(QSize size, double sigma, const QRect& part) {
    const std::optional<ReducedWindows> w = reducedWindows(size, sigma, part);
    if (!w) return std::nullopt;
    return w->read;
}

QImage reducedBlurPart(const QImage& image, const QRect& area, double sigma, const QRect& part) {
    const std::optional<ReducedWindows> w = reducedWindows(area.size(), sigma, part);
    if (!w) return QImage();
    QImage small = image.format() == QImage::Format_ARGB32_Premultiplied
                       ? scaledDownWindow(image, area.topLeft(), area.size(), w->reduced, w->down)
                       : scaledDownWindow(image.convertToFormat(QImage::Format_ARGB32_Premultiplied), area.topLeft(), area.size(), w->reduced, w->down);
    boxBlur(small, sigma * w->reduced.width() / area.width(), w->up.translated(-w->down.topLeft()));
    // Scaled back up as Qt scales up: between two rows, then between two columns of that.
    const QSize full = area.size();
    const ScaleAxis across(w->reduced.width(), full.width()), down(w->reduced.height(), full.height());
    const QRect target = part & QRect(QPoint(0, 0), full);
    QImage out(part.size(), QImage::Format_ARGB32_Premultiplied);
    if (target != part) out.fill(Qt::transparent);
    const int uw = w->up.width();
    // This row's pixels between two rows and the last row's: a row between the same pixels is the row made before it.
    std::vector<std::uint32_t> betweens[2] { std::vector<std::uint32_t>(std::size_t(uw)), std::vector<std::uint32_t>(std::size_t(uw)) };
    int now = 0;
    const std::uint32_t* made = nullptr;
    const int ox = w->up.left() - w->down.left(), oy = w->down.top();
    for (int y = target.top(); y <= target.bottom(); ++y) {
        const int ry = down.points[std::size_t(y)];
        const std::uint32_t dy = std::uint32_t(down.weights[std::size_t(y)]);
        const auto* t = reinterpret_cast<const std::uint32_t*>(small.constScanLine(ry - oy)) + ox;
        const auto* b = dy ? reinterpret_cast<const std::uint32_t*>(small.constScanLine(ry + 1 - oy)) + ox : t;
        std::uint32_t* v = betweens[now].data();
        if (dy && std::memcmp(t, b, std::size_t(uw) * 4) != 0) {
            for (int i = 0; i < uw; ++i) v[i] = t[i] == b[i] ? t[i] : between(t[i], b[i], dy);
        } else {
            std::memcpy(v, t, std::size_t(uw) * 4);
        }
        auto* to = reinterpret_cast<std::uint32_t*>(out.scanLine(y - part.top())) - part.left();
        if (made && std::memcmp(v, betweens[now ^ 1].data(), std::size_t(uw) * 4) == 0) {
            std::memcpy(to + target.left(), made + target.left(), std::size_t(target.width()) * 4);
            made = to;
            continue;
        }
        made = to;
        now ^= 1;
        for (int x = target.left(); x <= target.right(); ++x) {
            const std::size_t c = std::size_t(across.points[std::size_t(x)] - w->up.left());
            const std::uint32_t dx = std::uint32_t(across.weights[std::size_t(x)]);
            to[x] = dx && v[c] != v[c + 1] ? between(v[c], v[c + 1], dx) : v[c];
        }
    }
    return out;
}

void averageAlphaOverBlocks(const QImage& source, const QRect& read, QPoint offset, int r, QSize size, std::uint8_t* to) {
    const int sw = size.width(), sh = size.height(), rw = std::max(0, read.width());
    std::memset(to, 0, std::size_t(sw) * std::size_t(sh));
    if (rw == 0 || read.height() <= 0) return;
    // The alpha summed down each column of the read over one row of blocks, and over the row of blocks before.
    thread_local std::vector<std::uint32_t> columns[2];
    for (auto& c : columns) c.resize(std::size_t(rw));
    int now = 0;
    bool before = false;
    const int o = read.left() + offset.x();
    const auto blockOf = [&](int x) { return std::min(sw - 1, (x + o) / r); };
    const int b0 = blockOf(0);
    // The rounded quotient by a multiplication: exact for every sum of 255s in a block up to 256 pixels.
    const std::uint32_t count = std::uint32_t(r) * std::uint32_t(r), half = count / 2;
    const std::uint64_t inverse = ((std::uint64_t(1) << 32) + count - 1) / count;
    const bool multiplies = count <= 256;
    // A row of blocks from its columns' sums: the same sums as the row before's give its bytes.
    const auto blocks = [&](int row) {
        const std::uint32_t* c = columns[now].data();
        std::uint8_t* out = to + std::size_t(row) * std::size_t(sw);
        if (before && row > 0 && std::memcmp(c, columns[now ^ 1].data(), std::size_t(rw) * sizeof *c) == 0) {
            std::memcpy(out + b0, out - sw + b0, std::size_t(blockOf(rw - 1) - b0 + 1));
            return;
        }
        const auto average = [&](std::uint32_t sum) {
            return std::uint8_t(multiplies ? (std::uint64_t(sum + half) * inverse) >> 32 : (sum + half) / count);
        };
        // The blocks whose columns all lie in the read and before the last block, r columns each; the others
        // one by one.
        const int whole0 = std::min(rw, (o + r - 1) / r * r - o), whole1 = std::max(whole0, std::min(rw, (sw - 1) * r - o));
        const int wholeBlocks = (whole1 - whole0) / r, bw = (whole0 + o) / r;
        const auto part = [&](int x, int end) {
            while (x < end) {
                const int b = blockOf(x), e = std::min(end, b == sw - 1 ? rw : (b + 1) * r - o);
                std::uint32_t sum = 0;
                for (; x < e; ++x) sum += c[x];
                out[b] = average(sum);
            }
        };
        part(0, whole0);
        sumWholeBlocks(out + bw, c + whole0, wholeBlocks, r, average);
        part(whole0 + wholeBlocks * r, rw);
        now ^= 1;
        before = true;
    };
    int row = -1;
    for (int y = read.top(); y <= read.bottom(); ++y) {
        const int at = std::min(sh - 1, (y + offset.y()) / r);
        const auto* pixels = reinterpret_cast<const std::uint32_t*>(source.constScanLine(y)) + read.left();
        if (at != row) {
            if (row >= 0) blocks(row);
            row = at;
            alphaDown(columns[now].data(), pixels, rw, false);
        } else {
            alphaDown(columns[now].data(), pixels, rw, true);
        }
    }
    blocks(row);
}

std::uint64_t blurAveragesMade() { return averagesMade; }

int blurReduction(double sigma) { return sigma < 0.3 ? 1 : reductionFor(sigma); }

std::optional<int> blurSupport(double sigma) {
    if (sigma < 0.3) return 0;
    if (reductionFor(sigma) != 1) return std::nullopt;
    const auto boxes = imageBlurBoxes(sigma);
    return boxes[0] + boxes[1] + boxes[2];
}

}
