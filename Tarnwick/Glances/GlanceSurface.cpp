/*
 * Draws the shared look of the widgets: colours, fonts, the tile surface, the small glass chip and
 * two text styles. Each body reads the layout scale from the environment, and the surface and chip
 * also read the colour scheme and the glass switch. For a tile, look() first reduces these to
 * plain numbers and body() then paints from them, so the rules stay apart from the drawing. Sizes
 * are given in unscaled points and multiplied by the scale factor here, so callers must not scale
 * them beforehand.
 */
#include "Tarnwick/Glances/GlanceSurface.hpp"

#include <algorithm>

#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/Glances/GlanceWidgetEditChrome.hpp"
#include "Tarnwick/Island/IslandSurfaceBlend.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"

namespace tarnwick {

// These accents are the same in both schemes; the ink functions below are the ones that follow the
// scheme.
const ui::Color glanceBlue { 0.039, 0.518, 1.0 };
const ui::Color glanceCyan { 0.353, 0.784, 0.98 };
const ui::Color glanceGreen { 0.204, 0.78, 0.349 };
const ui::Color glanceOrange { 1.0, 0.624, 0.039 };
const ui::Color glanceRed { 1.0, 0.231, 0.188 };

namespace {

bool isDarkScheme(ui::ColorScheme scheme) { return scheme == ui::ColorScheme::dark; }

}

ui::Color glancePrimaryInk(ui::ColorScheme s) { return isDarkScheme(s) ? ui::Color(0.949, 0.949, 0.969) : ui::Color(0.11, 0.11, 0.118); }
ui::Color glanceSecondaryInk(ui::ColorScheme s) { return isDarkScheme(s) ? ui::Color(0.635, 0.635, 0.659) : ui::Color(0.341, 0.341, 0.361); }
ui::Color glanceTertiaryInk(ui::ColorScheme s) { return isDarkScheme(s) ? ui::Color(0.588, 0.588, 0.608) : ui::Color(0.408, 0.408, 0.427); }
// The dark scheme reuses the palette orange, while the light one takes a darker orange.
ui::Color glanceOrangeInk(ui::ColorScheme s) { return isDarkScheme(s) ? glanceOrange : ui::Color(0.78, 0.478, 0.0); }

double glanceHairline(double width, const IslandLayoutScale& pt) {
    return glancePixelSnappedLineWidth(width, pt.factor, pt.displayScale);
}

// Applies the factor itself: size 10 at factor 1.5 asks for a 15 point font.
ui::Font glanceFont(double size, ui::Weight weight, const IslandLayoutScale& pt) {
    return ui::Font::system(glanceScaled(size, pt), weight, ui::FontDesign::standard);
}

bool glassEffectEnabled(const UserDefaults& defaults) {
    const auto value = defaults.object(glassEffectEnabledDefaultsKey);
    if (!value) return true;
    // The pointer is null when the stored value is not a Boolean, which then falls through to on.
    if (const bool* b = value->boolean()) return *b;
    return true;
}

GlanceSurface::Look GlanceSurface::look(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const double f = pt.factor;
    const bool dark = isDarkScheme(env.get<ui::ColorSchemeKey>());
    const bool glass = env.get<GlassEffectEnabledEnvironmentKey>();
    const double s = clampedGlassStrength(glassStrength);
    const auto settings = env.get<IslandSurfaceSettingsKey>();
    // Settings in the environment win, then the surface's own field, then the stored flag. The
    // lambda runs only when the first two are absent, and a missing flag counts as true.
    const bool dockStyle = settings ? settings->usesNativeGlass
                           : usesDockStyleIslandGlass ? *usesDockStyleIslandGlass
                           : [] {
                                 const auto stored = UserDefaults::standard().object(dockStyleIslandGlassDefaultsKey);
                                 return stored ? UserDefaults::standard().boolForKey(dockStyleIslandGlassDefaultsKey) : true;
                             }();
    Look l;
    l.native = glass && dockStyle;
    // The requested strength counts only for glass in the dark scheme; the other three
    // combinations use full strength.
    l.baseStrength = glass && dark ? s : 1;
    l.flatFill = dark ? ui::Color::gray(0.1) : ui::Color::white;
    // Light without glass has no sheen, dark with glass follows the strength, and the two
    // remaining combinations show it in full.
    l.sheenOpacity = !dark && !glass ? 0 : dark && glass ? s : 1;
    // Plate shadows and the outer shadow exclude each other: a native tile gets the first pair and
    // an outer opacity of 0, any other tile the reverse. A light native tile thus has 0.14, 0.06
    // and 0, while a light glass tile that is not native has 0, 0 and 0.08.
    l.plateShadowOpacity = l.native ? (dark ? 0.26 : 0.14) : 0;
    l.plateShadowSoftOpacity = l.native ? (dark ? 0.12 : 0.06) : 0;
    l.outerShadowOpacity = l.native ? 0 : dark ? 0.22 : glass ? 0.08 : 0.02;
    const bool lightFlat = !dark && !glass;
    // A light tile without glass gets a tighter, closer shadow, with the faint second shadow set
    // below added to it.
    l.outerShadowRadius = scaled(lightFlat ? 1.25 : 3, f);
    l.outerShadowY = scaled(lightFlat ? 0.75 : 1, f);
    l.outerSoftShadowOpacity = lightFlat ? 0.03 : 0;
    // Zero tells body() to leave the edge stroke out altogether.
    l.edgeWidth = glass ? glanceHairline(1, pt) : 0;
    l.highlightOpacity = isHighlighted ? 0.05 : 0;
    return l;
}

ui::View GlanceSurface::body(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const double f = pt.factor;
    const bool dark = isDarkScheme(env.get<ui::ColorSchemeKey>());
    const Look l = look(env);
    const double r = scaled(cornerRadius, f);
    const ui::RoundedRectangle shape(r, ui::CornerStyle::continuous);

    // SteadyGlass is handed the unscaled corner radius, whereas the shapes drawn here use the
    // scaled `r`. Passing `r` here would change what it receives at any factor other than 1.
    const ui::View base = SteadyGlass { .cornerRadius = cornerRadius,
                                        .style = dark ? ui::GlassStyle::regular : ui::GlassStyle::clear,
                                        .tint = dark ? ui::Color::black.opacity(0.25) : ui::Color::gray(0.55, 0.22),
                                        .isInteractive = false,
                                        .strength = l.baseStrength,
                                        .flatFill = l.flatFill };
    const ui::View sheen = shape.fill(ui::LinearGradient { ui::Gradient::colors({ ui::Color::white.opacity(dark ? 0.055 : 0.10),
                                                                                 ui::Color::white.opacity(dark ? 0.025 : 0.05) }),
                                                           ui::UnitPoint::topLeading(), ui::UnitPoint::bottomTrailing() })
                                 .opacity(l.sheenOpacity);
    // The clip comes before the shadows, so it cuts the glass and sheen to the rounded shape but
    // is not applied to the shadows.
    const ui::View background = ui::ZStack({ base, sheen })
                                    .clipShape(shape)
                                    .shadow(ui::Color::black.opacity(l.plateShadowOpacity), scaled(6, f), 0, scaled(5, f))
                                    .shadow(ui::Color::black.opacity(l.plateShadowSoftOpacity), scaled(1.5, f), 0, scaled(1.5, f));

    // The content is clipped before the background is attached, for the same reason: a later clip
    // would also cut the plate shadows.
    ui::View tile = content.clipShape(shape).background(background);
    // The edge is a white gradient fading to nothing at the bottom. Hit testing is off here and on
    // the highlight, so these overlays don't take clicks meant for the content.
    if (l.edgeWidth > 0)
        tile = tile.overlay(shape.strokeBorder(ui::LinearGradient { ui::Gradient::colors({ ui::Color::white.opacity(dark ? 0.09 : 0.55),
                                                                                           ui::Color::white.opacity(0) }),
                                                                    ui::UnitPoint::top(), ui::UnitPoint::bottom() },
                                               ui::StrokeStyle { .lineWidth = l.edgeWidth })
                                .allowsHitTesting(false));
    // This layer is there in both states; only its opacity changes, between 0 and 0.05.
    tile = tile.overlay(shape.fill(ui::Color::white.opacity(l.highlightOpacity)).allowsHitTesting(false));
    return tile.shadow(ui::Color::black.opacity(l.outerShadowOpacity), l.outerShadowRadius, 0, l.outerShadowY)
        .shadow(ui::Color::black.opacity(l.outerSoftShadowOpacity), scaled(0.5, f), 0, scaled(0.25, f));
}

// Leaves the dock style field empty, so look() decides from the environment or the stored flag.
ui::View glanceSurface(ui::View content, double cornerRadius, bool isHighlighted, double glassStrength) {
    return GlanceSurface { std::move(content), cornerRadius, isHighlighted, glassStrength };
}

// Multipliers for the glass strength, the wash and the edge; 1.0 leaves a value as it is. The two
// dashboard treatments differ only in glass strength.
GlanceGlassChip::Factors GlanceGlassChip::factors(Treatment t) {
    switch (t) {
    case Treatment::standard: return { 1.0, 1.0, 1.0 };
    case Treatment::dashboardControl: return { 0.6, 0.65, 0.5 };
    case Treatment::dashboardScene: return { 0.4, 0.65, 0.5 };
    }
    // Reached only by a value outside the enumerators, which is drawn as standard.
    return { 1.0, 1.0, 1.0 };
}

GlanceGlassChip::Treatment GlanceGlassChip::effective(Treatment t, bool glass, ui::ColorScheme scheme) {
    return glass && isDarkScheme(scheme) ? t : Treatment::standard;
}

ui::View GlanceGlassChip::body(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto scheme = env.get<ui::ColorSchemeKey>();
    const bool glass = env.get<GlassEffectEnabledEnvironmentKey>();
    const Factors k = factors(effective(treatment, glass, scheme));
    const ui::RoundedRectangle shape(scaled(cornerRadius, pt.factor), ui::CornerStyle::continuous);
    // The edge factor also applies to an explicit edgeOpacity. A tinted chip without one, under
    // dashboardControl in the dark scheme with glass on, gets 0.16 * 0.5 = 0.08.
    const double edgeAlpha = (edgeOpacity ? *edgeOpacity : tint ? 0.16 : 0.08) * k.edge;
    const ui::ShapeStyle edgeStyle = tint ? ui::ShapeStyle(tint->opacity(edgeAlpha)) : ui::ShapeStyle(ui::primary.opacity(edgeAlpha));
    const ui::View edge = shape.strokeBorder(edgeStyle, ui::StrokeStyle { .lineWidth = glanceHairline(0.8, pt) }).allowsHitTesting(false);

    ui::View back;
    // Light without glass uses no glass layer: the wash lies at its own opacity over a translucent
    // white fill. The wash factor would be 1 here anyway, since effective() gives standard.
    if (!isDarkScheme(scheme) && !glass) {
        back = ui::ZStack({ shape.fill(ui::Color::white.opacity(0.55)), shape.fill(wash) });
    } else {
        const ui::View washLayer = shape.fill(wash.opacity(k.wash));
        const ui::View glassLayer = SteadyGlass { .cornerRadius = cornerRadius, .style = ui::GlassStyle::regular,
                                                  .isInteractive = false, .strength = k.glassStrength };
        // Later layers lie on top. washAboveGlass counts only while glass is on; a dark chip
        // without glass keeps its wash underneath.
        back = glass && washAboveGlass ? ui::ZStack({ glassLayer, washLayer }) : ui::ZStack({ washLayer, glassLayer });
    }
    return content.background(back).overlay(edge);
}

ui::View MicroLabel::body(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    ui::View label = ui::Text(ui::verbatim, text)
                         .font(glanceFont(size, weight, pt))
                         .tracking(glanceScaled(0.6 * nominalTracking, pt))
                         .foregroundStyle(color)
                         .lineLimit(1);
    if (!showsChevron) return label;
    // The chevron is set two points smaller than the text, 7 beside the default 9, in the same
    // weight and colour.
    return ui::HStack(ui::VerticalAlignment::center, glanceScaled(2.5, pt), {
        label,
        ui::Image::system("chevron.down").font(glanceFont(size - 2, weight, pt)).foregroundStyle(color),
    });
}

// The negative tracking grows with the size: at 35 it is -2.03 points before scaling. Long figures
// may shrink to 0.6 of the size, here 21 points.
ui::View HeroNumeral::body(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    return ui::Text(ui::verbatim, text)
        .font(glanceFont(size, ui::Weight::semibold, pt))
        .tracking(glanceScaled(-0.058 * size, pt))
        .foregroundStyle(color)
        .lineLimit(1)
        .minimumScaleFactor(0.6);
}

}
