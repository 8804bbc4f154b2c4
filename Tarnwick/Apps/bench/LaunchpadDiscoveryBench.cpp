// The time of one launchpad discovery over this machine's application entry folders, names included (built
// only on request: ninja tarnwick-launchpad-discovery-bench, in a Release tree). Prints the median of several
// runs and the number of applications found.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "Platform/Desktop/DesktopApplicationEntries.hpp"
#include "Tarnwick/Apps/LaunchpadDiscovery.hpp"

using namespace tarnwick;
using Steady = std::chrono::steady_clock;

int main() {
    const platform::desktop::DesktopApplicationEntries entries;
    std::vector<double> times;
    std::size_t found = 0;
    for (int run = 0; run < 9; ++run) {
        const auto start = Steady::now();
        found = LaunchpadDiscovery::discoverApps(entries, true).size();
        times.push_back(std::chrono::duration<double, std::milli>(Steady::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    std::printf("discovery: median %.2f ms over %zu runs, %zu applications\n", times[times.size() / 2], times.size(), found);
    return 0;
}
