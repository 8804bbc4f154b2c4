/*
 * Plays the hardware brightness controls of displays from a map that tests fill. A display missing
 * from the map answers nullopt, which is distinct from a control that answers with a failing
 * status.
 */
#include "Platform/Sim/SimDisplayBrightness.hpp"

namespace tarnwick::platform::sim {

std::optional<DisplayBrightness::Reading> SimDisplayBrightness::level(std::uint32_t displayID) const {
    const auto it = m_controls.find(displayID);
    if (it == m_controls.end()) return std::nullopt;
    return Reading { it->second.readStatus, it->second.readStatus ? 0 : it->second.level };
}

std::optional<std::int32_t> SimDisplayBrightness::setLevel(std::uint32_t displayID, float level) {
    const auto it = m_controls.find(displayID);
    if (it == m_controls.end()) return std::nullopt;
    // Recorded before the status is looked at, so refused writes show too: with writeStatus 5, the
    // pair is added, the level stays and 5 is returned.
    writes.emplace_back(displayID, level);
    if (it->second.writeStatus == 0) it->second.level = level;
    return it->second.writeStatus;
}

std::optional<bool> SimDisplayBrightness::canChange(std::uint32_t displayID) const {
    const auto it = m_controls.find(displayID);
    if (it == m_controls.end()) return std::nullopt;
    return it->second.canChange;
}

void SimDisplayBrightness::failLater(std::uint32_t displayID) {
    m_announcer.later([this, displayID] { writeDidFail.emit(displayID); });
}

}
