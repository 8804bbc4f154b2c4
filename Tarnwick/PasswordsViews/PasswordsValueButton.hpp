#pragma once
#include <functional>
#include <optional>
#include <string>

#include "UI/State.hpp"
#include "UI/View.hpp"
#include "UI/ViewModifiers.hpp"

namespace tarnwick {

// One value of an expanded vault item: shows it, runs `action` on a click, says "Copied" after a copy and,
// for a one-time code, draws the countdown ring of the code's period.
struct PasswordsValueButton {
    std::string value;
    bool monospaced { false };
    bool copied { false };
    std::optional<std::int64_t> secondsRemaining {};
    std::int64_t period { 30 };
    std::string accessibilityTitle;
    std::string accessibleValue;
    std::string help;
    std::function<void()> action;
    ui::State<bool> isHovered { false };
    ui::State<bool> isFocused { false };

    // "Copied" while copied, else the value with the seconds left when a countdown runs.
    std::string accessibilityValueText() const;
    // The ring's share of a full turn: the seconds left over the period (a period under 1 counts as 1).
    double ringFraction() const;
    // The line width of the ring, covering whole device pixels away from factor 1.
    static double ringLineWidth(double factor, double displayScale);

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
