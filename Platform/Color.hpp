#pragma once
#include <algorithm>

namespace tarnwick::platform {

// An sRGB colour with straight (not premultiplied) alpha, components in 0...1.
struct Color {
    double red { 0 };
    double green { 0 };
    double blue { 0 };
    double alpha { 1 };

    static constexpr Color rgb(double r, double g, double b, double a = 1) { return { r, g, b, a }; }
    static constexpr Color white(double w, double a = 1) { return { w, w, w, a }; }

    constexpr Color withAlpha(double a) const { return { red, green, blue, a }; }
    constexpr Color multipliedAlpha(double factor) const { return { red, green, blue, alpha * factor }; }
    // Linear mix in sRGB component space: amount 0 is this colour, 1 is `other`.
    constexpr Color mixed(const Color& other, double amount) const {
        const double t = std::clamp(amount, 0.0, 1.0);
        return { red + (other.red - red) * t, green + (other.green - green) * t, blue + (other.blue - blue) * t,
                 alpha + (other.alpha - alpha) * t };
    }
    constexpr bool isClear() const { return alpha <= 0; }

    bool operator==(const Color&) const = default;
};

}
