/*
 * Builds the companion's records from live data: a history entry from a finished build state, and
 * a snapshot from system statistics. fromState makes the entry, and inserting then returns a new
 * history with it in front, leaving the given one unchanged.
 */
#include "TarnwickKit/CompanionRecords.hpp"

#include <algorithm>

#include "Foundation/Uuid.hpp"

namespace tarnwick {

std::optional<BuildHistoryEntry> BuildHistoryEntry::fromState(const BuildActivityState& state,
                                                              const std::string& fallbackTitle, Date finishedAt) {
    if (state.status.isInProgress()) return std::nullopt;
    BuildHistoryEntry e;
    // A state without a build ID gets a random one, so inserting() won't match it to an earlier
    // entry.
    e.id = state.buildID.value_or(Uuid::random().uuidString());
    e.title = state.title.value_or(fallbackTitle);
    e.status = state.status;
    e.date = finishedAt;
    if (state.startedAtEpoch) {
        const double elapsed = finishedAt.timeIntervalSince1970() - *state.startedAtEpoch;
        // A start after the finish, or a span of a day or more, leaves the duration absent. A
        // start at 1000 and a finish at 1090 give 90 seconds.
        if (elapsed > 0 && elapsed < 86400) e.duration = elapsed;
    }
    e.firstDiagnostic = state.primaryDetail();
    e.errorCount = state.errorCount;
    return e;
}

std::vector<BuildHistoryEntry> BuildHistoryEntry::inserting(const BuildHistoryEntry& entry,
                                                            const std::vector<BuildHistoryEntry>& history) {
    std::vector<BuildHistoryEntry> out { entry };
    for (const auto& e : history)
        if (e.id != entry.id) out.push_back(e);
    // A new id added to a full history of 60 makes 61, and the last one drops off.
    if (out.size() > historyLimit) out.resize(historyLimit);
    return out;
}

MacSnapshot::MacSnapshot(std::optional<std::string> macName, Date date, const SystemStatsPayload& stats)
    : macName(std::move(macName)), date(date), cpu(stats.cpu), memoryUsed(stats.memoryUsed),
      memoryTotal(stats.memoryTotal), batteryPercent(stats.batteryPercent), batteryIsCharging(stats.batteryIsCharging),
      batteryIsPluggedIn(stats.batteryIsPluggedIn) {}

double MacSnapshot::memoryFraction() const {
    // Avoids dividing by zero when the total isn't known.
    if (memoryTotal == 0) return 0;
    return std::min(1.0, double(memoryUsed) / double(memoryTotal));
}

}
