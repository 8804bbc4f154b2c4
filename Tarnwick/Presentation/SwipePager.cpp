/*
 * Reads scroll events into samples and turns their horizontal travel into page steps. A sample
 * passes through handle, which resets the sum and the latch on a new gesture, a long pause or an
 * end, and then through accumulate, which latches after one step until the next reset.
 */
#include "Tarnwick/Presentation/SwipePager.hpp"

#include "Platform/Event.hpp"

namespace tarnwick {

SwipeSample SwipePager::readScrollEvent(const platform::Event& event) {
    namespace phase = platform::eventPhase;
    SwipeSample s;
    s.deltaX = event.scrollingDeltaX != 0 ? event.scrollingDeltaX : event.deltaX;
    s.isMomentum = event.momentumPhase != phase::none;
    s.began = (event.phase & (phase::began | phase::mayBegin)) != 0;
    s.ended = (event.phase & (phase::ended | phase::cancelled)) != 0;
    s.isWheel = !event.hasPreciseScrollingDeltas && event.phase == phase::none && event.momentumPhase == phase::none;
    s.timestamp = event.timestamp;
    return s;
}

std::optional<SwipeStep> SwipePager::handle(const SwipeSample& sample) {
    if (sample.began || sample.timestamp - lastTimestamp > idleReset) {
        accumulator = 0;
        isLatched = false;
    }
    lastTimestamp = sample.timestamp;
    if (sample.ended) {
        accumulator = 0;
        isLatched = false;
        return std::nullopt;
    }
    return accumulate(sample);
}

std::optional<SwipeStep> SwipePager::accumulate(const SwipeSample& sample) {
    if (sample.isMomentum || isLatched) return std::nullopt;
    const double threshold = sample.isWheel ? wheelThreshold : trackpadThreshold;
    // The negated test also refuses a NaN threshold, not just zero and negative ones.
    if (!(threshold > 0)) return std::nullopt;
    accumulator += sample.deltaX;
    // With a threshold of 60, deltas of -25, -25 and -15 reach -65 and give next; the 5 left over
    // is dropped.
    if (accumulator <= -threshold) {
        accumulator = 0;
        isLatched = true;
        return SwipeStep::next;
    }
    if (accumulator >= threshold) {
        accumulator = 0;
        isLatched = true;
        return SwipeStep::previous;
    }
    return std::nullopt;
}

}
