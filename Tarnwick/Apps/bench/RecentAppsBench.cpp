// The time of the recent-apps service's tiles for 24 installed applications (built only on request: ninja
// tarnwick-recentapps-bench, in a Release tree). Prints the median of several runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Apps/AppIconCache.hpp"
#include "Tarnwick/Apps/RecentAppsService.hpp"

using namespace tarnwick;
using Steady = std::chrono::steady_clock;

int main() {
    // The list lives in a scratch folder, never in the user's own defaults.
    char scratch[] = "/tmp/tarnwick-recentapps-bench-XXXXXX";
    if (!::mkdtemp(scratch)) return 1;
    ::setenv("HOME", scratch, 1);
    ::setenv("XDG_CONFIG_HOME", scratch, 1);
    struct Scratch {
        std::filesystem::path path;
        ~Scratch() { std::filesystem::remove_all(path); }
    } cleanup { scratch };
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    auto defaults = UserDefaults::suite("bench.recentApps");
    PlistValue::Array list;
    for (int i = 0; i < 24; ++i) {
        const std::string id = "org.example.App" + std::to_string(i);
        sim.workspace.install(platform::sim::AppSpec::named("App " + std::to_string(i), id));
        list.emplace_back(id);
    }
    defaults->set(RecentAppsService::defaultsKey, PlistValue(std::move(list)));
    RecentAppsService service(defaults.get());
    // The first call finds the icons; the tints are then known.
    (void)service.recentAppTiles(24, { true, false, false });
    AppIconCache::shared().worker().drain();
    loop.runUntilIdle();
    std::vector<double> runs;
    for (int run = 0; run < 9; ++run) {
        constexpr int calls = 2000;
        const auto start = Steady::now();
        std::size_t made = 0;
        for (int i = 0; i < calls; ++i) made += service.recentAppTiles(24, { true, false, false }).size();
        const double micros = std::chrono::duration<double, std::micro>(Steady::now() - start).count() / calls;
        if (made != std::size_t(calls) * 24) return 1;
        runs.push_back(micros);
    }
    std::sort(runs.begin(), runs.end());
    std::printf("recentAppTiles(24): median %.2f us per call over %zu runs (min %.2f, max %.2f)\n", runs[runs.size() / 2], runs.size(),
                runs.front(), runs.back());
    return 0;
}
