// The shell's silhouette, its surface and glass, the sheen and edge colours, and the end of a glow pulse.
#include <cmath>

#include <gtest/gtest.h>

#include "Tarnwick/IslandContent/ContentView.hpp"
#include "Tarnwick/Island/IslandMergedGlass.hpp"
#include "Tarnwick/Island/IslandShellShape.hpp"
#include "Tarnwick/Island/IslandShellSurface.hpp"
#include "Tarnwick/Island/IslandSurfaceSheen.hpp"
#include "Tarnwick/IslandContent/tests/ContentViewFixture.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

using namespace ui;
using platform::Path;
using Verb = Path::Verb;
using Layer = IslandShellSurface::ProgressLayer;
// The usual control-point ratio for drawing a quarter of an ellipse with one cubic curve. A
// shoulder 14 wide has its control point about 7.73 from the end of the curve.
constexpr double k = 0.55228475;

std::vector<double> locations(const GradientStops& stops) {
    std::vector<double> out;
    for (const auto& s : stops) out.push_back(s.location);
    return out;
}
// Takes the alpha alone. Two stops of different hue but the same alpha look equal here, so colours
// that matter are compared separately.
std::vector<double> opacities(const GradientStops& stops) {
    std::vector<double> out;
    for (const auto& s : stops) out.push_back(s.color.alpha);
    return out;
}
// The size check is fatal so that the loop never reads past the shorter list. It ends just this
// helper, and the calling test carries on with its next line.
void expectNear(const std::vector<double>& a, const std::vector<double>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 1e-9) << "at " << i;
}

TEST(IslandShellShape, ShoulderPathFollowsTheClampedLengths) {
    const struct {
        Rect rect;
        double inset, height, radius;
        // The radius is limited first, because the other two limits subtract it. For the 100 by 40
        // shell, 90 becomes 20, then the inset 80 becomes 50 - 20 = 30 and the height 30 becomes
        // 40 - 20 = 20. For the 300 by 50 shell the radius is 25, the inset 44 fits within 125,
        // and the height 45 becomes 25.
        double s, h, r;  // worked out from the clamps
    } cases[] = {
        { { 10, 0, 200, 60 }, 14, 30, 20, 14, 30, 20 },
        { { 0, 0, 100, 40 }, 80, 30, 90, 30, 20, 20 },   // radius to half the height, inset to W/2 - r, height to H - r
        { { 0, 5, 300, 50 }, 44, 45, 28, 44, 25, 25 },   // window-shelf shoulders on a short shell
    };
    for (const auto& c : cases) {
        const Path p = IslandShellShape { c.inset, c.height, c.radius }.path(c.rect);
        const auto& e = p.elements();
        // Ten elements even when a side has no length left. In the last two cases shoulder height
        // plus radius equals the shell's height, so the straight side starts and ends at the same
        // point but still has its element. The fixed indices below rely on that.
        ASSERT_EQ(e.size(), 10u);
        const double x0 = c.rect.minX(), x1 = c.rect.maxX(), y0 = c.rect.minY(), y1 = c.rect.maxY();
        // The body's right and left edges and the level where the shoulders end. In the first case
        // these are 196, 24 and 30, on a shell reaching from 10 to 210.
        const double br = x1 - c.s, bl = x0 + c.s, yb = y0 + c.h;
        EXPECT_EQ(e[0].points[0], Point(x0, y0));
        EXPECT_EQ(e[1].points[0], Point(x1, y0));
        EXPECT_EQ(e[2].verb, Verb::cubic);
        // The first control point lies along the top edge and the second straight above the end
        // point, so the shoulder leaves the edge level and meets the side upright. In the first
        // case the second point is at 30 - 30 × 0.5523, about 13.43.
        EXPECT_NEAR(e[2].points[0].x, x1 - c.s * k, 1e-9);
        EXPECT_NEAR(e[2].points[1].y, yb - c.h * k, 1e-9);
        EXPECT_EQ(e[2].points[2], Point(br, yb));
        EXPECT_EQ(e[3].points[0], Point(br, y1 - c.r));
        EXPECT_EQ(e[4].points[2], Point(br - c.r, y1));
        EXPECT_EQ(e[5].points[0], Point(bl + c.r, y1));
        EXPECT_EQ(e[6].points[2], Point(bl, y1 - c.r));
        EXPECT_EQ(e[7].points[0], Point(bl, yb));
        // The left shoulder ends on the point where the path began, so the closing element adds no
        // visible line.
        EXPECT_EQ(e[8].points[2], Point(x0, y0));
        EXPECT_NEAR(e[8].points[1].x, x0 + c.s * k, 1e-9);
        EXPECT_EQ(e[9].verb, Verb::close);
    }
}

TEST(IslandShellShape, WithoutRoomForShouldersItIsARectangleWithRoundedBottomCorners) {
    const Rect rect { 0, 0, 200, 60 };
    Path fallback;
    fallback.addRoundedRect(rect, 0, 0, 20, 20, platform::CornerStyle::continuous);
    // Either length at 0.01 or below is enough to drop the shoulders, and a negative one counts
    // the same way. The body then takes the full width of the shell and does not keep an inset.
    for (const IslandShellShape shape : { IslandShellShape { 0, 30, 20 }, IslandShellShape { 0.01, 30, 20 }, IslandShellShape { 14, 0.01, 20 },
                                          IslandShellShape { -5, 30, 20 } }) {
        EXPECT_EQ(shape.path(rect).elements(), fallback.elements()) << shape.shoulderInset << " " << shape.shoulderHeight;
    }
    EXPECT_EQ((IslandShellShape { 0.02, 30, 20 }.path(rect).elements().size()), 10u) << "just above the limit the shoulders show";
}

TEST(IslandShellShape, ItsThreeLengthsAnimateTogether) {
    const IslandShellShape from { 14, 30, 12 }, to { 44, 45, 28 };
    EXPECT_EQ(from.animatableData(), (std::vector<double> { 14, 30, 12 }));
    const Shape shape = from.shape();
    auto a = shape.animatableData(), b = to.shape().animatableData();
    // Interpolation pairs the values by position, so both shapes must give lists of the same
    // length; the loop below would otherwise read out of range.
    ASSERT_EQ(a.size(), b.size());
    // A quarter of the way, value by value: 14 + 30 × 0.25 = 21.5, 30 + 15 × 0.25 = 33.75 and 12 +
    // 16 × 0.25 = 16.
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = a[i] + (b[i] - a[i]) * 0.25;
    const Rect rect { 0, 0, 400, 120 };
    EXPECT_EQ(shape.withAnimatableData(a).path(rect).elements(), (IslandShellShape { 21.5, 33.75, 16 }.path(rect).elements()));

    // The outline animates the same lengths, its radius last.
    const Shape outline = islandShellOutlineShape({ 12, 14, 30 });
    const auto data = outline.animatableData();
    // The outline is made with the radius first but animates it last, so the order here differs
    // from the constructor's. Taking the list's tail leaves room for other values in front of
    // these three.
    EXPECT_EQ(std::vector<double>(data.end() - 3, data.end()), (std::vector<double> { 14, 30, 12 }));
    EXPECT_EQ(outline.path(rect).elements(), IslandShellOutline::path(rect, 12, 14, 30).elements());
}

TEST(IslandShellSurface, TheProgressLayerTakesItsFormAtTheThresholds) {
    const struct {
        double progress;
        bool glass, dock, expanded;
        ColorScheme scheme;
        Layer layer;
        // The strength is either 1 or 0: it stays full through the gradient and drops when the
        // solid layer takes over, since glass under a solid fill would not be seen.
        double strength;
    } cases[] = {
        { 0, true, false, false, ColorScheme::dark, Layer::none, 1 },
        { 0.001, true, false, false, ColorScheme::dark, Layer::none, 1 },
        { 0.0011, true, false, false, ColorScheme::dark, Layer::gradient, 1 },
        { 0.5, true, true, true, ColorScheme::dark, Layer::archedFill, 1 },
        { 0.5, true, true, true, ColorScheme::light, Layer::gradient, 1 },
        { 0.5, true, true, false, ColorScheme::dark, Layer::gradient, 1 },
        { 0.5, false, true, true, ColorScheme::dark, Layer::solid, 0 },  // glass off: the progress counts as 1
        { 0.9989, true, false, false, ColorScheme::light, Layer::gradient, 1 },
        { 0.999, true, false, false, ColorScheme::light, Layer::solid, 0 },
        { 7, true, false, false, ColorScheme::light, Layer::solid, 0 },
        { -2, true, false, false, ColorScheme::light, Layer::none, 1 },
    };
    // The table steps just over each limit: 0.001 still gives no layer and 0.0011 does, 0.9989 is
    // still a gradient and 0.999 is solid. Progress outside 0 to 1 acts like the nearer end. The
    // arched fill needs dock-style glass, the expanded state and the dark scheme together; without
    // the last or the expanded state it falls back to the gradient.
    for (const auto& c : cases) {
        IslandShellSurface surface;
        surface.backgroundProgress = c.progress;
        surface.usesDockStyleGlass = c.dock;
        surface.isExpanded = c.expanded;
        const auto v = surface.values(c.glass, c.scheme);
        EXPECT_EQ(v.progressLayer, c.layer) << c.progress << " " << c.glass << c.dock << c.expanded;
        EXPECT_EQ(v.glassStrength, c.strength) << c.progress;
        // The tint follows the scheme alone, so it has a value in the dark row with glass off as
        // well.
        EXPECT_EQ(v.glassTint.has_value(), c.scheme == ColorScheme::dark);
    }
}

TEST(IslandShellSurface, TheMergedSheenHoldsItsTopOpacityDownTheNotch) {
    const auto dark = IslandShellSurface::notchSheenStops(ColorScheme::dark, 38, 200);
    // The notch's share of the shell, 38 / 200. The first stop is repeated at this point to hold
    // the top opacity, and the remaining stops are spread over what is left: the dark 0.38 lands
    // at 0.19 + 0.81 × 0.38 = 0.4978.
    const double D = 0.19;
    expectNear(locations(dark), { 0, D, D + (1 - D) * 0.38, D + (1 - D) * 0.72, 1 });
    expectNear(opacities(dark), { 0.48, 0.48, 0.1, 0.06, 0.04 });
    const auto light = IslandShellSurface::notchSheenStops(ColorScheme::light, 38, 200);
    expectNear(locations(light), { 0, D, D + (1 - D) * 0.42, D + (1 - D) * 0.76, 1 });
    expectNear(opacities(light), { 0.2, 0.2, 0.14, 0.1, 0.07 });
    EXPECT_EQ(light[0].color, (platform::Color { 0.96, 0.97, 0.99, 0.2 }));
    // A shell under 1 pt counts as 1; a notch taller than the shell puts the second stop at the bottom.
    expectNear(locations(IslandShellSurface::notchSheenStops(ColorScheme::dark, 0.5, 0.2)), { 0, 0.5, 0.5 + 0.5 * 0.38, 0.5 + 0.5 * 0.72, 1 });
    expectNear(locations(IslandShellSurface::notchSheenStops(ColorScheme::dark, 80, 40)), { 0, 1, 1, 1, 1 });

    // Dock-style glass takes the top sheen kept in the top band.
    IslandShellSurface dock;
    dock.usesDockStyleGlass = true;
    // The sheen is kept within the top 72 pt, half of this height, so the plain positions 0.38,
    // 0.72 and 1 are halved to 0.19, 0.36 and 0.5, and a last stop is added at the bottom.
    dock.shellHeight = 144;
    expectNear(locations(dock.values(true, ColorScheme::dark).sheenStops), { 0, 0.19, 0.36, 0.5, 1 });
}

TEST(IslandShellSurface, TheArchedFillBowsUpwardsAndStartsWithTheFirstStopAtTheTop) {
    const GradientStops blend { { platform::Color { 0, 0, 0, 1 }, 0 }, { platform::Color { 0, 0, 0, 0.4 }, 0.3 }, { platform::Color { 0, 0, 0, 0.1 }, 1 } };
    const auto g = IslandShellSurface::archedFill(blend, { 300, 100 }, 1.25);
    // Lengths are divided by the scale of 1.25 first, giving 240 by 80. The arch rises 0.08 of the
    // height, 6.4, over a half width of 120, and a circle through those points has the radius
    // (120² + 6.4²) / 12.8 = 1128.2.
    const double W = 240, Hc = 80, a = 120, u = 6.4, R = (a * a + u * u) / (2 * u);
    (void)W;
    EXPECT_NEAR(g.center.x, 0.5, 1e-12);
    // In units of the layer's height this is 1205 / 80, about 15.06, so the centre lies far below
    // the layer and the arcs seen in it bow upwards only slightly.
    EXPECT_NEAR(g.center.y, (Hc + R - u / 2) / Hc, 1e-12);
    // The radii are multiplied by the scale again, as they are in the layer's real points: 1410.25
    // at the start and 1510.25 at the end.
    EXPECT_NEAR(g.startRadius, R * 1.25, 1e-9);
    EXPECT_NEAR(g.endRadius, (Hc + R) * 1.25, 1e-9);
    // The gradient grows outwards from a centre below, so the list is reversed for the first stop
    // to end up at the top: 0.3 becomes 0.7, and the opaque stop moves from 0 to 1.
    expectNear(locations(g.gradient.stops), { 0, 0.7, 1 });
    expectNear(opacities(g.gradient.stops), { 0.1, 0.4, 1 });

    // A layer 1 pt high or less counts as 1 pt; the arch is never deeper than 20 pt.
    const auto flat = IslandShellSurface::archedFill(blend, { 300, 0.5 }, 1);
    const double Rf = (150.0 * 150 + 0.08 * 0.08) / (2 * 0.08);
    // The height of 0.5 is raised to 1, so the arch is 0.08 and the radius over 140,000. With
    // numbers of that size the tolerance is wider than in the checks above.
    EXPECT_NEAR(flat.center.y, 1 + Rf - 0.04, 1e-6);
    const auto tall = IslandShellSurface::archedFill(blend, { 600, 1000 }, 1);
    // 0.08 of 1000 would be an arch of 80; held to 20, the radius is (300² + 20²) / 40 = 2260.
    EXPECT_NEAR(tall.startRadius, (300.0 * 300 + 400) / 40, 1e-9);
}

TEST(IslandGlassEdge, TheRimKeepsItsWidthAtFactorOneAndWholePixelsOtherwise) {
    const struct {
        double width, factor, displayScale, expected;
    } cases[] = {
        { 0.62, 1, 2, 0.62 }, { 0.62, 1.25, 2, 1.0 }, { 0.62, 1.25, 1, 1.0 }, { 0.62, 1.25, 3, 2.0 / 3 },
        { 1, 1.25, 2, 1.5 },  // 2.5 device pixels round away from zero
        { 0.1, 1.25, 2, 0.5 },  // at least one device pixel
    };
    // At factor one the width passes through as it is, without fitting it to pixels. Otherwise it
    // is scaled, rounded in device pixels and turned back: 0.62 × 1.25 × 3 = 2.325 gives 2 pixels,
    // or 2/3 pt. For 0.1 the product 0.25 would round to nothing, so one pixel is used.
    for (const auto& c : cases)
        EXPECT_NEAR(IslandGlassEdge::strokeWidth(c.width, c.factor, c.displayScale), c.expected, 1e-12) << c.width << " " << c.factor;
    EXPECT_EQ(IslandShellRim {}.edge().lineWidth, 0.62);
    EXPECT_EQ(IslandShellRim {}.edge().blurRadius, 0.2);
}

// The rim's softening is under a third of a device pixel up to two pixels a point, where it would leave every pixel
// as it is: there the stroke draws with no layer of its own (one of the panel's size, drawn again as the island
// opens). At three pixels a point it is blurred.
TEST(IslandGlassEdge, TheRimIsSoftenedInALayerOnlyWhereTheSofteningShows) {
    IslandShellRim rim { 12, 14, 30, 0, std::nullopt };
    for (const double pixels : { 1.0, 2.0, 3.0 }) {
        const auto canvas = testing::LaidOutView(View(rim).frame(size(240, 38)), {}, Environment {}.with<DisplayScaleKey>(pixels)).record();
        std::vector<double> blurs;
        // Layers without blur are passed over, so a layer opened for another reason does not count
        // as softening.
        for (const auto* layer : canvas.commands(platform::sim::RecordingCanvas::Kind::beginLayer))
            if (layer->layer.blurRadius > 0) blurs.push_back(layer->layer.blurRadius);
        EXPECT_EQ(blurs, pixels > 2 ? std::vector<double> { 0.2 } : std::vector<double> {}) << pixels << " pixels a point";
        // One stroke at each density: leaving out the blur layer must not leave out the rim, nor
        // draw it twice.
        EXPECT_EQ(canvas.commands(platform::sim::RecordingCanvas::Kind::stroke).size(), 1u);
    }
}

// The surface of a compact island on its own, in the given scheme with glass on or off.
std::vector<RecordedGlass> glassOf(const IslandShellSurface& surface, bool glass, ColorScheme scheme = ColorScheme::dark) {
    // The scheme and the glass setting come in through the environment and are not set on the
    // surface, so one surface can be tried under each combination.
    testing::LaidOutView view(View(surface).frame(size(240, 38)), {},
                              Environment {}.with<GlassEffectEnabledEnvironmentKey>(glass).with<ColorSchemeKey>(scheme));
    // The tree is updated before its glass is collected from it.
    view.root().update();
    return recordedGlass(view.root());
}

TEST(IslandShellSurface, DrawsTheMergedOrTheDockGlassAndNoneWithGlassOff) {
    IslandShellSurface surface;
    surface.shellHeight = 38;
    surface.bottomCornerRadius = 12;
    surface.shoulderInset = 14;
    surface.shoulderHeight = 30;
    const auto merged = glassOf(surface, true);
    // Fatal, since the checks after it index the first element.
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].request.name, "IslandMergedGlassView");
    EXPECT_EQ(merged[0].request.tint, Color::black.opacity(0.12));
    EXPECT_FALSE(glassOf(surface, true, ColorScheme::light)[0].request.tint) << "no tint in the light scheme";
    EXPECT_TRUE(glassOf(surface, false).empty()) << "glass off hides the merged glass";

    // The same surface is used again with one flag changed, so a different glass name comes from
    // this flag and not from the measurements.
    surface.usesDockStyleGlass = true;
    const auto dock = glassOf(surface, true);
    ASSERT_EQ(dock.size(), 1u);
    EXPECT_EQ(dock[0].request.name, "IslandDockGlassBackdrop");

    // Only dock-style glass casts the two shadows; glass off casts none.
    const auto shadows = surface.values(true, ColorScheme::dark).shadows;
    EXPECT_NEAR(shadows[0].opacity, 1.15 * 0.38, 1e-12);
    // The computed opacity was checked with a tolerance just above, so it is put in for itself
    // here, and the exact comparison covers the shadow's other two values.
    EXPECT_EQ(shadows[0], (IslandShellSurface::Shadow { shadows[0].opacity, 9, 10 }));
    EXPECT_EQ(shadows[1], (IslandShellSurface::Shadow { 0.16, 2, 2 }));
    surface.isExpanded = true;
    EXPECT_NEAR(surface.values(true, ColorScheme::light).shadows[0].opacity, 1.15 * 0.24, 1e-12);
    // The surface still has dock-style glass at this point, so it is the glass setting alone that
    // takes both opacities to zero.
    for (const auto& s : surface.values(false, ColorScheme::dark).shadows) EXPECT_EQ(s.opacity, 0);
}

// The configuration goes in before the frame. Its values stand in the order corner radius,
// shoulder inset, shoulder height, scale, strength, tint, and whether to match the dock's
// perimeter.
IslandMergedGlassView laidOutGlass(const IslandMergedGlassView::Configuration& c, Size size) {
    IslandMergedGlassView view;
    view.apply(c);
    view.setFrame({ { 0, 0 }, size });
    return view;
}

TEST(IslandMergedGlassView, StartsPlainAndLaysOutTheCrownAndBodyInBothPerimeterModes) {
    const IslandMergedGlassView fresh;
    EXPECT_EQ(fresh.opticalCornerRadius, 0);
    EXPECT_EQ(fresh.scale, 1);
    EXPECT_FALSE(fresh.matchesDockPerimeter);
    EXPECT_EQ(fresh.glassContainer.spacing, 0);
    EXPECT_FALSE(fresh.bodyGlassView.tint());
    EXPECT_EQ(fresh.bodyGlassView.style(), GlassStyle::regular);

    // The frames count upwards from the bottom edge. The body covers 0 to 44 and the crown 24 to
    // 80 in a view 60 high, so the two overlap by 20 and the crown passes the top by the radius.
    const auto merged = laidOutGlass({ 20, 14, 30, 1, 1, std::nullopt, false }, { 300, 60 });
    EXPECT_EQ(merged.glassContainer.spacing, 14);
    EXPECT_EQ(merged.bodyGlassView.frame(), (Rect { 14, 0, 272, 44 }));
    EXPECT_EQ(merged.crownGlassView.frame(), (Rect { 0, 24, 300, 56 })) << "reaching the radius above the top";
    // The inset less 4 × scale, here 14 - 4 = 10.
    EXPECT_EQ(merged.crownGlassView.cornerRadius(), 10);
    EXPECT_EQ(merged.bodyGlassView.cornerRadius(), 20);

    const auto dock = laidOutGlass({ 20, 14, 30, 1, 1, std::nullopt, true }, { 300, 60 });
    // In this mode the body reaches up as far as the crown does, to 84: the height 60, the radius
    // 20 and 4 more. The crown starts at 60 - 30, the shoulders' lower end, without reaching below
    // it.
    EXPECT_EQ(dock.bodyGlassView.frame(), (Rect { 14, 0, 272, 84 }));
    EXPECT_EQ(dock.crownGlassView.frame(), (Rect { 0, 30, 300, 54 }));
    EXPECT_EQ(dock.crownGlassView.cornerRadius(), 10);
    EXPECT_EQ(dock.bodyGlassView.cornerRadius(), 20);
    const auto low = laidOutGlass({ 50, 14, 30, 1, 1, std::nullopt, true }, { 300, 40 });
    EXPECT_EQ(low.bodyGlassView.cornerRadius(), 20) << "the radius to half the smaller side";
    // With the radius cut to 20, the shoulder height is held to the 20 that remain of 40. The
    // crown therefore starts at 20 and still ends 24 above the top, at 64.
    EXPECT_EQ(low.crownGlassView.frame(), (Rect { 0, 20, 300, 44 }));

    // A side inset under 4 × scale + 1 leaves the crown a radius of 1.
    EXPECT_EQ(laidOutGlass({ 20, 8, 30, 2, 1, std::nullopt, false }, { 300, 60 }).crownGlassView.cornerRadius(), 1);
    // Negative lengths count as 0; the strength is clamped and hides the container at 0.001 or less.
    const auto odd = laidOutGlass({ -4, -2, -9, 1, 3, std::nullopt, false }, { 300, 60 });
    EXPECT_EQ(odd.opticalCornerRadius, 0);
    // A strength of 3 is held to 1 before it becomes the container's alpha.
    EXPECT_EQ(odd.glassContainer.alpha, 1);
    EXPECT_TRUE(laidOutGlass({ 20, 14, 30, 1, 0.001, std::nullopt, false }, { 300, 60 }).glassContainer.hidden);
}

TEST(IslandMergedGlassView, AnUnchangedUpdateAppliesNothingAndATintChangeReappliesEverything) {
    IslandMergedGlassView view;
    const IslandMergedGlassView::Configuration c { 20, 14, 30, 1.25, 1, std::nullopt, false };
    view.apply(c);
    view.setFrame({ 0, 0, 300, 60 });
    // The counts are taken after the first configuration and layout, so what follows is measured
    // as a difference and does not depend on how many writes the setup takes.
    const int writes = view.bodyGlassView.propertyWrites() + view.crownGlassView.propertyWrites();
    const int layouts = view.layouts();
    // An equal configuration and an equal frame are both recognised as no change: neither the
    // glass properties nor the layout are touched.
    view.apply(c);
    view.setFrame({ 0, 0, 300, 60 });
    EXPECT_EQ(view.configurationsApplied(), 1);
    EXPECT_EQ(view.bodyGlassView.propertyWrites() + view.crownGlassView.propertyWrites(), writes);
    EXPECT_EQ(view.layouts(), layouts);

    auto tinted = c;
    tinted.tint = Color::black.opacity(0.12);
    view.apply(tinted);
    EXPECT_EQ(view.configurationsApplied(), 2);
    // Two properties on each of two views make four writes. The radius is written again although
    // it is the same, because a changed configuration is applied as a whole.
    EXPECT_EQ(view.bodyGlassView.propertyWrites() + view.crownGlassView.propertyWrites(), writes + 4) << "tint and radius on both";
    EXPECT_EQ(view.crownGlassView.tint(), tinted.tint);
    // The frame has not changed, so this further layout comes from the new configuration.
    EXPECT_EQ(view.layouts(), layouts + 1);
}

TEST(IslandMergedGlassView, DrawsOneGlassOverTheUnionInTheViewsTopLeftSpace) {
    const auto view = laidOutGlass({ 20, 14, 30, 1, 0.5, Color::black.opacity(0.12), false }, { 300, 60 });
    const auto hosted = view.hostedRoot();
    ASSERT_TRUE(hosted);
    // The hosted frame counts down from the top. The crown's upper end, 80 from the bottom of a
    // view 60 high, becomes -20, and the height spans both pieces, from there to the body's lower
    // edge.
    EXPECT_EQ(hosted->frame, (Rect { 0, -20, 300, 80 })) << "the crown above the top edge, the body to the bottom";
    testing::LaidOutView drawn(hosted->root.frame(size(hosted->frame.width(), hosted->frame.height())));
    drawn.root().update();
    const auto glass = recordedGlass(drawn.root());
    // The crown and the body are two views, yet one glass is drawn. Two would show a seam or a
    // doubled effect where they overlap.
    ASSERT_EQ(glass.size(), 1u);
    EXPECT_EQ(glass[0].request.name, "IslandMergedGlassView");
    EXPECT_EQ(glass[0].request.strength, 0.5);
    EXPECT_EQ(glass[0].request.tint, Color::black.opacity(0.12));
}

TEST(IslandSurfaceSheen, TheTopSheenStaysInTheTopBandOfATallerSurface) {
    expectNear(locations(topSheenStops(ColorScheme::dark, 144, false)), { 0, 0.19, 0.36, 0.5, 1 });
    const auto tall = topSheenStops(ColorScheme::dark, 144, false);
    // The added last stop repeats the colour of the one before it, so below the band the sheen
    // stays at its final value and does not fade further.
    EXPECT_EQ(tall[4].color, tall[3].color);
    // At 72 pt or less the stops keep their plain positions. 72.05 is still left alone while 72.08
    // below gets the fifth stop, so a height a hair over the band does not change the list's
    // length.
    for (double h : { 72.0, 72.05, 40.0, 1.0, 0.0 }) expectNear(locations(topSheenStops(ColorScheme::light, h, false)), { 0, 0.38, 0.72, 1 });
    // With the last argument true the stops stay spread over the full height, even at 500 pt.
    expectNear(locations(topSheenStops(ColorScheme::light, 500, true)), { 0, 0.38, 0.72, 1 });
    expectNear(opacities(topSheenStops(ColorScheme::light, 10, true)), { 0.2, 0.14, 0.1, 0.07 });
    expectNear(opacities(topSheenStops(ColorScheme::dark, 10, true)), { 0.48, 0.1, 0.06, 0.04 });
    EXPECT_EQ(topSheenStops(ColorScheme::light, 10, true)[0].color.red, 0.96);
    // An empty list has no last stop to repeat, so it must come back empty and not be read.
    EXPECT_TRUE(compressStopsToTopBand({}, 500).empty());
    EXPECT_EQ(locations(compressStopsToTopBand(topSheenStops(ColorScheme::dark, 0, true), 72.08)).size(), 5u);
}

TEST(IslandSurfaceSheen, EdgeColoursByScheme) {
    // In the light scheme the pair goes from bright white to a faint black, and in the dark scheme
    // both are white with the second the stronger.
    const auto light = shellEdgeColors(ColorScheme::light), dark = shellEdgeColors(ColorScheme::dark);
    EXPECT_EQ(light[0], Color::white.opacity(0.88));
    EXPECT_EQ(light[1], Color::black.opacity(0.14));
    EXPECT_EQ(dark[0], Color::white.opacity(0.08));
    EXPECT_EQ(dark[1], Color::white.opacity(0.22));
}

using GlowPulse = test::ContentViewFixture;

TEST_F(GlowPulse, FadesAtOnceWhileTheIslandShows) {
    const ContentView content = view();
    content.glowTint = Color::orange;
    // No time is advanced before the checks, so the tint must be gone when the call returns. The
    // generation is counted in this case too.
    content.pulseGlow();
    EXPECT_FALSE(content.glowTint.get());
    EXPECT_EQ(content.glowGeneration.get(), 1);
}

TEST_F(GlowPulse, WhileHiddenOnlyTheLatestPulseDropsTheTintAfterItsDelay) {
    // Turning the compact island off is what makes it hidden here, and with that a pulse drops the
    // tint after a delay and not at once.
    model->compactIslandMode = IslandViewModel::CompactIslandMode::off;
    const ContentView content = view();
    content.glowTint = Color::orange;
    content.pulseGlow();
    // The first pulse's reset would come at 0.34 s. The second pulse starts at 0.2 s, before that,
    // and moves the end to 0.54 s.
    loop.advance(0.2);
    content.pulseGlow();
    loop.advance(0.2);
    EXPECT_TRUE(content.glowTint.get()) << "the first pulse's reset belongs to an older generation";
    // A new tint without a new pulse does not extend the delay: the pending reset goes by the
    // generation, not by the colour, and clears this one as well.
    content.glowTint = Color::blue;
    // The clock is at 0.53 s here, just short of the reset at 0.54 s, and the next step takes it
    // to 0.55 s.
    loop.advance(0.13);
    EXPECT_TRUE(content.glowTint.get());
    loop.advance(0.02);
    EXPECT_FALSE(content.glowTint.get()) << "0.34 s after the second pulse";
    EXPECT_EQ(content.glowGeneration.get(), 2);
}

}
}
