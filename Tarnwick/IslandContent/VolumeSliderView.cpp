/*
 * Draws a level bar and turns presses and drags on it into levels from 0 to 1. The bar never
 * changes its own value: it reports each level through onChange and draws whatever value its owner
 * passes next. The only state it keeps is whether a drag is in progress.
 */
#include "Tarnwick/IslandContent/VolumeSliderView.hpp"

#include <algorithm>
#include <cmath>

#include "Tarnwick/Island/IslandLayoutScale.hpp"

namespace tarnwick {

namespace {
}

double VolumeSliderView::level(double x, double width) {
    // An x of 30 on a width of 120 gives 0.25. On a zero width, a positive x divides to infinity
    // and returns 1, while 0 / 0 returns 0.
    const double v = x / width;
    // A bar of no width, or a position that is not a number, reads as empty.
    if (!std::isfinite(v)) return x > 0 && width == 0 ? 1.0 : 0.0;
    return std::clamp(v, 0.0, 1.0);
}

// Even a level of 0 keeps a 4 point stub visible; 0.5 on a width of 120 gives 60.
double VolumeSliderView::fillWidth(double value, double width) { return std::max(4.0, value * width); }

ui::View VolumeSliderView::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const double shown = value;
    const bool dimmed = isDimmed;
    const auto dragging = isDragging;
    const auto report = onChange;
    const ui::View bar = ui::GeometryReader([=](const ui::GeometryProxy& proxy) {
        // The width and the pointer's x are both unscaled, so level divides like by like.
        const double width = unscaled(proxy.size().width, f);
        const ui::LinearGradient fill = dimmed
            ? ui::LinearGradient { ui::Gradient::colors({ ui::Color(ui::hierarchicalColor(0, env.get<ui::ColorSchemeKey>())).opacity(0.25),
                                                          ui::Color(ui::hierarchicalColor(0, env.get<ui::ColorSchemeKey>())).opacity(0.15) }),
                                   ui::UnitPoint::leading(), ui::UnitPoint::trailing() }
            : ui::LinearGradient { ui::Gradient::colors({ ui::Color(0.4, 0.74, 1.0), ui::Color(0.55, 0.85, 0.98) }), ui::UnitPoint::leading(),
                                   ui::UnitPoint::trailing() };
        // A minimum drag distance of zero makes a plain press count. The fill follows the pointer
        // without animation during a drag and eases over 0.15 s otherwise.
        return ui::View(ui::ZStack(ui::Alignment::leading,
                                   { ui::Capsule(ui::CornerStyle::continuous).fill(ui::primary.opacity(0.1)),
                                     ui::Capsule(ui::CornerStyle::continuous).fill(fill).frame(ui::width(scaled(fillWidth(shown, width), f))) }))
            .frame(ui::size(proxy.size().width, proxy.size().height), ui::Alignment::leading)
            .animation(dragging.get() ? std::nullopt : std::optional(ui::Animation::easeOut(0.15)), shown)
            .contentShape(ui::Rectangle())
            .gesture(ui::DragGesture(0)
                         .onChanged([dragging, report, f, width](const ui::GestureValue& v) {
                             if (!dragging.get()) dragging.set(true);
                             if (report) report(level(unscaled(v.location.x, f), width));
                         })
                         .onEnded([dragging](const ui::GestureValue&) { dragging.set(false); }));
    });
    return bar.frame(ui::height(scaled(6, f)));
}

}
