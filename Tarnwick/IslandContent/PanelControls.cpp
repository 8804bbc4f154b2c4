/*
 * Builds the small controls that panels share: a palette, buttons with a hover state, an icon
 * badge and an empty-state message, plus a helper that opens a system settings pane. Each view
 * reads the island's layout factor from its environment when it builds its body and sizes itself
 * by it. The buttons keep hover in view state, which their next body turns into stronger tints.
 */
#include "Tarnwick/IslandContent/PanelControls.hpp"

#include <algorithm>

#include "Foundation/TextFormat.hpp"
#include "Foundation/Url.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {
}

const ui::Color& PanelPalette::blue() {
    static const ui::Color c(0.4, 0.74, 1.0);
    return c;
}
const ui::Color& PanelPalette::green() {
    static const ui::Color c(0.4, 0.98, 0.68);
    return c;
}
const ui::Color& PanelPalette::amber() {
    static const ui::Color c(1.0, 0.78, 0.35);
    return c;
}
const ui::Color& PanelPalette::coral() {
    static const ui::Color c(1.0, 0.45, 0.45);
    return c;
}

double panelPixelAligned(double width, double factor, double displayScale) {
    if (factor == 1) return width;
    // Works in device pixels and keeps at least one, so a hairline survives a small factor: 0.5 at
    // factor 1.3 on scale 2 is 1.3 pixels, rounded to 1, giving 0.5 points. `displayScale` must be
    // positive, as it is the divisor.
    return std::max(1.0, roundHalfAwayFromZero(width * factor * displayScale)) / displayScale;
}

ui::ShapeStyle panelOpacity(const ui::ShapeStyle& style, double opacity) {
    // A style holds one of several kinds, and only plain colours and hierarchical styles can be
    // faded here. Another kind comes back unchanged, so a button tinted with it shows no hover
    // difference.
    if (const auto* c = std::get_if<platform::Color>(&style.value)) return ui::Color(c->multipliedAlpha(opacity));
    if (const auto* h = std::get_if<ui::HierarchicalStyle>(&style.value)) return h->opacity(opacity);
    return style;
}

ui::View PanelCommandButton::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool hover = hovering.get();
    // The hover callback captures a copy of the state, not `this`, because the view value may be
    // gone by the time the pointer enters or leaves.
    const auto state = hovering;
    const ui::View face = ui::HStack(ui::VerticalAlignment::center, 6 * f,
                                     { ui::Image::system(icon).font(ui::Font::system(scaled(10, f), ui::Weight::bold)),
                                       ui::Text(label).font(ui::Font::system(scaled(11, f), ui::Weight::medium)).lineLimit(1) })
                              .foregroundStyle(panelOpacity(tint, hover ? 1.0 : 0.84))
                              .frame(ui::maxWidth(ui::infinity))
                              .padding(ui::Edge::vertical, 6 * f)
                              .background(ui::RoundedRectangle(8 * f, ui::CornerStyle::continuous).fill(panelOpacity(tint, hover ? 0.2 : 0.12)));
    // The face already draws its own background and hover look, so the plain style keeps the
    // button from adding its own chrome.
    return ui::View(ui::Button(face, action))
        .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
        .accessibilityLabel(label)
        .onHover([state](bool inside) { state.set(inside); });
}

ui::View PanelLinkButton::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool hover = hovering.get();
    const auto state = hovering;
    const ui::View face = ui::HStack(ui::VerticalAlignment::center, 5 * f,
                                     { ui::Image::system(icon).font(ui::Font::system(scaled(10, f), ui::Weight::semibold)) })
                              .foregroundStyle(ui::primary.opacity(hover ? 1.0 : 0.78))
                              .padding(ui::Edge::horizontal, 6 * f)
                              .frame(ui::height(scaled(23, f)));
    // The face shows only the icon, so the label reaches the user through accessibility alone.
    return ui::View(ui::Button(face, action))
        .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
        .accessibilityLabel(label)
        .onHover([state](bool inside) { state.set(inside); });
}

ui::View PanelIconBadge::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    // The symbol's size follows the already scaled side, so it must not be scaled again: a side of
    // 50 gives a font of 21.
    const double side = scaled(size, f);
    return ui::Image::system(systemImage)
        .font(ui::Font::system(0.42 * side, ui::Weight::bold))
        .foregroundStyle(tint)
        .frame(ui::size(side, side));
}

ui::View PanelEmptyState::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    // The unlimited frame takes all the space offered, which centres the message in its panel.
    return ui::VStack(ui::HorizontalAlignment::center, 6 * f,
                      { ui::Image::system(systemImage)
                            .font(ui::Font::system(scaled(18, f), ui::Weight::semibold))
                            .foregroundStyle(ui::primary.opacity(0.35)),
                        ui::Text(message).font(ui::Font::system(scaled(12, f))).foregroundStyle(ui::primary.opacity(0.5)) })
        .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity));
}

ui::View EmptyPanelBody::body(const ui::Environment&) const { return PanelEmptyState { "minus.circle", "Empty slot" }; }

void openSystemSettingsPane(const std::string& pane) {
    const std::string address = systemSettingsScheme + pane;
    // An address that doesn't parse is dropped before any service is touched. The installed check
    // must come before `current()`, and the workspace may still be null. The result of opening is
    // discarded, so callers get no sign of failure.
    if (!Url::parse(address)) return;
    if (!platform::Services::isInstalled()) return;
    if (const auto& workspace = platform::Services::current().workspace) (void)workspace->open(address);
}

}
