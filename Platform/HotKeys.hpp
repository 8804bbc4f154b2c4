#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "Foundation/Signal.hpp"

namespace tarnwick::platform {

// System-wide hot keys, shaped after the system's hot-key registrar. Key codes are a US keyboard's
// positions (the system's virtual key codes); modifiers are the registrar's own bits.
namespace hotKeyModifier {
constexpr std::uint32_t command = 0x0100;
constexpr std::uint32_t shift = 0x0200;
constexpr std::uint32_t option = 0x0800;
constexpr std::uint32_t control = 0x1000;
}

// Which registration a press belongs to: the registering component's four-character signature and its id.
struct HotKeyID {
    std::uint32_t signature { 0 };
    std::uint32_t id { 0 };
    bool operator==(const HotKeyID&) const = default;
};

class HotKeys {
public:
    using Ref = std::uint64_t;
    virtual ~HotKeys() = default;

    // Makes presses arrive on `pressed`; 0 when installed.
    virtual int installHandler() = 0;
    // 0 and a reference when the key is now held for this application; another status when the system
    // refused it (another client holds the combo, or the key does not exist here).
    virtual int registerHotKey(std::uint16_t keyCode, std::uint32_t modifiers, HotKeyID id, Ref& ref) = 0;
    virtual void unregisterHotKey(Ref ref) = 0;
    // What the current keyboard layout prints for the key alone, upper-cased; none when nothing.
    virtual std::optional<std::string> layoutCharacter(std::uint16_t keyCode) const = 0;

    // A registered combo was pressed; on the main thread.
    Signal<HotKeyID> pressed;
};

}
