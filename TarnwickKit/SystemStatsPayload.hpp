/*
 * Holds one snapshot of machine load as plain values, with a nested list of processes. Both
 * structs name their fields once in a jsonFields template, and a visitor passed to it handles each
 * key and member in turn. Memory helpers derive their results from the used and total counts on
 * demand, so no derived value is stored.
 */
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Json.hpp"

namespace tarnwick {

struct TopProcessPayload {
    std::string name;
    std::uint64_t memoryBytes { 0 };
    double cpu { 0 };

    // The name doubles as the identity, so two entries with the same name share one id.
    const std::string& id() const { return name; }

    template <class S, class V> static void jsonFields(S& s, V& f) {
        f("name", s.name);
        f("memoryBytes", s.memoryBytes);
        f("cpu", s.cpu);
    }
    bool operator==(const TopProcessPayload&) const = default;
};

// The Mac's current load, sent to the companion on its own schedule.
struct SystemStatsPayload {
    double cpu { 0 };
    std::uint64_t memoryUsed { 0 };
    std::uint64_t memoryTotal { 0 };
    // An empty optional here and below stays distinct from a measured zero, and an absent process
    // list from an empty one.
    std::optional<double> gpu;
    double netDownBytesPerSec { 0 };
    double netUpBytesPerSec { 0 };
    std::optional<double> cpuUser;
    std::optional<double> cpuSystem;
    std::optional<double> gpuRenderer;
    std::optional<double> gpuTiler;
    std::optional<std::uint64_t> memoryApp;
    std::optional<std::uint64_t> memoryWired;
    std::optional<std::uint64_t> memoryCompressed;
    std::optional<std::uint64_t> swapUsed;
    std::optional<std::vector<TopProcessPayload>> topProcesses;
    std::optional<std::int64_t> batteryPercent;
    std::optional<bool> batteryIsCharging;
    std::optional<bool> batteryIsPluggedIn;

    static const SystemStatsPayload& empty();
    // Used over total, 0 without a total, at most 1.
    double memoryFraction() const;
    // Total minus used, never below 0.
    std::uint64_t memoryFree() const { return memoryTotal >= memoryUsed ? memoryTotal - memoryUsed : 0; }

    // The strings are the keys seen by the other end, so renaming one changes the format even if
    // the member keeps its name.
    template <class S, class V> static void jsonFields(S& s, V& f) {
        f("cpu", s.cpu);
        f("memoryUsed", s.memoryUsed);
        f("memoryTotal", s.memoryTotal);
        f("gpu", s.gpu);
        f("netDownBytesPerSec", s.netDownBytesPerSec);
        f("netUpBytesPerSec", s.netUpBytesPerSec);
        f("cpuUser", s.cpuUser);
        f("cpuSystem", s.cpuSystem);
        f("gpuRenderer", s.gpuRenderer);
        f("gpuTiler", s.gpuTiler);
        f("memoryApp", s.memoryApp);
        f("memoryWired", s.memoryWired);
        f("memoryCompressed", s.memoryCompressed);
        f("swapUsed", s.swapUsed);
        f("topProcesses", s.topProcesses);
        f("batteryPercent", s.batteryPercent);
        f("batteryIsCharging", s.batteryIsCharging);
        f("batteryIsPluggedIn", s.batteryIsPluggedIn);
    }
    // Doubles are compared exactly, so a NaN in one makes a payload unequal even to itself.
    bool operator==(const SystemStatsPayload&) const = default;
};

}
