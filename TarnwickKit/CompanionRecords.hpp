/*
 * Defines the plain values the companion keeps: finished builds, the Mac's vitals and tiles. Each
 * record lists its JSON fields in one place and compares by value, so a decoded record can be
 * checked against another directly. History entries come from a BuildActivityState through
 * fromState, and snapshots from a SystemStatsPayload through the constructor.
 */
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Date.hpp"
#include "TarnwickKit/BuildActivityState.hpp"
#include "TarnwickKit/RemoteTile.hpp"
#include "TarnwickKit/SystemStatsPayload.hpp"

namespace tarnwick {

// One finished build in the companion's history.
struct BuildHistoryEntry {
    // The cap that inserting() applies to the list it returns, counting the new entry.
    static constexpr std::size_t historyLimit = 60;

    // The key for replacement: inserting() drops older entries with the same id, so a build
    // reported twice keeps only its latest entry.
    std::string id;
    std::string title;
    BuildStatus status;
    Date date;  // when the build finished
    // In seconds; absent when the start is unknown or the span is not plausible.
    std::optional<double> duration;
    // Comes from primaryDetail(), so it may be the status's own message when there are no
    // diagnostics.
    std::optional<std::string> firstDiagnostic;
    std::optional<std::int64_t> errorCount;

    // Nothing for a state still in progress.
    static std::optional<BuildHistoryEntry> fromState(const BuildActivityState& state, const std::string& fallbackTitle,
                                                      Date finishedAt);
    // Newest first, one entry per id, at most `historyLimit`.
    static std::vector<BuildHistoryEntry> inserting(const BuildHistoryEntry& entry, const std::vector<BuildHistoryEntry>& history);

    // A new member must be added here too; equality would compare it, but the JSON would not carry
    // it.
    template <class S, class V> static void jsonFields(S& s, V& f) {
        f("id", s.id);
        f("title", s.title);
        f("status", s.status);
        f("date", s.date);
        f("duration", s.duration);
        f("firstDiagnostic", s.firstDiagnostic);
        f("errorCount", s.errorCount);
    }
    bool operator==(const BuildHistoryEntry&) const = default;
};

// The latest vitals of the Mac.
struct MacSnapshot {
    std::optional<std::string> macName;
    // When the vitals were taken, as given by the caller; isFresh() measures the age from it.
    Date date;
    double cpu { 0 };
    std::uint64_t memoryUsed { 0 };
    std::uint64_t memoryTotal { 0 };
    // Optional like the two flags below, so a missing reading stays distinct from 0 percent.
    std::optional<std::int64_t> batteryPercent;
    std::optional<bool> batteryIsCharging;
    std::optional<bool> batteryIsPluggedIn;

    MacSnapshot() = default;
    MacSnapshot(std::optional<std::string> macName, Date date, const SystemStatsPayload& stats);

    // Used memory over total, at most 1, and 0 when the total is 0. With 12 used of 16 it gives
    // 0.75.
    double memoryFraction() const;
    // Younger than `maxAge` seconds at `at` (a snapshot dated in the future is fresh).
    bool isFresh(Date at, double maxAge) const { return at.timeIntervalSince(date) < maxAge; }

    template <class S, class V> static void jsonFields(S& s, V& f) {
        f("macName", s.macName);
        f("date", s.date);
        f("cpu", s.cpu);
        f("memoryUsed", s.memoryUsed);
        f("memoryTotal", s.memoryTotal);
        f("batteryPercent", s.batteryPercent);
        f("batteryIsCharging", s.batteryIsCharging);
        f("batteryIsPluggedIn", s.batteryIsPluggedIn);
    }
    bool operator==(const MacSnapshot&) const = default;
};

// A remote tile without its icon.
struct CachedTile {
    std::string id;
    std::string label;
    std::string systemImage;
    std::string tintHex;

    // Fills the members by position, so this list must follow their order of declaration; all four
    // are strings, and the compiler would not notice a swap.
    static CachedTile fromRemoteTile(const RemoteTile& tile) { return { tile.id, tile.label, tile.systemImage, tile.tintHex }; }

    template <class S, class V> static void jsonFields(S& s, V& f) {
        f("id", s.id);
        f("label", s.label);
        f("systemImage", s.systemImage);
        f("tintHex", s.tintHex);
    }
    bool operator==(const CachedTile&) const = default;
};

namespace CompanionWidgetKind {
inline constexpr std::string_view lastBuild = "HVLastBuild";
inline constexpr std::string_view macVitals = "HVMacVitals";
inline constexpr std::string_view macBattery = "HVMacBattery";
}

}
