// What one coalesced position refresh costs on the simulated machine with two displays: a burst of setting
// changes in one turn, then the turn that lays both panels out (animated). Medians of several runs of many
// refreshes, in microseconds. Built on request (scripts/bench-position-refresh), not part of CI.
#include <chrono>
#include <cstdio>
#include <vector>

#include "Tarnwick/Shell/bench/BenchIslands.hpp"

using namespace tarnwick;

int main() {
    bench::BenchIslands islands(2);
    IslandController& controller = *islands.controller;
    IslandViewModel& model = controller.model();
    constexpr int runs = 9, refreshes = 500;
    std::vector<double> times;
    const auto layoutsBefore = controller.animatedPanelLayouts();
    for (int r = 0; r < runs; ++r) {
        const auto begin = std::chrono::steady_clock::now();
        for (int i = 0; i < refreshes; ++i) {
            // Three settings in one turn: one layout of each panel.
            model.islandScale = (i % 2) ? 1.0 : 1.1;
            model.clockShowsSeconds = i % 2;
            model.batteryPercentagePlacement = (i % 2) ? IslandViewModel::BatteryPercentagePlacement::beside
                                                       : IslandViewModel::BatteryPercentagePlacement::inside;
            islands.loop.runUntilIdle();
        }
        const auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::micro>(end - begin).count() / refreshes);
    }
    const auto layouts = controller.animatedPanelLayouts() - layoutsBefore;
    std::printf("one coalesced refresh of %zu panels: %.1f µs (median of %d runs of %d; %llu panel layouts)\n",
                controller.screenPanels().size(), bench::median(times), runs, refreshes,
                static_cast<unsigned long long>(layouts));
}
