#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Published.hpp"
#include "Foundation/RunLoop.hpp"
#include "Platform/HostStatistics.hpp"

namespace tarnwick {

// One point of the network graph, in bytes per second, never negative.
struct NetworkSample {
    double down { 0 };
    double up { 0 };
    bool operator==(const NetworkSample&) const = default;
};

// One entry of the process list.
struct TopProcessSample {
    // Trimmed of spaces and tabs, never empty.
    std::string name;
    std::uint64_t memoryBytes { 0 };
    // Percent of one core over the time since the previous process sweep; may exceed 100.
    double cpu { 0 };
    bool operator==(const TopProcessSample&) const = default;
};

// The machine's processor load, memory, swap and network throughput, sampled on a repeating timer while its
// owner wants them, with short histories for the graphs and two slower sweeps off the main thread: the
// graphics utilisation and the largest processes. Main thread only.
class SystemStatsService : public ObservableObject {
public:
    enum class Cadence { full, background };

    // Reads the physical memory; samples nothing and starts no timer.
    explicit SystemStatsService(std::shared_ptr<platform::HostStatistics> host = installedHostStatistics());
    ~SystemStatsService() override;
    SystemStatsService(const SystemStatsService&) = delete;
    SystemStatsService& operator=(const SystemStatsService&) = delete;

    Published<double> cpuUsage { this, 0 };
    Published<double> cpuUserUsage { this, 0 };
    Published<double> cpuSystemUsage { this, 0 };
    Published<std::optional<double>> gpuUsage { this, std::nullopt };
    Published<std::optional<double>> gpuRendererUsage { this, std::nullopt };
    Published<std::optional<double>> gpuTilerUsage { this, std::nullopt };
    Published<std::uint64_t> memoryUsed { this, 0 };
    Published<std::uint64_t> memoryTotal;
    Published<std::uint64_t> memoryApp { this, 0 };
    Published<std::uint64_t> memoryWired { this, 0 };
    Published<std::uint64_t> memoryCompressed { this, 0 };
    Published<std::uint64_t> swapUsed { this, 0 };
    Published<std::vector<TopProcessSample>> topProcesses { this, {} };
    Published<double> networkDownBytesPerSec { this, 0 };
    Published<double> networkUpBytesPerSec { this, 0 };
    Published<std::vector<NetworkSample>> networkSamples { this, {} };
    Published<std::vector<double>> cpuHistory { this, {} };
    Published<std::vector<double>> gpuHistory { this, {} };
    Published<std::vector<double>> memoryHistory { this, {} };

    // From stopped: samples at once and starts the timer. Running: a new cadence reschedules the timer, and
    // entering `full` samples at once when the last tick is 2 s old; process sweeps switched on start one.
    void setCadence(Cadence cadence, bool sweepsProcesses);
    // Invalidates and clears the timer, and nothing else: values, histories and counters stay, so the next
    // tick measures over the whole pause.
    void stopSampling();

    // 0 while the total is unknown; at most 1.
    double memoryUsageFraction() const;
    // Absent while the total is unknown; not capped.
    std::optional<double> memoryUsageFractionIfKnown() const;

    // The cadence while the timer runs; none while stopped.
    std::optional<Cadence> cadence() const;
    bool processSweepsEnabled() const { return m_timer.has_value() && m_sweepsProcesses; }
    bool isSamplingGPU() const { return m_isSamplingGPU; }
    bool isSamplingProcesses() const { return m_isSamplingProcesses; }

    // The sweeps' readers: any thread, touching no service. The GPU shares are clamped to 0...1.
    static std::optional<platform::GPUUtilization> sampleGPUUtilization(platform::HostStatistics& host);
    // At most `limit` samples, largest resident memory first; absent when none could be listed and named.
    // Each call measures processor use against the previous call's times (one table for the process), with
    // `uptime` the system uptime of this reading; calls are serialised.
    static std::optional<std::vector<TopProcessSample>> sampleTopProcesses(platform::HostStatistics& host,
                                                                           std::size_t limit, double uptime);

    static constexpr std::size_t historyLimit = 30;
    static constexpr std::size_t networkSampleLimit = 44;
    static constexpr std::size_t topProcessLimit = 30;

private:
    struct NetworkTotals {
        std::uint64_t down { 0 };
        std::uint64_t up { 0 };
        double time { 0 };
    };

    friend struct SystemStatsSweeps;
    static std::shared_ptr<platform::HostStatistics> installedHostStatistics();

    void scheduleStatsTimer();
    void sample();
    void sampleCPU();
    void sampleMemory();
    void readNetworkCounters();
    void appendNetworkSample(double down, double up);
    void appendHistories();
    void startGPUSweep();
    void applyGPUUtilization(const std::optional<platform::GPUUtilization>& reading);
    void startProcessSweep();
    void applyTopProcesses(const std::optional<std::vector<TopProcessSample>>& processes);

    std::shared_ptr<platform::HostStatistics> m_host;
    std::optional<Timer> m_timer;
    Cadence m_cadence { Cadence::full };
    bool m_sweepsProcesses { false };
    std::optional<platform::ProcessorTicks> m_prevCPUTicks;
    std::optional<NetworkTotals> m_prevNet;
    bool m_isSamplingGPU { false };
    bool m_isSamplingProcesses { false };
    std::int64_t m_sampleIndex { 0 };
    double m_lastSampleAt { -std::numeric_limits<double>::infinity() };
    // What the timer and the sweeps hold weakly.
    std::shared_ptr<char> m_alive { std::make_shared<char>() };
};

}
