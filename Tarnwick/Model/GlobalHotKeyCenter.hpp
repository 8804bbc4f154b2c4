#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "Foundation/Cancellable.hpp"
#include "Foundation/Logger.hpp"
#include "Platform/HotKeys.hpp"
#include "Tarnwick/Model/IslandKeyCombo.hpp"

namespace tarnwick {

// The one registrar of the island's shortcuts with the system: keeps the registered hot keys in line with
// the store's table and reports each press by action id. Main thread only.
class GlobalHotKeyCenter {
public:
    // 'HVHK': every island hot key carries it; presses under another signature are someone else's.
    static constexpr std::uint32_t signature = 0x4856484B;

    struct Registration {
        std::string actionID;
        IslandKeyCombo combo;
        std::optional<platform::HotKeys::Ref> ref;
    };

    // On the platform's hot keys as installed when first used.
    static GlobalHotKeyCenter& shared();
    // `hotKeys` answers the registrar to use at each call (none: nothing registers).
    explicit GlobalHotKeyCenter(std::function<platform::HotKeys*()> hotKeys);

    std::function<void(const std::string& actionID)> onPress;

    bool isSuspended() const { return m_suspended; }
    // While suspended (the settings record a shortcut) no combo is held; ending it registers them again.
    void setSuspended(bool suspended);
    void apply(const std::map<std::string, IslandKeyCombo>& combos);
    // True when the id was known.
    bool handlePressed(std::uint32_t id);

    const std::map<std::uint32_t, Registration>& registrations() const { return m_registrations; }
    const std::map<std::string, std::uint32_t>& idsByAction() const { return m_idsByAction; }
    bool hasHandler() const { return m_handler.has_value(); }

private:
    void installHandler();
    void registerCombo(const IslandKeyCombo& combo, const std::string& actionID);
    void unregister(Registration& registration);

    std::function<platform::HotKeys*()> m_hotKeys;
    bool m_suspended { false };
    std::map<std::uint32_t, Registration> m_registrations;
    std::map<std::string, std::uint32_t> m_idsByAction;
    std::uint32_t m_nextID { 1 };
    std::optional<Cancellable> m_handler;
    const platform::HotKeys* m_handlerOwner { nullptr };
    Logger m_log { "com.tarnwick.shortcuts", "hotkeys" };
};

}
