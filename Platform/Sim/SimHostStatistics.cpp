/*
 * Stores one scripted value per host reading and hands out copies of it, with a single mutex
 * guarding the values, the counters and the hold flag. Setters take effect on the next reading,
 * and an absent optional makes that reading fail. The GPU reading and the process listing can also
 * be parked: holdSweeps raises the flag, those two block on the condition variable, and
 * releaseSweeps lets them go on. The other readings answer at once even during a hold.
 */
#include "Platform/Sim/SimHostStatistics.hpp"

namespace tarnwick::platform::sim {

std::optional<ProcessorTicks> SimHostStatistics::processorTicks() {
    std::lock_guard lock(m_mutex);
    return m_ticks;
}

std::optional<MemoryPages> SimHostStatistics::memoryPages() {
    std::lock_guard lock(m_mutex);
    return m_pages;
}

std::optional<std::uint64_t> SimHostStatistics::swapUsedBytes() {
    std::lock_guard lock(m_mutex);
    return m_swap;
}

std::optional<std::vector<NetworkInterfaceCounters>> SimHostStatistics::networkInterfaces() {
    std::lock_guard lock(m_mutex);
    return m_interfaces;
}

std::uint64_t SimHostStatistics::physicalMemory() {
    std::lock_guard lock(m_mutex);
    return m_physicalMemory;
}

std::optional<GPUUtilization> SimHostStatistics::gpuUtilization() {
    // A unique_lock is needed because the wait has to give up the mutex while blocked; otherwise
    // releaseSweeps and the setters could not get in.
    std::unique_lock lock(m_mutex);
    waitWhileHeld(lock);
    // Counted after the wait, so a parked reading does not show in gpuReadingCount until released.
    // The value is also read afterwards, so one set during the hold is what it returns.
    ++m_gpuReadings;
    return m_gpu;
}

std::optional<std::vector<ProcessTaskInfo>> SimHostStatistics::processes() {
    std::unique_lock lock(m_mutex);
    waitWhileHeld(lock);
    ++m_processListings;
    return m_processes;
}

std::optional<std::string> SimHostStatistics::processName(std::int32_t processIdentifier) {
    std::lock_guard lock(m_mutex);
    const auto found = m_names.find(processIdentifier);
    if (found == m_names.end()) return std::nullopt;
    return found->second;
}

void SimHostStatistics::setProcessorTicks(std::optional<ProcessorTicks> ticks) {
    std::lock_guard lock(m_mutex);
    m_ticks = ticks;
}

void SimHostStatistics::setMemoryPages(std::optional<MemoryPages> pages) {
    std::lock_guard lock(m_mutex);
    m_pages = pages;
}

void SimHostStatistics::setSwapUsedBytes(std::optional<std::uint64_t> bytes) {
    std::lock_guard lock(m_mutex);
    m_swap = bytes;
}

void SimHostStatistics::setNetworkInterfaces(std::optional<std::vector<NetworkInterfaceCounters>> interfaces) {
    std::lock_guard lock(m_mutex);
    m_interfaces = std::move(interfaces);
}

void SimHostStatistics::setPhysicalMemory(std::uint64_t bytes) {
    std::lock_guard lock(m_mutex);
    m_physicalMemory = bytes;
}

void SimHostStatistics::setGPUUtilization(std::optional<GPUUtilization> reading) {
    std::lock_guard lock(m_mutex);
    m_gpu = reading;
}

void SimHostStatistics::setProcesses(std::optional<std::vector<ProcessTaskInfo>> processes) {
    std::lock_guard lock(m_mutex);
    m_processes = std::move(processes);
}

void SimHostStatistics::setProcessName(std::int32_t processIdentifier, std::optional<std::string> name) {
    std::lock_guard lock(m_mutex);
    if (name) m_names[processIdentifier] = std::move(*name);
    else m_names.erase(processIdentifier);
}

int SimHostStatistics::gpuReadingCount() const {
    std::lock_guard lock(m_mutex);
    return m_gpuReadings;
}

int SimHostStatistics::processListingCount() const {
    std::lock_guard lock(m_mutex);
    return m_processListings;
}

void SimHostStatistics::holdSweeps() {
    std::lock_guard lock(m_mutex);
    m_held = true;
}

void SimHostStatistics::releaseSweeps() {
    {
        // The flag changes under the mutex so a waiter cannot miss it between its test and its
        // sleep. The block ends before the notify so woken threads need not wait for this lock.
        std::lock_guard lock(m_mutex);
        m_held = false;
    }
    m_released.notify_all();
}

void SimHostStatistics::waitWhileHeld(std::unique_lock<std::mutex>& lock) {
    // The predicate is tested before sleeping and after each wake, so without a hold this returns
    // immediately, and a spurious wake goes back to sleep.
    m_released.wait(lock, [this] { return !m_held; });
}

}
