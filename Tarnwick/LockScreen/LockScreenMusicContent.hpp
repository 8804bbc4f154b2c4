#pragma once
#include <memory>
#include <string>

#include "Foundation/Date.hpp"
#include "Tarnwick/LockScreen/FaceUnlockService.hpp"
#include "Tarnwick/SystemServices/NowPlayingState.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

class IslandViewModel;

// The music card: artwork, titles, equalizer bars, a live progress line, the transport symbols (a picture
// only: the row takes no clicks), the output route and the system volume.
struct LockScreenMusicContent {
    NowPlayingState track;
    std::shared_ptr<IslandViewModel> model;
    bool isVisible { false };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    // Seconds into the track at `now`, within 0 and the duration.
    static double currentElapsed(const NowPlayingState& track, Date now);
    // The duration when finite and not negative, else 0.
    static double shownDuration(const NowPlayingState& track);
    static double volumeFraction(double volume, bool isMuted);
    // "m:ss", minutes unwrapped (75 min 3 s reads 75:03).
    static std::string timeText(double seconds);
    static ui::View levelBar(double fraction);
    static std::string routeSymbol(const std::string& outputDeviceName);
    static std::string spokenLabel(const NowPlayingState& track);
    static std::string spokenValue(const NowPlayingState& track, Date now, double volumeFraction);
};

// The Face Unlock card: the status symbol in its tone's colour, with the turning ring while a scan runs.
struct LockScreenFaceUnlockContent {
    FaceUnlockService::LockScreenStatus status;
    bool isVisible { false };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    static ui::Color toneColor(FaceUnlockService::LockScreenStatus::Tone tone);
    static double symbolSize(bool isScanning) { return isScanning ? 22 : 28; }
    std::string spokenLabel() const { return "Face Unlock: " + status.title + ". " + status.detail; }
};

// An arc that turns once every 1.2 s around a faint full circle; still while not animating.
struct LockScreenScanRing {
    bool isAnimating { false };
    static constexpr double period = 1.2;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    // The arc's rotation in degrees at a time given in seconds since 2001.
    static double rotationDegrees(double referenceSeconds);
};

}
