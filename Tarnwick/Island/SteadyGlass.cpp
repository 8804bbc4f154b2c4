/*
 * Draws glass plates in two ways, chosen by the glass switch in the environment. With glass on,
 * SteadyGlass hands its scaled radius and clamped strength to NativeSteadyGlass, which hosts a
 * platform view and brings it up to date through configure(). With glass off it draws a flat shape
 * from flatPlate(). GlassMaterialSurface makes the same choice between a material and a plain
 * colour.
 */
#include "Tarnwick/Island/SteadyGlass.hpp"

#include <algorithm>
#include <cmath>

#include "UI/UI.hpp"

namespace tarnwick {

double clampedGlassStrength(double strength) {
    // Written as a negated test so that NaN also gives 0.
    if (!(strength > 0)) return 0;
    return std::min(strength, 1.0);
}

std::optional<SteadyGlass::Flat> SteadyGlass::flatPlate() const {
    const double s = clampedGlassStrength(strength);
    if (s <= 0.001) return std::nullopt;
    // An explicit fill wins over the tint; with neither, the plate is a level 1 gray at alpha 0.07
    // for clear glass or 0.1 otherwise.
    const ui::Color color = flatFill ? *flatFill
                          : tint     ? *tint
                                     : ui::Color::gray(1, style == ui::GlassStyle::clear ? 0.07 : 0.1);
    return Flat { color, s };
}

ui::View SteadyGlass::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    if (env.get<GlassEffectEnabledEnvironmentKey>())
        return NativeSteadyGlass { cornerRadius * f, style, tint, isInteractive, clampedGlassStrength(strength) };
    const auto flat = flatPlate();
    if (!flat) return ui::View();
    // The primary colour of the scheme, when neither a fill nor a tint is given.
    const bool primary = !flatFill && !tint;
    // Without a fill or tint, the scheme's primary colour replaces the gray from flatPlate(), at
    // the same alphas. Strength is applied separately: regular glass at strength 0.5 is a 0.1 fill
    // drawn at opacity 0.5.
    const ui::ShapeStyle fill = primary ? ui::ShapeStyle(ui::primary.opacity(style == ui::GlassStyle::clear ? 0.07 : 0.1))
                                        : ui::ShapeStyle(flat->color);
    return ui::RoundedRectangle(cornerRadius * f, ui::CornerStyle::continuous).fill(fill).opacity(flat->opacity);
}

void NativeSteadyGlass::configure(ui::GlassPlatformView& view) const {
    if (view.style() != style) view.setStyle(style);
    if (view.cornerRadius() != cornerRadius) view.setCornerRadius(cornerRadius);
    if (view.tint() != tint) view.setTint(tint);
    if (ui::glassTakesInteractiveFlag() && view.isInteractive() != isInteractive) view.setInteractive(isInteractive);
    const double s = clampedGlassStrength(strength);
    if (view.alpha() != s) view.setAlpha(s);
    // The same limit as in flatPlate(), so a plate vanishes at the same strength with glass on or
    // off.
    const bool hidden = s <= 0.001;
    if (view.isHidden() != hidden) view.setHidden(hidden);
}

ui::View NativeSteadyGlass::body(const ui::Environment&) const {
    ui::PlatformViewHost host;
    host.make = [](const std::shared_ptr<void>&) {
        auto view = std::make_shared<ui::GlassPlatformView>();
        view->setName("NativeSteadyGlass");
        return view;
    };
    // The closure holds its own copy of the settings, since this struct may be gone when the host
    // updates. The cast relies on make above having created a GlassPlatformView.
    host.update = [self = *this](ui::PlatformView& view, const ui::Environment&) {
        self.configure(static_cast<ui::GlassPlatformView&>(view));
    };
    return host;
}

ui::View GlassMaterialSurface::body(const ui::Environment& env) const {
    if (env.get<GlassEffectEnabledEnvironmentKey>()) return ui::GlassEffectView::material(material).clipShape(outline);
    return outline.fill(ui::ShapeStyle(fallback));
}

}
