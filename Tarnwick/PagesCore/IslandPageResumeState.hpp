#pragma once
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace tarnwick {

// Where to resume when the island reopens soon after it collapsed.
template <class Destination> struct IslandPageResumeState {
    static constexpr double defaultDuration = 30;
    static constexpr double longestDuration = 120;

    std::optional<Destination> destination;
    std::optional<double> collapsedAt;

    void save(Destination d, double now) {
        destination = std::move(d);
        collapsedAt = now;
    }
    void forget() {
        destination.reset();
        collapsedAt.reset();
    }
    // The saved place while it is younger than the duration; a saved place is taken at most once.
    std::optional<Destination> takeDestination(double now, double duration) {
        const auto at = std::exchange(collapsedAt, std::nullopt);
        if (!destination || !at) return std::nullopt;
        const double elapsed = now - *at;
        if (!std::isfinite(elapsed) || elapsed < 0) return std::nullopt;
        double limit = defaultDuration;
        if (std::isfinite(duration)) {
            if (duration <= 0) return std::nullopt;
            limit = std::min(std::round(duration), longestDuration);
        }
        if (elapsed >= limit) return std::nullopt;
        return destination;
    }
};

}
