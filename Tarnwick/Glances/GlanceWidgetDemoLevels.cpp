/*
 * Builds the sample battery tile from fixed figures and the level tile from a given value. Each
 * body reads the layout scale and colour scheme from the environment, then picks a compact or a
 * wide form by isWide. The compact form centres a large figure over its captions and overlays a
 * DemoStrip at the bottom. The wide form is built inside a GeometryReader, since demoWideFill
 * needs the tile's width to draw a share of it. The wide layers are stacked from back to front, so
 * the fill has to be added before the text.
 */
#include <cmath>

#include "Foundation/TextFormat.hpp"
#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Glances/GlanceWidgetDemoSamples.hpp"

namespace tarnwick {

// Both branches return exactly two colours, the lighter first. DemoBattery::body reads entries 0
// and 1 without a size check, so neither branch may return fewer.
std::vector<ui::Color> batteryGreens(ui::ColorScheme scheme) {
    if (scheme == ui::ColorScheme::dark) return { ui::Color(0.227, 0.82, 0.373), ui::Color(0.157, 0.651, 0.282) };
    return { ui::Color(0.118, 0.502, 0.227), ui::Color(0.071, 0.345, 0.153) };
}

// The value is a fraction and halves round away from zero: 0.125 becomes 12.5 and then "13%".
// Nothing is clamped, so 1.5 gives "150%".
std::string DemoLevel::percentText(double value) {
    const double v = value * 100;
    // The test looks at the product, so a finite value that overflows when multiplied is caught
    // too. It has to come before the cast, because converting NaN, infinity or a number beyond the
    // range of long long is undefined; 1e15 lies well within that range.
    if (!std::isfinite(v) || std::abs(v) > 1e15) return "\u2014";
    return std::to_string(static_cast<long long>(roundHalfAwayFromZero(v))) + "%";
}

namespace {

// The glyph is padded before it is overlaid, which puts the 7-point gap between it and the top
// trailing corner.
ui::View demoCornerOverlay(ui::View content, const std::string& glyph, const IslandLayoutScale& pt) {
    return content.overlay(DemoCornerGlyph { glyph }.padding(glanceScaled(7, pt)), ui::Alignment::topTrailing);
}

// A fill of `share` of the width from top to bottom in two colours, with a 2-point line on its trailing edge.
ui::Views demoWideFill(double share, double W, const ui::Color& top, const ui::Color& bottom, const ui::Color& edge, const IslandLayoutScale& pt) {
    // W is a proxy width and already scaled, so only the line's own sizes go through glanceScaled.
    // The line starts half its width before the boundary: with share 0.82, W 300 and a scale of 1,
    // the fill ends at 246 and the line covers 245 to 247. The offset counts from the leading
    // edge, so the ZStack around these views must align leading.
    return {
        ui::View(ui::LinearGradient { ui::Gradient::colors({ top, bottom }), ui::UnitPoint::top(), ui::UnitPoint::bottom() })
            .frame(ui::width(share * W)),
        ui::Rectangle().fill(edge).frame(ui::width(glanceScaled(2, pt))).offset(share * W - glanceScaled(1, pt), 0),
    };
}

}

ui::View DemoBattery::body(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto scheme = env.get<ui::ColorSchemeKey>();
    const bool dark = scheme == ui::ColorScheme::dark;
    const auto greens = batteryGreens(scheme);
    ui::View form;
    if (!isWide) {
        // The bottom padding goes on before the strip is overlaid, so the text centres in the
        // space above and the strip lies in the 13 points kept free.
        form = ui::VStack(ui::HorizontalAlignment::center, glanceScaled(4, pt), {
                   DemoHero { "82%", 38, glancePrimaryInk(scheme) },
                   DemoMicro { "1H 12M", 9.5, ui::Weight::regular, 1.1, glanceSecondaryInk(scheme) },
                   DemoMicro { "CHARGING", 9, ui::Weight::medium, 1.2, greens[1] }.padding(ui::Edge::top, glanceScaled(4, pt)),
               })
                   .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity))
                   .padding(ui::Edge::bottom, glanceScaled(13, pt))
                   .overlay(DemoStrip { 0.82, greens }, ui::Alignment::bottom);
    } else {
        form = ui::GeometryReader([pt, scheme, dark, greens](const ui::GeometryProxy& proxy) -> ui::View {
                   const double W = proxy.size().width;
                   // White text stands on this fill in both schemes, and the light scheme makes it
                   // nearly opaque. The time on the right uses scheme inks instead.
                   ui::Views layers = demoWideFill(0.82, W, greens[0].opacity(dark ? 0.38 : 0.95), greens[1].opacity(dark ? 0.28 : 0.92),
                                                   greens[1].opacity(0.7), pt);
                   layers.push_back(ui::HStack({
                                        ui::VStack(ui::HorizontalAlignment::leading, glanceScaled(3, pt), {
                                            DemoHero { "82%", 52, ui::Color::white },
                                            DemoMicro { "CHARGING", 9.5, ui::Weight::medium, 1.3, ui::Color::white.opacity(0.85) },
                                        }),
                                        ui::Spacer(glanceScaled(8, pt)),
                                        ui::VStack(ui::HorizontalAlignment::trailing, glanceScaled(4, pt), {
                                            ui::Text("1h 12m")
                                                .font(glanceFont(22, ui::Weight::semibold, pt).monospacedDigit())
                                                .tracking(glanceScaled(-0.8, pt))
                                                .foregroundStyle(glancePrimaryInk(scheme)),
                                            DemoMicro { "REMAINING", 9.5, ui::Weight::regular, 1.1, glanceSecondaryInk(scheme) },
                                        }),
                                    })
                                        .padding(ui::Edge::horizontal, glanceScaled(20, pt)));
                   // The inner frame sizes the bar; the outer one stretches across the tile only
                   // to push it to the trailing edge.
                   layers.push_back(ui::RoundedRectangle(glanceScaled(3, pt), ui::CornerStyle::continuous)
                                        .fill(ui::primary.opacity(0.14))
                                        .frame(ui::size(glanceScaled(5, pt), glanceScaled(34, pt)))
                                        .frame(ui::maxWidth(ui::infinity), ui::Alignment::trailing));
                   ui::Views ticks;
                   // Each tick is centred in one of ten equal slots. At W 300 and a scale of 1,
                   // tick 8 stands at 16 + 0.85 * 268 = 243.8, still on the fill that ends at 246,
                   // while tick 9 stands at 270.6 and takes the faint style.
                   for (int i = 0; i < 10; ++i)
                       ticks.push_back(ui::Rectangle()
                                           .fill(i <= 8 ? ui::ShapeStyle(ui::Color::white.opacity(0.5)) : ui::ShapeStyle(ui::primary.opacity(0.1)))
                                           .frame(ui::size(glanceScaled(1, pt), glanceScaled(5, pt)))
                                           .frame(ui::maxWidth(ui::infinity))
                                           .id(std::size_t(i)));
                   return ui::ZStack(ui::Alignment::leading, std::move(layers))
                       .overlay(ui::HStack(ui::VerticalAlignment::center, 0, std::move(ticks))
                                    .padding(ui::Edge::horizontal, glanceScaled(16, pt))
                                    .padding(ui::Edge::bottom, glanceScaled(7, pt)),
                                ui::Alignment::bottom);
               });
    }
    return demoCornerOverlay(ui::Group({ form }), "battery.25percent", pt);
}

ui::View DemoLevel::body(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto scheme = env.get<ui::ColorSchemeKey>();
    const std::string percent = percentText(value);
    if (!isWide) {
        const ui::View column = ui::VStack(ui::HorizontalAlignment::center, glanceScaled(4, pt), {
                                    DemoHero { percent, 38, glancePrimaryInk(scheme) },
                                    DemoMicro { label, 9, ui::Weight::medium, 1.2, labelColor },
                                })
                                    .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity))
                                    .padding(ui::Edge::bottom, glanceScaled(13, pt));
        return demoCornerOverlay(column, glyph, pt).overlay(DemoStrip { value, colors }, ui::Alignment::bottom);
    }
    // The sample view always hands two colours; fewer repeat the last (clear without any).
    const ui::Color first = colors.empty() ? ui::Color::clear : colors[0];
    const ui::Color second = colors.size() > 1 ? colors[1] : first;
    // The share sets a width and an offset, so NaN or infinity becomes an empty fill while
    // percentText supplies the dash.
    const double share = std::isfinite(value) ? value : 0;
    // Local copies let the closure capture strings rather than this, so it doesn't depend on the
    // view still existing when the reader runs it.
    const std::string wide = wideLabel, symbol = glyph;
    return ui::GeometryReader([=](const ui::GeometryProxy& proxy) -> ui::View {
        ui::Views layers = demoWideFill(share, proxy.size().width, first.opacity(0.38), second.opacity(0.28), second.opacity(0.7), pt);
        layers.push_back(ui::HStack({
                             ui::VStack(ui::HorizontalAlignment::leading, glanceScaled(3, pt), {
                                 DemoHero { percent, 52, glancePrimaryInk(scheme) },
                                 DemoMicro { wide, 9.5, ui::Weight::medium, 1.3, glanceSecondaryInk(scheme) },
                             }),
                             ui::Spacer(glanceScaled(8, pt)),
                             DemoCornerGlyph { symbol },
                         })
                             .padding(ui::Edge::horizontal, glanceScaled(20, pt)));
        return ui::ZStack(ui::Alignment::leading, std::move(layers));
    });
}

}
