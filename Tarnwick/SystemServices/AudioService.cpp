/*
 * Keeps a cached copy of the default output device's volume, mute and name, and compares every
 * fresh reading with that copy to decide whether to call back. Level changes come in through the
 * signals of the platform's outputs or through the two setters, and both routes update the same
 * cache, so a change already stored is not reported again by the other. Nothing is adopted until
 * switchOutputDevice runs: installing the listeners reads no device, and while the identifier is 0
 * the setters and readers do nothing. Without platform outputs the methods return early or empty.
 */
#include "Tarnwick/SystemServices/AudioService.hpp"

#include <algorithm>
#include <cmath>

#include "Foundation/Text.hpp"
#include "Foundation/TextFormat.hpp"
#include "Platform/AudioOutputs.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/SystemServices/VolumeAudit.hpp"

namespace tarnwick {

namespace {
using Kind = VolumeAudit::Kind;

const char* boolText(bool value) { return value ? "true" : "false"; }

// Null when no platform is installed; the service can still be built and stays idle.
std::shared_ptr<platform::AudioOutputs> installedOutputs() {
    return platform::Services::isInstalled() ? platform::Services::current().audioOutputs : nullptr;
}
}

AudioService::AudioService() : AudioService(installedOutputs(), VolumeAudit::shared()) {}

AudioService::AudioService(std::shared_ptr<platform::AudioOutputs> outputs, VolumeAudit& audit)
    : m_outputs(std::move(outputs)), m_audit(audit) {}

AudioService::~AudioService() = default;

void AudioService::installDefaultDeviceListener() {
    if (!m_outputs) return;
    // Held by the service: nothing arrives once it is gone.
    m_defaultDeviceListener = m_outputs->defaultDeviceDidChange.connect([this] { switchOutputDevice(true); });
}

void AudioService::installDeviceListListener() {
    if (!m_outputs) return;
    m_deviceListListener = m_outputs->deviceListDidChange.connect([this] {
        auto list = outputDeviceList();
        // The list is shared with refreshDevices, so whichever of the two sees a change first
        // stores it and the other finds it equal.
        if (list == outputDevices) return;
        outputDevices = std::move(list);
        if (onOutputDevicesChange) onOutputDevicesChange(outputDevices);
    });
}

std::vector<AudioOutputDevice> AudioService::outputDeviceList() const {
    std::vector<AudioOutputDevice> list;
    if (!m_outputs) return list;
    for (const auto& device : m_outputs->devices()) {
        if (!device.hasOutputStreams) continue;
        // A device whose name cannot be read, or is empty, is left out, though switchOutputDevice
        // can still adopt it as "Output".
        const auto name = m_outputs->name(device.identifier);
        if (!name.ok() || name.value.empty()) continue;
        list.push_back({ device.identifier, name.value });
    }
    // By name, letter case set aside.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        // Names that compare equal, such as two devices both called "USB Audio", keep the system's
        // order because the sort is stable; an unstable order could make an unchanged list look
        // different.
        return text::localizedStandardCompare(text::folding(a.name, text::caseInsensitive), text::folding(b.name, text::caseInsensitive)) < 0;
    });
    return list;
}

void AudioService::refreshDevices(bool notify) {
    auto list = outputDeviceList();
    const bool changed = list != outputDevices;
    // Stored even when notify is false, so a silent refresh uses up the change and the list
    // listener won't report it later.
    outputDevices = std::move(list);
    if (notify && changed && onOutputDevicesChange) onOutputDevicesChange(outputDevices);
}

void AudioService::switchOutputDevice(bool notify) {
    if (!m_outputs) return;
    // Without a default (no sound server) the service keeps what it has.
    const auto found = m_outputs->defaultDevice();
    if (!found) return;
    const std::uint32_t device = *found;
    // Refreshed before the device is adopted, so the owner hears of a new list before any callback
    // about the new device.
    refreshDevices(notify);

    const std::uint32_t old = outputDeviceID;
    if (device != old && old != 0) removeLevelListeners();

    // The old levels are kept because the cache is overwritten below, before the comparison and
    // the audit line that need them.
    const float oldVolume = volume;
    const bool oldMuted = isMuted;
    outputDeviceID = device;
    const auto name = m_outputs->name(device);
    const std::string newName = name.ok() && !name.value.empty() ? name.value : "Output";
    const bool nameChanged = newName != outputDeviceName;
    outputDeviceName = newName;

    const auto level = m_outputs->volume(device);
    // An unreadable volume becomes 0 and an unreadable mute becomes false, rather than carrying
    // over the previous device's levels.
    volume = level.ok() ? level.value : 0;
    const auto mute = m_outputs->isMuted(device);
    isMuted = mute.ok() && mute.value;

    if (device == old) {
        // The same device again counts as a reset only when a level differs; its listeners stay as
        // they are.
        if (hasInitialReading && (volume != oldVolume || isMuted != oldMuted) && onLevelsReset) onLevelsReset(volume, isMuted);
    } else {
        installLevelListeners();
        if (hasInitialReading) {
            m_audit.note(Kind::deviceSwitch, outputDeviceName + "  volume " + floatDescription(oldVolume) + " → " +
                                                 floatDescription(volume) + "  mute " + boolText(oldMuted) + " → " +
                                                 boolText(isMuted));
            // A different device resets the levels even when they equal the old ones.
            if (onLevelsReset) onLevelsReset(volume, isMuted);
        }
    }
    if (notify && hasInitialReading && (device != old || nameChanged) && onOutputDeviceChange)
        onOutputDeviceChange(outputDeviceName);
}

void AudioService::installLevelListeners() {
    m_volumeListener = m_outputs->volumeDidChange.connect([this](std::uint32_t device) {
        // The signal names the device it concerns; the identifier is compared when the signal
        // arrives, so the handler follows the device adopted by then.
        if (device == outputDeviceID) volumeDidChange();
    });
    m_muteListener = m_outputs->muteDidChange.connect([this](std::uint32_t device) {
        if (device == outputDeviceID) muteDidChange();
    });
}

void AudioService::removeLevelListeners() {
    m_volumeListener = {};
    m_muteListener = {};
}

void AudioService::volumeDidChange() {
    const auto level = m_outputs->volume(outputDeviceID);
    // After setVolume has cached 0.6, a signal that reads back 0.6 differs by 0 and ends here, so
    // the service's own write is not announced twice.
    if (!level.ok() || std::fabs(level.value - volume) <= levelTolerance) return;
    if (m_audit.isEnabled())
        m_audit.record(Kind::device, "reports volume " + floatDescription(level.value) + "  (cache " + floatDescription(volume) + ")");
    m_audit.volumeObserved(level.value);
    volume = level.value;
    if (onVolumeChange) onVolumeChange(volume);
}

void AudioService::muteDidChange() {
    const auto mute = m_outputs->isMuted(outputDeviceID);
    if (!mute.ok() || mute.value == isMuted) return;
    if (m_audit.isEnabled()) m_audit.record(Kind::device, std::string("reports mute ") + boolText(mute.value));
    m_audit.muteObserved(mute.value);
    isMuted = mute.value;
    if (onMuteChange) onMuteChange(isMuted);
}

void AudioService::setVolume(float level) {
    if (outputDeviceID == 0 || !m_outputs) return;
    // NaN is handled first because std::clamp would pass it through: its comparisons with NaN are
    // all false.
    level = std::isnan(level) ? 0.0f : std::clamp(level, 0.0f, 1.0f);
    const std::int32_t status = m_outputs->setVolume(outputDeviceID, level);
    if (m_audit.isEnabled())
        m_audit.record(Kind::write, "volume " + floatDescription(volume) + " → " + floatDescription(level) + "  status " +
                                        std::to_string(status));
    // The cache moves only once the device accepted the write. If a volume signal arrived during
    // the write, the cache already holds the level and the callback has run.
    if (status != 0 || std::fabs(level - volume) <= levelTolerance) return;
    volume = level;
    m_audit.volumeObserved(level);
    if (onVolumeChange) onVolumeChange(volume);
}

void AudioService::setMuted(bool muted) {
    if (outputDeviceID == 0 || !m_outputs) return;
    const auto reading = m_outputs->isMuted(outputDeviceID);
    // The device is asked first since the cache may lag behind it; the cache decides only when the
    // reading fails.
    const bool deviceMuted = reading.ok() ? reading.value : isMuted;
    if (deviceMuted == muted) {
        // The device is already in the wanted state, so nothing is written; a lagging cache is
        // just brought up to date and reported.
        if (isMuted == muted) return;
        isMuted = muted;
        if (onMuteChange) onMuteChange(isMuted);
        return;
    }
    const std::int32_t status = m_outputs->setMuted(outputDeviceID, muted);
    if (m_audit.isEnabled())
        m_audit.record(Kind::write, std::string("mute ") + boolText(isMuted) + " → " + boolText(muted) + "  status " +
                                        std::to_string(status));
    if (status != 0 || muted == isMuted) return;
    isMuted = muted;
    m_audit.muteObserved(muted);
    if (onMuteChange) onMuteChange(isMuted);
}

std::optional<float> AudioService::readOutputVolume() const {
    if (!m_outputs || outputDeviceID == 0) return std::nullopt;
    const auto level = m_outputs->volume(outputDeviceID);
    // Reads past the cache and leaves it untouched, so no callback follows.
    return level.ok() ? std::optional(level.value) : std::nullopt;
}

std::optional<bool> AudioService::readOutputMute() const {
    if (!m_outputs || outputDeviceID == 0) return std::nullopt;
    const auto mute = m_outputs->isMuted(outputDeviceID);
    return mute.ok() ? std::optional(mute.value) : std::nullopt;
}

}
