/*
 * Reads and sets display brightness by two routes: the built-in panel's backlight files with
 * writes over D-Bus, and external monitors over DDC/CI. Slow monitor transactions run on a serial
 * queue and post their results back to the run loop, where the monitor list, cached levels and
 * signals are handled. The queue and the loop share only the table of waiting writes, under its
 * mutex. A detection counter and m_alive turn away answers that come too late.
 */
#include "Platform/Desktop/DesktopDisplayBrightness.hpp"

#include <QDBusMessage>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <mutex>

#include "Foundation/RunLoop.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Platform/Desktop/DdcMonitors.hpp"

#include "Platform/Desktop/DBusRead.hpp"
#include "Platform/Screens.hpp"
#include "Platform/Desktop/X11.hpp"

#include <X11/Xlib.h>

namespace tarnwick::platform::desktop {

namespace {
// Empty when the file is missing, unreadable or does not start with a number.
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

// Maps a monitor handle to the raw value still to be sent. An entry means that a task on the queue
// will pick it up.
struct DesktopDisplayBrightness::DdcWrites {
    std::mutex mutex;
    std::map<int, int> latest;
};

namespace {
// The first EDID block names the monitor: maker, product, serial and its descriptors.
constexpr std::size_t edidBlock = 128;
// EDIDs shorter than one block match nothing, not even each other, so displays without an EDID are
// never paired with a monitor.
bool sameMonitor(const Bytes& a, const Bytes& b) {
    return a.size() >= edidBlock && b.size() >= edidBlock && std::equal(a.begin(), a.begin() + edidBlock, b.begin());
}
// A current value of 50 with a maximum of 200 gives 0.25. A failed read or a maximum of 0 gives
// nothing, which also avoids dividing by zero.
std::optional<float> fraction(const std::optional<DdcMonitors::Value>& v) {
    if (!v || v->maximum <= 0) return std::nullopt;
    return float(std::clamp(double(v->current) / double(v->maximum), 0.0, 1.0));
}
}

DesktopDisplayBrightness::DesktopDisplayBrightness(const Screens& screens, std::function<int(const Rect&)> xScreenOf,
                                                   std::filesystem::path backlights)
    : DesktopDisplayBrightness(screens, std::move(xScreenOf), std::move(backlights), Ddc()) {}

DesktopDisplayBrightness::DesktopDisplayBrightness(const Screens& screens, std::function<int(const Rect&)> xScreenOf,
                                                   std::filesystem::path backlights, Ddc ddc)
    : m_screens(screens), m_xScreenOf(std::move(xScreenOf)), m_ddc(std::move(ddc)) {
    std::error_code ec;
    // Starts at the rank of an unknown type, so such devices are passed over. Only a strictly
    // better rank replaces the choice: among equals the first one listed stays.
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
    // All three are needed. Otherwise the queue and the write table stay null and the monitor list
    // stays empty, so ddcMonitor returns null before anything uses them.
    if (m_ddc.loop && m_ddc.monitors && m_ddc.edidOf) {
        m_ddcWrites = std::make_shared<DdcWrites>();
        m_ddcQueue = std::make_unique<SerialQueue>(ddcQueueLabel);
        detectDdc();
        // A monitor plugged in or swapped shows as a screen change.
        m_screenChanges = m_screens.didChangeScreenParameters.connect([this] { detectDdc(); });
    }
}

void DesktopDisplayBrightness::detectDdc() {
    // If two screen changes start detections 2 and 3, the answer of 2 no longer equals the counter
    // and is dropped.
    const auto generation = ++m_ddcDetections;
    // The worker uses its own copies of the bus and the loop; `this` is touched only back on the
    // loop, after the checks.
    m_ddcQueue->async([this, generation, bus = m_ddc.monitors, loop = m_ddc.loop, alive = std::weak_ptr(m_alive)] {
        std::vector<DdcMonitor> found;
        for (auto& m : bus->detect()) {
            // A monitor listed but not answering the brightness feature stays software.
            const auto value = bus->brightness(m.handle);
            if (const auto level = fraction(value))
                found.push_back({ m.handle, std::move(m.edid), level, value->maximum, 0 });
        }
        RunLoop::postIfAlive(loop, [this, alive, generation, found = std::move(found)]() mutable {
            if (alive.lock() && generation == m_ddcDetections) ddcDidDetect(std::move(found));
        });
    });
}

DesktopDisplayBrightness::~DesktopDisplayBrightness() {
    // Nothing queued after the transaction under way matters once we go.
    if (m_ddcWrites) {
        // With the table empty, write tasks still queued find no entry and return without touching
        // the bus.
        std::lock_guard lock(m_ddcWrites->mutex);
        m_ddcWrites->latest.clear();
    }
    // Reset before the queue is, so results posted by the last transaction find the object gone.
    m_alive.reset();
    m_ddcQueue.reset();
}

void DesktopDisplayBrightness::ddcDidDetect(std::vector<DdcMonitor> monitors) {
    // Reads still under way name the old handles.
    m_ddcReads.clear();
    m_ddcMonitors = std::move(monitors);
    m_ddcDetected = true;
    controlsDidChange.emit();
}

DesktopDisplayBrightness::DdcMonitor* DesktopDisplayBrightness::ddcMonitor(std::uint32_t displayID) const {
    // The built-in panel always goes through its backlight, even if a monitor would match. The
    // empty check comes first and spares the EDID lookup.
    if (m_ddcMonitors.empty() || controls(displayID)) return nullptr;
    const Bytes edid = m_ddc.edidOf(displayID);
    for (auto& m : m_ddcMonitors)
        if (sameMonitor(m.edid, edid)) return &m;
    return nullptr;
}

void DesktopDisplayBrightness::rereadDdc(DdcMonitor& monitor) const {
    // One read in flight per monitor: a poll that comes faster than the bus answers the last value.
    if (!m_ddcReads.insert(monitor.handle).second) return;
    const int handle = monitor.handle;
    // Plain values are copied, because a new detection may replace the list, and `monitor` with
    // it, before the answer comes.
    const auto writes = monitor.writes;
    const auto generation = m_ddcDetections;
    m_ddcQueue->async([this, handle, writes, generation, bus = m_ddc.monitors, loop = m_ddc.loop,
                       alive = std::weak_ptr(m_alive)] {
        const auto value = bus->brightness(handle);
        RunLoop::postIfAlive(loop, [this, alive, handle, writes, generation, value] {
            if (!alive.lock() || generation != m_ddcDetections) return;
            // Removed even when the read failed, so that the next poll can try again; the last
            // known level is kept in that case.
            m_ddcReads.erase(handle);
            const auto level = fraction(value);
            for (auto& m : m_ddcMonitors)
                if (m.handle == handle && m.writes == writes && level) {
                    m.level = level;
                    m.maximum = value->maximum;
                }
        });
    });
}

bool DesktopDisplayBrightness::controls(std::uint32_t displayID) const {
    // Without a usable backlight device no display is controlled this way. Otherwise only the
    // first built-in screen is.
    if (m_device.empty()) return false;
    for (const auto& screen : m_screens.screens())
        if (screen.isBuiltIn) return screen.displayID == displayID;
    return false;
}

std::optional<DisplayBrightness::Reading> DesktopDisplayBrightness::level(std::uint32_t displayID) const {
    if (auto* monitor = ddcMonitor(displayID)) {
        // The answer is the cached level; the value read now shows in a later call, so the caller
        // never waits for the bus.
        rereadDdc(*monitor);
        if (!monitor->level) return Reading { EIO, 0 };
        return Reading { 0, *monitor->level };
    }
    if (!controls(displayID)) return std::nullopt;
    const auto value = readNumber(m_device / "brightness");
    if (!value) return Reading { EIO, 0 };
    return Reading { 0, float(std::clamp(double(*value) / double(m_maxBrightness), 0.0, 1.0)) };
}

std::optional<std::int32_t> DesktopDisplayBrightness::setLevel(std::uint32_t displayID, float level) {
    if (auto* monitor = ddcMonitor(displayID)) {
        level = std::clamp(level, 0.0f, 1.0f);
        // Stored before the monitor has confirmed it, so level() answers the new value at once.
        // Raising `writes` makes reads queued earlier lose their say.
        monitor->level = level;
        ++monitor->writes;
        bool queued = false;
        {
            // Checking and storing happen under one lock. If 0.2, 0.5 and 0.8 are set while the
            // bus is busy, the first queues a task and the others only overwrite the value; with a
            // maximum of 100 the task sends 80.
            std::lock_guard lock(m_ddcWrites->mutex);
            queued = m_ddcWrites->latest.count(monitor->handle) > 0;
            m_ddcWrites->latest[monitor->handle] = int(std::lround(double(level) * monitor->maximum));
        }
        // Zero means accepted, not done: a failure is reported later through writeDidFail.
        if (queued) return 0;
        m_ddcQueue->async([this, displayID, handle = monitor->handle, writes = m_ddcWrites, bus = m_ddc.monitors,
                           loop = m_ddc.loop, alive = std::weak_ptr(m_alive)] {
            int wanted = 0;
            {
                std::lock_guard lock(writes->mutex);
                const auto it = writes->latest.find(handle);
                if (it == writes->latest.end()) return;
                wanted = it->second;
                // Taken out before the transaction starts, so a level set during it queues a new
                // task instead of being lost.
                writes->latest.erase(it);
            }
            if (!bus->setBrightness(handle, wanted))
                RunLoop::postIfAlive(loop, [this, alive, displayID] {
                    if (alive.lock()) writeDidFail.emit(displayID);
                });
        });
        return 0;
    }
    if (!controls(displayID)) return std::nullopt;
    // SetBrightness takes an unsigned 32-bit raw value. With a maximum of 937, 0.5 gives 468.5,
    // sent as 469.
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
    if (ddcMonitor(displayID)) return true;
    // Empty means that neither route reaches this display, as in level and setLevel.
    if (!controls(displayID)) return std::nullopt;
    return true;
}

bool DesktopDisplayBrightness::canDimInSoftware(std::uint32_t displayID) const {
    auto* d = x11::display();
    if (!d) return false;
    // Kept when the display is not listed or no mapping was given.
    int xScreen = DefaultScreen(d);
    for (const auto& screen : m_screens.screens())
        if (screen.displayID == displayID && m_xScreenOf) xScreen = m_xScreenOf(screen.frame);
    // A compositing manager owns this selection while it runs.
    const std::string selection = "_NET_WM_CM_S" + std::to_string(xScreen);
    // The name for X screen 0 is _NET_WM_CM_S0. Passing False creates the atom if it does not
    // exist yet; an owner of 0 means that no compositor runs there.
    const Atom atom = XInternAtom(d, selection.c_str(), False);
    return XGetSelectionOwner(d, atom) != 0;
}

}
