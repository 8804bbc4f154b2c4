/*
 * Derives an island's background opacity from the picture behind it: a loop captures the screen
 * area under the target, scores it from 0 to 1 and smooths the score into a published value that
 * starts at the baseline. updateTarget stores the target and starts the loop; each pass through
 * sample checks permission, obtains a filter, captures, scores on a background thread and answers
 * the seconds to wait. The object may be gone or the target replaced after a co_await, so sample
 * tests the alive token before touching members and then compares the target again. Halting clears
 * target, filter, failures and published values together.
 */
#include "Tarnwick/Presentation/AdaptiveIslandOpacity.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "Foundation/RunLoop.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/Permissions.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Island/SystemActivity.hpp"

namespace tarnwick {

using platform::Services;

namespace {

// Upper end of what a score can ask for. A baseline above it is kept as it is: at 0.95 there is no
// headroom and the score has no effect.
constexpr double ceiling = 0.92;
// Seconds of Clock::uptime() for which a filter is reused before the shareable content is asked
// for again.
constexpr double filterLifetime = 15;

// Eases 0 to 1 with flat ends; 0.5 stays 0.5 and 0.25 gives 0.15625. Infinities answer 0 like NaN,
// not the nearer end.
double smoothstep(double x) {
    if (!std::isfinite(x)) return 0;
    x = std::clamp(x, 0.0, 1.0);
    return x * x * (3 - 2 * x);
}

double finiteOr(double x, double fallback) { return std::isfinite(x) ? x : fallback; }

// Grows outwards to whole numbers, so a partly covered pixel counts: x 1.2 with width 2.5 becomes
// x 1 with width 3.
Rect integral(const Rect& r) {
    const double x0 = std::floor(r.minX()), y0 = std::floor(r.minY());
    const double x1 = std::ceil(r.maxX()), y1 = std::ceil(r.maxY());
    return { x0, y0, x1 - x0, y1 - y0 };
}

// Rectangles that only touch give a zero width or height, and disjoint ones the negative null
// size, so callers must test the size before using the result.
Rect intersection(const Rect& a, const Rect& b) {
    const double x0 = std::max(a.minX(), b.minX()), y0 = std::max(a.minY(), b.minY());
    const double x1 = std::min(a.maxX(), b.maxX()), y1 = std::min(a.maxY(), b.maxY());
    if (x1 < x0 || y1 < y0) return { 0, 0, -1, -1 };  // null
    return { x0, y0, x1 - x0, y1 - y0 };
}

bool finiteRect(const Rect& r) {
    return std::isfinite(r.minX()) && std::isfinite(r.minY()) && std::isfinite(r.width()) && std::isfinite(r.height())
        && r.width() > 0 && r.height() > 0;
}

}

AdaptiveOpacityPermission& AdaptiveOpacityPermission::shared() {
    static AdaptiveOpacityPermission permission;
    // Runs once, on the first call. Without installed services isAllowed stays false until refresh
    // reads the real answer.
    static const bool initialised = [] {
        if (Services::isInstalled() && Services::current().permissions)
            permission.isAllowed = Services::current().permissions->preflightScreenCaptureAccess();
        return true;
    }();
    (void)initialised;
    return permission;
}

bool AdaptiveOpacityPermission::refresh() {
    auto& permissions = *Services::current().permissions;
    const bool allowed = permissions.preflightScreenCaptureAccess();
    if (isAllowed.get() != allowed) isAllowed = allowed;
    return allowed;
}

void AdaptiveOpacityPermission::request() {
    if (refresh()) return;
    // The yield comes before the system request so the island is out of the way when the prompt
    // appears; the closure lets the yield ask whether access has been granted.
    SystemPromptYield::yield([] { return Services::current().permissions->preflightScreenCaptureAccess(); });
    Services::current().permissions->requestScreenCaptureAccess();
    if (refresh()) return;
    Services::current().permissions->openSettingsPane(std::string(platform::privacySettingsURLPrefix) + "Privacy_ScreenCapture");
}

bool storedAdaptiveOpacityEnabled(const UserDefaults& defaults) {
    const auto value = defaults.object("tarnwick.adaptiveOpacityEnabled.v1");
    const bool* b = value ? value->boolean() : nullptr;
    return b && *b;
}

namespace AdaptiveOpacityPolicy {

// Keeps surfaces that overlap the screen by at least 4 points each way and moves them from a
// bottom-left to a top-left origin. On a 1440 × 900 screen at 0, 0, a surface at x 620, y 868,
// sized 200 × 32, becomes x 620, y 0. None when no surface remains.
std::optional<CaptureRegion> captureRegion(const std::vector<Rect>& surfaces, const Rect& screen) {
    std::vector<Rect> local;
    for (const Rect& surface : surfaces) {
        if (!finiteRect(surface) || !finiteRect(screen)) continue;
        const Rect i = intersection(surface, screen);
        // Written as a negated >= so that a NaN size is dropped too.
        if (!(i.width() >= 4) || !(i.height() >= 4)) continue;
        local.push_back({ i.minX() - screen.minX(), screen.maxY() - i.maxY(), i.width(), i.height() });
    }
    if (local.empty()) return std::nullopt;
    Rect source = local.front();
    for (const Rect& r : local) source = source.united(r);
    CaptureRegion region { source, {} };
    // Surfaces become relative to the union's corner, because the captured image begins there and
    // not at the screen's corner.
    for (const Rect& r : local) region.surfaceRects.push_back({ r.minX() - source.minX(), r.minY() - source.minY(), r.width(), r.height() });
    return region;
}

// Surfaces that vanish after scaling and clipping are left out, so the result can be shorter than
// surfaceRects and its indices need not match.
std::vector<Rect> CaptureRegion::pixelRects(double imageWidth, double imageHeight) const {
    if (!std::isfinite(imageWidth) || !std::isfinite(imageHeight) || !(imageWidth > 0) || !(imageHeight > 0)) return {};
    const double sx = imageWidth / sourceRect.width(), sy = imageHeight / sourceRect.height();
    std::vector<Rect> out;
    for (const Rect& r : surfaceRects) {
        // The two axes scale separately because captureSize rounds each side on its own and lifts
        // it to at least 4.
        const Rect scaled = integral({ r.minX() * sx, r.minY() * sy, r.width() * sx, r.height() * sy });
        const Rect kept = intersection(scaled, { 0, 0, imageWidth, imageHeight });
        if (kept.width() > 0 && kept.height() > 0) out.push_back(kept);
    }
    return out;
}

// Fits the source into the box with its proportions kept, enlarging small ones: 200 × 32 alone
// scales by 0.64 to 128 × 20. The minimum of 4 bends the proportions of very flat sources: 1000 ×
// 10 gives 128 × 4. The source must have a size above zero, which captureRegion ensures.
Size captureSize(const Rect& source, bool hasCompanions) {
    const double bw = hasCompanions ? 256 : 128, bh = hasCompanions ? 192 : 96;
    const double scale = std::min(bh / source.height(), bw / source.width());
    return { std::max(4.0, std::round(source.width() * scale)), std::max(4.0, std::round(source.height() * scale)) };
}

}

std::vector<std::uint8_t> AdaptiveOpacityAnalysis::resampled(const platform::Bitmap& image, const Rect& rect, int width, int height) {
    const Rect bounds { 0, 0, double(image.width()), double(image.height()) };
    const Rect crop = intersection(rect, bounds);
    if (image.isNull() || width <= 0 || height <= 0 || !(crop.width() > 0) || !(crop.height() > 0)) return {};
    std::vector<std::uint8_t> out(std::size_t(width) * height * 4);
    const std::uint8_t* px = image.pixels();
    // A fractional origin would straddle source pixels, so it takes the averaging path even when
    // the sizes agree.
    if (crop.width() == width && crop.height() == height && crop.minX() == std::floor(crop.minX()) && crop.minY() == std::floor(crop.minY())) {
        // Pixel for pixel, as a sample of the size analysed is: each pixel is its own average.
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* p = px + ((std::size_t(crop.minY()) + y) * image.width() + std::size_t(crop.minX())) * 4;
            std::uint8_t* o = out.data() + std::size_t(y) * width * 4;
            for (int x = 0; x < width; ++x, p += 4, o += 4) {
                const double a = p[3] / 255.0;
                for (int c = 0; c < 3; ++c) o[c] = p[3] == 255 ? p[c] : std::uint8_t(std::clamp(std::round(p[c] * a), 0.0, 255.0));
                o[3] = p[3];
            }
        }
        return out;
    }
    // Source pixels per destination pixel. Shrinking 3 columns to 2 gives 1.5, so the first output
    // column takes all of source column 0 and half of column 1.
    const double fx = crop.width() / width, fy = crop.height() / height;
    for (int y = 0; y < height; ++y) {
        const double sy0 = crop.minY() + y * fy, sy1 = sy0 + fy;
        for (int x = 0; x < width; ++x) {
            const double sx0 = crop.minX() + x * fx, sx1 = sx0 + fx;
            double acc[4] = { 0, 0, 0, 0 }, area = 0;
            // Every source pixel the destination pixel covers, weighted by how much of it it covers.
            for (int j = int(std::floor(sy0)); j < int(std::ceil(sy1)) && j < image.height(); ++j) {
                const double wy = std::min(sy1, j + 1.0) - std::max(sy0, double(j));
                for (int i = int(std::floor(sx0)); i < int(std::ceil(sx1)) && i < image.width(); ++i) {
                    const double w = wy * (std::min(sx1, i + 1.0) - std::max(sx0, double(i)));
                    const std::uint8_t* p = px + (std::size_t(j) * image.width() + i) * 4;
                    const double a = p[3] / 255.0;
                    // Colour is multiplied by alpha before averaging, so transparent pixels add no
                    // colour of their own; alpha itself is averaged plainly.
                    acc[0] += w * p[0] * a, acc[1] += w * p[1] * a, acc[2] += w * p[2] * a, acc[3] += w * p[3];
                    area += w;
                }
            }
            std::uint8_t* o = out.data() + (std::size_t(y) * width + x) * 4;
            for (int c = 0; c < 4; ++c) o[c] = std::uint8_t(std::clamp(std::round(area > 0 ? acc[c] / area : 0), 0.0, 255.0));
        }
    }
    return out;
}

std::optional<double> AdaptiveOpacityAnalysis::analyze(const platform::Bitmap& image, const std::vector<Rect>& surfaceRects, bool isDark) {
    std::optional<double> worst;
    for (const Rect& r : surfaceRects) {
        const Rect bounds { 0, 0, double(image.width()), double(image.height()) };
        const Rect crop = intersection(integral(r), bounds);
        if (image.isNull() || !(crop.width() > 0) || !(crop.height() > 0)) continue;
        // Each surface is brought to the same box, up or down, so blur and edge measures work at a
        // similar scale. Rounding cannot pass 128 × 96, the limit analyzePixels accepts.
        const double s = std::min(128 / crop.width(), 96 / crop.height());
        const int w = int(std::max(4.0, std::round(crop.width() * s)));
        const int h = int(std::max(4.0, std::round(crop.height() * s)));
        const auto bytes = resampled(image, crop, w, h);
        if (bytes.empty()) continue;
        const auto score = analyzePixels(bytes.data(), bytes.size(), w, h, isDark);
        // Surfaces without a score are skipped and do not count as 0, so one measurable surface is
        // enough for a result.
        if (score && (!worst || *score > *worst)) worst = score;
    }
    return worst;
}

std::optional<double> AdaptiveOpacityAnalysis::analyzeSurface(const platform::Bitmap& crop, bool isDark) {
    return analyze(crop, { Rect { 0, 0, double(crop.width()), double(crop.height()) } }, isDark);
}

// Combines two findings: how uneven the blurred picture is, and how much of it has a brightness
// that works against the light or dark look. Alpha is not read, so with premultiplied bytes a
// transparent area counts as black.
std::optional<double> AdaptiveOpacityAnalysis::analyzePixels(const std::uint8_t* rgba, std::size_t length, int width, int height, bool isDark) {
    if (width < 4 || width > 128 || height < 4 || height > 96 || !rgba || length != std::size_t(width) * height * 4) return std::nullopt;
    const std::size_t n = std::size_t(width) * height;
    struct Rgb {
        double r, g, b;
    };
    // The 5 × 5 box around each pixel, cut at the edges: sums of whole channel values across each row's
    // window, then down the columns.
    std::vector<std::array<int, 3>> across(n);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::array<int, 3> sum { 0, 0, 0 };
            for (int i = std::max(0, x - 2); i <= std::min(width - 1, x + 2); ++i) {
                const std::uint8_t* p = rgba + (std::size_t(y) * width + i) * 4;
                sum[0] += p[0], sum[1] += p[1], sum[2] += p[2];
            }
            across[std::size_t(y) * width + x] = sum;
        }
    std::vector<Rgb> blurred(n);
    for (int y = 0; y < height; ++y) {
        const int j0 = std::max(0, y - 2), j1 = std::min(height - 1, y + 2);
        for (int x = 0; x < width; ++x) {
            std::array<int, 3> sum { 0, 0, 0 };
            for (int j = j0; j <= j1; ++j)
                for (int c = 0; c < 3; ++c) sum[c] += across[std::size_t(j) * width + x][c];
            // Divides by the pixels really inside the window, and by 255 to reach 0 to 1. A corner
            // has 3 × 3 pixels, so its sum is divided by 9 × 255 = 2295; edges are therefore not
            // darkened.
            const double count = double((j1 - j0 + 1) * (std::min(width - 1, x + 2) - std::max(0, x - 2) + 1)) * 255.0;
            blurred[std::size_t(y) * width + x] = { sum[0] / count, sum[1] / count, sum[2] / count };
        }
    }
    std::vector<double> luminance(n);
    double mean = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Rec. 709 weights, which add up to 1, applied to the stored channel values without
        // linearising them.
        luminance[i] = 0.2126 * blurred[i].r + 0.7152 * blurred[i].g + 0.0722 * blurred[i].b;
        mean += luminance[i];
    }
    mean /= double(n);
    double variance = 0;
    for (double l : luminance) variance += (l - mean) * (l - mean);
    const double sigma = std::sqrt(variance / double(n));

    double edges = 0;
    std::size_t pairs = 0;
    const auto delta = [&](std::size_t a, std::size_t b) {
        // The largest channel difference counts, so a border between two colours of equal
        // luminance still registers although sigma misses it.
        edges += std::max({ std::abs(blurred[a].r - blurred[b].r), std::abs(blurred[a].g - blurred[b].g), std::abs(blurred[a].b - blurred[b].b) });
        ++pairs;
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t i = std::size_t(y) * width + x;
            // Looking only left and up visits each neighbouring pair once.
            if (x > 0) delta(i, i - 1);
            if (y > 0) delta(i, i - width);
        }
    const double E = pairs ? edges / double(pairs) : 0;
    // Either measure alone can make the picture complex. Sigma counts from 0.045 and is full at
    // 0.22; the mean edge counts from 0.025 and is full at 0.11. A sigma of 0.1325 lies halfway
    // and gives 0.5.
    const double complexity = std::max(smoothstep((sigma - 0.045) / 0.175), smoothstep((E - 0.025) / 0.085));

    std::vector<double> risks(n);
    double riskSum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double L = luminance[i];
        // For dark, risk climbs from 0 at luminance 0.4 to 1 at 0.75; for light, it drops from 1
        // at 0.3 to 0 at 0.7.
        risks[i] = isDark ? smoothstep((L - 0.4) / 0.35) : 1 - smoothstep((L - 0.3) / 0.4);
        riskSum += risks[i];
    }
    const double average = riskSum / double(n);
    const auto at80 = risks.begin() + std::ptrdiff_t(double(n - 1) * 0.8);
    // Only the element at the 80th percentile lands in its sorted place; the order of risks no
    // longer matches the pixels afterwards.
    std::nth_element(risks.begin(), at80, risks.end());
    const double p80 = *at80;
    // Stops a risky patch from being averaged away: with 30% of pixels at risk 1 and the rest at 0
    // the average is 0.3, but the percentile gives 0.8.
    const double K = std::max(average, 0.8 * p80);
    // Joins the two so that either raises the score and neither pushes it past 1. K 0.8 with
    // complexity 0.5 gives 1 - 0.28 × 0.5 = 0.86; K alone reaches 0.9 at most.
    const double score = 1 - (1 - 0.9 * K) * (1 - complexity);
    return std::isfinite(score) ? std::clamp(score, 0.0, 1.0) : 0.0;
}

// Turns a score into a wanted opacity f, lets demand follow f with hysteresis, then moves progress
// exponentially towards demand. First call with baseline 0.5 and score 0.5: f = 0.5 + 0.5 × 0.42 =
// 0.71, and progress goes from 0.5 to about 0.649.
double AdaptiveOpacityResponse::update(double baseline, double score, double now) {
    const double c = std::isfinite(baseline) ? std::clamp(baseline, 0.0, 1.0) : 0;
    const double headroom = c == 1 ? 0 : std::max(ceiling - c, 0.0);
    const double f = c + (std::isfinite(score) ? std::clamp(score, 0.0, 1.0) : 0) * headroom;
    double step;
    if (!lastUpdate) {
        progress = c;
        // The first call has no interval to measure, so it counts as one ordinary sampling pause.
        step = 0.8;
        if (!std::isfinite(now)) now = 0;
    } else {
        if (!std::isfinite(now)) now = *lastUpdate;
        // A clock that goes backwards moves nothing, and a long gap counts as 2 s at most, so
        // progress does not leap after a pause.
        step = std::clamp(now - *lastUpdate, 0.0, 2.0);
    }
    lastUpdate = now;
    const double m = demand.value_or(c);
    // A clear rise is taken at once; a fall waits for the hold to end and must be at least 0.035.
    // Equality with the baseline is let through, or demand could stay stuck just above it.
    if (f > m + 0.035 || (now >= holdUntil && (std::abs(f - m) >= 0.035 || f == c))) demand = f;
    // Compares with the demand from before this call. Scores that still support it keep extending
    // the hold, so a brief calm moment does not lower the opacity.
    if (f > c + 0.035 && f >= m - 0.035) holdUntil = now + 2.4;
    const double g = std::max(c, demand.value_or(f));
    // Over 0.8 s a rise covers about 71% of the distance and a fall about 18%.
    const double tau = g > progress ? 0.65 : 4;
    double next = finiteOr(std::clamp(progress + (g - progress) * (1 - std::exp(-step / tau)), 0.0, 1.0), 0);
    // A baseline raised since the last call applies immediately instead of being approached.
    next = std::max(next, c);
    // The exponential only nears its goal, so the last 0.002 is closed in one step and the value
    // comes to rest.
    if (std::abs(next - g) <= 0.002) next = g;
    progress = next;
    return progress;
}

AdaptiveIslandOpacity::AdaptiveIslandOpacity() = default;

AdaptiveIslandOpacity::~AdaptiveIslandOpacity() {
    // Expires the weak tokens before cancelling, so a coroutine that resumes from here on sees
    // that the object is gone.
    m_alive.reset();
    m_samplingTask.cancel();
}

void AdaptiveIslandOpacity::updateTarget(std::optional<Target> target) {
    if (!target) {
        halt();
        return;
    }
    // The filter belongs to a display and its frame; moving the island within the same screen
    // keeps it.
    if (!m_target || m_target->displayID != target->displayID || m_target->screenFrame != target->screenFrame) m_cachedFilter.reset();
    m_target = std::move(target);
    // A running loop is left alone, since sample reads m_target afresh on each pass.
    if (m_samplingTask.isEmpty()) m_samplingTask = run(this, m_alive);
}

void AdaptiveIslandOpacity::resetPublished(Availability to) {
    m_response = {};
    if (progress.get() != 0) progress = 0;
    if (availability.get() != to) availability = to;
}

void AdaptiveIslandOpacity::stop() {
    ++m_stops;
    halt();
}

// Also reached through updateTarget with no target, which leaves m_stops unchanged. Emptying
// m_samplingTask is what lets a later target start a new loop.
void AdaptiveIslandOpacity::halt() {
    m_samplingTask.cancel();
    m_samplingTask = {};
    m_target.reset();
    m_cachedFilter.reset();
    m_failures = 0;
    resetPublished(Availability::inactive);
}

// One failure keeps the published opacity; the second in a row drops it to 0. The loop goes on,
// and a later success clears the count.
void AdaptiveIslandOpacity::recordFailure() {
    ++m_failures;
    m_cachedFilter.reset();
    if (m_failures >= 2) resetPublished(Availability::unavailable);
}

namespace {
// Counts a sample for as long as its frame lives, so a cancelled one stops counting too.
struct SampleInFlight {
    std::shared_ptr<int> count;
    explicit SampleInFlight(std::shared_ptr<int> c) : count(std::move(c)) { ++*count; }
    ~SampleInFlight() { --*count; }
    SampleInFlight(const SampleInFlight&) = delete;
    SampleInFlight& operator=(const SampleInFlight&) = delete;
};
}

Task<> AdaptiveIslandOpacity::run(AdaptiveIslandOpacity* self, Alive alive) {
    // Own reference to the counter, so the count can still be lowered after the object is
    // destroyed.
    const std::shared_ptr<int> inFlight = self->m_samplesInFlight;
    while (!currentTaskIsCancelled() && !alive.expired()) {
        auto counted = std::make_unique<SampleInFlight>(inFlight);
        auto sampling = self->sample(alive);
        const double delay = co_await sampling;
        // Ends the count before the pause, so waiting between samples is not reported as a sample
        // in flight.
        counted.reset();
        if (alive.expired() || currentTaskIsCancelled()) co_return;
        const bool slept = co_await sleep(delay);
        if (!slept) co_return;
    }
}

Task<std::optional<platform::ContentFilter>> AdaptiveIslandOpacity::contentFilter(Target target, double now, Alive alive) {
    if (m_cachedFilter && m_cachedFilter->displayID == target.displayID && m_cachedFilter->screenFrame == target.screenFrame
        && now < m_cachedFilter->expiresAt)
        co_return m_cachedFilter->filter;
    auto capture = Services::current().screenCapture;
    if (!capture) {
        recordFailure();
        co_return std::nullopt;
    }
    auto asking = capture->shareableContent(false, true);
    const Result<platform::ShareableContent> content = co_await asking;
    if (alive.expired()) co_return std::nullopt;
    const bool cancelled = currentTaskIsCancelled();
    if (!content.ok()) {
        // A failure that belongs to a cancelled loop or a replaced target is not held against the
        // current one.
        if (!cancelled && m_target == target) recordFailure();
        co_return std::nullopt;
    }
    if (cancelled || m_target != target) co_return std::nullopt;
    const auto display = std::find_if(content->displays.begin(), content->displays.end(),
                                      [&](const platform::ShareableDisplay& d) { return d.displayID == target.displayID; });
    if (display == content->displays.end()) {
        recordFailure();
        co_return std::nullopt;
    }
    const auto& workspace = *Services::current().workspace;
    const auto own = workspace.currentApplication();
    const std::int32_t pid = own ? own->processIdentifier() : -1;
    const std::optional<std::string> bundle = own ? own->bundleIdentifier() : std::nullopt;
    std::vector<platform::ShareableApplication> excluded;
    // Leaves this application's windows out of the capture; otherwise the island would be
    // measuring its own background. With no match the sample fails rather than including them.
    for (const auto& app : content->applications)
        if (app.processID == pid || (bundle && app.bundleIdentifier == *bundle)) excluded.push_back(app);
    if (excluded.empty()) {
        recordFailure();
        co_return std::nullopt;
    }
    auto filter = capture->makeFilter(*display, std::move(excluded));
    if (!filter.ok()) {
        recordFailure();
        co_return std::nullopt;
    }
    m_cachedFilter = CachedFilter { target.displayID, target.screenFrame, *filter, now + filterLifetime };
    co_return *filter;
}

// Answers the seconds until the next pass: 0.8 after a score or a change of target late in the
// pass, 2 while permission is missing, 4 when there is nothing to capture or a step failed.
Task<double> AdaptiveIslandOpacity::sample(Alive alive) {
    if (!m_target || currentTaskIsCancelled()) co_return 4;
    const Target target = *m_target;
    // Asked again on each pass, so a permission granted or withdrawn while the loop runs is
    // noticed without a restart.
    if (!AdaptiveOpacityPermission::shared().refresh()) {
        m_cachedFilter.reset();
        resetPublished(Availability::needsPermission);
        co_return 2;
    }
    const double now = Clock::uptime();
    std::vector<Rect> surfaces { target.islandFrame };
    surfaces.insert(surfaces.end(), target.companionFrames.begin(), target.companionFrames.end());
    const auto region = AdaptiveOpacityPolicy::captureRegion(surfaces, target.screenFrame);
    if (!region) co_return 4;
    auto filtering = contentFilter(target, now, alive);
    const std::optional<platform::ContentFilter> filter = co_await filtering;
    // contentFilter has already recorded any failure, so counting it here would reach the limit of
    // two at once.
    if (alive.expired() || !filter) co_return 4;
    if (currentTaskIsCancelled() || m_target != target) co_return 4;

    const Size pixels = AdaptiveOpacityPolicy::captureSize(region->sourceRect, !target.companionFrames.empty());
    platform::CaptureConfiguration configuration;
    configuration.sourceRect = region->sourceRect;
    configuration.width = int(pixels.width);
    configuration.height = int(pixels.height);
    auto capturing = Services::current().screenCapture->captureImage(*filter, configuration);
    const Result<platform::Bitmap> image = co_await capturing;
    if (alive.expired()) co_return 0.8;
    if (currentTaskIsCancelled() || m_target != target) co_return 0.8;
    if (!image.ok() || image->isNull()) {
        recordFailure();
        co_return 4;
    }

    const bool isDark = target.isDark ? *target.isDark : Services::current().appearance->isDark();
    const auto rects = region->pixelRects(image->width(), image->height());
    // Analyzer, bitmap and rectangles are captured by value, so the background work does not touch
    // this object, which may be destroyed meanwhile.
    auto analysis = background([analyze = analyzer, bitmap = *image, rects, isDark] { return analyze(bitmap, rects, isDark); });
    const std::optional<double> score = co_await analysis;
    if (alive.expired()) co_return 0.8;
    if (currentTaskIsCancelled() || m_target != target) co_return 0.8;
    if (!score) {
        recordFailure();
        co_return 4;
    }
    m_failures = 0;
    if (availability.get() != Availability::sampling) availability = Availability::sampling;
    // Reads the clock again, because the capture and the analysis took time since now was taken.
    const double next = m_response.update(target.baseline, *score, Clock::uptime());
    // Steps under 0.001 are not published but stay in m_response, so slow movement adds up until
    // it is large enough.
    if (std::abs(next - progress.get()) >= 0.001) progress = next;
    co_return 0.8;
}

}
