#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Bytes.hpp"
#include "Foundation/Geometry.hpp"
#include "Platform/Screens.hpp"

namespace tarnwick::platform::desktop {

// One monitor as X reports it: a RandR output (or a whole X screen without RandR) in its X screen's own
// coordinates, device-independent pixels, origin top left, y down.
struct XMonitor {
    int xScreen { 0 };
    // The RandR output's name; empty when the X screen has no RandR output.
    std::string output;
    Rect bounds;
    // The X screen's work area (less docks and panels) in the same coordinates; absent: the whole monitor.
    std::optional<Rect> workArea;
    double scale { 1 };
    bool primary { false };
    // The output's EDID, empty where it has none.
    Bytes edid;
    std::string name;
};

// Where a global screen rectangle lies on X: which X screen, in that screen's coordinates (top left, y down).
struct XPlacement {
    int xScreen { 0 };
    Rect bounds;
    bool operator==(const XPlacement&) const = default;
};

// Every X screen in one global space: X screens side by side left to right in their order, tops aligned;
// the main monitor is the primary output of the first X screen that names one, else the first monitor of X
// screen 0. Global coordinates have their origin at the bottom left of the main monitor, y up.
class ScreenLayout {
public:
    ScreenLayout() = default;
    // `xScreenWidths[i]` is X screen i's width; monitors of screens beyond the list are ignored.
    ScreenLayout(std::vector<double> xScreenWidths, std::vector<XMonitor> monitors);

    // The main display first, then by X screen and position.
    const std::vector<Screen>& screens() const { return m_screens; }
    std::uint32_t mainDisplayID() const { return m_screens.empty() ? 0 : m_screens.front().displayID; }
    // The monitor behind a screen, in the order of screens().
    const std::vector<XMonitor>& monitors() const { return m_monitors; }

    Rect toGlobal(const XPlacement& x) const { return convert(x, true); }
    XPlacement toX(int xScreen, const Rect& global) const { return { xScreen, convert({ xScreen, global }, false) }; }
    // The X screen that shows most of a global rectangle (the main one when it shows on none).
    XPlacement toX(const Rect& global) const;
    // A point on an X screen (top left, y down) in global coordinates.
    Point toGlobal(int xScreen, Point p) const;

private:
    // The one conversion: X and global differ by the X screen's offset and a flip about the main monitor's
    // bottom edge; the flip is its own inverse, so `toGlobal` only decides the order of the two steps.
    Rect convert(const XPlacement& r, bool toGlobal) const;
    std::vector<double> m_offsets;
    double m_mainBottom { 0 };
    double m_mainLeft { 0 };
    std::vector<Screen> m_screens;
    std::vector<XMonitor> m_monitors;
};

// A display identifier that stays the same across runs: from the output and its EDID's maker, product and
// serial, or from the X screen when the output has no EDID. Never 0.
std::uint32_t stableDisplayID(const XMonitor& monitor);

}

namespace tarnwick::platform::desktop {
// The monitor name an EDID carries in a display descriptor, or empty.
std::string edidMonitorName(const Bytes& edid);
}
