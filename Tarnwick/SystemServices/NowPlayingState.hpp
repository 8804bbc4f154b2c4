#pragma once
#include <string>

namespace tarnwick {

// What the system is playing; the island reads whether a title is present.
struct NowPlayingState {
    std::string title;
    std::string artist;
    bool isPlaying { false };
    bool operator==(const NowPlayingState&) const = default;
};

}
