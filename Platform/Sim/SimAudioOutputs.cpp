#include "Platform/Sim/SimAudioOutputs.hpp"

#include <algorithm>

namespace tarnwick::platform::sim {

void SimAudioOutputs::setDefaultDevice(std::uint32_t identifier) {
    defaultRequests.push_back(identifier);
    const bool known = std::any_of(m_devices.begin(), m_devices.end(), [&](const auto& d) { return d.identifier == identifier; });
    if (!known || m_default == identifier) return;
    m_default = identifier;
    announce();
}

AudioOutputDevice SimAudioOutputs::add(std::string name) {
    AudioOutputDevice d { m_next++, std::move(name) };
    m_devices.push_back(d);
    if (!m_default) m_default = d.identifier;
    announce();
    return d;
}

void SimAudioOutputs::remove(std::uint32_t identifier) {
    std::erase_if(m_devices, [&](const auto& d) { return d.identifier == identifier; });
    if (m_default == identifier)
        m_default = m_devices.empty() ? std::nullopt : std::optional(m_devices.front().identifier);
    announce();
}

void SimAudioOutputs::announce() {
    m_announcer.later([this] { devicesDidChange.emit(); });
}

}
