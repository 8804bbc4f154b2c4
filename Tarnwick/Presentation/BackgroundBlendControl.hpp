#pragma once
#include <string>

#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// The slider from glass to solid for the background opacity; it writes every value of a drag.
struct BackgroundBlendControl {
    ui::Binding<double> value;
    ui::Color tint;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    static int percent(double value);
    // "Glass", "Solid" or "40 percent solid".
    static std::string description(double value);
    static std::string helpText(double value);
};

}
