#pragma once
#include <vector>

#include "Tarnwick/EdgeDock/EdgeDockDetailRecords.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// A small bar chart of recent readings: `count` slots, the newest reading rightmost, empty slots on the left;
// the bars fade from 0.35 on the left to full on the right.
struct EdgeDockHistoryBars {
    std::vector<double> values;
    platform::Color tint;
    int count { 18 };

    struct Slot {
        double reading { 0 };
        double opacity { 0 };
    };
    // The slots from left to right; a single slot draws at full opacity.
    static std::vector<Slot> slots(const std::vector<double>& values, int count);
    // A bar's height in a chart `height` high: the reading clamped to 0...1 (not a number as 0), at least 2.
    static double barHeight(double height, double reading);

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The system activity widget's detail: a card per metric with its history, and the top three processes.
struct EdgeDockActivityDetail {
    std::vector<EdgeDockActivityMetric> metrics;
    std::vector<EdgeDockProcessItem> processes;

    // A card's ink: the metric's tint, orange when high, the next-event red when critical.
    static platform::Color cardInk(const EdgeDockActivityMetric& metric, ui::ColorScheme scheme);
    static std::string levelText(EdgeDockActivityMetric::Level level);

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
