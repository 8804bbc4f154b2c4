/*
 * Simulates a set of audio outputs in memory, with levels kept in a map beside the device list and
 * keyed by the same identifiers. Setters log the request first, then check the device, then a
 * scripted failure status, and only then change state. Changes update state immediately and hand
 * their signals to the announcer, so a listener that reads back sees the state at delivery time,
 * not at the time of the change.
 */
#include "Platform/Sim/SimAudioOutputs.hpp"

#include <algorithm>

namespace tarnwick::platform::sim {

void SimAudioOutputs::setDefaultDevice(std::uint32_t identifier) {
    defaultRequests.push_back(identifier);
    // Unknown identifiers and the current default stop here without a signal, though the request
    // is already logged.
    if (!holds(identifier) || m_default == identifier) return;
    m_default = identifier;
    announceDefault();
}

AudioReading<std::string> SimAudioOutputs::name(std::uint32_t device) const {
    const auto it = std::find_if(m_devices.begin(), m_devices.end(), [&](const auto& d) { return d.identifier == device; });
    if (it == m_devices.end()) return { noSuchDevice, {} };
    return { 0, it->name };
}

AudioReading<float> SimAudioOutputs::volume(std::uint32_t device) const {
    if (!holds(device)) return { noSuchDevice, 0 };
    if (volumeReadStatus) return { volumeReadStatus, 0 };
    // The holds check looks in this same map, so at cannot throw here.
    return { 0, m_levels.at(device).volume };
}

AudioReading<bool> SimAudioOutputs::isMuted(std::uint32_t device) const {
    if (!holds(device)) return { noSuchDevice, false };
    if (muteReadStatus) return { muteReadStatus, false };
    return { 0, m_levels.at(device).muted };
}

std::int32_t SimAudioOutputs::setVolume(std::uint32_t device, float level) {
    volumeWrites.emplace_back(device, level);
    if (!holds(device)) return noSuchDevice;
    if (volumeWriteStatus) return volumeWriteStatus;
    // A write of 1.4 is stored as 1.0, while volumeWrites keeps the 1.4 that was asked for.
    if (appliesVolumeWrites) report(device, std::clamp(level, 0.0f, 1.0f));
    return 0;
}

std::int32_t SimAudioOutputs::setMuted(std::uint32_t device, bool muted) {
    muteWrites.emplace_back(device, muted);
    if (!holds(device)) return noSuchDevice;
    if (muteWriteStatus) return muteWriteStatus;
    reportMuted(device, muted);
    return 0;
}

AudioOutputDevice SimAudioOutputs::add(std::string name, float volume, bool muted, bool hasOutputStreams) {
    // Identifiers count up from 1 and are not handed out again after a removal.
    AudioOutputDevice d { m_next++, std::move(name), hasOutputStreams };
    m_devices.push_back(d);
    m_levels[d.identifier] = { volume, muted };
    announceList();
    // A device without output streams is listed but does not become the default.
    if (!m_default && hasOutputStreams) {
        m_default = d.identifier;
        announceDefault();
    }
    return d;
}

void SimAudioOutputs::remove(std::uint32_t identifier) {
    std::erase_if(m_devices, [&](const auto& d) { return d.identifier == identifier; });
    m_levels.erase(identifier);
    announceList();
    if (m_default == identifier) {
        // The successor is the earliest added device that has output streams; with none left the
        // default becomes empty.
        const auto next = std::find_if(m_devices.begin(), m_devices.end(), [](const auto& d) { return d.hasOutputStreams; });
        m_default = next == m_devices.end() ? std::nullopt : std::optional(next->identifier);
        announceDefault();
    }
}

void SimAudioOutputs::rename(std::uint32_t identifier, std::string name) {
    for (auto& d : m_devices)
        if (d.identifier == identifier) d.name = name;
    announceList();
}

void SimAudioOutputs::report(std::uint32_t identifier, float volume) {
    if (!holds(identifier)) return;
    // Stored as given: the clamp to 0 through 1 belongs to setVolume.
    m_levels[identifier].volume = volume;
    m_announcer.later([this, identifier] { volumeDidChange.emit(identifier); });
}

void SimAudioOutputs::reportMuted(std::uint32_t identifier, bool muted) {
    if (!holds(identifier)) return;
    m_levels[identifier].muted = muted;
    m_announcer.later([this, identifier] { muteDidChange.emit(identifier); });
}

void SimAudioOutputs::announceList() {
    m_announcer.later([this] {
        deviceListDidChange.emit();
        devicesDidChange.emit();
    });
}

void SimAudioOutputs::announceDefault() {
    m_announcer.later([this] {
        defaultDeviceDidChange.emit();
        devicesDidChange.emit();
    });
}

}
