#pragma once
#include <optional>

namespace tarnwick {

namespace platform {
class Event;
}

// What one scroll event says about a horizontal swipe.
struct SwipeSample {
    bool isMomentum { false };
    bool began { false };
    bool ended { false };
    // A notched mouse wheel: no precise deltas, no gesture and no momentum phase.
    bool isWheel { false };
    double deltaX { 0 };
    double timestamp { 0 };
    bool operator==(const SwipeSample&) const = default;
};

enum class SwipeStep { previous, next };

// Turns horizontal scrolling into single page steps: one step per gesture once the summed delta crosses
// the threshold; the rest of the gesture, and its momentum, is swallowed.
struct SwipePager {
    double trackpadThreshold { 60 };
    double wheelThreshold { 1 };
    // A pause longer than this between events starts a new gesture.
    double idleReset { 0.32 };
    bool isLatched { false };
    double accumulator { 0 };
    double lastTimestamp { 0 };

    static SwipeSample readScrollEvent(const platform::Event& event);
    // A whole gesture: phases and pauses reset the pager, then the threshold step.
    std::optional<SwipeStep> handle(const SwipeSample& sample);
    // The threshold step alone; its user resets the pager.
    std::optional<SwipeStep> accumulate(const SwipeSample& sample);

    bool operator==(const SwipePager&) const = default;
};

}
