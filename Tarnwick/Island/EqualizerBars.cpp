/*
 * Draws a small bar meter that moves at random while media plays and rests on a fixed low profile
 * otherwise. The body chooses between animated targets and resting heights, and ties a refresh
 * task to both playing and being seen. That task draws a round of heights from the shared
 * generator on a steady beat and hands it to the targets, which move the bars without a new body.
 * Bar colours come from a palette blended in OKLab, and lengths are scaled only when the body lays
 * them out.
 */
#include "Tarnwick/Island/EqualizerBars.hpp"

#include <algorithm>
#include <cmath>

#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/ScrollVisibility.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {
// A colour in OKLab: lightness, then the green-red and blue-yellow axes.
struct Lab {
    double l, a, b;
};

// The OKLab matrices expect linear light, so channels are decoded before them and encoded again by
// toGamma at the end.
double toLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double toGamma(double c) { return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055; }

Lab oklab(const platform::Color& c) {
    const double r = toLinear(c.red), g = toLinear(c.green), b = toLinear(c.blue);
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return { 0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s, 1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
             0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s };
}

// Undoes oklab step by step: the inverse matrix, then cubes in place of the cube roots, then the
// matrix back to linear RGB.
platform::Color srgb(const Lab& lab, double alpha) {
    const double l = std::pow(lab.l + 0.3963377774 * lab.a + 0.2158037573 * lab.b, 3);
    const double m = std::pow(lab.l - 0.1055613458 * lab.a - 0.0638541728 * lab.b, 3);
    const double s = std::pow(lab.l - 0.0894841775 * lab.a - 1.2914855480 * lab.b, 3);
    // A mix can fall outside sRGB. A negative channel takes toGamma's linear branch, so pow never
    // gets a negative base, and the clamp then brings it to 0.
    const auto channel = [](double v) { return std::clamp(toGamma(v), 0.0, 1.0); };
    return { channel(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s),
             channel(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s),
             channel(-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s), alpha };
}
}

// The early returns keep the end colours free of rounding from the round trip and hold a `t`
// outside 0 to 1 at the nearer end. Alpha is mixed linearly, apart from the colour.
platform::Color mixInOklab(const platform::Color& a, const platform::Color& b, double t) {
    if (t <= 0) return a;
    if (t >= 1) return b;
    const Lab x = oklab(a), y = oklab(b);
    return srgb({ x.l + (y.l - x.l) * t, x.a + (y.a - x.a) * t, x.b + (y.b - x.b) * t }, a.alpha + (b.alpha - a.alpha) * t);
}

// Seeded once, on first use, and shared by every meter. Each draw changes its state without a
// lock, so two threads must not draw at once.
std::mt19937& EqualizerBars::generator() {
    static std::mt19937 random { std::random_device {}() };
    return random;
}

EqualizerBars::Heights EqualizerBars::nextHeights(std::mt19937& random) {
    // Closed at 1.6, as the range is drawn.
    std::uniform_real_distribution<double> draw(0.55, std::nextafter(1.6, 2.0));
    Heights next {};
    // The limits act after the draw: bar 3 at the lowest draw is 0.27 * 0.55 = 0.1485 and rises to
    // 0.18, while bar 0 stops at 1 for any draw above 1. Bar 1 peaks at 0.47 * 1.6 = 0.752.
    for (std::size_t i = 0; i < barCount; ++i) next[i] = std::min(1.0, std::max(0.18, baseProfile[i] * draw(random)));
    return next;
}

ui::Color EqualizerBars::barColor(std::size_t bar, const ui::Color& color, const std::vector<ui::Color>& palette) {
    if (palette.size() < 2) return color;
    // Spreads the bars evenly over the palette. With three colours, bar 2 lands at 2 * 2 / 5 =
    // 0.8, which is 80% of the way from the first to the second.
    const double x = double(palette.size() - 1) * double(bar) / double(barCount - 1);
    // The last bar lands exactly on the last index; holding `j` one below it keeps `j + 1` in
    // range and makes the mix 1, the last colour itself.
    const std::size_t j = std::min(palette.size() - 2, std::size_t(x));
    return ui::Color(mixInOklab(palette[j].rgba, palette[j + 1].rgba, x - double(j)));
}

EqualizerBars::Targets EqualizerBars::initialTargets() {
    Targets targets;
    for (std::size_t i = 0; i < barCount; ++i) targets[i] = ui::AnimationTarget({ baseProfile[i] });
    return targets;
}

namespace {
ui::Animation barAnimation(std::size_t bar, double frameInterval) {
    // Durations repeat as 0.18, 0.23 and 0.28 s, so neighbouring bars do not finish together. The
    // longer two outlast the refresh interval, so a new round reaches those bars while they still
    // move.
    return ui::Animation::easeInOut(0.18 + 0.05 * double(bar % 3)).minimumFrameInterval(frameInterval);
}
}

Task<> EqualizerBars::refresh(bool animating, Targets heights, double frameInterval) {
    if (!animating) co_return;
    RunLoop& loop = RunLoop::main();
    // The first round is due one interval after the start, so the bars hold their heights until
    // then.
    double begun = loop.uptime();
    for (;;) {
        // A round may wait for the bars' next frame rather than wake the loop alone: it then begins when it was
        // due, and the next one is due as before. Later than that (a busy loop), it begins now.
        const double due = begun + refreshInterval;
        const bool slept = co_await sleepUntil(due, frameInterval);
        if (!slept || currentTaskIsCancelled()) co_return;
        const double now = loop.uptime();
        // With a frame interval of 1/30 and a round due at 10.18, waking at 10.20 keeps 10.18 and
        // makes the next due at 10.36. Waking at 10.30 starts from 10.30, so missed rounds are not
        // caught up in a burst. With an interval of 0, any delay moves the beat.
        begun = now > due && now - due <= frameInterval ? due : now;
        const Heights next = nextHeights(generator());
        for (std::size_t i = 0; i < barCount; ++i) heights[i].animate({ next[i] }, barAnimation(i, frameInterval), begun);
    }
}

ui::View EqualizerBars::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto scaled = [f](double v) { return f == 1 ? v : v * f; };
    // Bar width and gap are the same length: a peak of 15 gives 2, and six bars with five gaps
    // make the 11 widths, here 22, of the meter's frame below.
    const double s = barWidth(peakHeight);
    // A bar's capsule within its fixed column, at its relative height and centred as a stack centres it.
    const ui::Shape::AnimatablePathFunction capsule = [f, peak = peakHeight, shape = ui::Capsule(ui::CornerStyle::continuous)](
                                                          const Rect& r, const std::vector<double>& relative) {
        const double h = f == 1 ? peak * relative[0] : peak * relative[0] * f;
        return shape.path({ r.minX(), r.minY() + (r.height() - h) / 2, r.width(), h });
    };
    ui::Views bars;
    for (std::size_t i = 0; i < barCount; ++i) {
        const ui::Shape bar = isAnimating ? heights.get()[i].shape(capsule) : ui::Shape({ restingHeight(i) }, capsule);
        // The column keeps the full peak height, so a moving bar changes only its path and not the
        // layout.
        bars.push_back(bar.fill(barColor(i, color, palette)).frame(ui::width(scaled(s)).height(scaled(peakHeight))).id(i));
    }
    // The switch between moving and resting eases every bar; on the stack, as one view keeps one keyed animation.
    ui::View meter = ui::HStack(ui::VerticalAlignment::center, scaled(s), std::move(bars))
                         .animation(ui::Animation::easeInOut(0.25), isAnimating)
                         .frame(ui::width(scaled(11 * s)).height(scaled(peakHeight)));
    return ui::onSeenChange(std::move(meter), seen.get(), [seenNow = seen.binding()](bool now) {
               // Writing only a real change spares a state update when the same visibility is
               // reported again.
               if (seenNow.get() != now) seenNow.set(now);
           })
        .task(isAnimating && seen.get(), [targets = heights.get(), interval = frameInterval](bool animating) {
            return refresh(animating, targets, interval);
        });
}

}
