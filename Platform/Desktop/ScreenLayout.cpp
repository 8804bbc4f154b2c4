#include "Platform/Desktop/ScreenLayout.hpp"

#include <algorithm>
#include <set>

namespace tarnwick::platform::desktop {

namespace {

std::uint32_t fnv1a(std::uint32_t hash, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 16777619u;
    }
    return hash;
}

// Bytes 8 to 17 of an EDID: maker, product code, serial number, week and year of manufacture.
constexpr std::size_t edidIdentityOffset = 8;
constexpr std::size_t edidIdentityLength = 10;

// The connectors of a laptop's or tablet's own panel.
bool isBuiltInOutput(const std::string& output) {
    return output.starts_with("eDP") || output.starts_with("LVDS") || output.starts_with("DSI");
}

}

std::uint32_t stableDisplayID(const XMonitor& m) {
    std::uint32_t h = 2166136261u;
    if (m.edid.size() >= edidIdentityOffset + edidIdentityLength) {
        h = fnv1a(h, m.edid.data() + edidIdentityOffset, edidIdentityLength);
        h = fnv1a(h, m.output.data(), m.output.size());
    } else {
        // Appended in steps: GCC 12 warns of an overlap that cannot happen in `"x" + std::to_string(...)`.
        std::string key = "x";
        key += std::to_string(m.xScreen);
        key += '/';
        key += m.output;
        h = fnv1a(h, key.data(), key.size());
    }
    return h == 0 ? 1 : h;
}

ScreenLayout::ScreenLayout(std::vector<double> widths, std::vector<XMonitor> monitors) {
    std::erase_if(monitors, [&](const XMonitor& m) { return m.xScreen < 0 || std::size_t(m.xScreen) >= widths.size(); });
    double x = 0;
    for (double w : widths) {
        m_offsets.push_back(x);
        x += w;
    }
    if (monitors.empty()) return;

    std::stable_sort(monitors.begin(), monitors.end(), [](const XMonitor& a, const XMonitor& b) {
        if (a.xScreen != b.xScreen) return a.xScreen < b.xScreen;
        if (a.bounds.minX() != b.bounds.minX()) return a.bounds.minX() < b.bounds.minX();
        return a.bounds.minY() < b.bounds.minY();
    });
    auto main = std::find_if(monitors.begin(), monitors.end(), [](const XMonitor& m) { return m.primary; });
    if (main == monitors.end()) main = monitors.begin();
    std::rotate(monitors.begin(), main, main + 1);

    m_mainLeft = m_offsets[monitors.front().xScreen] + monitors.front().bounds.minX();
    m_mainBottom = monitors.front().bounds.maxY();

    std::set<std::uint32_t> used;
    for (auto& m : monitors) {
        Screen s;
        s.displayID = stableDisplayID(m);
        // Two outputs with the same identity (cloned panels of one model without serials) stay distinct.
        while (!used.insert(s.displayID).second) s.displayID = s.displayID == UINT32_MAX ? 1 : s.displayID + 1;
        s.localizedName = m.name.empty() ? (m.output.empty() ? "Display" : m.output) : m.name;
        s.frame = toGlobal({ m.xScreen, m.bounds });
        const Rect visible = m.workArea ? m.bounds.intersection(*m.workArea) : m.bounds;
        s.visibleFrame = visible.isEmpty() ? s.frame : toGlobal({ m.xScreen, visible });
        s.backingScaleFactor = m.scale;
        s.isBuiltIn = isBuiltInOutput(m.output);
        // A cloned output shows the same rectangle of the same X screen (one CRTC or two alike).
        s.isInMirrorSet = std::count_if(monitors.begin(), monitors.end(), [&](const XMonitor& other) {
            return other.xScreen == m.xScreen && other.bounds == m.bounds;
        }) > 1;
        m_screens.push_back(s);
    }
    m_monitors = std::move(monitors);
}

Rect ScreenLayout::convert(const XPlacement& r, bool toGlobal) const {
    const double offset = (r.xScreen >= 0 && std::size_t(r.xScreen) < m_offsets.size() ? m_offsets[r.xScreen] : 0)
        - m_mainLeft;
    const double x = toGlobal ? r.bounds.minX() + offset : r.bounds.minX() - offset;
    return { x, m_mainBottom - r.bounds.maxY(), r.bounds.width(), r.bounds.height() };
}

Point ScreenLayout::toGlobal(int xScreen, Point p) const {
    // A point is a rectangle of no size: its flip is about the same edge.
    return convert({ xScreen, Rect { p.x, p.y, 0, 0 } }, true).origin;
}

XPlacement ScreenLayout::toX(const Rect& global) const {
    int best = m_monitors.empty() ? 0 : m_monitors.front().xScreen;
    double bestArea = 0;
    for (std::size_t i = 0; i < m_screens.size(); ++i) {
        const Rect overlap = m_screens[i].frame.intersection(global);
        const double area = overlap.isEmpty() ? 0 : overlap.width() * overlap.height();
        if (area > bestArea) {
            bestArea = area;
            best = m_monitors[i].xScreen;
        }
    }
    return toX(best, global);
}

}

namespace tarnwick::platform::desktop {

std::string edidMonitorName(const Bytes& edid) {
    // Four 18-byte descriptors from byte 54; a name descriptor starts 00 00 00 FC 00.
    for (std::size_t at = 54; at + 18 <= std::min<std::size_t>(edid.size(), 126); at += 18) {
        if (edid[at] || edid[at + 1] || edid[at + 2] || edid[at + 3] != 0xfc) continue;
        std::string name;
        for (std::size_t i = at + 5; i < at + 18 && edid[i] != 0x0a; ++i) name.push_back(char(edid[i]));
        while (!name.empty() && name.back() == ' ') name.pop_back();
        return name;
    }
    return {};
}

}
