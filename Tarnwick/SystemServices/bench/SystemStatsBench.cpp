// Times the statistics service on this machine: one tick on the main thread, one process sweep and one GPU
// sweep, each the median of RUNS. With "compare" it ticks the real service every 2 s instead and prints its
// figures beside the raw procfs lines read right after each tick, then its largest processes from a sweep made
// at the end.
//   tarnwick-stats-bench [RUNS]      tarnwick-stats-bench compare [TICKS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/LinuxHostStatistics.hpp"
#include "Tarnwick/SystemServices/SystemStatsService.hpp"

using namespace tarnwick;

namespace {

double microseconds(const std::function<void()>& fn) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The lines of a proc file whose start is one of `keys` (all lines for none).
void printLines(const char* file, std::vector<std::string> keys) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const bool wanted = keys.empty() || std::any_of(keys.begin(), keys.end(), [&](const std::string& key) {
                                return line.compare(0, key.size(), key) == 0;
                            });
        if (wanted) std::printf("  %s: %s\n", file, line.c_str());
    }
}

int time(int runs) {
    VirtualRunLoop loop;
    auto host = std::make_shared<platform::LinuxHostStatistics>();
    SystemStatsService stats(host);
    stats.setCadence(SystemStatsService::Cadence::full, false);
    std::vector<double> ticks;
    for (int i = 0; i < runs; ++i) {
        // Only the tick runs in this turn of the loop: the graphics sweep it may start runs elsewhere.
        ticks.push_back(microseconds([&] { loop.advance(2); }));
        loop.runUntil([&] { return !stats.isSamplingGPU(); });
    }
    std::vector<double> processSweeps, gpuSweeps;
    std::size_t processes = 0;
    double uptime = 0;
    for (int i = 0; i < runs; ++i) {
        processSweeps.push_back(
            microseconds([&] { SystemStatsService::sampleTopProcesses(*host, SystemStatsService::topProcessLimit, ++uptime); }));
        gpuSweeps.push_back(microseconds([&] { SystemStatsService::sampleGPUUtilization(*host); }));
    }
    if (const auto listing = host->processes()) processes = listing->size();
    const auto gpu = SystemStatsService::sampleGPUUtilization(*host);
    std::printf("tick on the main thread: %.1f us (median of %d)\n", median(ticks), runs);
    std::printf("process sweep: %.1f us for %zu processes (median of %d)\n", median(processSweeps), processes, runs);
    std::printf("GPU sweep: %.1f us, reading %s (median of %d)\n", median(gpuSweeps), gpu ? "present" : "absent", runs);
    return 0;
}

int compare(int ticks) {
    VirtualRunLoop loop;
    auto host = std::make_shared<platform::LinuxHostStatistics>();
    SystemStatsService stats(host);
    stats.setCadence(SystemStatsService::Cadence::full, true);
    for (int i = 1; i <= ticks; ++i) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        // The virtual clocks move by the 2 s that really passed; the network rate is taken over the wall clock.
        loop.advance(2);
        std::printf("tick %d: cpu %.4f user %.4f system %.4f | memory used %llu (app %llu wired %llu compressed %llu) "
                    "of %llu, swap %llu | down %.1f B/s up %.1f B/s\n",
                    i, stats.cpuUsage.get(), stats.cpuUserUsage.get(), stats.cpuSystemUsage.get(),
                    (unsigned long long)stats.memoryUsed.get(), (unsigned long long)stats.memoryApp.get(),
                    (unsigned long long)stats.memoryWired.get(), (unsigned long long)stats.memoryCompressed.get(),
                    (unsigned long long)stats.memoryTotal.get(), (unsigned long long)stats.swapUsed.get(),
                    stats.networkDownBytesPerSec.get(), stats.networkUpBytesPerSec.get());
        printLines("/proc/stat", { "cpu " });
        printLines("/proc/meminfo", { "MemTotal:", "Active:", "Unevictable:", "SUnreclaim:", "KernelStack:",
                                      "PageTables:", "Zswap:", "SwapTotal:", "SwapFree:" });
        printLines("/proc/net/dev", {});
        loop.runUntil([&] { return !stats.isSamplingGPU() && !stats.isSamplingProcesses(); });
    }
    // One more process sweep now, beside ps, measuring processor use since the first.
    stats.setCadence(SystemStatsService::Cadence::full, false);
    stats.setCadence(SystemStatsService::Cadence::full, true);
    loop.runUntil([&] { return !stats.isSamplingProcesses(); });
    std::printf("largest processes (resident KiB, name, cpu %%):\n");
    for (const auto& p : stats.topProcesses.get())
        std::printf("  %8llu %-16s %.1f\n", (unsigned long long)(p.memoryBytes / 1024), p.name.c_str(), p.cpu);
    std::printf("GPU: %s\n", stats.gpuUsage.get() ? std::to_string(*stats.gpuUsage.get()).c_str() : "absent");
    return 0;
}

}

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "compare") return compare(argc >= 3 ? std::atoi(argv[2]) : 3);
    return time(argc >= 2 ? std::max(1, std::atoi(argv[1])) : 21);
}
