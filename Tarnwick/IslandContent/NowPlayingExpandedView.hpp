#pragma once
#include <memory>
#include <optional>
#include <string>

#include "Foundation/Date.hpp"
#include "Tarnwick/SystemServices/NowPlayingState.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

class IslandViewModel;

// The media card of the open island's home page: artwork, title and artist with the equalizer, a scrubber
// with the elapsed and total time, and the player, transport and output buttons.
struct NowPlayingExpandedView {
    std::optional<NowPlayingState> track;
    std::shared_ptr<IslandViewModel> model;
    // Its page is the one shown: the equalizer moves and the card names its track to Siri only then.
    bool isActive { false };
    // The knob's place 0…1 while the user drags it.
    ui::State<std::optional<double>> scrubProgress { std::nullopt };

    static std::string playerLinkLabel(const std::optional<NowPlayingState>& track);
    // "%d:%02d" of whole seconds, minutes not folded into hours; "0:00" for what is no playing time (negative,
    // not a number, infinite, or 10^9 s and more).
    static std::string formatPlaybackTime(double seconds);
    // The seconds into the track at `now`: extrapolated while playing, else the stored value, within the
    // track's duration.
    static double playbackPosition(const NowPlayingState& track, Date now);
    // The scrubber's fill: the drag's place during a drag, else the position over the duration, 0…1.
    static double progress(const NowPlayingState& track, Date now, std::optional<double> scrub);
    // A pointer `x` along a bar `width` long, both unscaled, as a place 0…1.
    static double scrubFraction(double x, double width);
    // A stroke `width` long kept on whole pixels where the factor is not 1.
    static double pixelAlignedWidth(double width, double factor, double displayScale);

    void scrubChanged(double x, double width) const;
    // The one seek of a drag.
    void scrubEnded(double x, double width) const;
    void sendMediaCommand(const std::string& command, const std::string& script) const;
    void showOutputMenu() const;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

private:
    ui::View artwork(const ui::Environment& env) const;
    ui::View titles(double f) const;
    ui::View scrubberRow(double f) const;
    ui::View placeholderScrubberRow(double f) const;
    ui::View controlsRow(double f) const;
};

}
