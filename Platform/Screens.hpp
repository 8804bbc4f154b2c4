#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Geometry.hpp"
#include "Foundation/Signal.hpp"

namespace tarnwick::platform {

// One display as the window system describes it. Every rectangle is in the global screen space: points,
// origin at the bottom left of the main display, y up.
struct Screen {
    // The "NSScreenNumber" of the display: stable across runs, since settings store it.
    std::uint32_t displayID { 0 };
    std::string localizedName;
    Rect frame;
    // The frame less the menu bar.
    Rect visibleFrame;
    double backingScaleFactor { 1 };
    // Top is the height of the camera housing on a display with a notch, else 0.
    EdgeInsets safeAreaInsets;
    // The menu-bar areas left and right of the notch; absent on a display without one.
    std::optional<Rect> auxiliaryTopLeftArea;
    std::optional<Rect> auxiliaryTopRightArea;
    bool isBuiltIn { false };
    // Shows the same picture as another display.
    bool isInMirrorSet { false };

    bool hasNotch() const { return auxiliaryTopLeftArea && auxiliaryTopRightArea; }
    bool operator==(const Screen&) const = default;
};

class Screens {
public:
    virtual ~Screens() = default;

    // In the system's order: the main display (the one with the menu bar, origin 0,0) first.
    virtual std::vector<Screen> screens() const = 0;
    // The main display's identifier, 0 when there is no display.
    virtual std::uint32_t mainDisplayID() const = 0;

    std::optional<Screen> screen(std::uint32_t displayID) const;
    std::optional<Screen> mainScreen() const { return screen(mainDisplayID()); }
    // The screen whose frame contains a global point.
    std::optional<Screen> screen(Point containing) const;

    // The window list reports bounds with the origin at the top left of the main display and y down.
    Rect rectFromWindowServer(const Rect& bounds) const;
    Rect rectToWindowServer(const Rect& frame) const;

    // A display was added, removed, rearranged or changed its resolution.
    Signal<> didChangeScreenParameters;
};

}
