#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Color.hpp"
#include "Tarnwick/Home/HomeBridgeProtocol.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// The Home widget's detail for a thermostat: a 270° dial with the set point, the state and outdoor lines, a
// set-point stepper and a strip of four mode buttons. Every text arrives ready to show.
struct EdgeDockThermostatDetail {
    using ClimateMode = HomeAccessorySnapshot::ClimateMode;

    std::string current;
    std::optional<std::string> target;
    std::optional<double> targetFraction;
    std::string scaleLow;
    std::string scaleHigh;
    std::string status;
    std::string statusSymbol;
    bool isActive { false };
    std::optional<std::string> outside;
    std::optional<ClimateMode> mode;
    bool isEnabled { true };
    std::function<void()> onDecrease;
    std::function<void()> onIncrease;
    std::function<void(ClimateMode)> onMode;

    struct ModeRow {
        ClimateMode mode;
        const char* label;
        const char* symbol;
    };
    // The strip's rows in order: off, cool, heat, auto.
    static const std::vector<ModeRow>& modeRows();
    static platform::Color ink(bool dark);
    // The knob's centre in a ring area of `size`, for a fraction clamped to 0...1.
    static Point knobCentre(Size size, double fraction);
    std::string dialAccessibilityLabel() const;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
