#include <cmath>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "Platform/LinuxHostStatistics.hpp"
#include "Tarnwick/SystemServices/SystemStatsService.hpp"
#include "Tests/Support/Platform/SimFixture.hpp"
#include "Tests/Support/TemporaryHome.hpp"

namespace tarnwick {
namespace {

using platform::GPUUtilization;
using platform::MemoryPages;
using platform::NetworkInterfaceCounters;
using platform::ProcessorTicks;
using platform::ProcessTaskInfo;
using Cadence = SystemStatsService::Cadence;

constexpr std::uint64_t GiB = 1ull << 30;

class SystemStatsTest : public platform::test::SimFixture {
protected:
    platform::sim::SimHostStatistics& host = sim.hostStatistics;
    std::unique_ptr<SystemStatsService> stats;

    void SetUp() override {
        host.setPhysicalMemory(16 * GiB);
        host.setProcessorTicks(ProcessorTicks { 1000, 500, 8000, 0 });
        host.setMemoryPages(MemoryPages { .active = 1000, .wired = 500, .compressor = 100, .pageSize = 4096 });
        host.setSwapUsedBytes(1 << 20);
        host.setNetworkInterfaces(interfaces(1000, 500));
        stats = std::make_unique<SystemStatsService>();
    }
    void TearDown() override {
        host.releaseSweeps();
        finishSweeps();
    }

    static std::vector<NetworkInterfaceCounters> interfaces(std::uint64_t down, std::uint64_t up) {
        return { { "en0", down, up } };
    }
    // The sweeps' results reach the main thread on a later turn.
    void finishSweeps() {
        ASSERT_TRUE(loop.runUntil([&] { return !stats || (!stats->isSamplingGPU() && !stats->isSamplingProcesses()); }));
    }
    std::size_t ticks() const { return stats->cpuHistory->size(); }
};

TEST_F(SystemStatsTest, TheFirstTickPublishesMemoryAndSwapButNoProcessorValuesOrRate) {
    EXPECT_EQ(stats->memoryTotal.get(), 16 * GiB);
    EXPECT_FALSE(stats->cadence()) << "nothing runs before it is asked";
    EXPECT_TRUE(stats->memoryHistory->empty());

    stats->setCadence(Cadence::full, false);
    EXPECT_EQ(stats->memoryApp.get(), 1000u * 4096);
    EXPECT_EQ(stats->memoryWired.get(), 500u * 4096);
    EXPECT_EQ(stats->memoryCompressed.get(), 100u * 4096);
    EXPECT_EQ(stats->memoryUsed.get(), 1600u * 4096);
    EXPECT_EQ(stats->swapUsed.get(), 1u << 20);
    EXPECT_EQ(stats->memoryHistory.get(), (std::vector<double> { 1600.0 * 4096 / double(16 * GiB) }));
    EXPECT_EQ(stats->cpuUsage.get(), 0);
    EXPECT_EQ(stats->cpuUserUsage.get(), 0);
    EXPECT_EQ(stats->cpuSystemUsage.get(), 0);
    EXPECT_EQ(stats->cpuHistory.get(), (std::vector<double> { 0 }));
    EXPECT_EQ(stats->networkDownBytesPerSec.get(), 0);
    EXPECT_TRUE(stats->networkSamples->empty());
    finishSweeps();
    EXPECT_TRUE(stats->gpuHistory->empty()) << "no graphics reading on this machine";
    EXPECT_FALSE(stats->gpuUsage.get());
}

TEST_F(SystemStatsTest, ProcessorSharesAreTheTicksAddedSinceThePreviousReading) {
    // Successive readings after the first one, { user, system, idle, nice }.
    const struct {
        ProcessorTicks reading;
        double usage, user, system;
    } ticks[] = {
        { { 1300, 600, 8500, 100 }, 0.5, 0.4, 0.1 },
        // Nothing moved: the shares stay as they were.
        { { 1300, 600, 8500, 100 }, 0.5, 0.4, 0.1 },
        { { 0xFFFFFF00u, 600, 8500, 100 }, 1, 1, 0 },
        // The user counter wrapped past 2^32: it still added 0x200 ticks.
        { { 0x100, 600, 8500 + 0x200, 100 }, 0.5, 0.5, 0 },
    };
    stats->setCadence(Cadence::full, false);
    for (const auto& t : ticks) {
        host.setProcessorTicks(t.reading);
        loop.advance(2);
        EXPECT_DOUBLE_EQ(stats->cpuUsage.get(), t.usage);
        EXPECT_DOUBLE_EQ(stats->cpuUserUsage.get(), t.user);
        EXPECT_DOUBLE_EQ(stats->cpuSystemUsage.get(), t.system);
        EXPECT_DOUBLE_EQ(stats->cpuHistory->back(), t.usage);
    }
}

TEST_F(SystemStatsTest, NetworkRatesFollowTheTotalsAndTheWallClock) {
    stats->setCadence(Cadence::full, false);
    host.setNetworkInterfaces(interfaces(5000, 1500));
    loop.advance(2);
    EXPECT_EQ(stats->networkDownBytesPerSec.get(), 2000);
    EXPECT_EQ(stats->networkUpBytesPerSec.get(), 500);

    // A total that fell (a counter wrapped or an interface went) gives 0 and becomes the base.
    host.setNetworkInterfaces(interfaces(100, 2500));
    loop.advance(2);
    EXPECT_EQ(stats->networkDownBytesPerSec.get(), 0);
    EXPECT_EQ(stats->networkUpBytesPerSec.get(), 500);
    host.setNetworkInterfaces(interfaces(300, 2500));
    loop.advance(2);
    EXPECT_EQ(stats->networkDownBytesPerSec.get(), 100);

    // A wall clock set back: no rate and no sample on that tick, and the totals are the new base.
    const auto samples = stats->networkSamples.get();
    loop.setWallDate(Date { loop.wallDate().secondsSince1970 - 3600 });
    host.setNetworkInterfaces(interfaces(900, 2500));
    loop.advance(2);
    EXPECT_EQ(stats->networkSamples.get(), samples);
    EXPECT_EQ(stats->networkDownBytesPerSec.get(), 100);
    host.setNetworkInterfaces(interfaces(1900, 2500));
    loop.advance(2);
    EXPECT_EQ(stats->networkDownBytesPerSec.get(), 500);
    EXPECT_EQ(stats->networkSamples->back(), (NetworkSample { 500, 0 }));
}

TEST_F(SystemStatsTest, VirtualInterfacesAreLeftOutByName) {
    const std::vector<std::string> counted { "en0", "en5" };
    const std::vector<std::string> skipped { "lo0", "awdl0", "llw0", "anpi0", "bridge100", "gif0", "stf0", "ap1",
                                             "utun4" };
    const auto all = [&](std::uint64_t bytes) {
        std::vector<NetworkInterfaceCounters> list;
        for (const auto& name : counted) list.push_back({ name, bytes, bytes });
        for (const auto& name : skipped) list.push_back({ name, bytes * 1000, bytes * 1000 });
        return list;
    };
    host.setNetworkInterfaces(all(1000));
    stats->setCadence(Cadence::full, false);
    host.setNetworkInterfaces(all(2000));
    loop.advance(2);
    EXPECT_EQ(stats->networkDownBytesPerSec.get(), 1000) << "two interfaces, 1000 bytes each over 2 s";
    EXPECT_EQ(stats->networkUpBytesPerSec.get(), 1000);
}

TEST_F(SystemStatsTest, HistoriesKeepTheThirtyNewestAndTheGraphTheFortyFourNewest) {
    stats->setCadence(Cadence::full, false);
    for (int k = 1; k <= 45; ++k) {
        // Tick k: k of 100 processor ticks busy, k bytes per second down.
        host.setProcessorTicks(ProcessorTicks { 1000u + std::uint32_t(k * (k + 1) / 2), 500, 8000u + std::uint32_t(k * 100 - k * (k + 1) / 2), 0 });
        host.setNetworkInterfaces(interfaces(1000u + std::uint64_t(k * (k + 1)), 500));
        loop.advance(2);
    }
    ASSERT_EQ(stats->cpuHistory->size(), 30u);
    EXPECT_DOUBLE_EQ(stats->cpuHistory->front(), 0.16);
    EXPECT_DOUBLE_EQ(stats->cpuHistory->back(), 0.45);
    EXPECT_EQ(stats->memoryHistory->size(), 30u);
    ASSERT_EQ(stats->networkSamples->size(), 44u);
    EXPECT_EQ(stats->networkSamples->front().down, 2);
    EXPECT_EQ(stats->networkSamples->back().down, 45);
}

TEST_F(SystemStatsTest, AFailedReadingLeavesItsValuesAndCountersWhileTheTickGoesOn) {
    stats->setCadence(Cadence::full, false);
    const struct {
        std::string reading;
        std::function<void()> fail;
    } cases[] = {
        { "processor", [&] { host.setProcessorTicks(std::nullopt); } },
        { "memory", [&] { host.setMemoryPages(std::nullopt); } },
        { "swap", [&] { host.setSwapUsedBytes(std::nullopt); } },
        { "network", [&] { host.setNetworkInterfaces(std::nullopt); } },
    };
    std::uint32_t user = 1000, idle = 8000;
    std::uint64_t down = 1000, active = 1000, swap = 1 << 20;
    // `busy` of 200 processor ticks, `bytes` received; every reading moves.
    const auto move = [&](std::uint32_t busy, std::uint64_t bytes) {
        user += busy;
        idle += 200 - busy;
        down += bytes;
        active += 10;
        swap += 4096;
        host.setProcessorTicks(ProcessorTicks { user, 500, idle, 0 });
        host.setNetworkInterfaces(interfaces(down, 500));
        host.setMemoryPages(MemoryPages { .active = active, .wired = 500, .compressor = 100, .pageSize = 4096 });
        host.setSwapUsedBytes(swap);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reading);
        move(100, 4000);
        loop.advance(2);
        const auto appBefore = stats->memoryApp.get();
        const auto swapBefore = stats->swapUsed.get();
        const auto samplesBefore = stats->networkSamples->size();
        const auto ticksBefore = ticks();
        move(50, 4000);
        c.fail();
        loop.advance(2);
        EXPECT_EQ(ticks(), ticksBefore + 1) << "the tick went on to the histories";
        EXPECT_EQ(stats->cpuUsage.get(), c.reading == "processor" ? 0.5 : 0.25);
        EXPECT_EQ(stats->memoryApp.get() == appBefore, c.reading == "memory");
        EXPECT_EQ(stats->swapUsed.get() == swapBefore, c.reading == "memory" || c.reading == "swap")
            << "no swap without memory";
        EXPECT_EQ(stats->networkSamples->size() == samplesBefore, c.reading == "network");
        if (c.reading == "network") {
            EXPECT_EQ(stats->networkDownBytesPerSec.get(), 2000);
        }
        // The next good reading measures from the last good one, over both intervals.
        move(110, 1000);
        loop.advance(2);
        if (c.reading == "processor") {
            EXPECT_DOUBLE_EQ(stats->cpuUsage.get(), 160.0 / 400);
        }
        if (c.reading == "network") {
            EXPECT_EQ(stats->networkDownBytesPerSec.get(), 5000.0 / 4);
        }
    }
}

TEST_F(SystemStatsTest, WithoutTheTotalMemoryTheFractionIsZeroAndTheHistoryGetsNothing) {
    host.setPhysicalMemory(0);
    stats = std::make_unique<SystemStatsService>();
    EXPECT_EQ(stats->memoryTotal.get(), 0u);
    stats->setCadence(Cadence::full, false);
    EXPECT_EQ(stats->memoryUsed.get(), 1600u * 4096);
    EXPECT_EQ(stats->memoryUsageFraction(), 0);
    EXPECT_FALSE(stats->memoryUsageFractionIfKnown());
    EXPECT_TRUE(stats->memoryHistory->empty());
}

TEST_F(SystemStatsTest, MemoryFractionIsCappedOnlyWhereItSaysSo) {
    host.setPhysicalMemory(1000 * 4096);
    stats = std::make_unique<SystemStatsService>();
    stats->setCadence(Cadence::full, false);
    EXPECT_EQ(stats->memoryUsageFraction(), 1);
    EXPECT_DOUBLE_EQ(stats->memoryUsageFractionIfKnown().value_or(0), 1.6);
    EXPECT_EQ(stats->memoryHistory.get(), (std::vector<double> { 1 }));
}

TEST(SystemStatsMachine, WithNothingScriptedEveryReadingFailsAndTheTickStillRuns) {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    SystemStatsService stats;
    EXPECT_EQ(stats.memoryTotal.get(), 0u);
    stats.setCadence(Cadence::full, true);
    loop.advance(2);
    EXPECT_EQ(stats.cpuHistory.get(), (std::vector<double> { 0, 0 }));
    EXPECT_TRUE(stats.memoryHistory->empty());
    EXPECT_TRUE(stats.networkSamples->empty());
    ASSERT_TRUE(loop.runUntil([&] { return !stats.isSamplingGPU() && !stats.isSamplingProcesses(); }));
    EXPECT_TRUE(stats.topProcesses->empty());
    EXPECT_FALSE(stats.gpuUsage.get());
}

// One table on the virtual clock: what each call or stretch of time leaves taken, counted as ticks,
// graphics sweeps and process sweeps so far.
TEST_F(SystemStatsTest, SetCadenceTicksAndSweepsAsDemandChanges) {
    const auto cadence = [&](Cadence c, bool sweeps) { return [=, this] { stats->setCadence(c, sweeps); }; };
    // Tick by tick, each tick's sweeps finished before the next: a sweep still in flight would be skipped.
    const auto wait = [&](double seconds) {
        return [=, this] {
            for (double left = seconds; left > 0; left -= 2) {
                loop.advance(std::min(left, 2.0));
                finishSweeps();
            }
        };
    };
    const struct {
        const char* step;
        std::function<void()> act;
        std::size_t ticks;
        int gpuSweeps, processSweeps;
        std::optional<Cadence> running;
        bool sweepsProcesses;
    } steps[] = {
        { "from stopped: a tick at once", cadence(Cadence::full, false), 1, 1, 0, Cadence::full, false },
        { "not yet 2 s", wait(1.9), 1, 1, 0, Cadence::full, false },
        { "the timer's tick, index 1", wait(0.2), 2, 1, 0, Cadence::full, false },  // at 2 s
        { "to background: rescheduled, no tick", cadence(Cadence::background, false), 2, 1, 0, Cadence::background,
          false },
        { "back to full 1.5 s after the tick: no tick",
          [&] { loop.advance(1.4); stats->setCadence(Cadence::full, false); }, 2, 1, 0, Cadence::full, false },
        { "the full timer restarted then, index 2", wait(2), 3, 1, 0, Cadence::full, false },
        { "index 3 sweeps the graphics", wait(2), 4, 2, 0, Cadence::full, false },
        { "to background", cadence(Cadence::background, false), 4, 2, 0, Cadence::background, false },
        { "back to full 3 s after the tick: a tick at once, index 0",
          [&] { loop.advance(3); stats->setCadence(Cadence::full, false); }, 5, 3, 0, Cadence::full, false },
        { "process sweeps switched on: one at once", cadence(Cadence::full, true), 5, 3, 1, Cadence::full, true },
        { "still on: nothing new", cadence(Cadence::full, true), 5, 3, 1, Cadence::full, true },
        { "off, then 8 ticks pass (index 8 sweeps no processes)",
          [&] { stats->setCadence(Cadence::full, false); wait(16)(); }, 13, 5, 1, Cadence::full, false },
        { "stopped: nothing runs", [&] { stats->stopSampling(); loop.advance(60); }, 13, 5, 1, std::nullopt, false },
        { "from stopped with sweeps: both at once", cadence(Cadence::background, true), 14, 6, 2, Cadence::background,
          true },
        { "background: each tick sweeps the graphics", wait(10), 15, 7, 2, Cadence::background, true },
    };
    for (const auto& s : steps) {
        s.act();
        finishSweeps();
        EXPECT_EQ(ticks(), s.ticks) << s.step;
        EXPECT_EQ(host.gpuReadingCount(), s.gpuSweeps) << s.step;
        EXPECT_EQ(host.processListingCount(), s.processSweeps) << s.step;
        EXPECT_EQ(stats->cadence(), s.running) << s.step;
        EXPECT_EQ(stats->processSweepsEnabled(), s.sweepsProcesses) << s.step;
    }
}

TEST_F(SystemStatsTest, SweepsFollowTheTickIndexInEachCadence) {
    const struct {
        Cadence cadence;
        std::vector<int> gpu, processes;
    } cases[] = {
        { Cadence::full, { 0, 3, 6, 9, 12, 15 }, { 0, 8, 16 } },
        { Cadence::background, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17 }, { 0, 2, 4, 6, 8, 10, 12, 14, 16 } },
    };
    for (const auto& c : cases) {
        stats = std::make_unique<SystemStatsService>();
        std::vector<int> gpu, processes;
        int gpuBefore = host.gpuReadingCount(), processesBefore = host.processListingCount();
        for (int i = 0; i < 18; ++i) {
            if (i == 0) stats->setCadence(c.cadence, true);
            else loop.advance(c.cadence == Cadence::full ? 2 : 10);
            finishSweeps();
            if (host.gpuReadingCount() > std::exchange(gpuBefore, host.gpuReadingCount())) gpu.push_back(i);
            if (host.processListingCount() > std::exchange(processesBefore, host.processListingCount()))
                processes.push_back(i);
        }
        EXPECT_EQ(gpu, c.gpu);
        EXPECT_EQ(processes, c.processes);
    }
}

TEST_F(SystemStatsTest, ASweepInFlightIsNotStartedAgain) {
    host.holdSweeps();
    stats->setCadence(Cadence::background, true);
    EXPECT_TRUE(stats->isSamplingGPU());
    EXPECT_TRUE(stats->isSamplingProcesses());
    loop.advance(30);
    stats->setCadence(Cadence::background, false);
    stats->setCadence(Cadence::background, true);
    EXPECT_EQ(ticks(), 4u);
    host.releaseSweeps();
    finishSweeps();
    EXPECT_EQ(host.gpuReadingCount(), 1);
    EXPECT_EQ(host.processListingCount(), 1);
    loop.advance(10);
    finishSweeps();
    EXPECT_EQ(host.gpuReadingCount(), 2);
}

TEST_F(SystemStatsTest, AfterAPauseTheFirstTickMeasuresOverTheWholePause) {
    stats->setCadence(Cadence::full, false);
    loop.advance(2);
    stats->stopSampling();
    loop.advance(60);
    host.setProcessorTicks(ProcessorTicks { 1000 + 1500, 500 + 1500, 8000 + 3000, 0 });
    host.setNetworkInterfaces(interfaces(1000 + 60 * 1000, 500));
    stats->setCadence(Cadence::full, false);
    EXPECT_DOUBLE_EQ(stats->cpuUsage.get(), 0.5);
    EXPECT_DOUBLE_EQ(stats->networkDownBytesPerSec.get(), 1000);
}

TEST_F(SystemStatsTest, SwitchingProcessSweepsOffKeepsTheList) {
    host.setProcesses(std::vector<ProcessTaskInfo> { { 7001, 100, 0 } });
    host.setProcessName(7001, "kept");
    stats->setCadence(Cadence::full, true);
    finishSweeps();
    ASSERT_EQ(stats->topProcesses->size(), 1u);
    stats->setCadence(Cadence::full, false);
    EXPECT_FALSE(stats->processSweepsEnabled());
    host.setProcesses(std::vector<ProcessTaskInfo> {});
    loop.advance(40);
    finishSweeps();
    EXPECT_EQ(host.processListingCount(), 1);
    EXPECT_EQ(stats->topProcesses->front().name, "kept");
}

TEST_F(SystemStatsTest, GraphicsValuesAreClampedAndAnnouncedOnlyWhenTheyChange) {
    int announced = 0;
    auto counting = stats->gpuUsage.sink([&](const auto&) { ++announced; });
    announced = 0;
    const struct {
        std::optional<GPUUtilization> reading;
        std::optional<double> device, renderer, tiler;
        int announcements;
    } cases[] = {
        { GPUUtilization { 2.5, -0.05, 0.5 }, 1, 0, 0.5, 1 },
        { GPUUtilization { 1.0, 0, 0.5 }, 1, 0, 0.5, 1 },
        // Absent and present differ; the desktop's reading has no tiler figure.
        { GPUUtilization { 0.3, std::nullopt, std::nullopt }, 0.3, std::nullopt, std::nullopt, 2 },
        { std::nullopt, std::nullopt, std::nullopt, std::nullopt, 3 },
        { std::nullopt, std::nullopt, std::nullopt, std::nullopt, 3 },
        { GPUUtilization { 0, 0, 0 }, 0, 0, 0, 4 },
    };
    stats->setCadence(Cadence::background, false);
    finishSweeps();
    for (const auto& c : cases) {
        host.setGPUUtilization(c.reading);
        loop.advance(10);
        finishSweeps();
        EXPECT_EQ(stats->gpuUsage.get(), c.device);
        EXPECT_EQ(stats->gpuRendererUsage.get(), c.renderer);
        EXPECT_EQ(stats->gpuTilerUsage.get(), c.tiler);
        EXPECT_EQ(announced, c.announcements);
    }
    loop.advance(10);
    // Each tick appended what was published before its own sweep came back.
    EXPECT_EQ(stats->gpuHistory.get(), (std::vector<double> { 1, 1, 0.3, 0 }));
}

TEST_F(SystemStatsTest, TheGraphicsHistoryFollowsTheLastPublishedValue) {
    host.setGPUUtilization(GPUUtilization { 0.25, std::nullopt, std::nullopt });
    stats->setCadence(Cadence::full, false);
    EXPECT_TRUE(stats->gpuHistory->empty()) << "the sweep started on this tick arrives after the append";
    finishSweeps();
    loop.advance(2);
    loop.advance(2);
    EXPECT_EQ(stats->gpuHistory.get(), (std::vector<double> { 0.25, 0.25 })) << "also on ticks without a sweep";
}

TEST_F(SystemStatsTest, ProcessorPercentIsTheAverageSinceThePreviousSweep) {
    constexpr std::uint64_t s = 1'000'000'000;
    const auto sweep = [&](std::vector<ProcessTaskInfo> processes, double uptime) {
        for (const auto& p : processes) host.setProcessName(p.processIdentifier, "p" + std::to_string(p.processIdentifier));
        host.setProcesses(processes);
        std::map<std::int32_t, double> cpu;
        const auto samples = SystemStatsService::sampleTopProcesses(host, 30, uptime);
        for (const auto& sample : samples.value())
            cpu[std::stoi(sample.name.substr(1))] = sample.cpu;
        return cpu;
    };
    EXPECT_EQ(sweep({ { 9101, 30, 1 * s }, { 9102, 20, 5 * s } }, 100), (std::map<std::int32_t, double> { { 9101, 0 }, { 9102, 0 } }))
        << "first sight";
    // 2 s more over 10 s; an identifier reused by a process with less time; a new one.
    EXPECT_EQ(sweep({ { 9101, 30, 3 * s }, { 9102, 20, 1 * s }, { 9103, 10, 4 * s } }, 110),
              (std::map<std::int32_t, double> { { 9101, 20 }, { 9102, 0 }, { 9103, 0 } }));
    EXPECT_EQ(sweep({ { 9101, 30, 4 * s } }, 110), (std::map<std::int32_t, double> { { 9101, 0 } })) << "no time elapsed";
    EXPECT_EQ(sweep({ { 9101, 30, 5 * s } }, 111), (std::map<std::int32_t, double> { { 9101, 100 } }));
    EXPECT_EQ(sweep({ { 9102, 30, 9 * s } }, 112), (std::map<std::int32_t, double> { { 9102, 0 } }))
        << "a process that ended dropped out of the table";
}

TEST_F(SystemStatsTest, TheLargestProcessesLeadAndEqualSizesKeepTheListingOrder) {
    std::vector<ProcessTaskInfo> listing;
    for (std::int32_t pid = 8001; pid <= 8031; ++pid) {
        listing.push_back({ pid, std::uint64_t(pid % 2 == 0 ? 500 : pid), 0 });
        host.setProcessName(pid, "p" + std::to_string(pid));
    }
    host.setProcessName(8031, " \t ");                   // the largest: blank, and its place is not given away
    host.setProcessName(8029, std::nullopt);             // gone before it was named
    host.setProcessName(8027, "\t\xff" "name (x) \t");  // invalid UTF-8 is replaced; spaces and tabs trimmed
    listing.push_back({ -1, 99999, 0 });
    host.setProcesses(listing);
    const auto samples = SystemStatsService::sampleTopProcesses(host, 30, 500).value();
    std::vector<std::string> names;
    for (const auto& s : samples) names.push_back(s.name);
    std::vector<std::string> expected { "\xEF\xBF\xBDname (x)" };
    for (std::int32_t pid = 8025; pid >= 8001; pid -= 2) expected.push_back("p" + std::to_string(pid));
    for (std::int32_t pid = 8002; pid <= 8028; pid += 2) expected.push_back("p" + std::to_string(pid));
    EXPECT_EQ(names, expected) << "30 selected, two of them left out";
    EXPECT_EQ(samples.front().memoryBytes, 8027u);
    host.setProcesses(std::vector<ProcessTaskInfo> { { 8031, 10, 0 } });
    EXPECT_FALSE(SystemStatsService::sampleTopProcesses(host, 30, 501)) << "none could be named";
    host.setProcesses(std::nullopt);
    EXPECT_FALSE(SystemStatsService::sampleTopProcesses(host, 30, 502));
}

TEST_F(SystemStatsTest, TheListIsReplacedOnlyByOneThatDiffers) {
    host.setProcesses(std::vector<ProcessTaskInfo> { { 6001, 200, 0 }, { 6002, 100, 0 } });
    host.setProcessName(6001, "a");
    host.setProcessName(6002, "b");
    int announced = 0;
    auto counting = stats->topProcesses.sink([&](const auto&) { ++announced; });
    stats->setCadence(Cadence::background, true);
    finishSweeps();
    EXPECT_EQ(announced, 2);
    loop.advance(20);
    finishSweeps();
    EXPECT_EQ(host.processListingCount(), 2);
    EXPECT_EQ(announced, 2) << "an equal list";
    host.setProcesses(std::nullopt);
    loop.advance(20);
    finishSweeps();
    EXPECT_EQ(announced, 2) << "no list";
    EXPECT_EQ(stats->topProcesses->size(), 2u);
    EXPECT_FALSE(stats->isSamplingProcesses());
    host.setProcesses(std::vector<ProcessTaskInfo> { { 6001, 300, 0 }, { 6002, 100, 0 } });
    loop.advance(20);
    finishSweeps();
    EXPECT_EQ(announced, 3);
    EXPECT_EQ(stats->topProcesses->front().memoryBytes, 300u);
}

TEST_F(SystemStatsTest, ASweepWhoseServiceHasGoneAppliesNothing) {
    host.setGPUUtilization(GPUUtilization { 0.5, 0.5, 0.5 });
    host.setProcesses(std::vector<ProcessTaskInfo> { { 5001, 200, 0 } });
    host.setProcessName(5001, "a");
    host.holdSweeps();
    stats->setCadence(Cadence::full, true);
    stats.reset();
    host.releaseSweeps();
    EXPECT_TRUE(loop.runUntil([&] { return host.gpuReadingCount() == 1 && host.processListingCount() == 1; }));
    loop.runUntilIdle();
}

// The service over the desktop reader and a fixture tree that does not change: after the first tick and its
// sweeps, only the histories and the network graph announce.
TEST(SystemStatsOnFixtureFiles, TwentyUnchangedTicksAnnounceOnlyTheHistories) {
    namespace fs = std::filesystem;
    const fs::path root = test::TemporaryHome::current()->path() / "machine";
    const auto write = [&](const fs::path& relative, const std::string& text) {
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative) << text;
    };
    write("proc/stat", "cpu  1000 0 500 8000 0 0 0 0 0 0\n");
    write("proc/meminfo", "MemTotal: 16000000 kB\nActive: 4000000 kB\nSwapTotal: 100 kB\nSwapFree: 50 kB\n");
    write("proc/net/dev", "h1\nh2\n  eth0: 1000 0 0 0 0 0 0 0 500 0 0 0 0 0 0 0\n");
    fs::create_directories(root / "sys/class/net/eth0");
    fs::create_symlink("../../../0000:00:03.0", root / "sys/class/net/eth0/device");
    write("proc/77/stat", "77 (app) S 1 1 1 0 -1 0 0 0 0 0 10 5 0 0 20 0 1 0 100 1000 300 0\n");
    write("proc/77/comm", "app\n");

    VirtualRunLoop loop;
    SystemStatsService stats(std::make_shared<platform::LinuxHostStatistics>(root));
    stats.setCadence(Cadence::full, true);
    ASSERT_TRUE(loop.runUntil([&] { return !stats.isSamplingGPU() && !stats.isSamplingProcesses(); }));
    EXPECT_EQ(stats.topProcesses->size(), 1u);
    EXPECT_GT(stats.memoryUsed.get(), 0u);

    std::map<std::string, int> counts;
    std::vector<Cancellable> sinks;
    const auto count = [&](const char* name, const auto& property) {
        sinks.push_back(property.sink([&counts, name](const auto&) { ++counts[name]; }));
        counts[name] = 0;
    };
    count("cpuUsage", stats.cpuUsage);
    count("cpuUserUsage", stats.cpuUserUsage);
    count("cpuSystemUsage", stats.cpuSystemUsage);
    count("gpuUsage", stats.gpuUsage);
    count("gpuRendererUsage", stats.gpuRendererUsage);
    count("gpuTilerUsage", stats.gpuTilerUsage);
    count("memoryUsed", stats.memoryUsed);
    count("memoryTotal", stats.memoryTotal);
    count("memoryApp", stats.memoryApp);
    count("memoryWired", stats.memoryWired);
    count("memoryCompressed", stats.memoryCompressed);
    count("swapUsed", stats.swapUsed);
    count("topProcesses", stats.topProcesses);
    count("networkDownBytesPerSec", stats.networkDownBytesPerSec);
    count("networkUpBytesPerSec", stats.networkUpBytesPerSec);
    count("networkSamples", stats.networkSamples);
    count("cpuHistory", stats.cpuHistory);
    count("gpuHistory", stats.gpuHistory);
    count("memoryHistory", stats.memoryHistory);
    for (int i = 0; i < 20; ++i) {
        loop.advance(2);
        ASSERT_TRUE(loop.runUntil([&] { return !stats.isSamplingGPU() && !stats.isSamplingProcesses(); }));
    }
    std::map<std::string, int> expected;
    for (const auto& [name, _] : counts) expected[name] = 0;
    expected["cpuHistory"] = expected["memoryHistory"] = expected["networkSamples"] = 20;
    EXPECT_EQ(counts, expected);
}

}
}
