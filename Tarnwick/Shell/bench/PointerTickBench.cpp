// The pointer tick's cost on the simulated machine: one tick that works (every step, the pointer away from
// the islands) with one and with two displays, and a tick that finds nothing changed. Medians of several
// runs of many ticks, in microseconds. Built on request (scripts/bench-pointer-tick), not part of CI.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "Tarnwick/Shell/bench/BenchIslands.hpp"

using namespace tarnwick;

namespace {

using bench::median;

double microsecondsPerTick(IslandController& controller, int ticks) {
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < ticks; ++i) controller.pointerTick();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::micro>(end - begin).count() / ticks;
}

void measure(int displays) {
    bench::BenchIslands islands(displays);
    IslandController* controller = islands.controller.get();
    VirtualRunLoop& loop = islands.loop;

    constexpr int runs = 9, ticks = 2000;
    std::vector<double> working, resting;
    for (int r = 0; r < runs; ++r) {
        controller->setPointerTickAlwaysWorks(true);
        working.push_back(microsecondsPerTick(*controller, ticks));
        controller->setPointerTickAlwaysWorks(false);
        controller->pointerTick();
        resting.push_back(microsecondsPerTick(*controller, ticks));
        loop.runUntilIdle();
    }
    std::printf("%zu island%s: working tick %.2f µs, a tick that finds nothing %.3f µs (medians of %d runs of %d; %llu worked)\n",
                controller->screenPanels().size(), displays > 1 ? "s" : "", median(working), median(resting), runs, ticks,
                static_cast<unsigned long long>(controller->workingPointerTicks()));
}

}

int main() {
    measure(1);
    measure(2);
}
