/*
 * Models a hot key registrar in memory: combos go into a map by reference, and press looks one up
 * there and emits its id. A press is reported only after installHandler has succeeded.
 */
#include "Platform/Sim/SimHotKeys.hpp"

namespace tarnwick::platform::sim {

int SimHotKeys::installHandler() {
    ++m_installCalls;
    if (m_handlerStatus == 0) m_handlerInstalled = true;
    return m_handlerStatus;
}

int SimHotKeys::registerHotKey(std::uint16_t keyCode, std::uint32_t modifiers, HotKeyID id, Ref& ref) {
    ++m_registerCalls;
    if (m_refused.contains({ keyCode, modifiers })) return refusedStatus;
    // One combo can have only one holder, so a duplicate gets the same status as a refused combo
    // and `ref` stays untouched.
    for (const auto& [r, reg] : m_registered)
        if (reg.keyCode == keyCode && reg.modifiers == modifiers) return refusedStatus;
    ref = m_nextRef++;
    m_registered[ref] = { keyCode, modifiers, id };
    return 0;
}

void SimHotKeys::unregisterHotKey(Ref ref) {
    ++m_unregisterCalls;
    m_registered.erase(ref);
}

std::optional<std::string> SimHotKeys::layoutCharacter(std::uint16_t keyCode) const {
    const auto it = m_layout.find(keyCode);
    if (it == m_layout.end() || it->second.empty()) return std::nullopt;
    return it->second;
}

bool SimHotKeys::press(std::uint16_t keyCode, std::uint32_t modifiers) {
    if (!m_handlerInstalled) return false;
    for (const auto& [r, reg] : m_registered)
        if (reg.keyCode == keyCode && reg.modifiers == modifiers) {
            // Copied first, since a listener may unregister this hot key and destroy `reg`.
            const HotKeyID id = reg.id;
            pressed.emit(id);
            return true;
        }
    return false;
}

}
