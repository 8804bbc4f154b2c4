#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Foundation/Cancellable.hpp"
#include "Platform/HotKeys.hpp"

namespace tarnwick {

class UserDefaults;

// The launchpad's system-wide key combination.
struct LaunchpadShortcut {
    static constexpr const char* defaultsKey = "tarnwick.launchpadShortcut.v1";

    std::uint32_t keyCode { 49 };
    // The registrar's bits: command 0x100, shift 0x200, option 0x800, control 0x1000.
    std::uint32_t carbonModifiers { platform::hotKeyModifier::option };
    std::string keyDisplay { "Space" };

    bool operator==(const LaunchpadShortcut&) const = default;

    // Option-Space.
    static LaunchpadShortcut defaultShortcut() { return {}; }
    // The stored JSON object; none when absent or when it lacks a key or has one of the wrong type.
    static std::optional<LaunchpadShortcut> loadSaved(UserDefaults* defaults = nullptr);
    // The modifier glyphs, control, option, shift, command, then the key's name.
    std::string displayText() const;
};

// The one registration of the launchpad's shortcut; its presses toggle the launchpad on the next turn of
// the main queue. Main thread only.
class LaunchpadHotKey {
public:
    // "HVIS" and 1.
    static constexpr platform::HotKeyID hotKeyID { 0x48564953, 1 };

    static LaunchpadHotKey& shared();
    // Over a hot-key source (none: the installed bundle's) and a defaults store (none: the standard one);
    // installs the handler and registers the shortcut.
    explicit LaunchpadHotKey(std::function<platform::HotKeys*()> hotKeys = nullptr, UserDefaults* defaults = nullptr,
                             std::function<void()> toggle = nullptr);
    LaunchpadHotKey(const LaunchpadHotKey&) = delete;
    LaunchpadHotKey& operator=(const LaunchpadHotKey&) = delete;
    ~LaunchpadHotKey();

    // Adds whichever of the handler and the registration is missing.
    void install();
    const LaunchpadShortcut& current() const { return m_current; }
    bool isRegistered() const { return m_ref.has_value(); }
    bool hasHandler() const { return m_handler.isActive(); }

private:
    void installHandler();
    void registerCurrent();

    std::function<platform::HotKeys*()> m_hotKeys;
    std::function<void()> m_toggle;
    LaunchpadShortcut m_current;
    std::optional<platform::HotKeys::Ref> m_ref;
    platform::HotKeys* m_handlerOwner { nullptr };
    Cancellable m_handler;
};

}
