// The time of a first and of a cached flat icon, for the applications installed here, through the desktop's
// icon theme and image codec (built only on request: ninja tarnwick-appicon-bench, in a Release tree).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "Foundation/PosixRunLoop.hpp"
#include "Platform/Desktop/DesktopEntry.hpp"
#include "Platform/Desktop/DesktopImageCodec.hpp"
#include "Platform/Desktop/DesktopWorkspace.hpp"
#include "Platform/Desktop/IconTheme.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Apps/AppIconCache.hpp"

using namespace tarnwick;
using Steady = std::chrono::steady_clock;

// Takes its own copy, so sorting leaves the caller's order alone. An even count yields the upper
// of the two middle values: 1, 2, 3, 4 gives 3.
static double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Copies up to 40 desktop entries that name an icon into a simulated workspace, then times each
// one's first request and its repeated requests against a single cache.
int main() {
    PosixRunLoop loop;
    platform::sim::SimMachine sim { loop };
    platform::desktop::DesktopEntryIndex index;
    std::vector<std::string> ids;
    for (const auto& entry : index.entries()) {
        if (entry.icon.empty() || ids.size() >= 40) continue;
        auto spec = platform::sim::AppSpec::named(entry.name, entry.id);
        spec.bundleURL = entry.path;
        sim.workspace.install(spec);
        ids.push_back(entry.id);
    }
    AppIconCache::Setup setup;
    setup.codec = std::make_shared<platform::desktop::DesktopImageCodec>();
    setup.iconSource = [](const std::filesystem::path& file) {
        return platform::desktop::entryIcon(file, platform::desktop::IconTheme::shared());
    };
    setup.lookupHost = [] { return std::string(); };
    AppIconCache cache(std::move(setup));

    std::vector<double> first, cached;
    // A negative value means that no icon has been found yet, and it is printed unchanged if none
    // ever is.
    double indexing = -1;
    int found = 0;
    for (const auto& id : ids) {
        const auto start = Steady::now();
        // The result is ignored here; the nested loop below runs until the cache holds an answer,
        // and that wait is part of the measured time.
        cache.flatIcon(id);
        // Held once the worker's answer arrived: a picture, or none for an icon the theme lacks.
        loop.runNested([&] { return cache.holds(cache.flatKey(id)); });
        const double ms = std::chrono::duration<double, std::milli>(Steady::now() - start).count();
        // Entries that turn out to have no picture count in neither median.
        if (!cache.flatIcon(id)) continue;
        ++found;
        // The first icon found is kept apart, so with 10 found, `first` holds 9 times.
        if (indexing < 0) indexing = ms;
        else first.push_back(ms);
        // Averaging over many calls spreads the cost of reading the clock; each stored value is
        // microseconds per call.
        const int calls = 10000;
        const auto again = Steady::now();
        for (int i = 0; i < calls; ++i)
            if (!cache.flatIcon(id)) return 1;
        cached.push_back(std::chrono::duration<double, std::micro>(Steady::now() - again).count() / calls);
    }
    std::printf("applications with an icon found: %d of %zu asked\n", found, ids.size());
    std::printf("first flatIcon, the theme indexed with it: %.2f ms\n", indexing);
    std::printf("first flatIcon, median of %zu: %.2f ms\n", first.size(), median(first));
    std::printf("cached flatIcon, median of %zu: %.3f us\n", cached.size(), median(cached));
    return 0;
}
