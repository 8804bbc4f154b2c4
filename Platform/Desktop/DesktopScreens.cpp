/*
 * Builds the list of displays by reading each X screen's monitors in pixels, pairing each one with
 * a Qt screen, dividing by that screen's device pixel ratio and laying the result out again. The
 * constructor does this once and then subscribes to Qt's screen signals, which lead back to
 * refresh() through a queued call. refresh() replaces the layout and the parallel list of Qt
 * screens together, and listeners hear of it only when the resulting screens differ. qscreen()
 * depends on the two having the same order, since it uses one index for both.
 */
#include "Platform/Desktop/DesktopScreens.hpp"

#include <QGuiApplication>
#include <QScreen>

#include <map>

#include "Foundation/RunLoop.hpp"
#include "Platform/Desktop/X11.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace tarnwick::platform::desktop {

namespace {

// Empty when the server has never heard of the property, the read fails or the values aren't
// bytes. The length is counted in 32-bit units, so 256 asks for up to 1024 bytes.
Bytes outputEdid(Display* d, RROutput output) {
    const Atom edidAtom = XInternAtom(d, "EDID", True);
    if (edidAtom == None) return {};
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Bytes edid;
    if (XRRGetOutputProperty(d, output, edidAtom, 0, 256, False, False, AnyPropertyType, &type, &format, &count,
                             &after, &data) == Success && data && format == 8)
        edid.assign(data, data + count);
    // Freed outside the condition, because a property of another format also comes back with a
    // buffer.
    if (data) XFree(data);
    return edid;
}

// The work area of the current desktop, from the window manager; absent without one.
std::optional<Rect> workArea(Display* d, Window root) {
    const Atom atom = XInternAtom(d, "_NET_WORKAREA", True);
    if (atom == None) return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<Rect> area;
    if (XGetWindowProperty(d, root, atom, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success
        && data && format == 32 && count >= 4) {
        // Xlib hands over format 32 data as an array of C longs, 8 bytes each on 64-bit Linux, so
        // reading it as 32-bit integers would mix up the four values.
        const auto* v = reinterpret_cast<const long*>(data);
        area = Rect { double(v[0]), double(v[1]), double(v[2]), double(v[3]) };
    }
    if (data) XFree(data);
    return area;
}

// Appends one entry to `widths` per X screen, so that it can be indexed by xScreen, while an X
// screen may add several monitors.
std::vector<XMonitor> readMonitors(Display* d, std::vector<double>& widths) {
    std::vector<XMonitor> monitors;
    int eventBase = 0, errorBase = 0;
    const bool randr = XRRQueryExtension(d, &eventBase, &errorBase);
    for (int s = 0; s < ScreenCount(d); ++s) {
        const Window root = RootWindow(d, s);
        widths.push_back(DisplayWidth(d, s));
        const auto area = workArea(d, root);
        // The count before this X screen's outputs; if it hasn't grown after the RandR pass, the
        // whole X screen becomes one monitor.
        std::size_t found = monitors.size();
        if (randr) {
            if (XRRScreenResources* res = XRRGetScreenResourcesCurrent(d, root)) {
                const RROutput primary = XRRGetOutputPrimary(d, root);
                for (int i = 0; i < res->noutput; ++i) {
                    XRROutputInfo* out = XRRGetOutputInfo(d, res, res->outputs[i]);
                    if (!out) continue;
                    // An output can be connected and yet switched off; it then has no CRTC, and so
                    // no position or size to report.
                    if (out->crtc && out->connection == RR_Connected) {
                        if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(d, res, out->crtc)) {
                            XMonitor m;
                            m.xScreen = s;
                            m.output = std::string(out->name, out->nameLen);
                            m.bounds = { double(crtc->x), double(crtc->y), double(crtc->width), double(crtc->height) };
                            m.workArea = area;
                            // Each X screen can name a primary output of its own; only the default
                            // screen's counts, so two X screens don't both supply one.
                            m.primary = res->outputs[i] == primary && s == DefaultScreen(d);
                            m.edid = outputEdid(d, res->outputs[i]);
                            m.name = edidMonitorName(m.edid);
                            monitors.push_back(std::move(m));
                            XRRFreeCrtcInfo(crtc);
                        }
                    }
                    XRRFreeOutputInfo(out);
                }
                XRRFreeScreenResources(res);
            }
        }
        // Reached without RandR, or when no output is lit. This monitor has no output name, which
        // makes matchingScreen() go by bounds alone.
        if (monitors.size() == found) {
            XMonitor m;
            m.xScreen = s;
            m.bounds = { 0, 0, double(DisplayWidth(d, s)), double(DisplayHeight(d, s)) };
            m.workArea = area;
            monitors.push_back(std::move(m));
        }
    }
    return monitors;
}

// Qt lists its screens by X screen in order: the first unused one with the output's name and bounds.
QScreen* matchingScreen(const XMonitor& m, const std::vector<QScreen*>& used) {
    for (QScreen* q : QGuiApplication::screens()) {
        if (std::find(used.begin(), used.end(), q) != used.end()) continue;
        const QRect g = q->geometry();
        const double dpr = q->devicePixelRatio();
        // Qt's sizes are whole numbers, so multiplying back is inexact: 2560 pixels at ratio 1.5
        // are 1706.67, kept as 1707, which gives 2560.5. The tolerances absorb that.
        const bool sameName = m.output.empty() || q->name() == QString::fromStdString(m.output);
        if (sameName && std::abs(g.x() * dpr - m.bounds.minX()) < 1 && std::abs(g.y() * dpr - m.bounds.minY()) < 1
            && std::abs(g.width() * dpr - m.bounds.width()) < 1.5)
            return q;
    }
    return nullptr;
}

}

// m_context is the receiver of every connection and of the queued refresh, so destroying it cuts
// them all before a lambda could use a dead `this`.
DesktopScreens::DesktopScreens() : m_context(std::make_unique<QObject>()) {
    refresh();
    auto watch = [this](QScreen* s) {
        QObject::connect(s, &QScreen::geometryChanged, m_context.get(), [this] { scheduleRefresh(); });
        QObject::connect(s, &QScreen::availableGeometryChanged, m_context.get(), [this] { scheduleRefresh(); });
    };
    for (QScreen* s : QGuiApplication::screens()) watch(s);
    // `watch` is captured by copy, because the local one is gone by the time a screen is added.
    QObject::connect(qGuiApp, &QGuiApplication::screenAdded, m_context.get(), [this, watch](QScreen* s) {
        watch(s);
        scheduleRefresh();
    });
    QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, m_context.get(), [this] { scheduleRefresh(); });
    QObject::connect(qGuiApp, &QGuiApplication::primaryScreenChanged, m_context.get(), [this] { scheduleRefresh(); });
}

DesktopScreens::~DesktopScreens() = default;

void DesktopScreens::scheduleRefresh() {
    // One RandR change arrives as several Qt signals: read once, on the next turn.
    if (m_refreshScheduled) return;
    m_refreshScheduled = true;
    QMetaObject::invokeMethod(m_context.get(), [this] {
        // Cleared before reading, so a signal that arrives during refresh() schedules another read
        // instead of being lost.
        m_refreshScheduled = false;
        refresh();
    }, Qt::QueuedConnection);
}

// Works in two passes: the pixel layout supplies display ids and bounds comparable with Qt's, and
// the scaled one is kept. Without an X connection the previous layout stays and nothing is
// announced.
void DesktopScreens::refresh() {
    Display* d = x11::display();
    if (!d) return;
    std::vector<double> pixelWidths;
    auto monitors = readMonitors(d, pixelWidths);
    const ScreenLayout pixels(pixelWidths, monitors);
    // Qt places windows in device-independent pixels; so do we.
    std::vector<QScreen*> qscreens;
    std::vector<XMonitor> scaled;
    std::vector<double> widths = pixelWidths;
    std::map<std::uint32_t, QScreen*> byID;
    for (std::size_t i = 0; i < pixels.monitors().size(); ++i) {
        const XMonitor& m = pixels.monitors()[i];
        // During this loop `qscreens` is the list of screens already taken, which lets identical
        // monitors get different Qt screens. A monitor without a match adds null and keeps scale
        // 1.
        QScreen* q = matchingScreen(m, qscreens);
        qscreens.push_back(q);
        byID[pixels.screens()[i].displayID] = q;
        XMonitor s = m;
        s.scale = q ? q->devicePixelRatio() : 1;
        if (s.scale != 1) {
            // Position and size are both divided: a monitor at x 3840 and 2560 wide, with scale 2,
            // ends up at 1920 and 1280 wide.
            s.bounds = { m.bounds.minX() / s.scale, m.bounds.minY() / s.scale, m.bounds.width() / s.scale,
                         m.bounds.height() / s.scale };
            if (m.workArea)
                s.workArea = Rect { m.workArea->minX() / s.scale, m.workArea->minY() / s.scale,
                                    m.workArea->width() / s.scale, m.workArea->height() / s.scale };
            widths[m.xScreen] = pixelWidths[m.xScreen] / s.scale;
        }
        scaled.push_back(std::move(s));
    }
    ScreenLayout layout(widths, scaled);
    qscreens.clear();
    // Looked up by display id, not by index, so the scaled layout need not keep the pixel layout's
    // order. This relies on a display having the same id in both.
    for (const auto& screen : layout.screens()) qscreens.push_back(byID[screen.displayID]);
    // Compared before the move below overwrites the old layout. The Qt pointers are replaced even
    // when nothing changed, and the signal comes last so that listeners already see the new state.
    const bool changed = layout.screens() != m_layout.screens();
    m_layout = std::move(layout);
    m_qscreens = std::move(qscreens);
    if (changed) didChangeScreenParameters.emit();
}

// Takes the first matched monitor of the X screen that the rectangle touches, then that X screen's
// first matched monitor, for a rectangle lying outside them all, and finally Qt's primary screen.
// The rectangle must be in the layout's scaled units, not in pixels.
QScreen* DesktopScreens::qscreen(const XPlacement& placement) const {
    const auto& monitors = m_layout.monitors();
    QScreen* fallback = nullptr;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        if (monitors[i].xScreen != placement.xScreen || !m_qscreens[i]) continue;
        if (monitors[i].bounds.intersects(placement.bounds)) return m_qscreens[i];
        if (!fallback) fallback = m_qscreens[i];
    }
    return fallback ? fallback : QGuiApplication::primaryScreen();
}

}
