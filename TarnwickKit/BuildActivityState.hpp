#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Date.hpp"
#include "TarnwickKit/BuildDiagnostic.hpp"
#include "TarnwickKit/BuildStatus.hpp"

namespace tarnwick {

// The snapshot of one build that the island records and that travels to the companion.
struct BuildActivityState {
    BuildStatus status;
    std::optional<std::string> buildID;
    std::optional<std::string> title;
    std::optional<double> staleAtEpoch;    // seconds since 1970
    std::optional<double> startedAtEpoch;  // seconds since 1970
    std::optional<double> estimatedDuration;
    std::optional<std::int64_t> tasksCompleted;
    std::optional<std::int64_t> tasksTotal;
    std::optional<std::vector<BuildDiagnostic>> diagnostics;
    std::optional<std::int64_t> errorCount;
    std::optional<std::int64_t> warningCount;

    std::optional<Date> startedAt() const;
    std::optional<Date> staleAt() const;
    // Start plus 1.25 times a positive estimate.
    std::optional<Date> expectedEnd() const;
    // When the snapshot stops being current, asked at `now`.
    Date staleDate(Date now) const;
    std::optional<std::string> taskProgressText() const;      // "12 / 40"
    std::optional<std::string> diagnosticCountsText() const;  // "3 errors, 1 warning"
    // The summary of the first error diagnostic, else of the first diagnostic, else the status's detail.
    std::optional<std::string> primaryDetail() const;

    template <class S, class V> static void jsonFields(S& s, V& f) {
        f("status", s.status);
        f("buildID", s.buildID);
        f("title", s.title);
        f("staleAtEpoch", s.staleAtEpoch);
        f("startedAtEpoch", s.startedAtEpoch);
        f("estimatedDuration", s.estimatedDuration);
        f("tasksCompleted", s.tasksCompleted);
        f("tasksTotal", s.tasksTotal);
        f("diagnostics", s.diagnostics);
        f("errorCount", s.errorCount);
        f("warningCount", s.warningCount);
    }
    bool operator==(const BuildActivityState&) const = default;
};

}

// Equal states hash equally: every field that equality compares goes into the hash.
template <> struct std::hash<tarnwick::BuildActivityState> {
    std::size_t operator()(const tarnwick::BuildActivityState& s) const noexcept;
};
