#pragma once
#include <algorithm>
#include <memory>
#include <vector>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/SettingsCore/IslandSetupStep.hpp"
#include "Tarnwick/Shell/IslandController.hpp"
#include "Tarnwick/SystemServices/DisplaySettings.hpp"

namespace tarnwick::bench {

// The started island controller on the simulated machine: a built-in display with a notch, and an external
// one beside it when asked; the pointer rests away from the islands.
struct BenchIslands {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    UserDefaults& defaults = UserDefaults::standard();
    bool setupDone = (defaults.set(setupKeys::completed, true), true);
    DisplaySettings settings { defaults };
    std::shared_ptr<IslandController> controller = IslandController::create(settings, defaults);

    explicit BenchIslands(int displays) {
        std::vector<platform::sim::DisplaySpec> specs { platform::sim::DisplaySpec::builtInWithNotch() };
        if (displays > 1) specs.push_back(platform::sim::DisplaySpec::external());
        sim.screens.setDisplays(specs);
        loop.runUntilIdle();
        controller->start();
        loop.runUntilIdle();
        sim.events.warpTo({ 700, 300 });
        loop.advance(1);
    }
};

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}
