#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::platform {

// Processor time of all cores in clock ticks since boot. Each counter runs modulo 2^32, so a difference of
// two readings taken modulo 2^32 is the true increase.
struct ProcessorTicks {
    std::uint32_t user { 0 };
    std::uint32_t system { 0 };
    std::uint32_t idle { 0 };
    std::uint32_t nice { 0 };
    bool operator==(const ProcessorTicks&) const = default;
};

// Resident memory by kind, in pages of `pageSize` bytes.
struct MemoryPages {
    std::uint64_t active { 0 };
    std::uint64_t wired { 0 };
    std::uint64_t compressor { 0 };
    std::uint64_t pageSize { 0 };
    bool operator==(const MemoryPages&) const = default;
};

// One interface's byte totals since it came up.
struct NetworkInterfaceCounters {
    std::string name;
    std::uint64_t receivedBytes { 0 };
    std::uint64_t sentBytes { 0 };
    bool operator==(const NetworkInterfaceCounters&) const = default;
};

// Shares of the time the graphics processor was busy, as measured (not clamped); a figure the platform does
// not give is absent.
struct GPUUtilization {
    std::optional<double> device;
    std::optional<double> renderer;
    std::optional<double> tiler;
    bool operator==(const GPUUtilization&) const = default;
};

struct ProcessTaskInfo {
    std::int32_t processIdentifier { 0 };
    std::uint64_t residentBytes { 0 };
    // User and system time together.
    std::uint64_t totalCPUTimeNanoseconds { 0 };
    bool operator==(const ProcessTaskInfo&) const = default;
};

// What the statistics service reads of the machine. Each reading is absent when it fails. The processor,
// memory, swap and interface readings are the tick's, made on one thread at a time; the GPU reading and the
// process list are slow and made off the main thread, each by one caller at a time, but the two may run at
// once, and beside the tick's readings.
class HostStatistics {
public:
    virtual ~HostStatistics() = default;

    virtual std::optional<ProcessorTicks> processorTicks() = 0;
    virtual std::optional<MemoryPages> memoryPages() = 0;
    virtual std::optional<std::uint64_t> swapUsedBytes() = 0;
    // Every interface with its totals, in the system's order.
    virtual std::optional<std::vector<NetworkInterfaceCounters>> networkInterfaces() = 0;
    // Bytes of installed memory; 0 when unknown.
    virtual std::uint64_t physicalMemory() = 0;

    virtual std::optional<GPUUtilization> gpuUtilization() = 0;
    // Every process that could be read, in the system's listing order; a process that ended while it was
    // listed is left out.
    virtual std::optional<std::vector<ProcessTaskInfo>> processes() = 0;
    // The process's name as the system keeps it: bytes, not necessarily UTF-8. Absent once it has gone.
    virtual std::optional<std::string> processName(std::int32_t processIdentifier) = 0;
};

}
