#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Date.hpp"
#include "Platform/Bitmap.hpp"
#include "Platform/Color.hpp"

namespace tarnwick {

// A colour computed from artwork, shared between the states that carry it and compared by identity.
using ArtworkColor = std::shared_ptr<const platform::Color>;

// The accent and the two-colour palette of one image (none and empty when it could not be read).
struct ArtworkColors {
    ArtworkColor accent;
    std::vector<ArtworkColor> palette;
};

// What the system is playing: one track, as a plain value. Images and colours are shared objects, so two
// states are equal only when they hold the very same ones.
struct NowPlayingState {
    std::string title;
    // Absent when unknown.
    std::optional<std::string> artist;
    std::optional<std::string> album;
    std::optional<platform::Bitmap> artwork;
    ArtworkColor artworkAccent;
    // Two colours, or none.
    std::vector<ArtworkColor> artworkPalette;
    bool isPlaying { false };
    // Seconds into the track at elapsedTimestamp.
    double elapsed { 0 };
    // Seconds; 0 when unknown.
    double duration { 0 };
    Date elapsedTimestamp;
    // The application that plays it, when known.
    std::optional<std::string> bundleIdentifier;

    // The position the state implies at `moment`; with no known duration it never advances.
    double position(Date moment) const;

    // Field by field; a NaN elapsed or duration is never equal.
    bool operator==(const NowPlayingState&) const;
};

}
