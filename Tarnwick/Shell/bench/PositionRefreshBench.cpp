// What one coalesced position refresh costs on the simulated machine with two displays: a burst of setting
// changes in one turn, then the turn that lays both panels out (animated). Medians of several runs of many
// refreshes, in microseconds. Built on request (scripts/bench-position-refresh), not part of CI.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Settings/IslandSetupStep.hpp"
#include "Tarnwick/Shell/IslandController.hpp"
#include "Tarnwick/SystemServices/DisplaySettings.hpp"

using namespace tarnwick;

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}

int main() {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    UserDefaults& defaults = UserDefaults::standard();
    defaults.set(setupKeys::completed, true);
    DisplaySettings settings { defaults };
    auto controller = IslandController::create(settings, defaults);
    sim.screens.setDisplays({ platform::sim::DisplaySpec::builtInWithNotch(), platform::sim::DisplaySpec::external() });
    loop.runUntilIdle();
    controller->start();
    loop.runUntilIdle();
    sim.events.warpTo({ 700, 300 });
    loop.advance(1);

    IslandViewModel& model = controller->model();
    constexpr int runs = 9, refreshes = 500;
    std::vector<double> times;
    const auto layoutsBefore = controller->animatedPanelLayouts();
    for (int r = 0; r < runs; ++r) {
        const auto begin = std::chrono::steady_clock::now();
        for (int i = 0; i < refreshes; ++i) {
            // Three settings in one turn: one layout of each panel.
            model.islandScale = (i % 2) ? 1.0 : 1.1;
            model.clockShowsSeconds = i % 2;
            model.batteryPercentagePlacement = (i % 2) ? IslandViewModel::BatteryPercentagePlacement::beside
                                                       : IslandViewModel::BatteryPercentagePlacement::inside;
            loop.runUntilIdle();
        }
        const auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::micro>(end - begin).count() / refreshes);
    }
    const auto layouts = controller->animatedPanelLayouts() - layoutsBefore;
    std::printf("one coalesced refresh of %zu panels: %.1f µs (median of %d runs of %d; %llu panel layouts)\n",
                controller->screenPanels().size(), median(times), runs, refreshes,
                static_cast<unsigned long long>(layouts));
}
