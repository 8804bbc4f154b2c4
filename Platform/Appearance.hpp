#pragma once
#include <string_view>

#include "Foundation/Signal.hpp"
#include "Platform/Color.hpp"

namespace tarnwick::platform {

enum class AppearanceName { aqua, darkAqua };

inline constexpr std::string_view toRaw(AppearanceName a) {
    return a == AppearanceName::darkAqua ? "NSAppearanceNameDarkAqua" : "NSAppearanceNameAqua";
}

// The system's light or dark look and its accent colour.
class Appearance {
public:
    virtual ~Appearance() = default;

    virtual AppearanceName effectiveAppearance() const = 0;
    bool isDark() const { return effectiveAppearance() == AppearanceName::darkAqua; }
    // The system's control accent colour.
    virtual Color controlAccentColor() const = 0;
    // Asks the system to switch its look. Nothing waits for it: the change, if any, comes as the signal.
    virtual void setDarkMode(bool dark) = 0;

    Signal<AppearanceName> didChangeEffectiveAppearance;
    Signal<Color> didChangeAccentColor;
};

}
