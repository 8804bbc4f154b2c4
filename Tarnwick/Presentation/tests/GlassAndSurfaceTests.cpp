/*
 * Tests how the island's surface is shaped, stored and drawn: the dock's glass and its outline,
 * the surface preferences, the blend gradients and the view that follows the adaptive sampler. The
 * geometry tests compare worked coordinates from a bare glass view or a path, while others lay out
 * a real view tree and read the recorded glass or the environment it passed down. Preferences go
 * through the standard defaults under the older single-set keys. The last test needs a run loop,
 * because changes to the sampler's progress reach the views through it.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/Island/IslandShellOutline.hpp"
#include "Tarnwick/Presentation/AdaptiveIslandOpacitySurface.hpp"
#include "Tarnwick/Island/IslandDockGlassBackdrop.hpp"
#include "Tarnwick/Island/IslandSurfaceBlend.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace glassandsurfacetests {
namespace {

using namespace ui;
using ui::Color;
using testing::LaidOutView;
using Backdrop = IslandDockGlassBackdrop;
using Verb = platform::Path::Verb;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The update comes first so that the configuration is in place when the frame gives the view its
// bounds and the host is laid out.
Backdrop::GlassView laidOut(const Backdrop& backdrop, Size bounds, bool glass = true) {
    Backdrop::GlassView view;
    backdrop.update(view, glass, ColorScheme::dark);
    view.setFrame({ {}, bounds });
    return view;
}

TEST(IslandDockGlassBackdrop, TheHostOverhangsTheTopAndTheShoulders) {
    // The radius is first limited to between 0 and half the height, and the top overhang is that
    // plus 4: radius 40 in a height of 30 gives 15 + 4 = 19. With shoulders, the side overhang
    // adds the outset of 18 to the same sum, so 10 + 4 + 18 = 32. The host is wider by twice the
    // side and taller by the top, here 300 + 64 and 40 + 14. A NaN inset counts as no shoulders.
    const struct {
        Size bounds;
        double radius, inset, height;
        double top, side, outset;
        Rect host;
    } cases[] = {
        { { 200, 30 }, 40, 0, 0, 19, 0, 0, { 0, 0, 200, 49 } },
        { { 300, 40 }, 10, 6, 8, 14, 32, 18, { -32, 0, 364, 54 } },
        { { 300, 40 }, 10, 0, 8, 14, 0, 0, { 0, 0, 300, 54 } },
        { { 300, 40 }, 10, 6, 30, 14, 32, 18, { -32, 0, 364, 54 } },  // shoulders as high as the body allows
        { { 300, 8 }, 10, 6, 8, 8, 26, 18, { -26, 0, 352, 16 } },     // the radius shrinks to half the height
        { { 20, 40 }, 10, 6, 8, 14, 0, 0, { 0, 0, 20, 54 } },         // no room beside the corners
        { { 300, 40 }, -3, nan, 8, 4, 0, 0, { 0, 0, 300, 44 } },
    };
    for (const auto& c : cases) {
        const auto view = laidOut(Backdrop { c.radius, c.inset, c.height }, c.bounds);
        EXPECT_DOUBLE_EQ(view.configuration.topExtension, c.top) << c.bounds.width << " " << c.radius;
        EXPECT_DOUBLE_EQ(view.configuration.sideExtension, c.side) << c.bounds.width << " " << c.radius;
        EXPECT_DOUBLE_EQ(view.configuration.shoulderOutset, c.outset) << c.bounds.width << " " << c.radius;
        EXPECT_EQ(view.hostFrame(), c.host) << c.bounds.width << " " << c.radius;
        EXPECT_EQ(view.hostRootConfiguration(), view.configuration);
    }
}

TEST(IslandDockGlassBackdrop, StrengthAndTheGlassSwitchSetAlphaAndHiding) {
    // Strength is clamped to 0 to 1, with NaN read as 0. Hiding is a separate decision: 0.0005
    // keeps its alpha but is hidden as too faint, while 0.002 is shown. Switching the glass off
    // gives alpha 0 at full strength.
    const struct {
        double strength;
        bool glass;
        double alpha;
        bool hidden;
    } cases[] = { { 1, false, 0, true }, { 0.0005, true, 0.0005, true }, { 0.002, true, 0.002, false }, { 1.7, true, 1, false },
                  { -1, true, 0, true }, { nan, true, 0, true } };
    for (const auto& c : cases) {
        const auto view = laidOut(Backdrop { 10, 6, 8, c.strength }, { 300, 40 }, c.glass);
        EXPECT_DOUBLE_EQ(view.alpha(), c.alpha) << c.strength;
        EXPECT_EQ(view.isHidden(), c.hidden) << c.strength;
    }
}

TEST(IslandDockGlassBackdrop, AnUnchangedLayoutTouchesNothing) {
    Backdrop::GlassView view;
    const Backdrop backdrop { 10, 6, 8, 1, Color::black.opacity(0.12) };
    backdrop.update(view, true, ColorScheme::dark);
    view.setFrame({ 0, 0, 300, 40 });
    // The counters are read after the first layout, so the checks see only what the repeated
    // update and frame add.
    const int writes = view.propertyWrites(), frames = view.hostFrameWrites(), roots = view.hostRootBuilds();
    backdrop.update(view, true, ColorScheme::dark);
    view.setFrame({ 0, 0, 300, 40 });
    EXPECT_EQ(view.propertyWrites(), writes);
    EXPECT_EQ(view.hostFrameWrites(), frames);
    EXPECT_EQ(view.hostRootBuilds(), roots);
    backdrop.update(view, true, ColorScheme::light);
    EXPECT_EQ(view.hostRootBuilds(), roots + 1) << "a new scheme rebuilds the root";
    EXPECT_EQ(view.hostFrameWrites(), frames);
}

TEST(IslandDockGlassBackdrop, TheGlassIsDrawnBeyondItsFrameInTheNativeShape) {
    LaidOutView view(ZStack({ Color::gray(0.5).frame(ui::size(400, 120)), Backdrop { 10, 6, 8, 1 }.frame(ui::size(300, 40)) }));
    // The grey layer is 400 × 120 and centres the 300 × 40 backdrop, which is how the backdrop
    // comes to start at (50, 40).
    const auto glass = recordedGlass(view.root());
    ASSERT_EQ(glass.size(), 1u);
    EXPECT_EQ(glass[0].request.name, "IslandDockGlassBackdrop");
    // The frame is (50, 40, 300, 40); the host reaches 32 beyond each side and 14 above.
    EXPECT_EQ(glass[0].frame, Rect(18, 26, 364, 54));
    LaidOutView off(Backdrop { 10, 6, 8, 1 }.frame(ui::size(300, 40)), {}, Environment {}.with<GlassEffectEnabledEnvironmentKey>(false));
    EXPECT_TRUE(recordedGlass(off.root()).empty());
}

// A cubic element stores two control points before its end point and a quad stores one, so the
// index of the end depends on the verb.
Point endOf(const platform::Path::Element& e) { return e.verb == Verb::cubic ? e.points[2] : e.verb == Verb::quad ? e.points[1] : e.points[0]; }

TEST(IslandNativeGlassShape, FlaresTheShoulderTipsAndClosesOverTheExtensions) {
    const IslandNativeGlassShape shape { 10, 6, 8, 14, 32, 18 };
    const auto path = shape.path({ 0, 0, 364, 54 });
    const auto& e = path.elements();
    // Body (32, 14, 300, 40): its outline starts at (332, 14), flared to 350, and ends at (32, 14), flared to 14.
    EXPECT_EQ(e.front().points[0], Point(350, 14));
    // The point is 6 * 0.55228475, about 3.31, in from the body's corner at 332 and then moves out
    // by the full outset of 18, to about 346.69. If it stayed behind, the curve would no longer
    // leave the tip along the edge.
    EXPECT_EQ(e[1].points[0], Point(332 - 6 * 0.55228475 + 18, 14)) << "a control point on the top edge moves too";
    // The foot lies at 332 - 6 and 14 + 8, below the top edge, so the flare does not reach it.
    EXPECT_EQ(endOf(e[1]), Point(326, 22)) << "the shoulder's foot stays";
    // The checks below index back from the end by up to 6, so a shorter path has to stop the test
    // here.
    ASSERT_GE(e.size(), 6u);
    const std::size_t n = e.size();
    // From the left tip the outline runs out to the host's left edge, up, across the top, down to
    // the body's top edge on the right, and closes at the right tip where it began.
    EXPECT_EQ(endOf(e[n - 6]), Point(14, 14));
    EXPECT_EQ(endOf(e[n - 5]), Point(0, 14));
    EXPECT_EQ(endOf(e[n - 4]), Point(0, 0));
    EXPECT_EQ(endOf(e[n - 3]), Point(364, 0));
    EXPECT_EQ(endOf(e[n - 2]), Point(364, 14));
    EXPECT_EQ(e[n - 1].verb, Verb::close);
    EXPECT_TRUE(path.contains({ 2, 2 })) << "the side extension's corner is glass";
    EXPECT_FALSE(path.contains({ 2, 30 })) << "beside the body is not";

    // Without shoulders nothing flares and the outline closes straight up.
    const auto plain = IslandNativeGlassShape { 10, 0, 8, 14, 0, 0 }.path({ 0, 0, 300, 54 });
    const auto outline = IslandShellOutline::path({ 0, 14, 300, 40 }, 10, 0, 8);
    // The shell outline starts at F and ends at L. Its closing lines should rise from those two x
    // positions to the top of the rect and not spread to the sides.
    const Point F = outline.elements().front().points[0], L = outline.currentPoint();
    const auto& p = plain.elements();
    EXPECT_EQ(endOf(p[p.size() - 3]), Point(L.x, 0));
    EXPECT_EQ(endOf(p[p.size() - 2]), Point(F.x, 0));

    // A rectangle lower than the top extension: the body has no height.
    const auto flat = IslandNativeGlassShape { 10, 6, 8, 30, 0, 0 }.path({ 0, 0, 300, 20 });
    // The top extension of 30 exceeds the height of 20, so a height of 20 - 30 has to be held at
    // 0; the outline then ends at the rect's lower edge.
    EXPECT_EQ(flat.boundingRect().maxY(), 20);
}

TEST(SurfacePreferences, SeparatingModesCopiesTheSharedSetAndJoiningKeepsTheModeInForce) {
    IslandSurfacePreferences p;
    p.shared = { true, 0.6, true, false };
    p.setSeparatesModes(true, IslandAppearanceMode::dark);
    EXPECT_TRUE(p.separatesModes);
    EXPECT_EQ(p.light, p.shared);
    EXPECT_EQ(p.dark, p.shared);
    p.updateSettings({ false, 0.2, false, true }, IslandAppearanceMode::dark);
    p.updateSettings({ true, 0.9, false, false }, IslandAppearanceMode::light);
    EXPECT_EQ(p.settingsForMode(IslandAppearanceMode::dark).backgroundOpacity, 0.2);
    // While the modes are separate, updates go to the light or dark entry and leave the shared set
    // as it was.
    EXPECT_EQ(p.shared.backgroundOpacity, 0.6);

    p.setSeparatesModes(false, IslandAppearanceMode::dark);
    // Joining copies the set of the mode passed in, here dark, over the shared one; the 0.6 from
    // before is gone.
    EXPECT_EQ(p.shared, (IslandSurfaceSettings { false, 0.2, false, true }));
    EXPECT_EQ(p.settingsForMode(IslandAppearanceMode::light), p.shared) << "the entries stay but are not read";
    p.setSeparatesModes(true, IslandAppearanceMode::light);
    EXPECT_EQ(p.light, (IslandSurfaceSettings { true, 0.9, false, false })) << "the earlier light entry comes back";
    p.setSeparatesModes(true, IslandAppearanceMode::light);
    EXPECT_TRUE(p.separatesModes);

    IslandSurfacePreferences nan;
    nan.separatesModes = true;
    nan.dark = IslandSurfaceSettings { true, std::numeric_limits<double>::quiet_NaN(), false, true };
    nan.setSeparatesModes(false, IslandAppearanceMode::dark);
    // A NaN opacity is replaced by the default of 0.95 when the dark set becomes the shared one,
    // so it does not spread.
    EXPECT_EQ(nan.shared.backgroundOpacity, 0.95);
    EXPECT_EQ(toRaw(IslandAppearanceMode::dark), "dark");
    EXPECT_EQ(islandAppearanceModeFromRaw("light"), IslandAppearanceMode::light);
    // The raw names are matched with case, so a capital letter gives no mode.
    EXPECT_FALSE(islandAppearanceModeFromRaw("Dark"));
}

TEST(SurfacePreferences, AnOlderTintStoredAsAnyObjectReadsAsTheDefaultsReadItsNumber) {
    auto& defaults = UserDefaults::standard();
    defaults.set("tarnwick.islandTint.v1", 0.0);
    // A stored 0 counts as a value: it must not be mistaken for a missing key and replaced by
    // 0.95.
    EXPECT_EQ(IslandSurfacePreferences::load(defaults).shared.backgroundOpacity, 0) << "the earlier default stays";
    defaults.set("tarnwick.islandTint.v1", "0.4");
    EXPECT_EQ(IslandSurfacePreferences::load(defaults).shared.backgroundOpacity, defaults.doubleForKey("tarnwick.islandTint.v1"));
    defaults.set("tarnwick.glassEffectEnabled.v1", false);
    defaults.removeObject("tarnwick.islandTint.v1");
    // Only the glass key is left, so the other fields take their defaults, including the opacity
    // of 0.95.
    EXPECT_EQ(IslandSurfacePreferences::load(defaults).shared, (IslandSurfaceSettings { false, 0.95, false, true }));
}

TEST(IslandSurfaceBlend, BothProfilesRunFromClearToFull) {
    for (const bool first : { true, false }) {
        const auto none = first ? IslandSurfaceBlend::firstProfileStops(0) : IslandSurfaceBlend::secondProfileStops(0);
        const auto full = first ? IslandSurfaceBlend::firstProfileStops(1) : IslandSurfaceBlend::secondProfileStops(1);
        EXPECT_EQ(none.size(), first ? 18u : 11u);
        for (const auto& s : none) EXPECT_DOUBLE_EQ(s.opacity, 0);
        for (const auto& s : full) EXPECT_NEAR(s.opacity, 1, 1e-12);
        EXPECT_EQ(none.front().location, 0);
        EXPECT_EQ(none.back().location, 1);
    }
    EXPECT_EQ(IslandSurfaceBlend::firstProfileStops(0)[1].location, 0);
    const auto second = IslandSurfaceBlend::secondProfileStops(0);
    EXPECT_NEAR(second[1].location, 0.16, 1e-12);
    EXPECT_NEAR(second[9].location, 0.64, 1e-12);
    const auto half = IslandSurfaceBlend::secondProfileStops(0.5);
    const double e = std::pow(0.5, 1.6), A = 1 - std::pow(1 - e, 1.45), B = std::pow(e, 1.8);
    // At 0.5, e is about 0.33, A about 0.44 and B about 0.14, so the fifth stop has an opacity of
    // about 0.34, part of the way from A to B.
    EXPECT_NEAR(half[4].opacity, A + 0.31640625 * (B - A), 1e-12);

    const auto stops = IslandSurfaceBlend { 1 }.gradientStops(Color::black.opacity(0.5), true);
    ASSERT_EQ(stops.size(), 18u);
    // The stop's opacity multiplies the colour's own alpha: a full stop of a half-transparent
    // black stays at 0.5.
    EXPECT_NEAR(stops.back().color.alpha, 0.5, 1e-12);
    EXPECT_EQ(stops[5].location, IslandSurfaceBlend::firstProfileStops(1)[5].location);
}

TEST(IslandSurfaceSettings, TheModifierSetsTheSettingsAndTheGlassSwitchBelowIt) {
    // The optional stays empty if the closure never runs, so the comparison below also proves that
    // the settings reached the inner view.
    std::optional<IslandSurfaceSettings> seen;
    bool glass = true;
    LaidOutView view(islandSurfaceSettings(IslandScaled { [&](const IslandLayoutScale&) {
                                               return View(Text("x"));
                                           } }.transformEnvironment([&](Environment& e) {
                                               seen = e.get<IslandSurfaceSettingsKey>();
                                               glass = e.get<GlassEffectEnabledEnvironmentKey>();
                                           }),
                                           { false, 0.3, true, true }));
    EXPECT_EQ(seen, (IslandSurfaceSettings { false, 0.3, true, true }));
    // The first field of the settings is false, and the modifier carries it over into the separate
    // glass switch; a plain environment has that switch on and no settings.
    EXPECT_FALSE(glass);
    EXPECT_FALSE(Environment {}.get<IslandSurfaceSettingsKey>());
    EXPECT_TRUE(Environment {}.get<GlassEffectEnabledEnvironmentKey>());
}

TEST(AdaptiveIslandOpacitySurface, DrawsTheHigherOpacityOnlyWhileEnabled) {
    VirtualRunLoop loop;
    AdaptiveIslandOpacity sampler;
    sampler.progress = 0.8;
    // The highest opacity each surface drew last: the glass's stand-in draws at the user's own.
    double drawnOn = -1, drawnOff = -1;
    // Both views must be alive together and share the loop's main queue so that a change of
    // progress can reach either one. The closure keeps a reference to drawn, which therefore has
    // to outlive its view.
    const auto surface = [&](bool enabled, double& drawn) {
        return std::make_unique<LaidOutView>(AdaptiveIslandOpacitySurface { sampler, 0.4, enabled, [&drawn](double o) {
                                                 drawn = std::max(drawn, o);
                                                 return View(Color::black.opacity(o));
                                             } },
                                             ProposedSize(10.0, 10.0), Environment {}, nullptr, &loop.main());
    };
    auto on = surface(true, drawnOn);
    EXPECT_DOUBLE_EQ(drawnOn, 0.8);
    sampler.progress = 0.1;
    // Drawn values are combined with max, so without this reset the earlier 0.8 would hide the
    // new, lower opacity.
    drawnOn = -1;
    loop.runUntilIdle();
    EXPECT_DOUBLE_EQ(drawnOn, 0.4) << "never below the user's own";
    auto off = surface(false, drawnOff);
    EXPECT_DOUBLE_EQ(drawnOff, 0.4);
    sampler.progress = 0.9;
    // Both go back to -1, a value no draw can give, so an untouched -1 afterwards proves that the
    // disabled surface was not drawn again.
    drawnOn = drawnOff = -1;
    loop.runUntilIdle();
    EXPECT_DOUBLE_EQ(drawnOn, 0.9);
    EXPECT_DOUBLE_EQ(drawnOff, -1) << "off, it does not follow the sampler";
    EXPECT_EQ(Environment {}.get<AdaptiveIslandOpacityKey>(), nullptr);
}

}
}  // namespace glassandsurfacetests
}
