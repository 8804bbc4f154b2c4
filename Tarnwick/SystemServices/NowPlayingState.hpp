#pragma once
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Date.hpp"
#include "Platform/Bitmap.hpp"
#include "Platform/Color.hpp"

namespace tarnwick {

// What the system is playing; the island reads whether a title is present.
struct NowPlayingState {
    std::string title;
    std::string artist;
    bool isPlaying { false };
    std::optional<std::string> album;
    std::optional<platform::Bitmap> artwork;
    std::optional<platform::Color> artworkAccent;
    std::vector<platform::Color> artworkPalette;
    double elapsed { 0 };
    double duration { 0 };
    Date elapsedTimestamp;
    // The application that plays it, when known.
    std::optional<std::string> bundleIdentifier;
    bool operator==(const NowPlayingState&) const = default;
};

}
