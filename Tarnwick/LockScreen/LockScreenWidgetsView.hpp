#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Date.hpp"
#include "Foundation/Geometry.hpp"
#include "Tarnwick/Model/BatterySnapshot.hpp"
#include "Tarnwick/Model/PhoneBatteryReading.hpp"
#include "Tarnwick/SystemServices/AccessoryConnectionService.hpp"
#include "Tarnwick/SystemServices/NowPlayingState.hpp"
#include "UI/State.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

class IslandViewModel;
class LockScreenWidgetService;
class FaceUnlockService;

// A paired accessory with battery levels, as the lock screen shows it.
struct LockScreenAccessory {
    std::string id;
    std::string name;
    std::string symbol;
    std::optional<std::string> caseSymbol;
    AccessoryBattery battery;
    bool operator==(const LockScreenAccessory&) const = default;

    // Its address as the identity, else its name, else a fresh random one.
    static LockScreenAccessory from(const AccessoryConnectionService::LiveAccessory& live);
};

// Whether the system asks for less transparency; the row reads it for its cards.
struct LockScreenReduceTransparencyKey {
    using Value = bool;
    static Value defaultValue() { return false; }
};

// The row's measured size, padding included.
struct LockScreenRowSizeKey {
    using Value = std::optional<Size>;
    static Value defaultValue() { return std::nullopt; }
    template <class Next> static void reduce(Value& value, Next next) {
        if (auto more = next()) value = more;
    }
};

// The lock-screen row: the Face Unlock status, the track playing, the weather and the batteries, in the dark
// appearance, taking no mouse input, reporting its size to its host.
struct LockScreenWidgetsView {
    static constexpr double cardSpacing = 14;
    static constexpr double rowPadding = 24;
    static constexpr double cardHeight = 176;
    static constexpr double faceUnlockWidth = 176;
    static constexpr double musicWidth = 320;
    static constexpr double weatherWidth = 320;
    static constexpr double batteryWidth = 240;
    static constexpr double cardCornerRadius = 26;
    static constexpr double accessoryRefreshInterval = 30;

    std::shared_ptr<IslandViewModel> model;
    bool isVisible { false };
    std::function<void(Size)> onSizeChange;
    LockScreenWidgetService* service { nullptr };
    FaceUnlockService* faceUnlock { nullptr };
    // Whether a space-bar press may start a scan now, as the Face Unlock card asks it; none asks the Face
    // Unlock service's space-bar monitor.
    std::function<bool()> spaceReady {};
    // The paired accessories that report a battery; none is the system's list.
    std::function<std::vector<AccessoryConnectionService::LiveAccessory>()> accessorySource {};
    ui::State<std::vector<LockScreenAccessory>> accessories {};

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    // The track, unless absent or untitled.
    static std::optional<NowPlayingState> currentTrack(const std::optional<NowPlayingState>& nowPlaying);
    // The readings younger than their source's limit: 3600 s from the companion, 900 s otherwise.
    static std::vector<PhoneBatteryReading> freshDeviceBatteries(const std::vector<PhoneBatteryReading>& readings, Date now);
    static bool showsBatteryCard(bool showsBattery, const BatterySnapshot& battery, const std::vector<LockScreenAccessory>& accessories,
                                 const std::vector<PhoneBatteryReading>& fresh);
    // The new list, or none when it equals `current` (so nothing redraws).
    static std::optional<std::vector<LockScreenAccessory>> refreshedAccessories(
        const std::vector<LockScreenAccessory>& current, bool showsBattery,
        const std::function<std::vector<AccessoryConnectionService::LiveAccessory>()>& source);
    void refreshAccessories() const;
    // The size the row reports for the cards shown, in order of their widths.
    static Size reportedSize(const std::vector<double>& cardWidths);
};

// What the lock-screen and preview panels host: the row while visible, else a clear 1 × 1 pt view.
struct LockScreenWidgetsLayer {
    std::shared_ptr<IslandViewModel> model;
    bool isVisible { false };
    std::function<void(Size)> onSizeChange;
    // None: the shared services.
    LockScreenWidgetService* service { nullptr };
    FaceUnlockService* faceUnlock { nullptr };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The chrome of every lock-screen card: the glass stand-in with a dimming layer, or without glass (or with
// less transparency asked for) a dark rounded fill.
struct LockScreenWidgetCard {
    double cornerRadius { 26 };
    ui::View content;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    static bool usesGlass(bool glassEffectEnabled, bool reduceTransparency) { return glassEffectEnabled && !reduceTransparency; }
    static ui::Color flatFill() { return ui::Color::gray(0.12); }
};

}
