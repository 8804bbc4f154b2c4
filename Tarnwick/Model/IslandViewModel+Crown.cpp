// The crown's readouts and texts, the compact readouts' width rule, the surface of the current look, and
// the small edits the readouts and widgets make.
#include "Tarnwick/Model/IslandViewModel.hpp"

#include <algorithm>

#include "Foundation/Text.hpp"
#include "Tarnwick/SystemServices/AudioService.hpp"

namespace tarnwick {

namespace {

// The crown keeps one date readout; the weekday variants are placed and removed as it.
EarSlot crownStored(EarSlot slot) {
    return slot == EarSlot::weekday || slot == EarSlot::weekdayAndDate ? EarSlot::date : slot;
}

constexpr std::int64_t minimumPresetMinutes = 1;
constexpr std::int64_t maximumPresetMinutes = 120;

}

const std::vector<EarSlot>& IslandViewModel::crownLaneSlots(bool right) const {
    return right ? crownLayout->right : crownLayout->left;
}

std::string IslandViewModel::crownDateText() const {
    return crownClockText(clock.now.get(), clockLocale.get(), {}, crownClockShowsSeconds.get(), crownDateFormat.get());
}

std::string IslandViewModel::crownTimeText() const { return formattedClockTime(crownClockShowsSeconds); }

std::string IslandViewModel::fullWeekdayText() const {
    return text::DateFormatter::withTemplate("EEEE").string(clock.now.get());
}

std::string IslandViewModel::shortWeekdayText() const {
    return text::DateFormatter::withTemplate("EEE").string(clock.now.get());
}

std::string IslandViewModel::shortDateText() const {
    return text::DateFormatter::withTemplate("MMMd").string(clock.now.get());
}

bool IslandViewModel::placeCrownSlot(EarSlot slot, EarPosition lane, std::optional<EarSlot> before) {
    CrownLayout next = crownLayout.get();
    const bool placed = next.insert(crownStored(slot), lane, before ? std::optional(crownStored(*before)) : std::nullopt);
    // The layout's change handler saves it (while the crown settings are loaded) and re-runs service demand.
    if (placed && next != crownLayout.get()) crownLayout = std::move(next);
    return placed;
}

void IslandViewModel::removeCrownSlot(EarSlot slot) {
    CrownLayout next = crownLayout.get();
    next.remove(crownStored(slot));
    if (next != crownLayout.get()) crownLayout = std::move(next);
}

bool IslandViewModel::compactReadoutNeedsWideLayout() const {
    return compactDisplayLayout->needsWideLayout(clockShowsSeconds, batteryPercentagePlacement.get()
                                                     == BatteryPercentagePlacement::beside,
                                                 clockLocale);
}

IslandSurfaceSettings IslandViewModel::activeSurfaceSettings() const {
    return surfacePreferences->settingsForMode(prefersDarkAppearance());
}

bool IslandViewModel::activeAdaptiveOpacityEnabled() const { return activeSurfaceSettings().adaptiveOpacityEnabled; }

bool IslandViewModel::usesNativeGlassSurface() const {
    const auto settings = activeSurfaceSettings();
    return settings.glassEffectEnabled && settings.usesNativeGlass;
}

void IslandViewModel::toggleMute() {
    // The device's own state when it can be read, else the last one reported.
    const bool muted = audio->readOutputMute().value_or(audio->isMuted);
    audio->setMuted(!muted);
}

void IslandViewModel::toggleSystemDarkMode() {
    const bool dark = isSystemDarkMode.get();
    // The switch starts a child process and returns; the flag follows the system's announcement.
    MainQueue::shared().async([dark] { setSystemDarkMode(!dark); });
}

void IslandViewModel::setTimerPreset(std::size_t index, std::int64_t minutes) {
    auto presets = timerPresets.get();
    if (index >= presets.size()) return;
    presets[index] = std::clamp(minutes, minimumPresetMinutes, maximumPresetMinutes);
    timerPresets = std::move(presets);
}

void IslandViewModel::toggleShortcutWidgetName(const std::string& name) {
    auto names = shortcutWidgetNames.get();
    if (const auto it = std::find(names.begin(), names.end(), name); it != names.end()) names.erase(it);
    else names.push_back(name);
    shortcutWidgetNames = std::move(names);
}

}
