/*
 * Estimates how far into a track playback stands at a given moment, and compares two states field
 * by field.
 */
#include "Tarnwick/SystemServices/NowPlayingState.hpp"

#include <algorithm>

namespace tarnwick {

double NowPlayingState::position(Date moment) const {
    // Only a playing track of known length moves on: 100 s elapsed of 180, asked 90 s later, gives
    // 190, cut to 180.
    if (isPlaying && duration > 0)
        return std::min(duration, std::max(0.0, elapsed + moment.timeIntervalSince(elapsedTimestamp)));
    return std::min(elapsed, std::max(duration, 0.0));
}

bool NowPlayingState::operator==(const NowPlayingState& o) const {
    // `==` on doubles already makes a NaN unequal to everything, itself included.
    return title == o.title && artist == o.artist && album == o.album && artwork == o.artwork
        && artworkAccent == o.artworkAccent && artworkPalette == o.artworkPalette && isPlaying == o.isPlaying
        && elapsed == o.elapsed && duration == o.duration && elapsedTimestamp.secondsSince1970 == o.elapsedTimestamp.secondsSince1970
        && bundleIdentifier == o.bundleIdentifier;
}

}
