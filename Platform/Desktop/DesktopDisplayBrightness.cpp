#include "Platform/Desktop/DesktopDisplayBrightness.hpp"

#include <QDBusMessage>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>

#include "Platform/Desktop/DBusRead.hpp"
#include "Platform/Screens.hpp"
#include "Platform/Desktop/X11.hpp"

#include <X11/Xlib.h>

namespace tarnwick::platform::desktop {

namespace {
std::optional<long> readNumber(const std::filesystem::path& file) {
    std::ifstream in(file);
    long value = 0;
    if (!(in >> value)) return std::nullopt;
    return value;
}

std::string readWord(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string word;
    in >> word;
    return word;
}

// Firmware interfaces know the panel best; platform drivers next; raw registers last.
int rank(const std::string& type) {
    if (type == "firmware") return 0;
    if (type == "platform") return 1;
    if (type == "raw") return 2;
    return 3;
}
}

DesktopDisplayBrightness::DesktopDisplayBrightness(const Screens& screens, std::function<int(const Rect&)> xScreenOf,
                                                   std::filesystem::path backlights)
    : m_screens(screens), m_xScreenOf(std::move(xScreenOf)) {
    std::error_code ec;
    int best = 3;
    for (const auto& entry : std::filesystem::directory_iterator(backlights, ec)) {
        const int r = rank(readWord(entry.path() / "type"));
        const auto max = readNumber(entry.path() / "max_brightness");
        if (r >= best || !max || *max <= 0) continue;
        best = r;
        m_device = entry.path();
        m_name = entry.path().filename().string();
        m_maxBrightness = *max;
    }
}

DesktopDisplayBrightness::~DesktopDisplayBrightness() = default;

bool DesktopDisplayBrightness::controls(std::uint32_t displayID) const {
    if (m_device.empty()) return false;
    for (const auto& screen : m_screens.screens())
        if (screen.isBuiltIn) return screen.displayID == displayID;
    return false;
}

std::optional<DisplayBrightness::Reading> DesktopDisplayBrightness::level(std::uint32_t displayID) const {
    if (!controls(displayID)) return std::nullopt;
    const auto value = readNumber(m_device / "brightness");
    if (!value) return Reading { EIO, 0 };
    return Reading { 0, float(std::clamp(double(*value) / double(m_maxBrightness), 0.0, 1.0)) };
}

std::optional<std::int32_t> DesktopDisplayBrightness::setLevel(std::uint32_t displayID, float level) {
    if (!controls(displayID)) return std::nullopt;
    const auto value = std::uint32_t(std::lround(std::clamp(double(level), 0.0, 1.0) * double(m_maxBrightness)));
    auto call = QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1/session/auto",
                                               "org.freedesktop.login1.Session", "SetBrightness");
    call << QString("backlight") << QString::fromStdString(m_name) << value;
    const auto id = m_nextWrite++;
    m_writes[id] = callAsync(DBusSignal::Bus::system, call, [this, id, displayID](const QDBusMessage& reply) {
        const bool failed = reply.type() == QDBusMessage::ErrorMessage;
        m_writes.erase(id);
        if (failed) writeDidFail.emit(displayID);
    }, writeTimeoutMs);
    return 0;
}

std::optional<bool> DesktopDisplayBrightness::canChange(std::uint32_t displayID) const {
    if (!controls(displayID)) return std::nullopt;
    return true;
}

bool DesktopDisplayBrightness::canDimInSoftware(std::uint32_t displayID) const {
    auto* d = x11::display();
    if (!d) return false;
    int xScreen = DefaultScreen(d);
    for (const auto& screen : m_screens.screens())
        if (screen.displayID == displayID && m_xScreenOf) xScreen = m_xScreenOf(screen.frame);
    // A compositing manager owns this selection while it runs.
    const std::string selection = "_NET_WM_CM_S" + std::to_string(xScreen);
    const Atom atom = XInternAtom(d, selection.c_str(), False);
    return XGetSelectionOwner(d, atom) != 0;
}

}
