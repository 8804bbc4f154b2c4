// The procfs and sysfs reader against fixture trees written here, and once against the real /proc.
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "Platform/LinuxHostStatistics.hpp"
#include "Tests/Support/TemporaryHome.hpp"

namespace tarnwick::platform {
namespace {

namespace fs = std::filesystem;

// Gives each test a reader over its own fake machine tree and a clock that moves only when the
// test changes now. The page size and tick rate come from the real system, so expected values
// built from them hold on machines with other settings.
class LinuxHostStatisticsTest : public ::testing::Test {
protected:
    const fs::path root = tarnwick::test::TemporaryHome::current()->path() / "machine";
    const std::uint64_t page = std::uint64_t(sysconf(_SC_PAGESIZE));
    const std::uint64_t hz = std::uint64_t(sysconf(_SC_CLK_TCK));
    double now = 100;
    // Declared last because members are initialised in order: root must be ready before the reader
    // takes it. The lambda reads now through the fixture, so a later change to now is seen at the
    // next call.
    LinuxHostStatistics host { root, [this] { return now; } };

    // Rewritten in place, as procfs changes under a descriptor that stays open.
    void write(const fs::path& relative, const std::string& text) {
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative, std::ios::binary | std::ios::trunc) << text;
    }
    // The target is neither created nor checked, so a link can name a device that the machine
    // running the test does not have.
    void link(const fs::path& relative, const fs::path& target) {
        fs::create_directories((root / relative).parent_path());
        fs::create_symlink(target, root / relative);
    }
};

std::string meminfo(bool withZswap) {
    // Active(anon) sits next to Active so that a reader matching only the start of a key would be
    // caught.
    std::string text = "MemTotal:       16384000 kB\n"
                       "MemFree:         1000000 kB\n"
                       "Active:          4096000 kB\n"
                       "Active(anon):     409600 kB\n"
                       "Unevictable:        4000 kB\n"
                       "SwapTotal:       2048000 kB\n"
                       "SwapFree:        1024000 kB\n";
    if (withZswap) text += "Zswap:             81920 kB\n";
    text += "SUnreclaim:        16000 kB\n"
            "KernelStack:        8000 kB\n"
            "PageTables:        12000 kB\n";
    return text;
}

TEST_F(LinuxHostStatisticsTest, ProcessorTicksSumTheCoresLineModuloTwoToTheThirtyTwo) {
    // user nice system idle iowait irq softirq steal guest guest_nice
    write("proc/stat", "cpu  4294967396 20 300 4000 50 6 7 800 900 1000\ncpu0 1 2 3 4 5 6 7 8 9 10\nintr 1 2 3\n");
    // The user count is 2^32 + 100, which wraps to 100. System adds irq and softirq, 300 + 6 + 7 =
    // 313, and idle adds iowait, 4000 + 50 = 4050. Steal and the guest columns are in none of the
    // four sums.
    EXPECT_EQ(host.processorTicks(), (ProcessorTicks { .user = 100, .system = 313, .idle = 4050, .nice = 20 }));
    // The descriptor stays open and is read again from the start.
    write("proc/stat", "cpu  200 21 400 5000 60 6 7 0 0 0\n");
    EXPECT_EQ(host.processorTicks(), (ProcessorTicks { .user = 200, .system = 413, .idle = 5060, .nice = 21 }));
    write("proc/stat", "intr 1 2 3\n");
    EXPECT_FALSE(host.processorTicks()) << "no cpu line";
}

TEST_F(LinuxHostStatisticsTest, MemoryCountsActiveWiredAndZswapPagesAndSwapInUse) {
    // The second round rewrites the same file without the Zswap line: the compressor count must
    // drop to 0 while the other readings still succeed.
    for (const bool withZswap : { true, false }) {
        write("proc/meminfo", meminfo(withZswap));
        const auto pages = host.memoryPages();
        ASSERT_TRUE(pages);
        EXPECT_EQ(pages->pageSize, page);
        EXPECT_EQ(pages->active * page, 4096000ull * 1024);
        // Wired memory is the sum of Unevictable, SUnreclaim, KernelStack and PageTables: 40000
        // kB, or 10000 pages of 4096 bytes.
        EXPECT_EQ(pages->wired * page, (4000ull + 16000 + 8000 + 12000) * 1024);
        EXPECT_EQ(pages->compressor * page, withZswap ? 81920ull * 1024 : 0) << withZswap;
        // Swap in use is total less free: 2048000 - 1024000 = 1024000 kB.
        EXPECT_EQ(host.swapUsedBytes(), 1024000ull * 1024);
        EXPECT_EQ(host.physicalMemory(), 16384000ull * 1024);
    }
    // With the needed lines gone the readings are empty, so missing data is not mistaken for zero
    // use.
    write("proc/meminfo", "MemTotal: 1000 kB\n");
    EXPECT_FALSE(host.memoryPages());
    EXPECT_FALSE(host.swapUsedBytes());
}

TEST_F(LinuxHostStatisticsTest, EveryReadingFailsWithoutItsFiles) {
    EXPECT_FALSE(host.processorTicks());
    EXPECT_FALSE(host.memoryPages());
    EXPECT_FALSE(host.swapUsedBytes());
    EXPECT_FALSE(host.networkInterfaces());
    // This reading is a plain number rather than an optional, so 0 stands for failure.
    EXPECT_EQ(host.physicalMemory(), 0u);
    EXPECT_FALSE(host.processes());
    EXPECT_FALSE(host.processName(1));
    EXPECT_FALSE(host.gpuUtilization());
}

TEST_F(LinuxHostStatisticsTest, OnlyInterfacesBackedByADeviceAreListedWithTheirSixtyFourBitTotals) {
    // The bytes received by eth0 are 2^33, which 32-bit arithmetic would turn into 0.
    write("proc/net/dev",
          "Inter-|   Receive                                                |  Transmit\n"
          " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls "
          "carrier compressed\n"
          "    lo:    5000      10    0    0    0     0          0         0     5000      10    0    0    0     0 "
          "      0          0\n"
          "  eth0: 8589934592 3243    0    0    0     0          0         0   181336    2324    0    0    0     0 "
          "      0          0\n"
          "   br0:    7000      10    0    0    0     0          0         0     7000      10    0    0    0     0 "
          "      0          0\n"
          " veth1a2:   9000     10    0    0    0     0          0         0     9000      10    0    0    0     0 "
          "      0          0\n");
    link("sys/class/net/eth0/device", "../../../0000:00:03.0");
    // These have a directory in sysfs but no device link, and that is what keeps them out of the
    // list.
    for (const char* virtualInterface : { "lo", "br0", "veth1a2" })
        fs::create_directories(root / "sys/class/net" / virtualInterface);
    const auto interfaces = host.networkInterfaces();
    ASSERT_TRUE(interfaces);
    EXPECT_EQ(*interfaces, (std::vector<NetworkInterfaceCounters> { { "eth0", 8589934592ull, 181336 } }));
}

TEST_F(LinuxHostStatisticsTest, ProcessesAreReadAfterTheLastParenthesisOfTheirNames) {
    // Fields after the name: state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime
    // cutime cstime priority nice threads itrealvalue starttime vsize rss ...
    const auto stat = [](const std::string& pid, const std::string& name, int utime, int stime, int rss) {
        // The name goes in unescaped, so process 41 begins "41 (a) b (c) ) S". Cutting at the
        // first parenthesis, or splitting at spaces from the start, would shift every later field.
        return pid + " (" + name + ") S 1 1 1 0 -1 0 0 0 0 0 " + std::to_string(utime) + " " + std::to_string(stime) +
               " 0 0 20 0 1 0 100 123456 " + std::to_string(rss) + " 18446744073709551615 0 0\n";
    };
    write("proc/41/stat", stat("41", "a) b (c) ", 150, 50, 300));
    write("proc/41/comm", "a) b (c) \n");
    write("proc/42/stat", stat("42", "plain", 3, 1, 7));
    write("proc/42/comm", "plain\n");
    fs::create_directories(root / "proc/43");  // ended while listed: no stat
    fs::create_directories(root / "proc/sys");
    // The names self and sys are not numbers and must not be listed; following self would report
    // process 41 twice.
    link("proc/self", "41");

    auto processes = host.processes();
    ASSERT_TRUE(processes);
    // Directory order is not defined, so the list is sorted before it is compared.
    std::sort(processes->begin(), processes->end(),
              [](const auto& a, const auto& b) { return a.processIdentifier < b.processIdentifier; });
    const std::uint64_t ns = 1'000'000'000;
    // Processor time is utime plus stime, turned from ticks into nanoseconds: at 100 ticks a
    // second, 150 + 50 = 200 ticks are 2 s. Resident size is the rss field times the page size.
    EXPECT_EQ(*processes, (std::vector<ProcessTaskInfo> { { 41, 300 * page, 200 * ns / hz }, { 42, 7 * page, 4 * ns / hz } }));
    // Only the newline is cut from comm; the trailing space belongs to the name.
    EXPECT_EQ(host.processName(41), "a) b (c) ");
    EXPECT_EQ(host.processName(42), "plain");
    EXPECT_FALSE(host.processName(43));
}

TEST_F(LinuxHostStatisticsTest, WithoutDriNodesThereIsNoGraphicsReading) {
    // The driver's figure is present, but this tree has no dev/dri folder, so there is still no
    // reading.
    write("sys/class/drm/card0/device/gpu_busy_percent", "42\n");
    EXPECT_FALSE(host.gpuUtilization());
}

// Sets up two processes with three descriptors on one render node but only two clients: client 7
// is seen from both processes, client 8 from process 51 alone.
class DrmClients : public LinuxHostStatisticsTest {
protected:
    void SetUp() override {
        fs::create_directories(root / "dev/dri");
        link("proc/50/fd/0", "/dev/null");
        link("proc/50/fd/3", "/dev/dri/renderD128");
        link("proc/51/fd/4", "/dev/dri/renderD128");
        // The first client's descriptor, inherited: its times count once.
        link("proc/51/fd/5", "/dev/dri/renderD128");
        // Descriptor 0 is not a graphics device and its fdinfo has no drm lines, so it must add
        // nothing.
        write("proc/50/fdinfo/0", "pos:\t0\nflags:\t02\n");
    }
    // Takes running totals in nanoseconds, not amounts per interval. Client 7 is written to both
    // of its files with the same values, as one shared client would show.
    void snapshot(std::uint64_t firstRender, std::uint64_t firstCompute, std::uint64_t secondRender) {
        const auto client = [](int id, std::uint64_t render, std::uint64_t compute) {
            return "pos:\t0\nflags:\t02100002\ndrm-driver:\ti915\ndrm-pdev:\t0000:00:02.0\ndrm-client-id:\t" +
                   std::to_string(id) + "\ndrm-engine-render:\t" + std::to_string(render) +
                   " ns\ndrm-engine-compute:\t" + std::to_string(compute) + " ns\ndrm-engine-capacity-compute:\t2\n";
        };
        write("proc/50/fdinfo/3", client(7, firstRender, firstCompute));
        write("proc/51/fdinfo/4", client(8, secondRender, 0));
        write("proc/51/fdinfo/5", client(7, firstRender, firstCompute));
    }
};

TEST_F(DrmClients, EngineSharesComeFromTheBusyTimeAddedBetweenTwoReadings) {
    snapshot(1'000'000'000, 0, 2'000'000'000);
    EXPECT_FALSE(host.gpuUtilization()) << "the first reading has nothing to compare with";
    // Moves the fake clock by 2 s, the interval that the added busy time is divided by.
    now += 2;
    snapshot(1'500'000'000, 3'200'000'000, 2'500'000'000);
    // render: 1 s more over 2 s; compute: 3.2 s over 2 s of two engines.
    const auto reading = host.gpuUtilization();
    ASSERT_TRUE(reading);
    // The device figure is the busiest engine: compute gives 3.2 / (2 × 2) = 0.8, render (0.5 +
    // 0.5) / 2 = 0.5. Counting client 7 twice would make render 0.75.
    EXPECT_DOUBLE_EQ(reading->device.value_or(-1), 0.8);
    EXPECT_DOUBLE_EQ(reading->renderer.value_or(-1), 0.5);
    EXPECT_FALSE(reading->tiler);
}

TEST_F(DrmClients, TheDriversBusyPercentIsTheDeviceFigure) {
    write("sys/class/drm/card0/device/gpu_busy_percent", "42\n");
    // A connector directory beside the card, with no busy figure of its own; it must not disturb
    // the reading of card0.
    fs::create_directories(root / "sys/class/drm/card0-DP-1");
    snapshot(1'000'000'000, 0, 2'000'000'000);
    auto reading = host.gpuUtilization();
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->device, 0.42);
    // The driver's percentage needs no earlier reading, so the device figure is there at once,
    // while the engine share still waits for a second one.
    EXPECT_FALSE(reading->renderer);
    now += 2;
    snapshot(1'500'000'000, 3'200'000'000, 2'500'000'000);
    reading = host.gpuUtilization();
    ASSERT_TRUE(reading);
    // The driver's figure wins over the 0.8 that the engine times alone would give.
    EXPECT_EQ(reading->device, 0.42);
    EXPECT_DOUBLE_EQ(reading->renderer.value_or(-1), 0.5);
}

TEST_F(DrmClients, AClientThatLeftGivesNothingRatherThanANegativeShare) {
    snapshot(9'000'000'000, 0, 2'000'000'000);
    // The result is not needed; the call stores the totals that the next reading is compared with.
    host.gpuUtilization();
    now += 2;
    fs::remove(root / "proc/50/fd/3");
    fs::remove(root / "proc/51/fd/5");
    snapshot(0, 0, 2'400'000'000);
    const auto reading = host.gpuUtilization();
    ASSERT_TRUE(reading);
    // Client 8 alone adds 0.4 s over 2 s, which is 0.2. Comparing sums over all clients would set
    // 2.4 s against 11 s and go negative, so the difference has to be taken per client.
    EXPECT_DOUBLE_EQ(reading->renderer.value_or(-1), 0.2);
    EXPECT_DOUBLE_EQ(reading->device.value_or(-1), 0.2);
}

// Built without arguments, the reader uses the real system. Graphics use is not checked here,
// since a machine may have no such device.
TEST(LinuxHostStatistics, EveryReadingOfThisMachineSucceeds) {
    LinuxHostStatistics host;
    EXPECT_TRUE(host.processorTicks());
    EXPECT_TRUE(host.memoryPages());
    EXPECT_TRUE(host.swapUsedBytes());
    EXPECT_TRUE(host.networkInterfaces());
    EXPECT_GT(host.physicalMemory(), 0u);
    const auto processes = host.processes();
    ASSERT_TRUE(processes);
    const auto self = std::find_if(processes->begin(), processes->end(),
                                   [](const auto& p) { return p.processIdentifier == getpid(); });
    // Stops the test if its own process is not listed, as the next line dereferences the iterator.
    ASSERT_NE(self, processes->end());
    EXPECT_GT(self->residentBytes, 0u);
    std::string comm;
    std::getline(std::ifstream("/proc/self/comm"), comm);
    EXPECT_EQ(host.processName(getpid()), comm);
}

}
}
