/*
 * Turns the readings of the statistics service into card contents for the single panel and the
 * combined grid. Small helpers build the headline, tint and visual of each metric, and both panels
 * start from them, so a metric looks alike in either place. The single panel adds detail rows; the
 * grid shows four compact cards without any. The text and gauge helpers absorb missing or
 * non-finite readings before they reach a card.
 */
#include "Tarnwick/IslandContent/SystemStatsPanels.hpp"

#include <algorithm>
#include <cmath>

#include "Foundation/TextFormat.hpp"
#include "Tarnwick/IslandContent/PanelControls.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/Observing.hpp"
#include "Tarnwick/SystemServices/SystemStatsService.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {
constexpr const char* statsPlaceholderDash = "\u2014";
// Expects a finite value, since casting NaN or infinity to an integer is undefined; the callers
// filter and limit to 0...100 first.
std::string wholePercent(double p) { return std::to_string(static_cast<long long>(roundHalfAwayFromZero(p))) + "%"; }
std::shared_ptr<SystemStatsService> statsOf(const std::shared_ptr<IslandViewModel>& model) {
    // Points at the service but shares the model's reference count, so a view closure holding it
    // keeps the model alive. The closures dereference it, so the model must have a service.
    return std::shared_ptr<SystemStatsService>(model, model->systemStats.get());
}
ui::Color tintFor(double load, const ui::Color& normal) {
    // Both limits are exclusive: 0.85 is still amber and 0.6 still normal. A non-finite load keeps
    // the normal colour.
    if (std::isfinite(load) && load > 0.85) return PanelPalette::coral();
    if (std::isfinite(load) && load > 0.6) return PanelPalette::amber();
    return normal;
}
SystemMetricDetail cpuCard(const SystemStatsService& s) {
    const double cpu = s.cpuUsage.get();
    return { "CPU", "cpu", SystemStatsPanelBody::cpuTint(cpu), SystemStatsPanelBody::loadPercentText(cpu),
             SystemDashboardCard::Ring { SystemStatsPanelBody::gaugeFraction(cpu) }, {} };
}
SystemMetricDetail gpuCard(const SystemStatsService& s) {
    const auto gpu = s.gpuUsage.get();
    return { "GPU", "display", SystemStatsPanelBody::gpuColor(), SystemStatsPanelBody::percentText(gpu),
             SystemDashboardCard::Arc { SystemStatsPanelBody::gaugeFraction(gpu) }, {} };
}
SystemMetricDetail memoryCard(const SystemStatsService& s) {
    const double used = s.memoryUsageFraction();
    return { "RAM", "memorychip", SystemStatsPanelBody::memoryTint(used), SystemStatsPanelBody::loadPercentText(used),
             SystemDashboardCard::Ring { SystemStatsPanelBody::gaugeFraction(used) }, {} };
}
SystemMetricDetail networkCard(const SystemStatsService& s) {
    return { "Network", "network", PanelPalette::blue(), SystemStatsPanelBody::rateText(s.networkDownBytesPerSec.get(), true),
             SystemDashboardCard::Network { s.networkSamples.get() }, {} };
}
}

// No reading gives a dash rather than 0%, so an absent value is not taken for an idle one. Values
// outside 0...1 are limited, and 0.375 becomes 37.5 and then 38%.
std::string SystemStatsPanelBody::percentText(std::optional<double> fraction) {
    if (!fraction || !std::isfinite(*fraction)) return statsPlaceholderDash;
    return wholePercent(*fraction > 1 ? 100 : std::max(0.0, *fraction) * 100);
}

std::string SystemStatsPanelBody::loadPercentText(double fraction) {
    // A non-finite load reads as 0% here, never as the dash.
    return percentText(std::isfinite(fraction) ? fraction : 0.0);
}

// Rounded apart from the usage text, so the two need not add up to 100: a usage of 0.375 shows as
// 38% and its idle share of 62.5 as 63%.
std::string SystemStatsPanelBody::idlePercentText(double cpuUsage) {
    if (!std::isfinite(cpuUsage) || cpuUsage < 0) return "100%";
    if (cpuUsage > 1) return "0%";
    return wholePercent((1 - cpuUsage) * 100);
}

std::string SystemStatsPanelBody::gigabytesText(std::uint64_t bytes) {
    const double g = static_cast<double>(bytes) / 1'073'741'824.0;
    // The format is chosen before rounding, so 9.96 prints as 10.0 GB while 10 prints as 10 GB.
    return g >= 10 ? formatted("%.0f GB", g) : formatted("%.1f GB", g);
}

std::string SystemStatsPanelBody::rateText(double rate, bool compact) {
    // Anything below 1000, negative or non-finite counts as zero. Units here are decimal, unlike
    // the binary gigabytes above: 2,500,000 gives 2.5MB in compact form.
    if (!(std::isfinite(rate) && rate >= 1000)) return compact ? "0" : "0 KB/s";
    if (rate < 1'000'000) return compact ? formatted("%.0fKB", rate / 1000) : formatted("%.0f KB/s", rate / 1000);
    return compact ? formatted("%.1fMB", rate / 1'000'000) : formatted("%.1f MB/s", rate / 1'000'000);
}

double SystemStatsPanelBody::gaugeFraction(std::optional<double> fraction) {
    // A missing reading leaves the gauge empty, while percentText shows the dash for it.
    if (!fraction || !std::isfinite(*fraction)) return 0;
    return std::clamp(*fraction, 0.0, 1.0);
}

ui::Color SystemStatsPanelBody::cpuTint(double usage) { return tintFor(usage, PanelPalette::blue()); }
ui::Color SystemStatsPanelBody::memoryTint(double fraction) { return tintFor(fraction, PanelPalette::green()); }

const ui::Color& SystemStatsPanelBody::gpuColor() {
    static const ui::Color c(0.55, 0.48, 1.0);
    return c;
}

SystemMetricDetail SystemStatsPanelBody::metricDetail(EarSlot slot, const SystemStatsService& s) {
    switch (slot) {
    case EarSlot::cpu: {
        auto d = cpuCard(s);
        d.rows = { { "System", loadPercentText(s.cpuSystemUsage.get()) },
                   { "User", loadPercentText(s.cpuUserUsage.get()) },
                   { "Idle", idlePercentText(s.cpuUsage.get()) } };
        return d;
    }
    case EarSlot::gpu: {
        auto d = gpuCard(s);
        d.rows = { { "Usage", percentText(s.gpuUsage.get()) },
                   { "Render", percentText(s.gpuRendererUsage.get()) },
                   { "Tiler", percentText(s.gpuTilerUsage.get()) } };
        return d;
    }
    case EarSlot::memory: {
        auto d = memoryCard(s);
        const auto total = s.memoryTotal.get();
        // The amounts are unsigned, so the used part is limited to the total before subtracting. A
        // used value above the total then gives 0 free instead of wrapping to a huge number.
        d.rows = { { "Used", gigabytesText(s.memoryUsed.get()) },
                   { "Free", gigabytesText(total - std::min(total, s.memoryUsed.get())) },
                   { "Total", gigabytesText(total) } };
        return d;
    }
    case EarSlot::network: {
        auto d = networkCard(s);
        d.rows = { { "Received", rateText(s.networkDownBytesPerSec.get(), false) },
                   { "Sent", rateText(s.networkUpBytesPerSec.get(), false) } };
        return d;
    }
    // Other slots get only their symbol over an empty ring, with no text or rows.
    default: return { "", std::string(systemImage(slot)), ui::primary.opacity(0.8), "", SystemDashboardCard::Ring { 0 }, {} };
    }
}

// Goes through the full detail so the colour follows the same thresholds as the card itself.
ui::ShapeStyle SystemStatsPanelBody::metricTint(EarSlot slot, const SystemStatsService& s) { return metricDetail(slot, s).tint; }

ui::View SystemStatsPanelBody::body(const ui::Environment&) const {
    const auto stats = statsOf(model);
    const EarSlot shown = slot;
    // The service is read inside the closure, so each run takes its current values. Slot and
    // service are captured by copy, which frees the closure from this body value.
    return Observing<SystemStatsService>(stats, [stats, shown] {
        auto d = metricDetail(shown, *stats);
        return ui::View(SystemDashboardCard { d.title, d.icon, d.tint, d.value, d.visual, d.rows, true, true })
            .frame(ui::maxWidth(ui::infinity), ui::Alignment::topLeading);
    });
}

std::vector<SystemMetricDetail> SystemStatsCombinedPanelBody::cards(const SystemStatsService& s) {
    return { cpuCard(s), gpuCard(s), memoryCard(s), networkCard(s) };
}

int SystemStatsCombinedPanelBody::columnCount(IslandViewModelSettings::TileGridLayout layout) {
    // With four cards this makes either one row of four or two rows of two.
    return layout == IslandViewModelSettings::TileGridLayout::oneRow ? 4 : 2;
}

ui::View SystemStatsCombinedPanelBody::grid(const std::shared_ptr<IslandViewModel>& model, IslandViewModelSettings::TileGridLayout layout,
                                            double f) {
    const auto stats = statsOf(model);
    const int columns = columnCount(layout);
    return Observing<SystemStatsService>(stats, [stats, columns, f] {
        ui::Views cells;
        for (auto& d : cards(*stats))
            cells.push_back(SystemDashboardCard { d.title, d.icon, d.tint, d.value, d.visual, {}, false, false });
        // The gap between columns and the one between rows are both 8 times the layout factor, so
        // the grid stays even at each scale.
        std::vector<ui::GridItem> items(static_cast<std::size_t>(columns), ui::GridItem::flexible(10).withSpacing(8 * f));
        return ui::View(ui::LazyVGrid(items, ui::HorizontalAlignment::center, 8 * f, cells)).frame(ui::maxWidth(ui::infinity));
    });
}

ui::View SystemStatsCombinedPanelBody::body(const ui::Environment& env) const {
    return grid(model, model->tileGridLayout, env.get<IslandLayoutScaleKey>().factor);
}

}
