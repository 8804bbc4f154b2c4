#pragma once
#include <string>
#include <vector>

#include "Tarnwick/EdgeDock/EdgeDockDetailRecords.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// The weather widget's detail: the current conditions, up to six hours and a range bar per day on a scale
// shared by all days, with today's current temperature marked.
struct EdgeDockWeatherDetail {
    std::string temperature;
    std::string condition;
    std::string symbol;
    std::string range;
    std::vector<EdgeDockWeatherHour> hours;
    std::vector<EdgeDockWeatherDay> days;

    static constexpr int maxHours = 6;
    // The range segment's leading offset and width in a bar `width` wide (at least 5 wide; not clamped).
    static std::pair<double, double> rangeSegment(double width, double lower, double upper);
    // The now marker's leading offset: its centre at the fraction clamped to 0...1.
    static double markerOffset(double width, double fraction);

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
