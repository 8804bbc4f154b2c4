#include "Platform/Desktop/DesktopScreenCapture.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <atomic>
#include <map>
#include <mutex>
#include <set>

#include <QImage>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xrender.h>

#include "Platform/Desktop/DesktopPanels.hpp"
#include "Platform/Desktop/DesktopScreens.hpp"
#include "Platform/Desktop/ScreenLayout.hpp"
#include "Platform/Desktop/SharedMemoryImage.hpp"
#include "Platform/Desktop/X11.hpp"

namespace tarnwick::platform::desktop {

namespace {

Error captureError(long code, std::string message) { return Error(screenCaptureErrorDomain, code, std::move(message)); }

// The pixels of `image` (0xAARRGGBB words, as a ZPixmap of depth 24 or 32 holds them) into the opaque
// `out` of its size, row by row.
void into(QImage& out, XImage* image) {
    const bool native = image->bits_per_pixel == 32 && image->byte_order == (std::endian::native == std::endian::little ? LSBFirst : MSBFirst);
    auto* bits = reinterpret_cast<QRgb*>(out.bits());  // detached once, not at every row
    const qsizetype stride = out.bytesPerLine() / qsizetype(sizeof(QRgb));
    const int width = out.width(), height = out.height();
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(image->data + std::ptrdiff_t(y) * image->bytes_per_line);
        QRgb* line = bits + y * stride;
        for (int x = 0; x < width; ++x) line[x] = (native ? row[x] : std::uint32_t(XGetPixel(image, x, y))) | 0xff000000u;
    }
}

// An image's pixels as a bitmap's.
Bitmap rgbaOf(const QImage& image) {
    const QImage bytes = image.convertToFormat(QImage::Format_RGBA8888);
    const int width = bytes.width(), height = bytes.height();
    std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) std::copy_n(bytes.constScanLine(y), std::size_t(width) * 4, rgba.data() + std::size_t(y) * width * 4);
    return Bitmap(width, height, std::move(rgba));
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
    std::atomic<long> sharedReads { 0 };
    // The picture a sample is composed in, kept while its size stays.
    struct Target {
        Window root { 0 };
        int width { 0 }, height { 0 };
        Pixmap pixmap { 0 };
        Picture picture { 0 };
    } composed;
    std::map<Window, std::int32_t> pids;  // of the top-level windows the last sample looked at
    // The composed picture read back through shared memory, kept while its size stays, where the server
    // attaches ours; else through the socket.
    struct Shared {
        XImage* image { nullptr };
        XShmSegmentInfo info { 0, -1, nullptr, False };
        int width { 0 }, height { 0 };
        bool refused { false };
    } shared;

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
        release(composed);
        detachSharedImage(display, shared.image, shared.info);
        x11::setQuietErrors(display, false);
        XCloseDisplay(display);
    }

    void release(Target& target) {
        if (target.picture) XRenderFreePicture(display, target.picture);
        if (target.pixmap) XFreePixmap(display, target.pixmap);
        target = {};
    }
    Target& targetOf(Target& target, Window root, int width, int height) {
        if (target.picture && target.root == root && target.width == width && target.height == height) return target;
        release(target);
        target.root = root;
        target.width = width;
        target.height = height;
        target.pixmap = XCreatePixmap(display, root, unsigned(width), unsigned(height), 32);
        target.picture = XRenderCreatePicture(display, target.pixmap, XRenderFindStandardFormat(display, PictStandardARGB32), 0, nullptr);
        return target;
    }
    XImage* sharedImageOf(Window root, int width, int height) {
        if (shared.image && shared.width == width && shared.height == height) return shared.image;
        detachSharedImage(display, shared.image, shared.info);
        shared.image = nullptr;
        if (shared.refused) return nullptr;
        shared.image = attachSharedImage(display, root, nullptr, 32, width, height, shared.info, &shared.refused);
        shared.width = width;
        shared.height = height;
        return shared.image;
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

    std::vector<unsigned long> longs(Window w, const char* property, Atom type) {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> out;
        if (XGetWindowProperty(display, w, XInternAtom(display, property, False), 0, 4096, False, type, &actual, &format, &count, &after, &data)
                == Success
            && data) {
            if (format == 32) out.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
            XFree(data);
        }
        return out;
    }
    std::string titleOf(Window w) {
        for (const auto& [property, type] : { std::pair { "_NET_WM_NAME", XInternAtom(display, "UTF8_STRING", False) },
                                              std::pair { "WM_NAME", Atom(AnyPropertyType) } }) {
            Atom actual = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, w, XInternAtom(display, property, False), 0, 65536, False, type, &actual, &format, &count, &after,
                                   &data)
                    == Success
                && data) {
                std::string t(reinterpret_cast<char*>(data), format == 8 ? count : 0);
                XFree(data);
                if (actual != None) return t;
            }
        }
        return {};
    }
    // The child of the root that holds the client: the window manager's frame, or the client itself.
    Window topLevelOf(Window w) {
        for (int depth = 0; depth < 8; ++depth) {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int n = 0;
            if (!XQueryTree(display, w, &root, &parent, &children, &n)) return 0;
            if (children) XFree(children);
            if (parent == root || !parent) return w;
            w = parent;
        }
        return 0;
    }
    // One window's picture: its frame's own pixels under a compositing manager, else the screen where it
    // lies while nothing covers it. A minimised or unmapped window has none.
    Result<QImage> windowImage(Window client) {
        const Window top = topLevelOf(client);
        XWindowAttributes a;
        if (!top || !XGetWindowAttributes(display, top, &a) || a.map_state != IsViewable) return captureError(5, "The window shows nothing.");
        const Atom hidden = XInternAtom(display, "_NET_WM_STATE_HIDDEN", False);
        const auto states = longs(client, "_NET_WM_STATE", XA_ATOM);
        if (std::find(states.begin(), states.end(), hidden) != states.end()) return captureError(5, "The window is minimised.");
        const int screen = XScreenNumberOfScreen(a.screen);
        XImage* image = nullptr;
        if (compositing(screen)) {
            const Pixmap pixmap = XCompositeNameWindowPixmap(display, top);
            if (pixmap) {
                image = XGetImage(display, pixmap, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
                XFreePixmap(display, pixmap);
            }
        } else {
            int x = 0, y = 0;
            Window child = 0;
            XTranslateCoordinates(display, top, a.root, 0, 0, &x, &y, &child);
            const QRect frame(x, y, a.width, a.height);
            // The windows above it in the stacking must leave it uncovered.
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int n = 0;
            bool covered = false, above = false;
            if (XQueryTree(display, a.root, &root, &parent, &children, &n)) {
                for (unsigned int i = 0; i < n; ++i) {
                    if (children[i] == top) {
                        above = true;
                        continue;
                    }
                    XWindowAttributes o;
                    if (!above || !XGetWindowAttributes(display, children[i], &o) || o.map_state != IsViewable || o.c_class == InputOnly) continue;
                    covered = covered || QRect(o.x, o.y, o.width + 2 * o.border_width, o.height + 2 * o.border_width).intersects(frame);
                }
                if (children) XFree(children);
            }
            if (covered) return captureError(6, "Another window covers the window.");
            image = XGetImage(display, a.root, x, y, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
        }
        if (!image) return captureError(5, "The window's pixels could not be read.");
        QImage out(a.width, a.height, QImage::Format_RGB32);
        into(out, image);
        XDestroyImage(image);
        return out;
    }

    // The region (X pixels of `screen`) from the viewable top-level windows, bottom to top, leaving out
    // those of `excluded` processes, smoothly scaled to width × height. The server lays the windows' parts
    // over each other, so the region is read once; what no window covers is black.
    Result<Bitmap> compose(int screen, QRect region, const std::set<std::int32_t>& excluded, int width, int height) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(display, RootWindow(display, screen), &root, &parent, &children, &n))
            return captureError(2, "The screen's windows could not be listed.");
        Target& full = targetOf(composed, root, region.width(), region.height());
        const XRenderColor black { 0, 0, 0, 0xffff };
        XRenderFillRectangle(display, PictOpSrc, full.picture, &black, 0, 0, unsigned(region.width()), unsigned(region.height()));
        std::map<Window, std::int32_t> seen;
        for (unsigned int i = 0; i < n; ++i) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(display, children[i], &a) || a.map_state != IsViewable || a.c_class == InputOnly) continue;
            const QRect frame(a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width);
            const QRect part = frame.intersected(region);
            if (part.isEmpty()) continue;
            const auto known = pids.find(children[i]);
            const std::int32_t pid = known != pids.end() ? known->second : pidOf(children[i]);
            seen.emplace(children[i], pid);
            if (excluded.count(pid)) continue;
            XRenderPictFormat* format = XRenderFindVisualFormat(display, a.visual);
            if (!format) continue;
            const Pixmap pixmap = XCompositeNameWindowPixmap(display, children[i]);
            if (!pixmap) continue;
            const Picture picture = XRenderCreatePicture(display, pixmap, format, 0, nullptr);
            // A 32-bit window (a menu with a shadow, rounded pop-ups) holds premultiplied alpha: it goes over
            // what lies below, as the compositing manager shows it.
            XRenderComposite(display, format->direct.alphaMask ? PictOpOver : PictOpSrc, picture, 0, full.picture, part.x() - frame.x(),
                             part.y() - frame.y(), 0, 0, part.x() - region.x(), part.y() - region.y(), unsigned(part.width()),
                             unsigned(part.height()));
            XRenderFreePicture(display, picture);
            XFreePixmap(display, pixmap);
        }
        if (children) XFree(children);
        // What a window's process was is kept while it stays on the screen: a window keeps its process.
        pids = std::move(seen);
        QImage pixels(region.size(), QImage::Format_RGB32);
        XImage* segment = sharedImageOf(root, region.width(), region.height());
        if (segment && XShmGetImage(display, full.pixmap, segment, 0, 0, AllPlanes)) {
            ++sharedReads;
            into(pixels, segment);
        } else {
            XImage* image = XGetImage(display, full.pixmap, 0, 0, unsigned(region.width()), unsigned(region.height()), AllPlanes, ZPixmap);
            if (!image) return captureError(2, "The screen's pixels could not be read.");
            into(pixels, image);
            XDestroyImage(image);
        }
        return rgbaOf(pixels.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
};

DesktopScreenCapture::DesktopScreenCapture(const DesktopScreens& screens, std::string displayName)
    : m_screens(screens), m_connection(std::make_shared<Connection>()), m_queue(std::make_shared<SerialQueue>("tarnwick.screencapture")) {
    m_connection->name = std::move(displayName);
}

long DesktopScreenCapture::sharedReads() const { return m_connection->sharedReads; }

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
        window.windowID = std::uint32_t(w.windowNumber);
        window.processID = w.ownerPID;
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
        auto composed = connection->compose(screen, region, excluded, width, height);
        XSync(connection->display, False);
        return composed;
    });
    Result<Bitmap> image = co_await capturing;
    co_return image;
}

Task<Result<Bitmap>> DesktopScreenCapture::captureWindow(std::uint32_t windowID, int width, int height) {
    width = std::max(1, width);
    height = std::max(1, height);
    auto capturing = onQueue(*m_queue, [connection = m_connection, windowID, width, height]() -> Result<Bitmap> {
        if (!connection->open()) return captureError(1, "The display could not be reached.");
        auto picture = connection->windowImage(Window(windowID));
        XSync(connection->display, False);
        if (!picture.ok()) return picture.error();
        return rgbaOf(picture->scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    });
    Result<Bitmap> image = co_await capturing;
    co_return image;
}

}
