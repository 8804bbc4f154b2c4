#pragma once
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/HostStatistics.hpp"

namespace tarnwick::platform::sim {

// Answers what a test scripts. With nothing scripted every reading fails and the physical memory is 0, as on a
// machine without these services. The sweeps' readings are made on other threads, so everything is guarded.
class SimHostStatistics final : public HostStatistics {
public:
    std::optional<ProcessorTicks> processorTicks() override;
    std::optional<MemoryPages> memoryPages() override;
    std::optional<std::uint64_t> swapUsedBytes() override;
    std::optional<std::vector<NetworkInterfaceCounters>> networkInterfaces() override;
    std::uint64_t physicalMemory() override;
    std::optional<GPUUtilization> gpuUtilization() override;
    std::optional<std::vector<ProcessTaskInfo>> processes() override;
    std::optional<std::string> processName(std::int32_t processIdentifier) override;

    void setProcessorTicks(std::optional<ProcessorTicks> ticks);
    void setMemoryPages(std::optional<MemoryPages> pages);
    void setSwapUsedBytes(std::optional<std::uint64_t> bytes);
    void setNetworkInterfaces(std::optional<std::vector<NetworkInterfaceCounters>> interfaces);
    void setPhysicalMemory(std::uint64_t bytes);
    void setGPUUtilization(std::optional<GPUUtilization> reading);
    void setProcesses(std::optional<std::vector<ProcessTaskInfo>> processes);
    // Absent: the process has no name (it has gone).
    void setProcessName(std::int32_t processIdentifier, std::optional<std::string> name);

    // How often the slow readings were made.
    int gpuReadingCount() const;
    int processListingCount() const;

    // While held, the GPU reading and the process listing wait on their threads, so a sweep stays in flight.
    void holdSweeps();
    void releaseSweeps();

private:
    void waitWhileHeld(std::unique_lock<std::mutex>& lock);

    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_held { false };
    std::optional<ProcessorTicks> m_ticks;
    std::optional<MemoryPages> m_pages;
    std::optional<std::uint64_t> m_swap;
    std::optional<std::vector<NetworkInterfaceCounters>> m_interfaces;
    std::uint64_t m_physicalMemory { 0 };
    std::optional<GPUUtilization> m_gpu;
    std::optional<std::vector<ProcessTaskInfo>> m_processes;
    std::map<std::int32_t, std::string> m_names;
    int m_gpuReadings { 0 };
    int m_processListings { 0 };
};

}
