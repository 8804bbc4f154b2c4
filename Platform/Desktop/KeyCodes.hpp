#pragma once
#include <cstdint>
#include <optional>

namespace tarnwick::platform::desktop {

// Events carry the system's virtual key codes (a US keyboard's positions); X speaks in keysyms.
std::optional<std::uint16_t> virtualKeyCode(unsigned long keysym);
std::optional<unsigned long> keysymForVirtualKeyCode(std::uint16_t keyCode);

// Modifier-flag bits of events.
namespace modifierFlag {
constexpr std::uint64_t shift = 1u << 17;
constexpr std::uint64_t control = 1u << 18;
constexpr std::uint64_t option = 1u << 19;
constexpr std::uint64_t command = 1u << 20;
}

}
