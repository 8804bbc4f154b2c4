/*
 * Draws the music sample from fixed text and symbols, so no player is asked for anything. The body
 * reads the layout scale and colour scheme from the environment once and hands both to the helper
 * functions, which are plain functions and see no environment of their own. `isWide` picks between
 * artwork beside a column with a progress rail, and a small stack that leaves the rail out. Both
 * shapes then share one inset and one orange glow.
 */
#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Glances/GlanceWidgetDemoSamples.hpp"

namespace tarnwick {

namespace {

ui::View demoArtwork(double side, double radius, const IslandLayoutScale& pt) {
    const ui::RoundedRectangle shape(glanceScaled(radius, pt), ui::CornerStyle::continuous);
    const double s = glanceScaled(side, pt);
    // The symbol size comes from the unscaled `side`, since `glanceFont` is handed `pt` itself: a
    // side of 104 gives 30.16 and a side of 44 gives 12.76. Passing `s` would bring the scale in
    // twice. The border follows the frame so that it is laid over the final square.
    return shape
        .fill(ui::LinearGradient { ui::Gradient::colors({ ui::Color(1.0, 0.62, 0.3), ui::Color(0.93, 0.3, 0.47), ui::Color(0.45, 0.26, 0.8) }),
                                   ui::UnitPoint::topLeading(), ui::UnitPoint::bottomTrailing() })
        .overlay(ui::Image::system("music.note").font(glanceFont(0.29 * side, ui::Weight::semibold, pt)).foregroundStyle(ui::Color::white.opacity(0.85)))
        .frame(ui::size(s, s))
        .overlay(shape.strokeBorder(ui::primary.opacity(0.12), ui::StrokeStyle { .lineWidth = glanceHairline(0.5, pt) }))
        .shadow(ui::Color::black.opacity(0.18), glanceScaled(6, pt), 0, glanceScaled(3, pt));
}

ui::View demoTitleBlock(bool wide, ui::ColorScheme scheme, const IslandLayoutScale& pt) {
    // The line limit stands on the stack so that it covers title and artist alike; a second line
    // would push the controls below out of place.
    return ui::VStack(ui::HorizontalAlignment::leading, glanceScaled(2, pt), {
               ui::Text("Golden Hour Drive")
                   .font(glanceFont(wide ? 14 : 13, ui::Weight::semibold, pt))
                   .tracking(glanceScaled(-0.2, pt))
                   .foregroundStyle(glancePrimaryInk(scheme)),
               ui::Text("The Islanders").font(glanceFont(wide ? 12 : 11, ui::Weight::regular, pt)).foregroundStyle(glanceSecondaryInk(scheme)),
           })
        .lineLimit(1);
}

ui::View demoOutputDisc(ui::ColorScheme scheme, const IslandLayoutScale& pt) {
    const double s = glanceScaled(26, pt);
    return ui::Image::system("airplayaudio")
        .font(glanceFont(11, ui::Weight::semibold, pt))
        .foregroundStyle(glancePrimaryInk(scheme).opacity(0.85))
        .frame(ui::size(s, s))
        .background(ui::Circle().fill(ui::primary.opacity(0.09)));
}

ui::View demoTransport(bool wide, ui::ColorScheme scheme, const IslandLayoutScale& pt) {
    const double frame = glanceScaled(30, pt);
    // Each symbol sits in the same 30-point square, so the larger pause sign does not shift its
    // neighbours. The colour is set once on the row that holds them.
    const auto symbol = [&](const char* name, double size) {
        return ui::Image::system(name).font(glanceFont(size, ui::Weight::bold, pt)).frame(ui::size(frame, frame));
    };
    return ui::HStack(ui::VerticalAlignment::center, glanceScaled(wide ? 22 : 14, pt), {
               symbol("backward.fill", wide ? 15 : 13),
               symbol("pause.fill", wide ? 22 : 19),
               symbol("forward.fill", wide ? 15 : 13),
           })
        .foregroundStyle(glancePrimaryInk(scheme));
}

}

ui::View DemoNowPlaying::body(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto scheme = env.get<ui::ColorSchemeKey>();
    const bool dark = scheme == ui::ColorScheme::dark;
    ui::View content;
    if (isWide) {
        const ui::View progress = ui::VStack(ui::HorizontalAlignment::center, glanceScaled(5, pt), {
            DemoProgressRail { 0.36, { glancePrimaryInk(scheme).opacity(0.7) } },
            ui::HStack({ ui::Text("1:24"), ui::Spacer(), ui::Text("\u22122:31") })
                .font(glanceFont(9, ui::Weight::regular, pt).monospacedDigit())
                .foregroundStyle(glanceTertiaryInk(scheme)),
        });
        const ui::View column = ui::VStack(ui::HorizontalAlignment::leading, 0, {
            ui::HStack(ui::VerticalAlignment::top, glanceScaled(8, pt), { demoTitleBlock(true, scheme, pt), ui::Spacer(0), demoOutputDisc(scheme, pt) }),
            ui::Spacer(glanceScaled(4, pt)),
            demoTransport(true, scheme, pt).frame(ui::maxWidth(ui::infinity)),
            ui::Spacer(glanceScaled(4, pt)),
            progress,
        });
        content = ui::HStack(ui::VerticalAlignment::center, glanceScaled(14, pt), { demoArtwork(104, 16, pt), column });
    } else {
        // The small form passes false for `wide`, which selects the smaller fonts and the tighter
        // gap between the controls.
        content = ui::VStack(ui::HorizontalAlignment::leading, 0, {
            ui::HStack(ui::VerticalAlignment::top, 0, { demoArtwork(44, 10, pt), ui::Spacer(0), demoOutputDisc(scheme, pt) }),
            ui::Spacer(glanceScaled(6, pt)),
            demoTitleBlock(false, scheme, pt),
            ui::Spacer(glanceScaled(6, pt)),
            demoTransport(false, scheme, pt).frame(ui::maxWidth(ui::infinity)),
        });
    }
    const double inset = glanceScaled(isWide ? 14 : 12, pt);
    // The glow's centre lies left of the middle in both forms, on the side where the artwork
    // stands, and fades to clear at 150 or 110 points.
    const ui::RadialGradient glow { ui::Gradient::colors({ ui::Color::orange.opacity(dark ? 0.26 : 0.16), ui::Color::clear }),
                                    isWide ? ui::UnitPoint { 0.2, 0.5 } : ui::UnitPoint { 0.25, 0.25 }, 0, glanceScaled(isWide ? 150 : 110, pt) };
    // The background comes after the padding so that the glow also fills the margin.
    return content.padding(ui::Edge::horizontal, inset).padding(ui::Edge::vertical, inset).background(ui::View(glow));
}

}
