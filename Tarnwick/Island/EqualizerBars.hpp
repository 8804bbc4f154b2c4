#pragma once
#include <array>
#include <random>
#include <vector>

#include "Foundation/Task.hpp"
#include "UI/AnimationTarget.hpp"
#include "UI/State.hpp"
#include "UI/Style.hpp"
#include "UI/View.hpp"

namespace tarnwick {

// The six-bar meter of playing media. While animating, a new set of heights every 0.18 s; at rest a fixed
// low profile. One colour, or a blend along a palette of two or more.
struct EqualizerBars {
    static constexpr std::size_t barCount = 6;
    using Heights = std::array<double, barCount>;
    static constexpr Heights baseProfile { 1.0, 0.47, 0.67, 0.27, 0.67, 0.8 };
    static constexpr double refreshInterval = 0.18;

    ui::Color color;
    bool isAnimating { false };
    std::vector<ui::Color> palette;
    double peakHeight { 15 };
    // Each bar's height, which new rounds hand to the animator: they move the bars without a new body.
    using Targets = std::array<ui::AnimationTarget, barCount>;
    ui::State<Targets> heights { initialTargets() };
    // Whether the bars can be seen: unseen, they draw no new heights.
    ui::State<bool> seen { true };
    // Seconds between frames of the bars' motion; 0 moves them at the display's rate.
    double frameInterval { 0 };
    // The compact readout's bars are small enough that 30 frames a second look the same as 60.
    static constexpr double compactFrameInterval = 1.0 / 30;

    // The generator the refresh draws from; tests seed it.
    static std::mt19937& generator();
    // One round: each bar's base height times a uniform draw in [0.55, 1.6], kept within [0.18, 1].
    static Heights nextHeights(std::mt19937& random);
    static double restingHeight(std::size_t bar) { return std::max(0.2, baseProfile[bar] * 0.55); }
    static double barWidth(double peakHeight) { return peakHeight * 2 / 15; }
    static ui::Color barColor(std::size_t bar, const ui::Color& color, const std::vector<ui::Color>& palette);
    // Rounds of new heights every 0.18 s while `animating` (and seen), until cancelled, each bar easing to its own
    // at no more than a frame every `frameInterval` seconds.
    static Task<> refresh(bool animating, Targets heights, double frameInterval);
    static Targets initialTargets();

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// `a` mixed with `b` by `t` in the OKLab space; 0 and 1 give the end colours exactly.
platform::Color mixInOklab(const platform::Color& a, const platform::Color& b, double t);

}
