#include "Tarnwick/Model/GlobalHotKeyCenter.hpp"

#include "Platform/Services.hpp"

namespace tarnwick {

GlobalHotKeyCenter& GlobalHotKeyCenter::shared() {
    static auto* center = new GlobalHotKeyCenter([]() -> platform::HotKeys* {
        return platform::Services::isInstalled() ? platform::Services::current().hotKeys.get() : nullptr;
    });
    return *center;
}

GlobalHotKeyCenter::GlobalHotKeyCenter(std::function<platform::HotKeys*()> hotKeys) : m_hotKeys(std::move(hotKeys)) {}

void GlobalHotKeyCenter::installHandler() {
    auto* keys = m_hotKeys();
    if (m_handler && keys == m_handlerOwner) return;
    if (m_handler) {
        // Another platform was installed (a test's new machine): the old one's keys went with it.
        m_handler.reset();
        for (auto& [id, registration] : m_registrations) registration.ref.reset();
    }
    if (!keys) return;
    if (const int status = keys->installHandler(); status != 0) {
        m_log.error("could not install the hot key handler: {}", status);
        return;
    }
    // Never removed: the centre lives as long as the process. Presses of other signatures pass by.
    m_handler = keys->pressed.connect([this](const platform::HotKeyID& id) {
        if (id.signature == signature) handlePressed(id.id);
    });
    m_handlerOwner = keys;
}

void GlobalHotKeyCenter::unregister(Registration& registration) {
    if (!registration.ref) return;
    if (auto* keys = m_hotKeys()) keys->unregisterHotKey(*registration.ref);
    registration.ref.reset();
}

void GlobalHotKeyCenter::apply(const std::map<std::string, IslandKeyCombo>& combos) {
    installHandler();
    const auto snapshot = m_idsByAction;
    for (const auto& [actionID, id] : snapshot) {
        const auto wanted = combos.find(actionID);
        auto registration = m_registrations.find(id);
        if (registration != m_registrations.end() && wanted != combos.end()
            && wanted->second == registration->second.combo)
            continue;
        if (registration != m_registrations.end()) {
            unregister(registration->second);
            m_registrations.erase(registration);
        }
        m_idsByAction.erase(actionID);
    }
    for (const auto& [actionID, combo] : combos)
        if (!m_idsByAction.contains(actionID)) registerCombo(combo, actionID);
}

void GlobalHotKeyCenter::registerCombo(const IslandKeyCombo& combo, const std::string& actionID) {
    // A key without Control, Option or Command is only taken for F1 to F20; the refusal repeats at every apply.
    if (!combo.isGlobalShortcut()) return;
    const std::uint32_t id = m_nextID++;
    Registration registration { actionID, combo, std::nullopt };
    auto* keys = m_hotKeys();
    if (!m_suspended && keys) {
        platform::HotKeys::Ref ref = 0;
        const int status = keys->registerHotKey(combo.keyCode, combo.carbonModifiers(), { signature, id }, ref);
        if (status == 0) registration.ref = ref;
        else
            m_log.error("could not register {} for {}: {}", publicValue(combo.displayText()), publicValue(actionID),
                        status);
    }
    m_registrations[id] = std::move(registration);
    m_idsByAction[actionID] = id;
}

void GlobalHotKeyCenter::setSuspended(bool suspended) {
    if (suspended == m_suspended) return;
    m_suspended = suspended;
    auto* keys = m_hotKeys();
    for (auto& [id, registration] : m_registrations) {
        if (suspended) {
            unregister(registration);
        } else if (!registration.ref && keys) {
            // Also retries what the system refused before; quietly this time.
            platform::HotKeys::Ref ref = 0;
            if (keys->registerHotKey(registration.combo.keyCode, registration.combo.carbonModifiers(),
                                     { signature, id }, ref) == 0)
                registration.ref = ref;
        }
    }
}

bool GlobalHotKeyCenter::handlePressed(std::uint32_t id) {
    const auto it = m_registrations.find(id);
    if (it == m_registrations.end()) return false;
    const std::string actionID = it->second.actionID;
    m_log.notice("{} \u2192 {}", publicValue(it->second.combo.displayText()), publicValue(actionID));
    if (onPress) onPress(actionID);
    return true;
}

}
