#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Tarnwick/Island/EarSlot.hpp"
#include "Tarnwick/IslandContent/SystemDashboardCard.hpp"
#include "Tarnwick/Model/IslandViewModelSettings.hpp"
#include "UI/View.hpp"

namespace tarnwick {

class IslandViewModel;
class SystemStatsService;

// What one statistics card shows.
struct SystemMetricDetail {
    std::string title;
    std::string icon;
    ui::ShapeStyle tint { ui::primary };
    std::string value;
    SystemDashboardCard::Visual visual { SystemDashboardCard::Ring {} };
    SystemDashboardCard::Rows rows;
    bool operator==(const SystemMetricDetail&) const = default;
};

// The panel of one metric readout (cpu, gpu, memory, network): one expanded card with its rows.
struct SystemStatsPanelBody {
    std::shared_ptr<IslandViewModel> model;
    EarSlot slot { EarSlot::cpu };

    static SystemMetricDetail metricDetail(EarSlot slot, const SystemStatsService& stats);
    static ui::ShapeStyle metricTint(EarSlot slot, const SystemStatsService& stats);

    // "—" for a missing or unreadable fraction, else the clamped whole percent ("46%").
    static std::string percentText(std::optional<double> fraction);
    // The whole percent of a fraction that is not finite counted as 0 ("0%").
    static std::string loadPercentText(double fraction);
    // The share of idle time: 100% for an unreadable load.
    static std::string idlePercentText(double cpuUsage);
    // Gigabytes of 1024³ bytes: "%.1f GB" below 10, "%.0f GB" from 10.
    static std::string gigabytesText(std::uint64_t bytes);
    // Decimal units; "0 KB/s" (compact "0") for anything under 1000 bytes per second or unreadable.
    static std::string rateText(double bytesPerSecond, bool compact);
    // A gauge's fraction: 0 for an unreadable one, clamped to 0...1.
    static double gaugeFraction(std::optional<double> fraction);
    // The CPU's red, amber or blue; the memory's red, amber or green (strictly above 0.85 and 0.6).
    static ui::Color cpuTint(double usage);
    static ui::Color memoryTint(double fraction);
    static const ui::Color& gpuColor();

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The overview readout's panel: the CPU, GPU, RAM and Network cards, four in a row or two by two.
struct SystemStatsCombinedPanelBody {
    std::shared_ptr<IslandViewModel> model;

    static std::vector<SystemMetricDetail> cards(const SystemStatsService& stats);
    static int columnCount(IslandViewModelSettings::TileGridLayout layout);
    // The grid for a layout; the body gives it the view model's.
    static ui::View grid(const std::shared_ptr<IslandViewModel>& model, IslandViewModelSettings::TileGridLayout layout, double factor);

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
