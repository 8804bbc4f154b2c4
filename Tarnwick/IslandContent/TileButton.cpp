/*
 * Draws a tile in three layers: the status line, the face that stacks icon, label and status line,
 * and the button that wraps the face with hover effects and a badge. The button owns the hover
 * state and passes it down, so the symbol tint and the status line brighten while the button
 * grows. Sizes are worked out without the layout factor in shape and metrics, and the body methods
 * multiply them by the factor from the environment.
 */
#include "Tarnwick/IslandContent/TileButton.hpp"

#include <algorithm>
#include <cmath>

#include "Tarnwick/Apps/AppIconCache.hpp"
#include "Tarnwick/Intents/IslandSiriContext.hpp"
#include "Tarnwick/Intents/IslandTileEntity.hpp"
#include "Tarnwick/PagesCore/TileIconView.hpp"
#include "Tarnwick/PagesCore/TilePickerServices.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"

namespace tarnwick {

namespace {
constexpr double progressBarWidth = 42;
}

ui::Animation tileHoverSpring() { return ui::Animation::spring(0.28, 0.7); }

TileStatusChannel::Shape TileStatusChannel::shape(const TileStatus& status, bool h) {
    const double lit = h ? 1.0 : 0.92;
    switch (status.kind) {
    // The width is a 32 point dash, a 4 point gap and a 4 point dot, 40 in all; the height of 4 is
    // the dot's, as the dash is drawn 2 high.
    case TileStatus::Kind::active: return { 32 + 4 + 4, 4, 32, lit, 0 };
    case TileStatus::Kind::idle: return { 22, 2, 22, lit, 0 };
    case TileStatus::Kind::progress: {
        const bool paused = status.isPaused;
        // A countdown at 0 (or one that is not a number) still shows a stub.
        const double fill = std::max(3.0, status.fraction * progressBarWidth);
        // At fraction 0.5 the fill is 21 of 42; 0.05 would give 2.1 and is raised to 3, and a
        // fraction above 1 stops at 42. A paused bar has a fill opacity of 0.56 whether hovered or
        // not.
        return { progressBarWidth, 3, std::isnan(fill) ? 3.0 : std::min(fill, progressBarWidth), paused ? 0.56 : lit, paused ? 0.2 : 0.18 };
    }
    }
    return {};
}

std::optional<TileStatusChannel::Glow> TileStatusChannel::glow(const TileStatus& status, bool h) {
    switch (status.kind) {
    case TileStatus::Kind::active: return Glow { h ? 0.78 : 0.52, h ? 4.0 : 2.0 };
    case TileStatus::Kind::idle: return std::nullopt;
    // Hover changes nothing here: a countdown's glow depends only on whether it is paused.
    case TileStatus::Kind::progress: return status.isPaused ? Glow { 0.16, 1 } : Glow { 0.35, 2 };
    }
    return std::nullopt;
}

ui::View TileStatusChannel::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const Shape s = shape(status, isHovered);
    const auto capsule = ui::Capsule(ui::CornerStyle::continuous);
    ui::View drawing;
    switch (status.kind) {
    case TileStatus::Kind::active:
        // The lengths drawn for the active and idle kinds repeat the numbers in shape, so the two
        // must change together.
        drawing = ui::HStack(ui::VerticalAlignment::center, scaled(4, f),
                             { capsule.fill(tint.opacity(s.fillOpacity)).frame(ui::size(scaled(32, f), scaled(2, f))),
                               ui::Circle().fill(tint.opacity(s.fillOpacity)).frame(ui::size(scaled(4, f), scaled(4, f))) });
        break;
    case TileStatus::Kind::idle: drawing = capsule.fill(tint.opacity(s.fillOpacity)).frame(ui::size(scaled(22, f), scaled(2, f))); break;
    case TileStatus::Kind::progress:
        drawing = ui::ZStack(ui::Alignment::leading, { capsule.fill(tint.opacity(s.trackOpacity)),
                                                       capsule.fill(tint.opacity(s.fillOpacity)).frame(ui::width(scaled(s.fillWidth, f))) })
                      .frame(ui::size(scaled(progressBarWidth, f), scaled(3, f)));
        break;
    }
    // Added after the switch, so one shadow call serves both glowing kinds; an idle line has no
    // glow and stays without a shadow.
    if (const auto g = glow(status, isHovered)) drawing = drawing.shadow(tint.opacity(g->opacity), scaled(g->radius, f));
    return drawing;
}

TileButtonFace::Metrics TileButtonFace::metrics(const Tile& tile, bool oneRow, bool balanced, double artworkScale) {
    const TileAppearance& a = tile.appearance;
    const bool withText = a.showLabel || a.showCapsule;
    Metrics m;
    m.symbolSize = withText ? (oneRow ? 28 : 21) : (oneRow ? 36 : 33);
    m.iconSide = withText ? (oneRow ? 46 : 34) : (oneRow ? 60 : 54);
    m.height = tile.isIconOnly() ? (oneRow ? 72 : 74) : (oneRow ? 90 : 88);
    m.verticalPadding = oneRow ? 6 : 10;
    // The factors multiply: an app tile in the balanced look gets 0.92 × 1.14, about 1.05, before
    // the artwork scale.
    m.iconScale = (balanced ? 0.92 : 1.0) * (tile.dynamicRole == TileDynamicRole::app ? 1.14 : 1.0) * artworkScale;
    return m;
}

ui::View TileButtonFace::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const ui::ColorScheme scheme = env.get<ui::ColorSchemeKey>();
    const Metrics m = metrics(tile, isOneRowLayout, usesBalancedMenuAppearance, artworkScale);
    const TileAppearance& a = tile.appearance;
    const ui::Color tint = colorFromHex(tile.tintHex);
    ui::Views column;
    if (a.showIcon) {
        // TileIconView is told it is not hovered; the face shows hover by raising the symbol's
        // opacity from 0.92 to 1 instead.
        ui::View icon = TileIconView { .tile = tile,
                                       .isPinned = isPinned,
                                       .isMuted = isMuted,
                                       .symbolSize = m.symbolSize,
                                       .symbolTint = tint.opacity(isHovered ? 1.0 : 0.92).rgba,
                                       .actionIconStyle = ActionIconStyle::current,
                                       .isHovered = false,
                                       .hoverAnimationEnabled = true,
                                       .shortcuts = &ShortcutIconStore::shared(),
                                       .icons = &AppIconCache::shared() }
                            .frame(ui::size(scaled(m.iconSide, f), scaled(m.iconSide, f)));
        column.push_back(tileIconShadow(std::move(icon), true, scheme, f, usesBalancedMenuAppearance).scaleEffect(m.iconScale));
    }
    if (a.showLabel)
        column.push_back(ui::Text(ui::verbatim, tile.label)
                             .font(ui::Font::system(scaled(13, f), ui::Weight::regular))
                             .foregroundStyle(ui::primary.opacity(0.92))
                             .lineLimit(1)
                             .truncation(ui::Truncation::tail));
    if (a.showCapsule) {
        // With a label above it, the status line is kept off by an 8 point spacer; without one, by
        // a 5 point clear strip. Both come on top of the column's own 4 point spacing.
        column.push_back(a.showLabel ? ui::View(ui::Spacer(scaled(8, f))) : ui::View(ui::Color::clear.frame(ui::height(scaled(5, f)))));
        column.push_back(TileStatusChannel { status, tint, isHovered });
    }
    // The tile takes the width its cell offers, but its height comes from metrics and not from
    // what the column holds.
    return ui::VStack(ui::HorizontalAlignment::center, 0.0, { ui::VStack(ui::HorizontalAlignment::center, scaled(4, f), std::move(column)) })
        .padding(ui::Edge::vertical, scaled(m.verticalPadding, f))
        .padding(ui::Edge::horizontal, scaled(5, f))
        .frame(ui::maxWidth(ui::infinity))
        .frame(ui::height(scaled(m.height, f)));
}

ui::View TileButton::body(const ui::Environment&) const {
    const bool hovered = isHovered.get();
    const ui::View face = TileButtonFace { .tile = tile,
                                           .status = status,
                                           .isPinned = isPinned,
                                           .isMuted = isMuted,
                                           .isHovered = hovered,
                                           .isOneRowLayout = isOneRowLayout,
                                           .usesBalancedMenuAppearance = usesBalancedMenuAppearance,
                                           .artworkScale = 1 };
    // Calling an unset std::function throws, so a tile without an action gets an empty one.
    const ui::View button = ui::View(ui::Button(face, action ? action : std::function<void()>([] {})))
                                .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
                                .accessibilityLabel(tile.label)
                                .brightness(hovered ? 0.06 : 0);
    // The badge lies over the button and outside its face: it grows with the tile, but the hover
    // brightness, set on the button alone, leaves it unchanged.
    ui::View stack = ui::ZStack(ui::Alignment::topTrailing, { button, badge ? badge() : ui::View() })
                         .scaleEffect(hovered ? 1.08 : 1.0)
                         .animation(tileHoverSpring(), hovered)
                         .onHover([state = isHovered](bool inside) { state.set(inside); });
    // Tiles with a dynamic role return here without the Siri entity; the rest carry one built from
    // their id and label.
    if (tile.dynamicRole) return stack;
    return islandSiriEntity(std::move(stack), IslandTileEntity(tile.id, tile.label).id, true);
}

}
