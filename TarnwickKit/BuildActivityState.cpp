/*
 * Turns the optional raw fields of a build's state into dates and short display texts, with
 * nullopt meaning there is nothing to show. The timing methods build on each other: staleDate
 * takes an explicit stale time first, then falls back on the status and on expectedEnd.
 */
#include "TarnwickKit/BuildActivityState.hpp"

#include <algorithm>

#include "TarnwickKit/RecordHash.hpp"

namespace tarnwick {

std::optional<Date> BuildActivityState::startedAt() const {
    if (!startedAtEpoch) return std::nullopt;
    return Date::fromTimeIntervalSince1970(*startedAtEpoch);
}

std::optional<Date> BuildActivityState::staleAt() const {
    if (!staleAtEpoch) return std::nullopt;
    return Date::fromTimeIntervalSince1970(*staleAtEpoch);
}

std::optional<Date> BuildActivityState::expectedEnd() const {
    // The negated comparison also rejects a NaN duration, which a plain <= 0 test would let
    // through.
    if (!startedAtEpoch || !estimatedDuration || !(*estimatedDuration > 0)) return std::nullopt;
    // Adds a 25% margin: an estimate of 400 s ends 500 s after the start.
    return startedAt()->addingTimeInterval(*estimatedDuration * 1.25);
}

Date BuildActivityState::staleDate(Date now) const {
    if (const auto stale = staleAt()) return *stale;
    if (!status.isInProgress()) return now.addingTimeInterval(8);
    // The 120 s floor keeps an overrunning build's date ahead of now: an end 100 s ago gives 80 s,
    // so 120 s wins.
    if (const auto end = expectedEnd()) return std::max(now.addingTimeInterval(120), end->addingTimeInterval(180));
    return now.addingTimeInterval(480);
}

std::optional<std::string> BuildActivityState::taskProgressText() const {
    if (!tasksCompleted || !tasksTotal || *tasksTotal <= 0) return std::nullopt;
    return std::to_string(*tasksCompleted) + " / " + std::to_string(*tasksTotal);
}

std::optional<std::string> BuildActivityState::diagnosticCountsText() const {
    const std::int64_t errors = errorCount.value_or(0), warnings = warningCount.value_or(0);
    if (errors < 1 && warnings < 1) return std::nullopt;
    const auto count = [](std::int64_t n, const char* word) {
        return n == 1 ? std::string("1 ") + word : std::to_string(n) + " " + word + "s";
    };
    std::string text;
    if (errors >= 1) text = count(errors, "error");
    // The separator appears only after an error count, as in "2 errors, 1 warning".
    if (warnings >= 1) text += (text.empty() ? "" : ", ") + count(warnings, "warning");
    return text;
}

std::optional<std::string> BuildActivityState::primaryDetail() const {
    if (diagnostics && !diagnostics->empty()) {
        // The first error wins even when other diagnostics precede it.
        const auto error = std::find_if(diagnostics->begin(), diagnostics->end(), [](const auto& d) { return d.isError; });
        return (error != diagnostics->end() ? *error : diagnostics->front()).summary();
    }
    return status.detail();
}

}

// Being noexcept, an exception escaping the record hash would terminate the program.
std::size_t std::hash<tarnwick::BuildActivityState>::operator()(const tarnwick::BuildActivityState& s) const noexcept {
    return tarnwick::record_hash::of(s);
}
