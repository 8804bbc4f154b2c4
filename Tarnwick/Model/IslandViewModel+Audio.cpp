// Volume, mute, output device, brightness and now playing as the services report them, with the island
// events that stand in for the system's own pop-ups, and the AirPlay outputs of the media controls.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "Foundation/Date.hpp"
#include "Foundation/Text.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/SystemServices/AccessoryConnectionService.hpp"
#include "Tarnwick/SystemServices/NowPlayingService.hpp"

namespace tarnwick {

namespace {
constexpr double levelEventDuration = 1.6;
constexpr double outputEventDuration = 2.4;
// An accessory card this recent already told of the device.
constexpr double accessoryAnnouncementWindow = 8.0;
constexpr double airPlayRefreshDelay = 1.8;

// Halves away from zero, as std::round does.
long percentOf(double clamped) { return std::lround(clamped * 100); }

IslandEvent makeEvent(std::string systemImage, std::string title, std::optional<std::string> detail,
                      IslandEvent::Tint tint, double duration, std::optional<double> level) {
    IslandEvent event;
    event.id = Uuid::random();
    event.systemImage = std::move(systemImage);
    event.title = std::move(title);
    event.detail = std::move(detail);
    event.tint = tint;
    event.duration = duration;
    event.level = level;
    return event;
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// The model is a raw pointer, so the token has to be checked after each suspension before the
// model is touched. The first check covers the sleep, the second the loading.
Task<void> assignAirPlayDevices(std::weak_ptr<const void> weak, IslandViewModel* model, double delay) {
    if (delay > 0) {
        // A cancelled sleep still goes on to the refresh.
        co_await sleep(delay);
    }
    if (!weak.lock()) co_return;
    auto loading = model->media->loadAirPlayDevices();
    auto devices = co_await loading;
    // If the model went away while the devices were loading, the result is dropped.
    if (weak.lock()) model->airPlayDevices = std::move(devices);
}
}

// The level is stored even while muted, but the event then reads "Muted" with an empty bar,
// because volumeEvent puts mute before level.
void IslandViewModel::handleVolumeChange(float level) {
    volume = level;
    showEvent(volumeEvent(level, isMuted.get()));
}

// Unmuting shows the last stored volume again, since the mute report brings no level of its own.
void IslandViewModel::handleMuteChange(bool muted) {
    isMuted = muted;
    showEvent(volumeEvent(volume.get(), muted));
}

// Takes over the levels without an event, so nothing pops up on the island. Each value is written
// only when it differs, which spares observers a change that is none.
void IslandViewModel::handleLevelsReset(float level, bool muted) {
    if (volume.get() != level) volume = level;
    if (isMuted.get() != muted) isMuted = muted;
}

// The name is stored first, so it is right even when the event is held back. The event is skipped
// when an accessory card is about to name this device or did so in the last 8 seconds: a card 5
// seconds old silences it, one 9 seconds old does not.
void IslandViewModel::handleOutputDeviceChange(const std::string& name) {
    outputDeviceName = name;
    for (const auto& pending : accessoryConnections->pendingAnnouncementNames)
        if (AccessoryConnectionService::namesMatch(pending, name)) return;
    if (lastAccessoryAnnouncement
        && Date::now().timeIntervalSince(lastAccessoryAnnouncement->second) <= accessoryAnnouncementWindow
        && AccessoryConnectionService::namesMatch(lastAccessoryAnnouncement->first, name))
        return;
    showEvent(outputDeviceEvent(name));
}

void IslandViewModel::handleOutputDevicesChange(const std::vector<AudioOutputDevice>& devices) { outputDevices = devices; }

void IslandViewModel::handleBrightnessStateChange(const DisplayBrightnessState& state) {
    if (brightnessState.get() != state) brightnessState = state;
}

void IslandViewModel::handleBrightnessChange(const BrightnessDisplay& display, float level) {
    std::optional<std::string> name;
    // The display is named when there is more than one to tell apart, or when the one that changed
    // is external. A lone built-in display shows just the percentage.
    if (brightnessState->displays.size() >= 2 || !display.isBuiltIn) name = display.name;
    showEvent(brightnessEvent(level, display.control == BrightnessDisplay::Control::software, name));
}

void IslandViewModel::handleNowPlayingChange(const std::optional<NowPlayingState>& state) {
    if (nowPlaying.get() != state) nowPlaying = state;
}

// Mute wins over the level and draws an empty bar. Otherwise the symbol follows the clamped level,
// not the rounded text: 0.004 reads "0%" but still gets one wave, as it is not below 0.001, while
// 0.5 reads "50%" with two waves.
IslandEvent IslandViewModel::volumeEvent(double level, bool muted) {
    const double c = std::clamp(level, 0.0, 1.0);
    if (muted) return makeEvent("speaker.slash.fill", "Muted", std::nullopt, IslandEvent::Tint::neutral, levelEventDuration, 0.0);
    const char* symbol = c < 0.001 ? "speaker.slash.fill"
        : c < 0.34                 ? "speaker.wave.1.fill"
        : c < 0.67                 ? "speaker.wave.2.fill"
                                   : "speaker.wave.3.fill";
    return makeEvent(symbol, "Volume", fmt::format("{}%", percentOf(c)), IslandEvent::Tint::blue, levelEventDuration, c);
}

// With a name the detail puts it before the percentage, so 0.4 on a display called Desk reads
// "Desk · 40%". At 0.34 and above the symbol is the full sun.
IslandEvent IslandViewModel::brightnessEvent(double level, bool softwareDimming, const std::optional<std::string>& name) {
    const double c = std::clamp(level, 0.0, 1.0);
    const std::string percent = fmt::format("{}%", percentOf(c));
    return makeEvent(c < 0.34 ? "sun.min.fill" : "sun.max.fill", softwareDimming ? "Software Dimming" : "Brightness",
                     name ? *name + " \u00B7 " + percent : percent, IslandEvent::Tint::amber, levelEventDuration, c);
}

IslandEvent IslandViewModel::outputDeviceEvent(const std::string& name) {
    const std::string lower = text::folding(name, text::caseInsensitive);
    // The first match decides, so the order matters: "Monitor Headphones" gets the headphones
    // because that test comes before the one for monitors. A name that matches nothing falls to
    // the loudspeaker.
    const char* symbol = contains(lower, "airpods")                                    ? "airpods"
        : contains(lower, "headphone") || contains(lower, "earphone")                  ? "headphones"
        : contains(lower, "display") || contains(lower, "monitor") || contains(lower, "hdmi") ? "tv"
                                                                                       : "hifispeaker.fill";
    return makeEvent(symbol, name, std::nullopt, IslandEvent::Tint::blue, outputEventDuration, std::nullopt);
}

void IslandViewModel::refreshAirPlayDevices() { assignAirPlayDevices(lifetime(), this, 0); }

void IslandViewModel::selectAirPlayDevice(const std::string& name) {
    media->selectAirPlayDevice(name);
    auto devices = airPlayDevices.get();
    // The choice is marked at once, without waiting for the service. The refresh 1.8 seconds later
    // replaces this list with what the service then reports, so a selection that did not take is
    // corrected there.
    for (auto& device : devices) device.isSelected = device.name == name;
    airPlayDevices = std::move(devices);
    refreshAirPlayDevicesAfterDelay();
}

void IslandViewModel::refreshAirPlayDevicesAfterDelay() { assignAirPlayDevices(lifetime(), this, airPlayRefreshDelay); }

// Gives the first line of the text without surrounding white space. Absent text and text of white
// space alone both give no value, so a caller has one empty case to handle.
std::optional<std::string> trimmedNonEmpty(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const std::string trimmed = text::trimmingWhitespaceAndNewlines(*text);
    if (trimmed.empty()) return std::nullopt;
    // Trimmed, it starts with a non-empty line.
    const std::string line = trimmed.substr(0, trimmed.find_first_of("\n\r"));
    // Up to 80 characters pass unchanged. Longer lines keep 79 and gain the ellipsis, which makes
    // 80 again. Counting graphemes keeps an emoji or accented letter from being cut in half.
    if (text::graphemeCount(line) < 81) return line;
    return text::graphemePrefix(line, 79) + "\u2026";
}

}
