#pragma once
#include <functional>
#include <optional>
#include <string>

#include "UI/UI.hpp"

namespace tarnwick {

// The grip between the combined menu's controls and apps: dragged sideways it shares the menu's width,
// keeping the controls' fraction within 0.28...0.72. The owner stores the fraction and hears when a drag
// starts and ends.
struct CombinedMenuDivider {
    ui::Binding<double> fraction;
    double menuWidth { 0 };     // unscaled
    double visualOffset { 0 };  // unscaled
    std::string coordinateSpace;  // the name of the space drags are measured in
    std::function<void(bool)> onDraggingChanged {};
    ui::GestureState<bool> isDragging { false };
    ui::State<bool> isHovered { false };
    ui::State<std::optional<double>> dragStartFraction { std::nullopt };

    static constexpr double minimumFraction = 0.28;
    static constexpr double maximumFraction = 0.72;
    static constexpr double accessibilityStep = 0.05;
    static constexpr const char* accessibilityLabelText = "Controls and apps width";
    static constexpr const char* helpText = "Drag to adjust controls and apps width";

    // The fraction after an unscaled horizontal translation from `start`.
    static double dragged(double start, double translation, double menuWidth);
    static double adjusted(double fraction, ui::AccessibilityAdjustmentDirection direction);
    // "Controls 50 percent": the fraction in whole percent, halves away from zero.
    static std::string accessibilityValue(double fraction);

    // No modifier shortcuts: its `coordinateSpace` would hide the view modifier of that name;
    // wrap it in ui::View to modify it.
    ui::View body(const ui::Environment& env) const;
};

}
