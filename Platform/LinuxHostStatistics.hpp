#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "Platform/HostStatistics.hpp"

namespace tarnwick::platform {

// The machine's figures from procfs and sysfs under `root` ("/" in the app, a fixture tree in tests).
//
// - Processor: the "cpu" line of proc/stat, the sum over all cores (the per-core lines are not read).
//   user = user (guest time is counted inside it), nice = nice, system = system + irq + softirq,
//   idle = idle + iowait; steal and the guest columns are left out. Each counter is taken modulo 2^32.
// - Memory: proc/meminfo, in pages of the system page size: active = "Active"; wired = "Unevictable" +
//   "SUnreclaim" + "KernelStack" + "PageTables" (kernel memory that is never paged out); compressor =
//   "Zswap" where the kernel reports it, else 0. Swap in use = "SwapTotal" - "SwapFree". Physical memory =
//   "MemTotal".
// - Network: proc/net/dev's received and sent byte counters, 64-bit, as they are. Only interfaces backed
//   by a device (a `device` link under sys/class/net/<name>) are listed: loopback, bridges, veth pairs,
//   tunnels and VPN interfaces are not.
// - Processes: the numeric entries of proc in listing order; per process one read of proc/<pid>/stat,
//   parsed after the last ")" of its name, for utime + stime (clock ticks, turned into nanoseconds) and the
//   resident pages (times the page size); a process that ends meanwhile is skipped. The name is
//   proc/<pid>/comm without its newline (the kernel keeps at most 15 bytes of it).
// - GPU: without dev/dri the reading is absent at once. Otherwise DRM fdinfo: the descriptors that this
//   user's processes hold on dev/dri nodes report each engine's busy time ("drm-engine-<name>: <n> ns"),
//   once per "drm-client-id" (of its "drm-pdev"). Between two readings, each engine's busy time added by
//   the clients present in both, over the elapsed time (and over "drm-engine-capacity-<name>" where
//   given), is its share: the busiest engine's is the device utilisation, that of "render" or "gfx" the
//   renderer's. The first reading has no earlier one and so no fdinfo figures. Where a driver publishes
//   sys/class/drm/card<N>/device/gpu_busy_percent, the highest of those is the device utilisation
//   instead. There is no tiler figure.
//
// A tick reads three files (stat, meminfo, net/dev): their descriptors stay open and are read again from
// the start, into buffers kept between ticks; the swap figure comes from the meminfo text that
// memoryPages() has just read. Fixture files must therefore be rewritten in place, not replaced.
class LinuxHostStatistics final : public HostStatistics {
public:
    // Seconds on a clock that never goes back; the GPU shares are taken over it.
    using MonotonicClock = std::function<double()>;

    explicit LinuxHostStatistics(std::filesystem::path root = "/", MonotonicClock clock = {});
    ~LinuxHostStatistics() override;
    LinuxHostStatistics(const LinuxHostStatistics&) = delete;
    LinuxHostStatistics& operator=(const LinuxHostStatistics&) = delete;

    std::optional<ProcessorTicks> processorTicks() override;
    std::optional<MemoryPages> memoryPages() override;
    std::optional<std::uint64_t> swapUsedBytes() override;
    std::optional<std::vector<NetworkInterfaceCounters>> networkInterfaces() override;
    std::uint64_t physicalMemory() override;
    std::optional<GPUUtilization> gpuUtilization() override;
    std::optional<std::vector<ProcessTaskInfo>> processes() override;
    std::optional<std::string> processName(std::int32_t processIdentifier) override;

private:
    // A proc file kept open and read again from its start.
    class KeptFile {
    public:
        explicit KeptFile(std::filesystem::path path) : m_path(std::move(path)) {}
        ~KeptFile();
        KeptFile(const KeptFile&) = delete;
        KeptFile& operator=(const KeptFile&) = delete;
        // The whole text; absent when it cannot be read.
        std::optional<std::string_view> read();

    private:
        std::filesystem::path m_path;
        int m_fd { -1 };
        std::string m_buffer;
    };

    // Busy nanoseconds by engine, for each client.
    struct EngineTimes {
        std::map<std::string, std::map<std::string, std::uint64_t>> busyByClient;
        std::map<std::string, std::uint64_t> capacity;
        double time { 0 };
    };
    EngineTimes readEngineTimes() const;
    std::optional<double> busyPercentShare() const;

    std::filesystem::path m_root;
    MonotonicClock m_clock;
    std::uint64_t m_pageSize;
    std::uint64_t m_clockTicksPerSecond;
    KeptFile m_stat;
    KeptFile m_meminfo;
    KeptFile m_netdev;
    std::optional<std::uint64_t> m_swapFromMemoryRead;
    bool m_hasSwapFromMemoryRead { false };
    std::mutex m_gpuMutex;
    std::optional<EngineTimes> m_previousEngineTimes;
};

}
