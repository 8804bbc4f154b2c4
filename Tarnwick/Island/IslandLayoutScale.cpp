/*
 * Applies the island's layout factor in two ways: fonts are made at the multiplied size, while
 * system controls are laid out at natural size and then magnified. For controls, the layout
 * converts sizes between the two scales.
 */
#include "Tarnwick/Island/IslandLayoutScale.hpp"

#include "UI/UI.hpp"

namespace tarnwick {

ui::View IslandFontModifier::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    return content.font(ui::Font::system(pointSize(font, f), font.weight, font.design));
}

ui::View islandFont(ui::View content, const IslandFont& font) { return IslandFontModifier { std::move(content), font }; }

Size IslandScaledControlLayout::sizeThatFits(const ui::ProposedSize& proposal, const ui::LayoutSubviews& subviews) const {
    if (subviews.empty()) return {};
    // At a factor of 1.25 a proposed width of 100 reaches the control as 80, and its answer of 60
    // is reported as 75. A dimension left open stays open.
    const auto divided = [this](std::optional<double> v) { return v ? std::optional<double>(*v / factor) : std::nullopt; };
    const Size inner = subviews.front().sizeThatFits(ui::ProposedSize(divided(proposal.width), divided(proposal.height)));
    return { inner.width * factor, inner.height * factor };
}

void IslandScaledControlLayout::placeSubviews(const Rect& bounds, const ui::ProposedSize&, const ui::LayoutSubviews& subviews) const {
    if (subviews.empty()) return;
    subviews.front().place({ bounds.midX(), bounds.midY() }, ui::UnitPoint::center(),
                           ui::ProposedSize(bounds.width() / factor, bounds.height() / factor));
}

ui::View IslandScaledControl::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    // At a factor of 1 the content needs no wrapper.
    if (f == 1) return content;
    // The scale is reset inside, or island views in the control would be enlarged twice.
    return ui::CustomLayout(IslandScaledControlLayout(f),
                            { content.environment<IslandLayoutScaleKey>(IslandLayoutScale {}).scaleEffect(f) });
}

ui::View islandScaledControl(ui::View content) { return IslandScaledControl { std::move(content) }; }

}
