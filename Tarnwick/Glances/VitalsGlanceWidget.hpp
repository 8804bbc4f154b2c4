#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "UI/UI.hpp"

namespace tarnwick {

class SystemStatsService;

// CPU, GPU and memory as percentages: gauges when narrow, a table with spark bars, now and peak when wide.
struct VitalsWidget {
    std::shared_ptr<SystemStatsService> stats;
    bool isWide { false };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    struct Metric {
        std::string label;
        std::optional<double> value;
        std::vector<double> history;
        ui::Color tint;
    };
    static std::vector<Metric> metrics(const SystemStatsService& stats);
    // "—" for a missing or not finite figure, else 0% to 100%.
    static std::string percentText(std::optional<double> value);
    static bool isWarning(std::optional<double> value);
    static std::optional<double> peak(const std::vector<double>& history);
};

// Fifteen bars of the newest samples on a fixed 0 to 100 % scale, newest on the right.
struct SparkBars {
    std::vector<double> samples;
    ui::Color tint;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    // The fifteen values drawn: zeros before fewer samples.
    static std::vector<double> values(const std::vector<double>& samples);
    static double barWidth(double width);
    static double barHeight(double value, double height);
};

}
