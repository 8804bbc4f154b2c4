/*
 * Pins what DetachedIslandDockSurface computes for drawing, without building a view. Each test
 * makes a surface from an outline and a few fields, calls values() with a progress, the native and
 * glass choices and a colour scheme, and compares the result. baseProgress() belongs ahead of that
 * call: its result is passed on as the progress. The shadows are checked against the choices and
 * the scheme, the fill against the progress, and the sheen stops against the falloff length.
 */
#include <gtest/gtest.h>

#include "Tarnwick/Island/DetachedIslandDockSurface.hpp"

namespace tarnwick {
namespace {

using Surface = DetachedIslandDockSurface;
using Shadow = Surface::Shadow;
constexpr auto dark = ui::ColorScheme::dark;
constexpr auto light = ui::ColorScheme::light;

TEST(DetachedDockSurface, TheFillFollowsTheProgressAndGlassOffIsOpaqueWithoutAnEdge) {
    const Surface crown { .outline = ui::Rectangle(), .renderedHeight = 96, .falloffLength = 96 };
    const auto full = crown.values(1, false, true, light);
    EXPECT_EQ(full.fill, Surface::FillLayer::solid);
    EXPECT_EQ(full.glassStrength, 0) << "the opaque colour over glass that no longer shows";
    EXPECT_EQ(full.baseColor, ui::Color(0.95, 0.96, 0.98));
    // A progress this close to 0 counts as none: no fill is laid and the glass keeps its full
    // strength.
    EXPECT_EQ(crown.values(0.0005, false, true, light).fill, Surface::FillLayer::none);
    EXPECT_EQ(crown.values(0.0005, false, true, light).glassStrength, 1);
    EXPECT_EQ(crown.values(-3, false, true, dark).progress, 0) << "clamped";
    const auto half = crown.values(0.5, false, true, dark);
    EXPECT_EQ(half.fill, Surface::FillLayer::gradient);
    EXPECT_FALSE(half.fillStops.empty());
    EXPECT_EQ(half.baseColor, ui::Color::black);
    EXPECT_EQ(half.glassTint, std::optional(ui::Color::black.opacity(0.12)));
    EXPECT_EQ(crown.values(0.5, false, true, light).glassTint, std::nullopt);

    const Surface plain { .outline = ui::Rectangle(), .usesCrownGradient = false };
    const auto flat = plain.values(0.5, false, true, light);
    EXPECT_EQ(flat.fill, Surface::FillLayer::flat);
    // Two powers are applied in turn: 0.5 to the 1.6 gives about 0.330, and that to the 1.8 about
    // 0.136.
    EXPECT_NEAR(flat.flatOpacity, std::pow(std::pow(0.5, 1.6), 1.8), 1e-12);
    EXPECT_EQ(flat.sheenFill, ui::Color(0.96, 0.97, 0.99).opacity(0.07));
    EXPECT_EQ(plain.values(0.5, false, true, dark).sheenFill, ui::Color::black.opacity(0.04));

    // Glass effects off: the progress is taken as 1 and no edge is drawn.
    const Surface faint { .outline = ui::Rectangle(), .backgroundProgress = 0.2 };
    EXPECT_EQ(faint.baseProgress(false), 1);
    EXPECT_EQ(faint.baseProgress(true), 0.2);
    EXPECT_FALSE(faint.values(faint.baseProgress(false), false, false, light).hasGlassEdge);
    EXPECT_TRUE(faint.values(0.2, false, true, light).hasGlassEdge);
}

TEST(DetachedDockSurface, ShadowsFollowTheGlassChoiceAndTheAppearance) {
    const Surface s { .outline = ui::Rectangle() };
    struct Case {
        bool native, glass;
        ui::ColorScheme scheme;
        Shadow outer, contact;
    } cases[] = {
        { true, true, dark, { 0.38, 9, 10 }, { 0.16, 2, 2 } },
        { true, true, light, { 0.22, 9, 10 }, { 0.08, 2, 2 } },
        { false, true, dark, { 0.30, 10, 3 }, { 0, 2, 1.5 } },  // no contact shadow with plain glass
        { false, true, light, { 0.15, 10, 3 }, { 0, 2, 1.5 } },
        { false, false, dark, { 0.62, 11, 5 }, { 0.30, 2, 1.5 } },
        { false, false, light, { 0.28, 11, 5 }, { 0.12, 2, 1.5 } },
    };
    for (const auto& c : cases) {
        const auto v = s.values(0.5, c.native, c.glass, c.scheme);
        EXPECT_EQ(v.shadows[0], c.outer) << c.native << c.glass << int(c.scheme);
        EXPECT_EQ(v.shadows[1], c.contact) << c.native << c.glass << int(c.scheme);
    }
}

TEST(DetachedDockSurface, TheSheenKeepsToTheTopSeventyTwoPoints) {
    const auto locations = [](double falloff) {
        std::vector<double> at;
        // sheenStops is a data member, so the loop's reference keeps the whole returned value
        // alive while it runs.
        for (const auto& stop : Surface { .outline = ui::Rectangle(), .falloffLength = falloff }.values(0.5, false, true, dark).sheenStops)
            at.push_back(stop.location);
        return at;
    };
    EXPECT_EQ(locations(72), (std::vector<double> { 0, 0.38, 0.72, 1 }));
    // A falloff shorter than 72 has no room for a further stop, so 40 gives the same fractions as
    // 72.
    EXPECT_EQ(locations(40), (std::vector<double> { 0, 0.38, 0.72, 1 }));
    // Locations are fractions of the falloff, so at 144 the 72 points end at 72 / 144 = 0.5. The
    // inner stops halve too, 0.38 to 0.19 and 0.72 to 0.36, and a fifth stop at 1 covers the rest.
    const auto tall = locations(144);
    ASSERT_EQ(tall.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_NEAR(tall[i], (std::vector<double> { 0, 0.19, 0.36, 0.5, 1 })[i], 1e-12);
}

}
}
