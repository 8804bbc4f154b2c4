#pragma once
#include <functional>
#include <string>
#include <vector>

#include "Platform/Color.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// The timer widget's ink: orange in the dark scheme, a deep orange in the light one.
platform::Color edgeDockTimerInk(ui::ColorScheme scheme);

// A row of preset buttons that start a countdown; compact below a ringing card, full on its own.
struct EdgeDockTimerPresets {
    std::vector<int> minutes;
    bool isCompact { false };
    std::function<void(int)> start;

    // "25m", or "2h" for a whole number of hours from 60 on; other presets of an hour or more stay in minutes.
    static std::string compactText(int minutes);
    // The full form's number and unit: minutes and "min" below an hour and for presets that are not whole
    // hours, else the hours and "hour" or "hours".
    static std::pair<std::string, std::string> fullText(int minutes);
    static double ringProgress(int minutes);
    static std::string accessibilityLabel(int minutes);

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The card of a running, paused or ringing timer with its pause or resume and its cancel or dismiss buttons.
struct EdgeDockTimerDetail {
    std::string time;
    double remainingFraction { 0 };
    bool paused { false };
    bool ringing { false };
    std::function<void()> toggle;
    std::function<void()> cancel;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
