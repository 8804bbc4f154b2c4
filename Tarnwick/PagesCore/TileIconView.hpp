#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "Tarnwick/PagesCore/ActionIconStyle.hpp"
#include "Tarnwick/PagesCore/Tile.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

class AppIconCache;
class ShortcutIconStore;

// The symbol name a style draws for `name`: the filled variant for layered graphite, the outline for quiet
// accent, where the symbol table has both; the name itself otherwise.
std::string actionSymbolName(const std::string& name, ActionIconStyle style);
// The styled looks' size before the layout factor, with the per-symbol corrections of balanced metrics.
double actionSymbolStyledSize(const std::string& name, double size, bool usesBalancedMetrics);
ui::Weight actionSymbolStyledWeight(const std::string& name, ActionIconStyle style, bool usesBalancedMetrics);
// The colour of a styled symbol (layered graphite, quiet accent).
platform::Color actionSymbolStyleColor(ActionIconStyle style, const platform::Color& tint, bool preservesTint,
                                       bool usesWiFiAccent, ui::ColorScheme scheme);

// One action symbol in the user's icon style, or the Bluetooth logo; it bounces once each time the pointer
// comes over its tile, unless motion is reduced or the caller says no.
struct ActionSymbolView {
    std::string name;
    double size { 13 };
    platform::Color tint;
    ActionIconStyle style { ActionIconStyle::current };
    bool preservesTint { false };
    bool usesWiFiAccent { false };
    bool usesBluetoothLogo { false };
    bool isHovered { false };
    bool hoverAnimationEnabled { false };
    bool usesBalancedMetrics { false };
    ui::State<int> hoverBounceTrigger { 0 };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The Bluetooth rune, drawn in one colour, filling a square frame.
ui::View bluetoothLogo(double side, const ui::ShapeStyle& style);

// The count badge of the notification tile.
struct TileBadgeMetrics {
    double fontSize;
    double horizontalInset;
    double minimumSide;
    double cornerRadius;
    Point offset;
    bool operator==(const TileBadgeMetrics&) const = default;
};
TileBadgeMetrics tileBadgeMetrics(bool usesBalancedActionMetrics, ActionIconStyle style, double factor);
// "1" to "99"; none below 1.
std::optional<std::string> tileBadgeText(std::int64_t count);
// Yellow while Low Power Mode is on, except that a caller's tint wins in the current style.
platform::Color tileLowPowerTint(const platform::Color& tileColor, const std::optional<platform::Color>& symbolTint,
                                 bool isLowPowerMode, ActionIconStyle style);
inline constexpr platform::Color lowPowerYellow { 1.0, 0.84, 0.25, 1 };

// A tile's icon wherever the tile is drawn: the application's or the shortcut's own icon, else the tile's
// symbol with the live mute, pin, low-power and notification states.
struct TileIconView {
    Tile tile;
    bool isPinned { false };
    bool isMuted { false };
    double symbolSize { 18 };
    std::optional<platform::Color> symbolTint {};
    std::int64_t notificationBadgeCount { 0 };
    bool isLowPowerMode { false };
    ActionIconStyle actionIconStyle { ActionIconStyle::current };
    bool isHovered { false };
    bool hoverAnimationEnabled { false };
    bool usesBalancedActionMetrics { false };
    ShortcutIconStore* shortcuts { nullptr };  // none: the shared list
    AppIconCache* icons { nullptr };           // none: the shared cache

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

private:
    ui::View symbol(const std::string& name, const platform::Color& tint, bool preservesTint) const;
};

}
