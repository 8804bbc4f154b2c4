#include "Platform/Desktop/DesktopScreenCapture.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>

#include <QImage>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

#include "Platform/Desktop/DesktopPanels.hpp"
#include "Platform/Desktop/DesktopScreens.hpp"
#include "Platform/Desktop/ScreenLayout.hpp"
#include "Platform/Desktop/X11.hpp"

namespace tarnwick::platform::desktop {

namespace {

Error captureError(long code, std::string message) { return Error(screenCaptureErrorDomain, code, std::move(message)); }

// A premultiplied pixel over an opaque one.
QRgb over(QRgb source, QRgb below) {
    const unsigned alpha = qAlpha(source);
    if (alpha == 255) return source;
    const auto channel = [&](int s, int b) { return std::min(255, s + int((unsigned(b) * (255 - alpha) + 127) / 255)); };
    return qRgb(channel(qRed(source), qRed(below)), channel(qGreen(source), qGreen(below)), channel(qBlue(source), qBlue(below)));
}

struct Placement {
    int xScreen { 0 };
    Rect bounds;   // of the monitor, in X pixels
    double scale { 1 };
};

std::optional<Placement> placementOf(const DesktopScreens& screens, std::uint32_t displayID) {
    const auto& layout = screens.layout();
    for (std::size_t i = 0; i < layout.screens().size() && i < layout.monitors().size(); ++i)
        if (layout.screens()[i].displayID == displayID) {
            const XMonitor& m = layout.monitors()[i];
            return Placement { m.xScreen, m.bounds, m.scale > 0 ? m.scale : 1 };
        }
    return std::nullopt;
}

}

// One connection, used only on the queue; opened on first use.
struct DesktopScreenCapture::Connection {
    std::string name;
    Display* display { nullptr };
    bool tried { false };

    Display* open() {
        if (display || tried) return display;
        tried = true;
        display = XOpenDisplay(name.empty() ? nullptr : name.c_str());
        // A window that goes away mid-capture is expected.
        if (display) x11::setQuietErrors(display, true);
        return display;
    }
    ~Connection() {
        if (!display) return;
        x11::setQuietErrors(display, false);
        XCloseDisplay(display);
    }

    bool compositing(int screen) {
        const std::string selection = "_NET_WM_CM_S" + std::to_string(screen);
        const Atom atom = XInternAtom(display, selection.c_str(), False);
        int major = 0, minor = 4, event = 0, error = 0;  // the version asked for, answered with the one given
        const bool composite = XCompositeQueryExtension(display, &event, &error) && XCompositeQueryVersion(display, &major, &minor)
                            && (major > 0 || minor >= 2);
        return composite && XGetSelectionOwner(display, atom) != 0;
    }

    std::int32_t pidOf(Window w, int depth = 0) {
        static thread_local Atom pidAtom = 0;
        if (!pidAtom) pidAtom = XInternAtom(display, "_NET_WM_PID", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success && data) {
            const std::int32_t pid = count == 1 && format == 32 ? std::int32_t(*reinterpret_cast<unsigned long*>(data)) : 0;
            XFree(data);
            if (pid) return pid;
        }
        if (depth >= 2) return 0;
        // A window manager's frame carries its client below it.
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        std::int32_t found = 0;
        if (XQueryTree(display, w, &root, &parent, &children, &n)) {
            for (unsigned int i = 0; i < n && !found; ++i) found = pidOf(children[i], depth + 1);
            if (children) XFree(children);
        }
        return found;
    }

    // The application of every viewable top-level window of the screen.
    std::vector<ShareableApplication> applications(int screen) {
        std::vector<ShareableApplication> apps;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(display, RootWindow(display, screen), &root, &parent, &children, &n)) return apps;
        for (unsigned int i = 0; i < n; ++i) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(display, children[i], &a) || a.map_state != IsViewable) continue;
            const std::int32_t pid = pidOf(children[i]);
            if (pid && std::none_of(apps.begin(), apps.end(), [pid](const ShareableApplication& s) { return s.processID == pid; }))
                apps.push_back({ pid, {} });
        }
        if (children) XFree(children);
        return apps;
    }

    // The region (X pixels of `screen`) from the viewable top-level windows, bottom to top, leaving out
    // those of `excluded` processes; what no window covers is black.
    Result<QImage> compose(int screen, QRect region, const std::set<std::int32_t>& excluded) {
        QImage out(region.size(), QImage::Format_RGB32);
        out.fill(Qt::black);
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(display, RootWindow(display, screen), &root, &parent, &children, &n))
            return captureError(2, "The screen's windows could not be listed.");
        for (unsigned int i = 0; i < n; ++i) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(display, children[i], &a) || a.map_state != IsViewable || a.c_class == InputOnly) continue;
            const QRect frame(a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width);
            const QRect part = frame.intersected(region);
            if (part.isEmpty() || excluded.count(pidOf(children[i]))) continue;
            const Pixmap pixmap = XCompositeNameWindowPixmap(display, children[i]);
            if (!pixmap) continue;
            XImage* image = XGetImage(display, pixmap, part.x() - frame.x(), part.y() - frame.y(), unsigned(part.width()),
                                      unsigned(part.height()), AllPlanes, ZPixmap);
            XFreePixmap(display, pixmap);
            if (!image) continue;
            if (image->bits_per_pixel == 32) {
                // A 32-bit window (a menu with a shadow, rounded pop-ups) holds premultiplied alpha: it goes
                // over what lies below, as the compositing manager shows it.
                const bool translucent = a.depth == 32;
                for (int y = 0; y < part.height(); ++y) {
                    auto* line = reinterpret_cast<QRgb*>(out.scanLine(part.y() - region.y() + y)) + (part.x() - region.x());
                    for (int x = 0; x < part.width(); ++x) {
                        const QRgb pixel = QRgb(XGetPixel(image, x, y));
                        line[x] = translucent ? over(pixel, line[x]) : pixel | 0xff000000u;
                    }
                }
            }
            XDestroyImage(image);
        }
        if (children) XFree(children);
        return out;
    }
};

DesktopScreenCapture::DesktopScreenCapture(const DesktopScreens& screens, std::string displayName)
    : m_screens(screens), m_connection(std::make_shared<Connection>()), m_queue(std::make_shared<SerialQueue>("tarnwick.screencapture")) {
    m_connection->name = std::move(displayName);
}

DesktopScreenCapture::~DesktopScreenCapture() {
    // The connection closes on the queue, after what is queued there.
    m_queue->async([connection = std::move(m_connection)]() mutable { connection.reset(); });
    m_queue->drain(2);
}

Task<Result<ShareableContent>> DesktopScreenCapture::shareableContent(bool, bool) {
    ShareableContent content;
    // The windows come from the same enumeration as the window list.
    for (const WindowInfo& w : topLevelWindows(x11::display(), m_screens)) {
        ShareableWindow window;
        window.windowID = w.windowNumber;
        if (w.ownerPID) window.owningApplication = ShareableApplication { w.ownerPID, {} };
        window.title = w.name;
        window.frame = w.bounds;
        window.isOnScreen = w.isOnscreen;
        content.windows.push_back(std::move(window));
    }
    std::set<int> xScreens;
    for (const Screen& s : m_screens.screens()) {
        content.displays.push_back({ s.displayID, s.frame });
        if (const auto p = placementOf(m_screens, s.displayID)) xScreens.insert(p->xScreen);
    }
    struct Answer {
        bool opened { false };
        std::set<int> compositing;
        std::vector<ShareableApplication> applications;
    };
    auto looking = onQueue(*m_queue, [connection = m_connection, xScreens] {
        Answer a;
        if (!connection->open()) return a;
        a.opened = true;
        for (const int screen : xScreens) {
            if (connection->compositing(screen)) a.compositing.insert(screen);
            for (auto& app : connection->applications(screen))
                if (std::none_of(a.applications.begin(), a.applications.end(), [&](const ShareableApplication& s) { return s.processID == app.processID; }))
                    a.applications.push_back(app);
        }
        XSync(connection->display, False);
        return a;
    });
    Answer answer = co_await looking;
    if (!answer.opened) co_return Result<ShareableContent>(captureError(1, "The display could not be reached."));
    m_compositing = answer.compositing;
    content.applications = std::move(answer.applications);
    co_return Result<ShareableContent>(std::move(content));
}

Result<ContentFilter> DesktopScreenCapture::makeFilter(const ShareableDisplay& display, std::vector<ShareableApplication> excluding) {
    // Without a compositing manager the windows' own contents are not kept: only the root, island and all.
    const auto placement = placementOf(m_screens, display.displayID);
    if (!placement || !m_compositing.count(placement->xScreen)) return captureError(3, "This display cannot leave the application's windows out.");
    return ContentFilter { display, std::move(excluding) };
}

Task<Result<Bitmap>> DesktopScreenCapture::captureImage(ContentFilter filter, CaptureConfiguration configuration) {
    const auto placement = placementOf(m_screens, filter.display.displayID);
    if (!placement) co_return Result<Bitmap>(captureError(4, "The display is gone."));
    const Rect& s = configuration.sourceRect;
    const QRect region(int(std::floor(placement->bounds.minX() + s.minX() * placement->scale)),
                       int(std::floor(placement->bounds.minY() + s.minY() * placement->scale)),
                       std::max(1, int(std::lround(s.width() * placement->scale))), std::max(1, int(std::lround(s.height() * placement->scale))));
    std::set<std::int32_t> excluded;
    for (const auto& app : filter.excludedApplications) excluded.insert(app.processID);
    const int width = std::max(1, configuration.width), height = std::max(1, configuration.height);
    auto capturing = onQueue(*m_queue, [connection = m_connection, screen = placement->xScreen, region, excluded, width, height]() -> Result<Bitmap> {
        if (!connection->open()) return captureError(1, "The display could not be reached.");
        auto composed = connection->compose(screen, region, excluded);
        XSync(connection->display, False);
        if (!composed.ok()) return composed.error();
        const QImage scaled = composed->scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGBA8888);
        std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
        for (int y = 0; y < height; ++y) std::copy_n(scaled.constScanLine(y), std::size_t(width) * 4, rgba.data() + std::size_t(y) * width * 4);
        return Bitmap(width, height, std::move(rgba));
    });
    Result<Bitmap> image = co_await capturing;
    co_return image;
}

}
