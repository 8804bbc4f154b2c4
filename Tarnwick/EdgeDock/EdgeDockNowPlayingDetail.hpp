#pragma once
#include <functional>
#include <optional>
#include <string>

#include "Platform/Bitmap.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// The now-playing widget's detail: artwork, title and artist with the transport, a progress line with
// elapsed and remaining time, and the audio output row with the output picker laid over it. It shows the
// position it is given and keeps no time of its own.
struct EdgeDockNowPlayingDetail {
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<platform::Bitmap> artwork;
    bool isPlaying { false };
    bool canSkip { true };
    std::optional<double> elapsed;
    std::optional<double> duration;
    std::string output;
    std::function<void()> previous;
    std::function<void()> playPause;
    std::function<void()> next;
    std::function<ui::View()> outputPicker;
    ui::State<bool> isPlayHovered { false };

    static platform::Color accent(bool dark);
    // "m:ss" of the whole seconds, minutes unbounded (3725 s read 62:05).
    static std::string timeText(double seconds);
    bool showsProgress() const { return elapsed && duration && *duration > 0; }
    double progressFraction() const;
    std::string remainingText() const;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
