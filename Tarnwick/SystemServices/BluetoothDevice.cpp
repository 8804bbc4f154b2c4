/*
 * Puts Bluetooth addresses into one comparable form and picks a device's symbol, trying its name
 * before its class numbers.
 */
#include "Tarnwick/SystemServices/BluetoothDevice.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace tarnwick {

std::string normalizedBluetoothAddress(std::string_view address) {
    std::string out(address);
    // "A0-B1" becomes "a0:b1". The cast matters because std::tolower is undefined for negative
    // char values.
    for (char& c : out) c = c == '-' ? ':' : char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string BluetoothDeviceInfo::symbolName() const {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // The first match wins, so order decides for a name holding two of these words; each must be
    // lower case, as the name is lowered before the search.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> words { {
        { "airpods", "airpods" },
        { "beats", "beats.headphones" },
        { "keyboard", "keyboard" },
        { "mouse", "computermouse" },
        { "trackpad", "rectangle.and.hand.point.up.left.fill" },
        { "watch", "applewatch" },
        { "iphone", "iphone" },
        { "ipad", "ipad" },
    } };
    for (const auto& [word, symbol] : words)
        if (lower.find(word) != std::string::npos) return std::string(symbol);
    switch (deviceClassMajor) {
    case 1: return "laptopcomputer";
    case 2: return "iphone";
    case 4:
        if (deviceClassMinor == 5 || deviceClassMinor == 10) return "hifispeaker.fill";
        if (deviceClassMinor == 8) return "car";
        return "headphones";
    // Only two bits of the minor class count: 0x25 gives 0x20, a mouse, while 0x30 has both set
    // and gives a keyboard.
    case 5: return (deviceClassMinor & 0x30) == 0x20 ? "computermouse" : "keyboard";
    case 7: return "applewatch";
    default: return "wave.3.forward";
    }
}

}
