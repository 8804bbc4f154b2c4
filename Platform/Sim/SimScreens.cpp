/*
 * Keeps a list of simulated displays, turning each spec into a screen with an ID, a position and
 * its usable areas. The list changes at once, while the change signal goes out through the
 * announcer, so a listener reads the finished arrangement.
 */
#include "Platform/Sim/SimScreens.hpp"

#include <algorithm>

namespace tarnwick::platform::sim {

DisplaySpec DisplaySpec::builtInWithNotch(Size size, Size notch, double scale) {
    DisplaySpec s;
    s.name = "Built-in Display";
    s.size = size;
    s.notch = notch;
    s.scale = scale;
    s.isBuiltIn = true;
    return s;
}

DisplaySpec DisplaySpec::external(Size size, std::optional<Point> origin) {
    DisplaySpec s;
    s.name = "External Display";
    s.size = size;
    s.origin = origin;
    return s;
}

// Starts with one default display, and uses `insert` because nothing needs announcing yet.
SimScreens::SimScreens(RunLoop& loop) : m_announcer(loop) { insert(DisplaySpec {}); }

Screen SimScreens::makeScreen(const DisplaySpec& spec, std::uint32_t displayID, Point origin) {
    Screen s;
    s.displayID = displayID;
    s.localizedName = spec.name;
    s.frame = Rect(origin, spec.size);
    s.backingScaleFactor = spec.scale;
    s.isBuiltIn = spec.isBuiltIn;
    s.isInMirrorSet = spec.isInMirrorSet;
    double menuBar = spec.menuBarHeight;
    if (spec.notch) {
        const double w = spec.notch->width, h = spec.notch->height;
        // The areas beside a centred notch: a screen 1500 wide with a notch of 200 gets 650 on
        // each side. The lower bound keeps a notch wider than the screen from giving negative
        // widths.
        const double side = std::max(0.0, (spec.size.width - w) / 2);
        const double top = s.frame.maxY() - h;
        s.safeAreaInsets.top = h;
        s.auxiliaryTopLeftArea = Rect(s.frame.minX(), top, side, h);
        s.auxiliaryTopRightArea = Rect(s.frame.maxX() - side, top, side, h);
        menuBar = h;
    }
    // Y grows upwards, so the menu bar comes off the height and the origin stays. With a notch,
    // its height replaces the spec's menu bar height.
    s.visibleFrame = Rect(s.frame.minX(), s.frame.minY(), s.frame.width(), std::max(0.0, s.frame.height() - menuBar));
    return s;
}

std::uint32_t SimScreens::insert(const DisplaySpec& spec) {
    std::uint32_t id = spec.displayID.value_or(0);
    // A requested ID is honoured only if it is nonzero and free; otherwise the next free number is
    // given, and the caller must use the returned one.
    if (id == 0 || std::any_of(m_screens.begin(), m_screens.end(), [&](auto& s) { return s.displayID == id; })) {
        auto taken = [&](std::uint32_t n) {
            return std::any_of(m_screens.begin(), m_screens.end(), [&](auto& s) { return s.displayID == n; });
        };
        while (taken(m_nextID)) ++m_nextID;
        id = m_nextID++;
    }
    Point origin { 0, 0 };
    if (spec.origin) {
        origin = *spec.origin;
    } else if (!m_screens.empty()) {
        // Without an origin a display goes right of all others: beside widths 1500 and 1920 laid
        // from 0, a third starts at x 3420, y 0.
        double right = 0;
        for (auto& s : m_screens) right = std::max(right, s.frame.maxX());
        origin = { right, 0 };
    }
    m_screens.push_back(makeScreen(spec, id, origin));
    return id;
}

std::uint32_t SimScreens::add(const DisplaySpec& spec) {
    const auto id = insert(spec);
    m_announcer.later([this] { didChangeScreenParameters.emit(); });
    return id;
}

std::vector<std::uint32_t> SimScreens::setDisplays(const std::vector<DisplaySpec>& specs) {
    // Clearing first frees the old IDs, so specs can ask for them again. The whole set is
    // announced once.
    m_screens.clear();
    std::vector<std::uint32_t> ids;
    for (auto& spec : specs) ids.push_back(insert(spec));
    m_announcer.later([this] { didChangeScreenParameters.emit(); });
    return ids;
}

bool SimScreens::remove(std::uint32_t displayID) {
    const auto n = std::erase_if(m_screens, [&](auto& s) { return s.displayID == displayID; });
    // An unknown ID changes nothing and announces nothing, whereas `removeAll` announces even when
    // the list was already empty.
    if (n == 0) return false;
    m_announcer.later([this] { didChangeScreenParameters.emit(); });
    return true;
}

void SimScreens::removeAll() {
    m_screens.clear();
    m_announcer.later([this] { didChangeScreenParameters.emit(); });
}

}
