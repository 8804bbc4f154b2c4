#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Tarnwick/SystemServices/NowPlayingService.hpp"
#include "Tarnwick/SystemServices/NowPlayingState.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

class IslandViewModel;

// The current track with its artwork, title, transport buttons and output button; wide, also its progress
// row with drag-to-seek. A tap anywhere no button takes opens the player.
struct NowPlayingWidget {
    std::shared_ptr<IslandViewModel> model;
    bool isWide { false };
    // While the bar is dragged; back to none by itself when the drag ends, is cancelled or the widget goes.
    ui::GestureState<std::optional<double>> scrubProgress { std::nullopt };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    // The menu of output devices; the shell installs the one the desktop shows. Unset: no menu.
    using Device = NowPlayingService::AirPlayDevice;
    static inline std::function<void(const std::vector<Device>&, std::function<void(const Device&)> onSelect,
                                     std::function<void()> onSoundSettings)>
        showOutputMenu;

    // The view model's state when it has a title; a state with an empty title counts as none.
    std::optional<NowPlayingState> track() const;
    // The track's artist when present, else its album; an artist that is present but empty gives nothing.
    static std::string subtitle(const NowPlayingState& track);
    static std::string playPauseSymbol(const std::optional<NowPlayingState>& track);

    // What the controls do.
    void sendCommand(const std::string& command, const std::string& script) const;
    void showOutputDevices() const;
    void openPlayer() const;
    void refreshDevices() const;
    // A drag on a bar `width` unscaled points wide: the fraction it stands for; the end seeks to it.
    double scrubChanged(const ui::GestureValue& value, double width, double factor) const;
    void scrubEnded(const ui::GestureValue& value, double width, double factor, double duration) const;

    ui::View artworkTile(double size, double cornerRadius, const ui::Environment& env) const;
    ui::View titleBlock(double titleSize, double subtitleSize, const ui::Environment& env) const;
    ui::View transportControls(bool compact, const ui::Environment& env) const;
    ui::View outputButton(const ui::Environment& env) const;
    ui::View artworkGlow(const ui::Environment& env) const;
    ui::View progressRow(const NowPlayingState& track, const ui::Environment& env) const;
    ui::View progressPlaceholder(const ui::Environment& env) const;
};

}
