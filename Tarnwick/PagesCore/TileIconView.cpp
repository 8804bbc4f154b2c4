/*
 * Turns a tile's action and live state into the view drawn for it. TileIconView picks an image by
 * action kind: an application's or shortcut's own icon when one is at hand, else a symbol built by
 * ActionSymbolView. The free functions work out that symbol's name, size, weight and colour from
 * the icon style, plus the badge and low-power tint, and keep no state besides the variant table
 * built on first use. A missing shortcut icon starts the store's load from the view, and observing
 * the store and the cache lets the icon replace the symbol later.
 */
#include "Tarnwick/PagesCore/TileIconView.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"

#include <algorithm>
#include <map>

#include "Tarnwick/Apps/AppIconCache.hpp"
#include "Tarnwick/PagesCore/TilePickerServices.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "UI/ViewTask.hpp"

namespace tarnwick {

namespace {

using Kind = TileAction::Kind;

// The same pairs keyed from either side. An entry goes into both maps or neither, so each map
// stays the inverse of the other.
struct VariantMaps {
    std::map<std::string, std::string> filledForOutline;
    std::map<std::string, std::string> outlineForFilled;
};

// Built once: only the pairs the symbol table can draw both ways.
const VariantMaps& variantMaps() {
    // The lambda runs on the first call only, so the symbol table is asked once and later calls
    // just return the finished maps.
    static const VariantMaps maps = [] {
        const std::pair<const char*, const char*> pairs[] = {
            { "rectangle.3.group", "rectangle.3.group.fill" }, { "folder", "folder.fill" }, { "pin", "pin.fill" },
            { "pin.slash", "pin.slash.fill" }, { "speaker", "speaker.fill" }, { "speaker.slash", "speaker.slash.fill" },
            { "bell", "bell.fill" }, { "moon", "moon.fill" }, { "lock", "lock.fill" }, { "key", "key.fill" },
            { "key.horizontal", "key.horizontal.fill" },
        };
        VariantMaps m;
        const auto& table = ui::SymbolTable::shared();
        for (const auto& [outline, filled] : pairs)
            if (table.contains(outline) && table.contains(filled)) {
                m.filledForOutline[outline] = filled;
                m.outlineForFilled[filled] = outline;
            }
        return m;
    }();
    return maps;
}

bool isWiFiSymbol(const std::string& name) { return name == "wifi" || name == "wifi.slash" || name == "wifi.exclamationmark"; }


// Finishes as soon as the load has been started. The store holds the running load itself, so it
// does not depend on the view task that called this.
Task<> loadShortcutList(ShortcutIconStore* store) {
    store->loadIfNeeded();
    co_return;
}

// The bitmap fits the space its container offers and keeps its proportions. The symbol size, tint
// and icon style of the tile have no effect on it.
ui::View iconImage(const platform::Bitmap& image) {
    return ui::Image(image, 2).resizable().interpolation(ui::Interpolation::high).scaledToFit();
}

}

std::string actionSymbolName(const std::string& name, ActionIconStyle style) {
    const auto& maps = variantMaps();
    // For the current style this picks the outline map, but the next line returns before it is
    // used. With layered graphite "pin.slash" becomes "pin.slash.fill", with quiet accent
    // "pin.fill" becomes "pin", and "wifi", which has no pair, comes back unchanged.
    const auto& map = style == ActionIconStyle::layeredGraphite ? maps.filledForOutline : maps.outlineForFilled;
    if (style == ActionIconStyle::current) return name;
    const auto it = map.find(name);
    return it == map.end() ? name : it->second;
}

double actionSymbolStyledSize(const std::string& name, double size, bool usesBalancedMetrics) {
    double k = 1;
    if (usesBalancedMetrics) {
        if (name == "rectangle.3.group" || name == "rectangle.3.group.fill") k = 0.92;
        else if (name == "lock" || name == "lock.fill") k = 1.1;
        else if (isWiFiSymbol(name)) k = 0.96;
    }
    return size * 0.9 * k;
}

ui::Weight actionSymbolStyledWeight(const std::string& name, ActionIconStyle style, bool usesBalancedMetrics) {
    // Checked before the style, so balanced Wi-Fi symbols stay regular even in layered graphite,
    // where the others are medium.
    if (usesBalancedMetrics && isWiFiSymbol(name)) return ui::Weight::regular;
    return style == ActionIconStyle::layeredGraphite ? ui::Weight::medium : ui::Weight::regular;
}

// The order of the tests is the priority: a preserved tint beats everything, then the quiet
// accent's Wi-Fi blue, then a grey that is light on dark and dark on light. Without preservesTint
// the caller's tint is ignored.
platform::Color actionSymbolStyleColor(ActionIconStyle style, const platform::Color& tint, bool preservesTint,
                                       bool usesWiFiAccent, ui::ColorScheme scheme) {
    const bool dark = scheme == ui::ColorScheme::dark;
    if (preservesTint) return tint;
    if (style == ActionIconStyle::quietAccent && usesWiFiAccent)
        return dark ? platform::Color::rgb(0.36, 0.68, 1.0) : platform::Color::rgb(0.16, 0.47, 0.82);
    return platform::Color::white(dark ? 0.84 : 0.32);
}

ui::View bluetoothLogo(double side, const ui::ShapeStyle& style) {
    // The rune: a vertical stem with two arrowheads on its right and the two strokes that cross it.
    const ui::Shape rune([](const Rect& r) {
        // Maps fractions of the frame to points in it, so the rune keeps its shape at any size.
        const auto at = [&](double x, double y) { return Point { r.minX() + x * r.size.width, r.minY() + y * r.size.height }; };
        platform::Path p;
        // One open line of five segments: down across the stem, back to its foot, up the stem, out
        // to the upper right and down across again. Being unbroken, it gets joins at the corners
        // and caps only at the two left ends.
        p.moveTo(at(0.29, 0.31));
        p.lineTo(at(0.71, 0.69));
        p.lineTo(at(0.5, 0.88));
        p.lineTo(at(0.5, 0.12));
        p.lineTo(at(0.71, 0.31));
        p.lineTo(at(0.29, 0.69));
        return p;
    });
    platform::StrokeStyle stroke;
    stroke.lineWidth = side * 0.095;
    stroke.cap = platform::LineCap::round;
    stroke.join = platform::LineJoin::round;
    return rune.stroke(style, stroke).frame(ui::size(side, side));
}

// The current style uses the tint and name as given, while the other styles go through the helpers
// above. The size is settled in unscaled units first and multiplied by the layout factor last.
ui::View ActionSymbolView::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool effects = hoverAnimationEnabled && !env.get<ui::ReduceMotionKey>();
    const bool current = style == ActionIconStyle::current;
    const double styledSize = actionSymbolStyledSize(name, size, usesBalancedMetrics);
    const platform::Color color =
        current ? tint : actionSymbolStyleColor(style, tint, preservesTint, usesWiFiAccent, env.get<ui::ColorSchemeKey>());

    ui::View drawn;
    if (usesBluetoothLogo) {
        // The logo is drawn 1.19 times the symbol size. At size 18, before the layout factor, that
        // is 21.42 in the current style and 19.278 in the others, provided the name has no
        // balanced correction.
        drawn = bluetoothLogo(scaled((current ? size : styledSize) * 1.19, f), ui::ShapeStyle(color));
    } else if (current) {
        drawn = ui::Image::system(name).font(ui::Font::system(scaled(size, f), ui::Weight::semibold)).foregroundStyle(color);
    } else {
        const auto mode = style == ActionIconStyle::layeredGraphite ? ui::SymbolRenderingMode::hierarchical : ui::SymbolRenderingMode::monochrome;
        drawn = ui::Image::system(actionSymbolName(name, style))
                    .environment<ui::SymbolRenderingModeKey>(mode)
                    .font(ui::Font::system(scaled(styledSize, f), actionSymbolStyledWeight(name, style, usesBalancedMetrics)))
                    .foregroundStyle(color);
    }
    if (effects) drawn = drawn.symbolEffect(ui::SymbolEffect::bounce, hoverBounceTrigger.get());
    // The handler takes its own copy of the trigger and so does not refer to this view value. Only
    // a change from not hovered to hovered raises the count, which sets off the bounce; leaving
    // the tile does nothing.
    const auto trigger = hoverBounceTrigger;
    return drawn.onChange(isHovered, [trigger, effects](const bool& was, const bool& now) {
        if (!was && now && effects) trigger.set(trigger.get() + 1);
    });
}

TileBadgeMetrics tileBadgeMetrics(bool usesBalancedActionMetrics, ActionIconStyle style, double factor) {
    // The smaller badge needs both balanced metrics and a styled look; the current style keeps the
    // larger one. The corner radius is half the unscaled minimum side, 7 of 14 or 8.5 of 17, and
    // is the one field returned without the factor.
    const bool compact = usesBalancedActionMetrics && style != ActionIconStyle::current;
    const double f = factor;
    return TileBadgeMetrics {
        .fontSize = scaled(compact ? 8 : 9.5, f),
        .horizontalInset = scaled(compact ? 3 : 4, f),
        .minimumSide = scaled(compact ? 14 : 17, f),
        .cornerRadius = compact ? 7 : 8.5,
        .offset = compact ? Point { scaled(8, f), scaled(-6, f) } : Point { scaled(9, f), scaled(-7, f) },
    };
}

std::optional<std::string> tileBadgeText(std::int64_t count) {
    if (count < 1) return std::nullopt;
    // Larger counts are capped without a plus sign, so 250 reads "99".
    return std::to_string(std::min<std::int64_t>(count, 99));
}

// In the styled looks the yellow beats a caller's tint while the mode is on. In the current style
// the caller's tint comes first, then yellow, then the tile's colour.
platform::Color tileLowPowerTint(const platform::Color& tileColor, const std::optional<platform::Color>& symbolTint,
                                 bool isLowPowerMode, ActionIconStyle style) {
    if (isLowPowerMode && style != ActionIconStyle::current) return lowPowerYellow;
    if (symbolTint) return *symbolTint;
    return isLowPowerMode ? lowPowerYellow : tileColor;
}

// Shared by every symbol branch of body. The Bluetooth logo replaces the symbol only while the
// tile still carries its kind's default image, so a symbol chosen for the tile is drawn as chosen.
ui::View TileIconView::symbol(const std::string& name, const platform::Color& tint, bool preservesTint) const {
    const Kind kind = tile.action.kind;
    return ui::View(ActionSymbolView {
        .name = name,
        .size = symbolSize,
        .tint = tint,
        .style = actionIconStyle,
        .preservesTint = preservesTint,
        .usesWiFiAccent = kind == Kind::openWiFiPanel,
        .usesBluetoothLogo = kind == Kind::openBluetoothPanel && tile.systemImage == TileAction::defaultSystemImage(kind),
        .isHovered = isHovered,
        .hoverAnimationEnabled = hoverAnimationEnabled,
        .usesBalancedMetrics = usesBalancedActionMetrics,
    });
}

ui::View TileIconView::body(const ui::Environment& env) const {
    ShortcutIconStore& store = shortcuts ? *shortcuts : ShortcutIconStore::shared();
    AppIconCache& cache = icons ? *icons : AppIconCache::shared();
    const double f = env.get<IslandLayoutScaleKey>().factor;
    // A caller's tint replaces the tile's stored one.
    const platform::Color color = symbolTint.value_or(colorFromHex(tile.tintHex));

    ui::View drawn;
    switch (tile.action.kind) {
    case Kind::openApp:
        if (const auto icon = cache.flatIcon(tile.action.payload)) drawn = iconImage(*icon);
        else drawn = symbol(tile.systemImage, color, false);
        break;
    case Kind::runShortcut:
        if (const auto icon = store.icon(tile.action.payload)) {
            drawn = iconImage(*icon);
        } else {
            // The task is attached only while no icon is found. It may start again on later draws,
            // which is harmless because loadIfNeeded returns once a load has begun. The store must
            // outlive the task, which holds a bare pointer.
            ShortcutIconStore* loading = &store;
            drawn = symbol(tile.systemImage, color, false).task([loading] { return loadShortcutList(loading); });
        }
        break;
    // Mute and pin choose their symbol from live state and ignore the tile's systemImage. Quiet
    // accent turns these filled names into outlines where the variant table has the pair.
    case Kind::toggleMute: drawn = symbol(isMuted ? "speaker.fill" : "speaker.slash.fill", color, false); break;
    case Kind::togglePin: drawn = symbol(isPinned ? "pin.fill" : "pin.slash.fill", color, false); break;
    case Kind::toggleLowPowerMode:
        // The tile's colour and the caller's tint go in separately because their priority depends
        // on the style. While the mode is on the tint is preserved, or the styled looks would
        // replace the yellow with grey.
        drawn = symbol(tile.systemImage, tileLowPowerTint(colorFromHex(tile.tintHex), symbolTint, isLowPowerMode, actionIconStyle),
                       isLowPowerMode);
        break;
    case Kind::openNotificationCenter: {
        drawn = symbol(tile.systemImage, color, false);
        if (const auto text = tileBadgeText(notificationBadgeCount)) {
            const auto m = tileBadgeMetrics(usesBalancedActionMetrics, actionIconStyle, f);
            const ui::View badge = ui::Text(*text)
                                       .font(ui::Font::system(m.fontSize, ui::Weight::semibold))
                                       .foregroundStyle(ui::primary)
                                       .fixedSize()  // the count stays whole however small the symbol it sits on
                                       .padding(ui::Edge::horizontal, m.horizontalInset)
                                       .frame(ui::minWidth(m.minimumSide).minHeight(m.minimumSide))
                                       .background(ui::View(SteadyGlass { .cornerRadius = m.cornerRadius, .isInteractive = false, .strength = 1 })
                                                       .allowsHitTesting(false))
                                       .offset(m.offset.x, m.offset.y);
            // As an overlay the badge leaves the symbol's layout size alone, so the icon does not
            // move when a count appears.
            drawn = drawn.overlay(badge, ui::Alignment::topTrailing);
        }
        break;
    }
    default: drawn = symbol(tile.systemImage, color, false); break;
    }
    // Both are observed whichever branch ran, so a symbol standing in for an icon is redrawn when
    // the store or cache announces a change.
    return drawn.observe(store).observe(cache);
}

}
