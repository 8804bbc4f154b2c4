/*
 * Masks a scroll view so that its content fades at an end that hides some of it. The scroll view's
 * geometry callback feeds edges(), a changed result is stored as animated state, and body() builds
 * the mask from that state.
 */
#include "Tarnwick/SettingsCore/ScrollEdgeFade.hpp"

#include "Tarnwick/Island/IslandLayoutScale.hpp"

namespace tarnwick {

ScrollEdgeFadeModifier::ClippedEdges ScrollEdgeFadeModifier::edges(const ui::ScrollGeometry& g, ui::Axis axis) {
    const bool vertical = axis != ui::Axis::horizontal;
    const double position = vertical ? g.contentOffset.y + g.contentInsets.top : g.contentOffset.x + g.contentInsets.leading;
    const double overflow = vertical ? g.contentSize.height - g.containerSize.height : g.contentSize.width - g.containerSize.width;
    // With content 500 and container 300 the overflow is 200: position 1 fades the end, 100 fades
    // both and 199 fades the start.
    return { overflow > 2 && position > 2, overflow > 2 && position < overflow - 2 };
}

ui::View ScrollEdgeFadeModifier::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool vertical = axis != ui::Axis::horizontal;
    ui::ScrollView scroll = content;
    auto state = clippedEdges;
    // The caller's handler is kept and runs first. Wrapping happens on a copy of `content`, so
    // repeated body calls do not stack wrappers.
    const auto previous = scroll.onScrollGeometryChange;
    const ui::Axis along = axis;
    scroll.onScrollGeometryChange = [state, previous, along](const ui::ScrollGeometry& g) {
        if (previous) previous(g);
        const ClippedEdges e = edges(g, along);
        // Scrolling reports geometry often; stopping here avoids starting an animation when
        // neither end changed.
        if (e == state.get()) return;
        ui::withAnimation(ui::Animation::easeInOut(fadeAnimationDuration), [&] { state.set(e); });
    };
    const ClippedEdges now = clippedEdges.get();
    const ui::Color opaque = ui::Color::black;
    const auto fade = [&](bool hides, bool atStart) {
        // The mask works through alpha. An end that hides nothing gets two opaque stops, so its
        // strip keeps its size and simply stays solid.
        const ui::Color faded(0, 0, 0, hides ? 0 : 1);
        ui::Gradient g({ { (atStart ? faded : opaque).rgba, 0 }, { (atStart ? opaque : faded).rgba, 1 } });
        ui::LinearGradient linear { g, vertical ? ui::UnitPoint::top() : ui::UnitPoint::leading(),
                                    vertical ? ui::UnitPoint::bottom() : ui::UnitPoint::trailing() };
        const double l = length * f;
        return ui::View(linear).frame(vertical ? ui::height(l) : ui::width(l));
    };
    ui::Views parts { fade(now.top, true), ui::Rectangle().fill(opaque), fade(now.bottom, false) };
    ui::View mask = vertical ? ui::View(ui::VStack(0, parts)) : ui::View(ui::HStack(0, parts));
    return ui::View(std::move(scroll)).mask(mask);
}

ui::View scrollEdgeFade(ui::ScrollView scrollView, ui::Axis axis, double length) {
    return ScrollEdgeFadeModifier { std::move(scrollView), axis, length };
}

}
