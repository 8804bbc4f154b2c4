#include "Platform/Desktop/DesktopPanels.hpp"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QGuiApplication>
#include <QPainter>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QSysInfo>
#include <QWindow>
#include <QWheelEvent>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <malloc.h>

#include "Platform/Desktop/DesktopEvents.hpp"
#include "Platform/Desktop/DesktopScreens.hpp"
#include "Platform/Desktop/FrameLog.hpp"
#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Platform/Desktop/SharedMemoryImage.hpp"
#include "Platform/Desktop/QtRunLoop.hpp"
#include "Platform/DisplayRate.hpp"
#include "Platform/DragDestination.hpp"
#include "Platform/PanelContent.hpp"
#include "Platform/Desktop/X11.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/shape.h>

namespace tarnwick::platform::desktop {

std::uint64_t& droppedOnPanels() {
    static std::uint64_t count = 0;
    return count;
}


namespace {

// Where a logged frame's milliseconds went, printed after its time: recording the content and finding what
// changed, drawing (with the canvas's own stages within it), the outline, the window's shape and the put.
struct FrameStages {
    double store { 0 };
    double record { 0 };
    double draw { 0 };
    double outline { 0 };
    double shape { 0 };
    double put { 0 };
    // What the put sent, and whether from the shared segment.
    std::uint64_t sent { 0 };
    bool sentShared { false };
    Rect drawn;  // the points drawn again
    QPainterCanvas::Counts canvas;
};
FrameStages g_stages;

// Runs `work`, adding its milliseconds to `into` while frames are logged.
template <class Work> decltype(auto) timed(double& into, Work&& work) {
    if (!logsFrames()) return work();
    const auto begin = std::chrono::steady_clock::now();
    struct Add {
        double& into;
        std::chrono::steady_clock::time_point begin;
        ~Add() { into += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count(); }
    } add { into, begin };
    return work();
}

// Layer images are kept from frame to frame while panels draw, and freed once drawing pauses for 8 s: a user who
// opens the island again a few seconds after closing it, or closes it after reading it a while, finds them kept;
// one who leaves it for 10 s has them given back. The timer is armed once, not again on every frame: when it fires
// early it waits out what is left of the pause.
void releaseLayersWhenIdle() {
    using Clock = std::chrono::steady_clock;
    static constexpr auto pause = std::chrono::milliseconds(8000);
    static Clock::time_point last;
    static QTimer* timer = [] {
        auto* t = new QTimer();
        t->setSingleShot(true);
        QObject::connect(t, &QTimer::timeout, [t] {
            const auto idle = Clock::now() - last;
            if (idle < pause) return t->start(int(std::chrono::ceil<std::chrono::milliseconds>(pause - idle).count()));
            QPainterCanvas::releaseLayerBuffers();
        });
        return t;
    }();
    last = Clock::now();
    if (!timer->isActive()) timer->start(int(pause.count()));
}

// Whether every pixel of `r` lies inside the outline a mask of `image` makes (alpha of at least 128: 1), outside
// it (-1), or some each way (0).
int panelAlphaSide(const QImage& image, const QRect& r) {
    bool in = false, out = false;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y)) + r.left();
        for (int x = 0; x < r.width(); ++x) (row[x] >> 24 >= 128 ? in : out) = true;
        if (in && out) return 0;
    }
    return in ? 1 : -1;
}

// Frames go to X through shared memory unless a test says otherwise.
bool g_sharedMemoryAllowed = true;
// A frame of fewer pixels goes in the request: its copy through the socket costs less than the completion event
// a shared put sends, which wakes Qt's X reader and then the main thread (a compact readout's frames are small).
std::uint64_t g_sharedPutMinimum = 128 * 128;

// The running application where `installedOn` is not it yet (a test starts one for each case), else none.
QCoreApplication* notYetListening(QCoreApplication*& installedOn) {
    auto* app = QCoreApplication::instance();
    if (!app || app == installedOn) return nullptr;
    return installedOn = app;
}

// An expose X sent for a panel's window: its pixels, and the low 16 bits of the number of the last request X had
// handled when it lost them. A put numbered later painted over what it covers.
struct Exposure {
    std::uint16_t sequence;
    QRect pixels;
};
struct Exposures {
    std::vector<Exposure> list;
    bool overflowed { false };  // more came than are kept: the expose is taken whole
};
// By X window, for the panels' windows only.
std::unordered_map<unsigned long, Exposures>& watchedExposures() {
    static std::unordered_map<unsigned long, Exposures> byWindow;
    return byWindow;
}

void listenForExposures() {
    // The expose event as the protocol lays it out.
    struct Wire {
        std::uint8_t type, pad0;
        std::uint16_t sequence;
        std::uint32_t window;
        std::uint16_t x, y, width, height, count;
    };
    class Filter final : public QAbstractNativeEventFilter {
    public:
        bool nativeEventFilter(const QByteArray& kind, void* message, qintptr*) override {
            if (kind != "xcb_generic_event_t") return false;
            const auto* e = static_cast<const Wire*>(message);
            if ((e->type & 0x7f) != Expose) return false;
            const auto it = watchedExposures().find(e->window);
            if (it == watchedExposures().end()) return false;
            auto& seen = it->second;
            if (seen.list.size() >= 512) seen.overflowed = true;
            else seen.list.push_back({ e->sequence, QRect(e->x, e->y, e->width, e->height) });
            return false;  // Qt goes on to tell the window
        }
    };
    static QCoreApplication* listening = nullptr;
    if (auto* app = notYetListening(listening)) app->installNativeEventFilter(new Filter);
}

// A segment of shared memory the panel's kept image lives in, attached by the X server: a frame is put from it
// without its pixels crossing the socket. The server reads the segment while it handles a put, so the image is
// not drawn into again before the put's completion event, or else a round trip, says the server is done.
class SharedStore {
public:
    // None where the server offers no shared memory or cannot attach ours (a server on another machine or in
    // another IPC namespace): the caller keeps its image in its own memory.
    static std::unique_ptr<SharedStore> make(Display* d, Window window, Visual* visual, int depth, QSize size);
    ~SharedStore();
    SharedStore(const SharedStore&) = delete;
    SharedStore& operator=(const SharedStore&) = delete;

    // The segment as an image; it stays the segment only while no copy of it is drawn into.
    QImage image() const {
        return QImage(reinterpret_cast<uchar*>(m_info.shmaddr), m_image->width, m_image->height, m_image->bytes_per_line,
                      QImage::Format_ARGB32_Premultiplied);
    }
    bool holds(const QImage& image) const { return image.constBits() == reinterpret_cast<const uchar*>(m_info.shmaddr); }
    int depth() const { return m_image->depth; }
    // Only a frame's last put asks for the completion event: the server reads puts in order, so its event says
    // the earlier ones are done too, and each event wakes Qt's X reader and the main thread.
    void put(Display* d, Window window, GC gc, const QRect& r, bool last) {
        if (last) m_pendingPut = NextRequest(d);
        XShmPutImage(d, window, gc, m_image, r.x(), r.y(), r.x(), r.y(), unsigned(r.width()), unsigned(r.height()), last);
    }
    // Returns once the server read the last put: at once when its completion came, after a round trip otherwise.
    void awaitServer() {
        if (!m_pendingPut) return;
        if (Display* d = x11::display()) XSync(d, False);
        m_pendingPut.reset();
    }

private:
    SharedStore() = default;
    // Heard from the event a put sends when the server is done with it; an earlier put's is not the last one's.
    void completed(unsigned sequence) {
        if (m_pendingPut && (*m_pendingPut & 0xffff) == sequence) m_pendingPut.reset();
    }
    static std::unordered_map<unsigned long, SharedStore*>& attached() {
        static std::unordered_map<unsigned long, SharedStore*> stores;
        return stores;
    }
    static void listenForCompletions(Display* d);

    XShmSegmentInfo m_info { 0, -1, nullptr, False };
    XImage* m_image { nullptr };
    bool m_attached { false };
    std::optional<unsigned long> m_pendingPut;  // the request number of the last put the server may still read
};

void SharedStore::listenForCompletions(Display* d) {
    // The completion event as the protocol lays it out.
    struct Completion {
        std::uint8_t type, pad0;
        std::uint16_t sequence;
        std::uint32_t drawable;
        std::uint16_t minorEvent;
        std::uint8_t majorEvent, pad1;
        std::uint32_t shmseg;
    };
    class Filter final : public QAbstractNativeEventFilter {
    public:
        explicit Filter(int type) : m_type(type) {}
        bool nativeEventFilter(const QByteArray& kind, void* message, qintptr*) override {
            if (kind != "xcb_generic_event_t") return false;
            const auto* e = static_cast<const Completion*>(message);
            if ((e->type & 0x7f) != m_type) return false;
            // Another segment's (Qt's own windows put frames through shared memory too) goes on to Qt.
            const auto it = attached().find(e->shmseg);
            if (it == attached().end()) return false;
            it->second->completed(e->sequence);
            return true;
        }

    private:
        int m_type;
    };
    static QCoreApplication* listening = nullptr;
    if (auto* app = notYetListening(listening)) app->installNativeEventFilter(new Filter(XShmGetEventBase(d) + ShmCompletion));
}

std::unique_ptr<SharedStore> SharedStore::make(Display* d, Window window, Visual* visual, int depth, QSize size) {
    // Asked once: the connection is Qt's for the whole run. A segment the server refused once it refuses again.
    static bool offered = XShmQueryExtension(d);
    if (!g_sharedMemoryAllowed || !offered) return nullptr;
    std::unique_ptr<SharedStore> s(new SharedStore);
    bool refused = false;
    s->m_image = attachSharedImage(d, window, visual, depth, size.width(), size.height(), s->m_info, &refused);
    if (!s->m_image) {
        if (refused) offered = false;
        return nullptr;
    }
    s->m_attached = true;
    attached().emplace(s->m_info.shmseg, s.get());
    listenForCompletions(d);
    return s;
}

SharedStore::~SharedStore() {
    if (m_attached) attached().erase(m_info.shmseg);
    detachSharedImage(x11::display(), m_image, m_info);
}

}

// A panel's pixels reach X from the image it keeps, without a backing store of Qt's, which copies every frame
// once more. Only the rectangles drawn again are sent: from the shared segment the image lives in where the
// server can attach one, otherwise in the request itself.
class PanelWindow final : public QWindow {
public:
    explicit PanelWindow(DesktopPanel& panel) : m_panel(panel), m_translucent(compositorRuns()) {
        setSurfaceType(QSurface::RasterSurface);
        // Alpha needs a compositor; without one the window is opaque and cut to its drawing's outline.
        if (m_translucent) {
            QSurfaceFormat format;
            format.setAlphaBufferSize(8);
            setFormat(format);
        }
        setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint
                 | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint);
    }

    // Marks part of the content (points) to be drawn again into the kept image, and the window to show it.
    void invalidate(const Rect& points) {
        const Rect r = points.intersection(bounds());
        if (r.isEmpty()) return;
        m_dirty = m_dirty.united(r);
        display();
    }
    void invalidateAll() {
        m_dirty = bounds();
        display();
    }
    ~PanelWindow() override {
        m_painter.end();
        m_store = QImage();
        m_shared.reset();
        forgetTarget();
    }

    // Brings X up to date as the timer turn running now ends (an animation's tick), otherwise on the next turn:
    // what changed is drawn, the outline follows and the drawn pixels are sent. Asked for many times in one turn,
    // it happens once.
    void display() {
        if (m_framePosted) return;
        m_framePosted = true;
        if (QtRunLoop::atTurnEnd([window = QPointer<PanelWindow>(this)] {
                if (window) window->presentAsked();
            }))
            return;
        QCoreApplication::postEvent(this, new QEvent(frameEvent()));
    }

    // Brings the kept image up to date with the content: only what changed since it was last drawn is drawn
    // again, and the outline follows. A null image without content.
    const QImage& refresh() {
        const Rect all = bounds();
        // Read once a frame: Qt asks the platform window and the screen each time.
        const double scale = devicePixelRatio();
        if (!m_panel.m_content || all.isEmpty()) {
            m_painter.end();
            m_store = QImage();
            m_shared.reset();
            m_unsent = QRegion();
            m_outline = QRegion();
            m_shapes.reset();
            shape(scale);
            return m_store;
        }
        const QSize pixels(std::max(1, int(std::ceil(all.width() * scale))), std::max(1, int(std::ceil(all.height() * scale))));
        if (m_store.size() != pixels) {
            timed(g_stages.store, [&] { makeStore(pixels); });
            // A new shared segment comes zeroed, which is clear: left untouched, its pages cost memory only where
            // the content draws (the compact island in a panel sized for the open one).
            if (!m_shared) m_store.fill(Qt::transparent);
            m_knownClear = QRegion(m_store.rect());
            m_unsent = QRegion(m_store.rect());
            m_outline = QRegion();
            m_shapes.reset();
            m_dirty = all;
        }
        m_dirty = m_dirty.united(timed(g_stages.record, [&] { return m_panel.m_content->damage(all); })).intersection(all);
        if (!m_dirty.isEmpty()) {
            const Rect region = std::exchange(m_dirty, Rect {});
            if (logsFrames()) g_stages.drawn = region;
            if (m_shared) m_shared->awaitServer();
            QRegion leftClear;
            timed(g_stages.draw, [&] {
                QPainterCanvas canvas(m_store, scale, region, m_knownClear, &m_painter);
                m_panel.m_content->draw(canvas);
                ++m_panel.m_contentDraws;
                canvas.finish();
                leftClear = canvas.leftClear();
            });
            releaseLayersWhenIdle();
            // The pixels the canvas drew again: the region grown to whole pixels.
            const QRect pixels = QRectF(region.minX() * scale, region.minY() * scale, region.width() * scale, region.height() * scale)
                                     .toAlignedRect()
                                     .intersected(m_store.rect());
            m_unsent += pixels;
            // What stays clear is not cleared again. Kept only while it is a few rectangles: it saves touching
            // pages, and costs as it grows.
            if (m_knownClear.intersects(pixels)) m_knownClear -= QRegion(pixels);
            if (!leftClear.isEmpty()) m_knownClear += leftClear;
            if (m_knownClear.rectCount() > 32) m_knownClear = QRegion();
            timed(g_stages.outline, [&] { outlineChanged(pixels, leftClear, scale); });
        }
        timed(g_stages.shape, [&] { shape(scale); });
        return m_store;
    }

    // Without a compositor an opaque window would show black wherever nothing is drawn, and a panel at alpha
    // 0 would still show: cut it to what is drawn, or to nothing. Content that knows the shapes it fills gives
    // the outline, made again only when they change; otherwise only pixels drawn again can move it.
    // `clear` holds pixels known to be clear, which are not read.
    void outlineChanged(const QRect& pixels, const QRegion& clear, double scale) {
        if (!cutsAt(scale)) return;
        if (auto shapes = m_panel.m_content->outline()) {
            if (m_shapes != shapes) {
                m_outline = regionOf(*shapes).intersected(m_store.rect());
                m_shapes = std::move(shapes);
            }
            return;
        }
        QRect r = pixels.intersected(m_store.rect());
        if (m_shapes) {
            r = m_store.rect();  // the whole outline was the shapes'
            m_shapes.reset();
        }
        if (r.isEmpty()) return;
        // Only what was drawn on is read: reading a new shared segment's clear pages would make them resident.
        const QRect drawn = (QRegion(r) - clear).boundingRect();
        if (drawn.isEmpty()) {
            m_outline = m_outline.subtracted(QRegion(r));
            return;
        }
        // Pixels drawn again inside the island mostly stay on the side of the outline they were: then the mask
        // is not made again.
        if (const int side = panelAlphaSide(m_store, drawn); side > 0 ? drawn == r && (QRegion(r) - m_outline).isEmpty() : side < 0 && !m_outline.intersects(r))
            return;
        m_outline = m_outline.subtracted(QRegion(r)).united(alphaRegion(m_store, drawn));
    }

    void shape(double scale) {
        const bool cuts = cutsAt(scale);
        const auto before = shownRegion(cuts);
        cut(cuts);
        // The input shape stays within what is shown: it follows each cut.
        if (shownRegion(cuts) != before && !m_panel.m_ignoresMouseEvents) m_panel.applyInputShape();
    }
    void cut(bool cuts) {
        if (!cuts) {
            if (!mask().isEmpty()) setOutline(QRegion());
            return;
        }
        if (m_panel.m_alpha < 0.01) {
            hideEverything();
            return;
        }
        if (m_shapedAway) {
            setOutline(QRegion());
            m_shapedAway = false;
        }
        // A panel without content keeps its whole frame.
        if (m_store.isNull()) {
            if (!mask().isEmpty()) setOutline(QRegion());
            return;
        }
        if (m_outline.isEmpty()) hideEverything();
        else if (m_outline != mask()) setOutline(m_outline);
    }

    // What of the window X shows, in its pixels, when it is cut to an outline; none while it shows whole.
    std::optional<QRegion> shownRegion() const { return shownRegion(cutsToOutline()); }
    std::optional<QRegion> shownRegion(bool cuts) const {
        if (!cuts) return std::nullopt;
        if (m_shapedAway) return QRegion();
        if (mask().isEmpty()) return std::nullopt;
        return mask();
    }

    // Qt makes a new X window when the panel moves to another X screen; the new one has neither our
    // shapes nor our place in the stacking, and Qt leaves it unmapped.
    void recreated() {
        forgetTarget();
        m_unsent = QRegion(m_store.rect());
        m_shapedAway = false;
        if (!mask().isEmpty()) setOutline(mask());
        setOpacity(m_panel.m_alpha);
    }

    // X's outline of the window: pixels it lets in are exposed, and the next frame's puts are noted for them.
    void setOutline(const QRegion& outline) {
        setMask(outline);
        m_outlineMoved = true;
    }
    void hideEverything() {
        if (m_shapedAway) return;
        Display* d = x11::display();
        if (!d) return;
        XShapeCombineRectangles(d, winId(), ShapeBounding, 0, 0, nullptr, 0, ShapeSet, Unsorted);
        XFlush(d);
        m_shapedAway = true;
    }

protected:
    bool event(QEvent* e) override {
        switch (e->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* move = static_cast<QDragMoveEvent*>(e);
            const DragOperation answer = m_drag.moved(m_panel.m_content, draggingInfo(*move));
            if (answer == DragOperation::copy && (move->possibleActions() & Qt::CopyAction)) {
                move->setDropAction(Qt::CopyAction);
                move->accept();
            } else {
                move->setDropAction(Qt::IgnoreAction);
                move->ignore();
            }
            return true;
        }
        case QEvent::DragLeave:
            m_drag.exited();
            return true;
        case QEvent::Drop: {
            ++droppedOnPanels();
            auto* drop = static_cast<QDropEvent*>(e);
            if (m_drag.dropped(draggingInfo(*drop))) {
                drop->setDropAction(Qt::CopyAction);
                drop->accept();
            } else {
                drop->ignore();
            }
            return true;
        }
        default:
            if (e->type() == frameEvent()) {
                presentAsked();
                return true;
            }
            return QWindow::event(e);
        }
    }
    void exposeEvent(QExposeEvent* e) override {
        const auto exposures = takeExposures();
        if (!isExposed()) return;
        // X kept nothing of what it shows anew (mapped, uncovered without a compositor, or let in by a wider
        // outline as the island grows): that, not the whole window, is sent again, less what puts X handled
        // after it lost them painted (the put right after a wider outline).
        m_unsent += exposures ? stillMissing(*exposures) : lostPixels(*e);
        if (!m_unsent.isEmpty()) present();
    }
    void mousePressEvent(QMouseEvent* e) override {
        // Qt focuses no window that bypasses the window manager on a click: a panel that may take typing
        // takes it here, before the press is handled.
        if (m_panel.m_canBecomeKey && !m_panel.isKeyWindow()) m_panel.makeKeyWindow();
        deliver(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override { deliver(e); }
    void mouseMoveEvent(QMouseEvent* e) override { deliver(e); }
    void wheelEvent(QWheelEvent* e) override { deliver(e); }
    // With the focus at the pointer root, X hands keys to the window under the pointer: only the key
    // panel takes them.
    void keyPressEvent(QKeyEvent* e) override { deliverKey(e); }
    void keyReleaseEvent(QKeyEvent* e) override { deliverKey(e); }

private:
    static QEvent::Type frameEvent() {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }

    // The pixels of the kept image that an expose says X lost; all of them where it names none.
    QRegion lostPixels(const QExposeEvent& e) const {
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        const QRegion& points = e.region();  // the only place Qt 6 hands an expose's region on
        QT_WARNING_POP
        if (points.isEmpty()) return QRegion(m_store.rect());
        const double scale = devicePixelRatio();
        if (scale == 1) return points.intersected(m_store.rect());
        QRegion pixels;
        for (const QRect& r : points)
            pixels += QRectF(r.x() * scale, r.y() * scale, r.width() * scale, r.height() * scale).toAlignedRect().adjusted(-1, -1, 1, 1);
        return pixels.intersected(m_store.rect());
    }

    // The exposes X sent for the window since the last were taken; none where the filter saw none (another
    // platform plugin) or lost count.
    std::optional<std::vector<Exposure>> takeExposures() {
        const auto it = watchedExposures().find(m_target.window);
        if (!m_target.gc || it == watchedExposures().end()) return std::nullopt;
        Exposures seen = std::exchange(it->second, {});
        if (seen.overflowed || seen.list.empty()) return std::nullopt;
        return std::move(seen.list);
    }

    // Of the pixels the exposes name, those no later put painted.
    QRegion stillMissing(const std::vector<Exposure>& exposures) {
        Display* d = x11::display();
        if (!d) return QRegion(m_store.rect());
        XFlush(d);  // Xlib counts Qt's requests only as it takes the connection back
        const unsigned long last = NextRequest(d) - 1;
        QRegion missing;
        for (auto it = exposures.begin(); it != exposures.end();) {
            // One expose comes as several events numbered alike.
            const std::uint16_t sequence = it->sequence;
            QRegion lost;
            for (; it != exposures.end() && it->sequence == sequence; ++it) lost += it->pixels;
            // The full number: the latest that ends in these bits and is not past the last request.
            const unsigned long at = last - ((last - sequence) & 0xffff);
            for (const Put& put : m_puts)
                if (put.first > at) lost -= put.pixels;
            missing += lost;
        }
        return missing.intersected(m_store.rect());
    }

    void presentAsked() {
        m_framePosted = false;
        present();
    }
    void present() {
        const auto started = logsFrames() ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point {};
        if (logsFrames()) g_stages = { .canvas = QPainterCanvas::counts() };
        refresh();
        if (!isExposed() || m_unsent.isEmpty()) return;
        timed(g_stages.put, [&] { send(); });
        if (logsFrames()) {
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
            const FrameStages& s = g_stages;
            const QPainterCanvas::Counts& c = QPainterCanvas::counts();
            FrameLogLine line;
            line << "frame ";
            line.fixed(took.count(), 3) << " " << width() << "x" << height() << " store ";
            line.fixed(s.store, 2) << " record ";
            line.fixed(s.record, 2) << " draw ";
            line.fixed(s.draw, 2) << " (text ";
            line.fixed(c.textMs - s.canvas.textMs, 2) << " images ";
            line.fixed(c.imageMs - s.canvas.imageMs, 2) << " fresh ";
            line.fixed(c.freshMs - s.canvas.freshMs, 2) << " blur ";
            line.fixed(c.blurMs - s.canvas.blurMs, 2) << " shadow ";
            line.fixed(c.shadowMs - s.canvas.shadowMs, 2) << " mask ";
            line.fixed(c.maskMs - s.canvas.maskMs, 2) << " compose ";
            line.fixed(c.composeMs - s.canvas.composeMs, 2) << " fill ";
            line.fixed(c.fillMs - s.canvas.fillMs, 2) << " stroke ";
            line.fixed(c.strokeMs - s.canvas.strokeMs, 2) << " clip ";
            line.fixed(c.clipMs - s.canvas.clipMs, 2) << "; " << (c.imagesAllocated - s.canvas.imagesAllocated) << " new images in ";
            line.fixed(s.drawn.minX(), 0) << ",";
            line.fixed(s.drawn.minY(), 0) << " ";
            line.fixed(s.drawn.width(), 0) << "x";
            line.fixed(s.drawn.height(), 0) << ") outline ";
            line.fixed(s.outline, 2) << " shape ";
            line.fixed(s.shape, 2) << " put ";
            line.fixed(s.put, 2) << " (" << s.sent << " px" << (s.sentShared ? " shared" : "") << ") held kB: kept "
                                 << (QPainterCanvas::keptLayerBytes() >> 10) << " pool "
                                 << ((QPainterCanvas::pooledLayerBytes() - QPainterCanvas::blurBytes()) >> 10) << " blurs "
                                 << (QPainterCanvas::blurBytes() >> 10) << " stamps " << (QPainterCanvas::stampBytes() >> 10);
            line.write();
        }
    }

    // Sends the kept image's pixels that X does not have yet.
    void send() {
        Display* d = x11::display();
        const QRegion pixels = std::exchange(m_unsent, QRegion()).intersected(m_store.rect());
        if (!d || pixels.isEmpty() || !ensureTarget(d)) return;
        std::uint64_t area = 0;
        for (const QRect& r : pixels) area += std::uint64_t(r.width()) * std::uint64_t(r.height());
        const bool shared = m_shared && m_shared->holds(m_store) && m_shared->depth() == m_target.depth && area >= g_sharedPutMinimum;
        g_stages.sent = area;
        g_stages.sentShared = shared;
        // The number of the frame's first put, for the exposes X sends as it handles them: after an outline moved,
        // which is what exposes pixels a put right after paints (one not noted is sent again, as before). Xlib counts
        // Qt's own requests (the outline's) only as it takes the connection back.
        if (std::exchange(m_outlineMoved, false)) {
            XFlush(d);
            if (m_puts.size() == keptPuts) m_puts.erase(m_puts.begin());
            m_puts.push_back({ NextRequest(d), pixels });
        }
        const QRect* const lastRect = pixels.end() - 1;
        for (const QRect& r : pixels) {
            if (shared) {
                m_shared->put(d, winId(), m_target.gc, r, &r == lastRect);
                m_panel.m_pixelsSentShared += std::uint64_t(r.width()) * std::uint64_t(r.height());
            } else if (m_target.direct) {
                XImage image = storeImage();
                XPutImage(d, winId(), m_target.gc, &image, r.x(), r.y(), r.x(), r.y(), unsigned(r.width()), unsigned(r.height()));
            } else {
                putConverted(d, r);
            }
            m_panel.m_pixelsSent += std::uint64_t(r.width()) * std::uint64_t(r.height());
        }
        XFlush(d);
    }

    // The kept image anew, in a shared segment where the server attaches one.
    void makeStore(QSize pixels) {
        m_painter.end();
        m_store = QImage();
        m_shared.reset();
        Display* d = x11::display();
        if (d && ensureTarget(d) && m_target.direct) m_shared = SharedStore::make(d, winId(), m_target.visual, m_target.depth, pixels);
        m_store = m_shared ? m_shared->image() : QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    }

    // The kept image as X reads it: 32 bits a pixel, alpha in the top byte, in this machine's byte order.
    XImage storeImage() {
        XImage image {};
        image.width = m_store.width();
        image.height = m_store.height();
        image.format = ZPixmap;
        image.data = reinterpret_cast<char*>(const_cast<uchar*>(m_store.constBits()));
        image.byte_order = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? LSBFirst : MSBFirst;
        image.bitmap_unit = 32;
        image.bitmap_bit_order = image.byte_order;
        image.bitmap_pad = 32;
        image.depth = m_target.depth;
        image.bytes_per_line = int(m_store.bytesPerLine());
        image.bits_per_pixel = 32;
        image.red_mask = 0xff0000;
        image.green_mask = 0xff00;
        image.blue_mask = 0xff;
        XInitImage(&image);
        return image;
    }

    // A visual whose pixels are laid out otherwise (a swapped or 16-bit one) gets each pixel by its masks.
    void putConverted(Display* d, const QRect& r) {
        XImage* image = XCreateImage(d, m_target.visual, unsigned(m_target.depth), ZPixmap, 0, nullptr, unsigned(r.width()), unsigned(r.height()), 32, 0);
        if (!image) return;
        image->data = static_cast<char*>(std::malloc(std::size_t(image->bytes_per_line) * r.height()));
        if (!image->data) {
            XDestroyImage(image);
            return;
        }
        const auto channel = [](unsigned value, unsigned long mask) {
            if (!mask) return 0ul;
            int shift = 0;
            while (!((mask >> shift) & 1)) ++shift;
            const unsigned long top = mask >> shift;
            return ((value * top + 127) / 255) << shift;
        };
        for (int y = 0; y < r.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(m_store.constScanLine(r.y() + y)) + r.x();
            for (int x = 0; x < r.width(); ++x)
                XPutPixel(image, x, y, channel(qRed(row[x]), image->red_mask) | channel(qGreen(row[x]), image->green_mask)
                                           | channel(qBlue(row[x]), image->blue_mask));
        }
        XPutImage(d, winId(), m_target.gc, image, 0, 0, r.x(), r.y(), unsigned(r.width()), unsigned(r.height()));
        XDestroyImage(image);
    }

    // The window's visual and a graphics context for it, learnt once for each X window Qt makes.
    bool ensureTarget(Display* d) {
        const unsigned long window = winId();
        if (m_target.gc && m_target.window == window) return true;
        forgetTarget();
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, window, &a) || !a.visual) return false;
        XGCValues values {};
        values.graphics_exposures = False;
        m_target.gc = XCreateGC(d, window, GCGraphicsExposures, &values);
        m_target.window = window;
        watchedExposures().try_emplace(window);
        listenForExposures();
        m_target.visual = a.visual;
        m_target.depth = a.depth;
        m_target.direct = (a.depth == 24 || a.depth == 32) && a.visual->red_mask == 0xff0000 && a.visual->green_mask == 0xff00
                          && a.visual->blue_mask == 0xff;
        return m_target.gc != nullptr;
    }
    void forgetTarget() {
        if (m_target.gc)
            if (Display* d = x11::display()) XFreeGC(d, m_target.gc);
        watchedExposures().erase(m_target.window);
        m_puts.clear();
        m_target = {};
    }

    static bool compositorRuns() {
        Display* d = x11::display();
        if (!d) return true;
        const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(d));
        const Atom atom = XInternAtom(d, name.c_str(), False);
        return XGetSelectionOwner(d, atom) != None;
    }
    void deliverKey(QKeyEvent* e) {
        if (m_panel.isKeyWindow()) deliver(e);
        else e->ignore();
    }
    void deliver(QInputEvent* e) {
        e->accept();
        // The panel may be released by what handles the event.
        auto self = std::static_pointer_cast<DesktopPanel>(m_panel.shared_from_this());
        m_panel.m_owner.events().deliver(*self, *e);
    }
    // The drag's URLs from its "text/uri-list": every one is an item, only local files are files.
    static DraggingInfo draggingInfo(const QDropEvent& e) {
        DraggingInfo info;
        info.location = { e.position().x(), e.position().y() };
        info.source = e.source();
        const QMimeData* data = e.mimeData();
        if (!data || !data->hasUrls()) return info;
        const QList<QUrl> urls = data->urls();
        std::vector<std::string> files;
        for (const QUrl& url : urls)
            if (url.isLocalFile()) files.push_back(url.toString(QUrl::FullyEncoded).toStdString());
        info.urls = std::move(files);
        info.itemCount = int(urls.size());
        return info;
    }

    Rect bounds() const { return { {}, m_panel.m_frame.size }; }
    bool cutsToOutline() const { return cutsAt(devicePixelRatio()); }
    bool cutsAt(double scale) const { return !m_translucent && scale == 1; }

    DesktopPanel& m_panel;
    bool m_translucent;
    bool m_shapedAway { false };
    std::unique_ptr<SharedStore> m_shared;  // the segment m_store lives in, if any
    QImage m_store;    // what the content drew, kept between frames
    KeptPainter m_painter;  // begun on m_store across frames; ended before m_store is replaced
    Rect m_dirty;      // points of it to draw again
    QRegion m_unsent;  // pixels of it X does not show yet
    QRegion m_knownClear;  // pixels of it known to be clear, which a frame need not clear
    bool m_framePosted { false };
    struct {
        unsigned long window { 0 };
        GC gc { nullptr };
        Visual* visual { nullptr };
        int depth { 0 };
        bool direct { false };  // the kept image's pixels are the visual's as they are
    } m_target;
    QRegion m_outline;  // the pixels of it that are drawn
    // The last frames' puts: the number of each one's first request, and the pixels it sent.
    struct Put {
        unsigned long first;
        QRegion pixels;
    };
    static constexpr std::size_t keptPuts = 16;
    std::vector<Put> m_puts;
    bool m_outlineMoved { false };  // since the last frame was sent
    std::optional<Path> m_shapes;  // the content's filled shapes the outline was made from
    DragDelivery m_drag;
};

DesktopPanel::DesktopPanel(DesktopPanels& owner, const PanelConfiguration& configuration)
    : m_owner(owner)
    , m_window(std::make_unique<PanelWindow>(*this))
    , m_frame(configuration.contentRect)
    , m_level(configuration.level)
    , m_collectionBehavior(configuration.collectionBehavior) {
    if (!configuration.title.empty()) m_window->setTitle(QString::fromStdString(configuration.title));
    place();
    m_window->create();
    m_owner.events().followPanelWindow(xWindow());
    applyInputShape();
}

void DesktopPanel::allowSharedMemory(bool allowed) { g_sharedMemoryAllowed = allowed; }

void DesktopPanel::setSharedPutMinimum(std::uint64_t pixels) { g_sharedPutMinimum = pixels; }

DesktopPanel::~DesktopPanel() {
    m_animator.stop();
    m_window.reset();
    x11::flush();
}

std::int64_t DesktopPanel::windowNumber() const { return std::int64_t(m_window->winId()); }
unsigned long DesktopPanel::xWindow() const { return m_window->winId(); }

void DesktopPanel::place() {
    const DesktopScreens& screens = m_owner.screens();
    const XPlacement placement = screens.layout().toX(m_frame);
    const WId before = m_window->handle() ? m_window->winId() : 0;
    if (QScreen* q = screens.qscreen(placement); q && m_window->screen() != q) m_window->setScreen(q);
    const Rect& b = placement.bounds;
    const int x = int(std::lround(b.minX())), y = int(std::lround(b.minY()));
    // X has no empty windows; a panel of no size is one pixel and shows nothing of itself.
    const int w = std::max(1, int(std::lround(b.width()))), h = std::max(1, int(std::lround(b.height())));
    m_window->setGeometry(x, y, w, h);
    if (before && m_window->handle() && m_window->winId() != before) {
        m_owner.events().followPanelWindow(xWindow());
        m_window->recreated();
        if (m_visible) {
            m_window->refresh();
            m_window->show();
        }
        applyInputShape();
        if (m_visible) m_owner.restack();
    }
}

void DesktopPanel::setFrame(const Rect& frame, bool display) {
    if (frame == m_frame) return;
    const double dx = frame.minX() - m_frame.minX(), dy = frame.minY() - m_frame.minY();
    const bool resized = frame.size != m_frame.size;
    m_frame = frame;
    place();
    // The regions are global: the shape moves against the window.
    if (m_inputRegions && !m_ignoresMouseEvents) applyInputShape();
    if (resized) layoutContent();
    // A resize draws everything again into a new backing image; a move only shows what is kept.
    if (display) m_window->display();
    for (auto& child : m_children) child->setFrame(child->frame().offsetBy(dx, dy));
}

void DesktopPanel::setAlphaValue(double alpha) {
    m_animator.stop();
    m_alpha = std::clamp(alpha, 0.0, 1.0);
    // The compositor blends by the window's opacity property; without one the panel shows opaque.
    m_window->setOpacity(m_alpha);
    m_window->display();
}

void DesktopPanel::animateAlphaValue(double target, double duration, TimingCurve curve, std::function<void()> completion) {
    m_animator.start(RunLoop::main(), m_alpha, target, duration, curve,
                     [this](double a) {
                         m_alpha = a;
                         m_window->setOpacity(a);
                         m_window->display();
                     },
                     std::move(completion));
}

void DesktopPanel::setIgnoresMouseEvents(bool ignores) {
    if (ignores == m_ignoresMouseEvents) return;
    m_ignoresMouseEvents = ignores;
    applyInputShape();
}

void DesktopPanel::setInputRegions(std::optional<std::vector<Rect>> regions) {
    if (regions == m_inputRegions) return;
    m_inputRegions = std::move(regions);
    if (!m_ignoresMouseEvents) applyInputShape();
}

void DesktopPanel::applyInputShape() {
    Display* d = x11::display();
    if (!d) return;
    const Window w = m_window->winId();
    // Cut to its outline, the window takes clicks only where it is drawn: its input shape never reaches past
    // that, so a window that takes clicks somewhere has been drawn there.
    const std::optional<QRegion> shown = m_window->shownRegion();
    if (m_ignoresMouseEvents || (shown && shown->isEmpty())) {
        XShapeCombineRectangles(d, w, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    } else if (!m_inputRegions && !shown) {
        XShapeCombineMask(d, w, ShapeInput, 0, 0, None, ShapeSet);
    } else {
        QRegion input;
        if (!m_inputRegions) {
            input = *shown;
        } else {
            // Each region in the window's pixels; X has it on the window's own screen.
            const auto& layout = m_owner.screens().layout();
            const XPlacement window = layout.toX(m_frame);
            const double scale = m_window->devicePixelRatio();
            // Against the window's origin as placed, whole points.
            const double ox = double(std::lround(window.bounds.minX())), oy = double(std::lround(window.bounds.minY()));
            const auto clampShort = [](long v) { return int(std::clamp(v, -32768L, 32767L)); };
            for (const Rect& region : *m_inputRegions) {
                const Rect b = layout.toX(window.xScreen, region).bounds;
                const long left = std::lround((b.minX() - ox) * scale), top = std::lround((b.minY() - oy) * scale);
                const long right = std::lround((b.maxX() - ox) * scale), bottom = std::lround((b.maxY() - oy) * scale);
                if (right <= left || bottom <= top) continue;
                input += QRect(QPoint(clampShort(left), clampShort(top)), QPoint(clampShort(right) - 1, clampShort(bottom) - 1));
            }
            if (shown) input &= *shown;
        }
        std::vector<XRectangle> rects;
        for (const QRect& r : input)
            rects.push_back({ short(r.x()), short(r.y()), (unsigned short)std::min(r.width(), 65535), (unsigned short)std::min(r.height(), 65535) });
        XShapeCombineRectangles(d, w, ShapeInput, 0, 0, rects.data(), int(rects.size()), ShapeSet, Unsorted);
    }
    XFlush(d);
}

void DesktopPanel::setLevel(int level) {
    if (level == m_level) return;
    m_level = level;
    if (m_visible) m_owner.restack();
}

void DesktopPanel::orderFrontRegardless() {
    m_orderStamp = m_owner.m_nextOrderStamp++;
    if (!m_visible) {
        m_visible = true;
        if (parentWindow()) m_owner.keyOrChildWindowsDidChange.emit();
        // Shaped before it maps, so no black square shows before the first frame.
        m_window->refresh();
        m_window->show();
        // Qt maps the window anew: the input shape is ours to keep.
        applyInputShape();
        if (const QScreen* screen = m_window->screen()) setDisplayRate(screen->refreshRate());
        if (m_content) m_content->setShown(true);
    }
    m_owner.restack();
}

void DesktopPanel::orderOut() {
    if (!m_visible) return;
    if (m_owner.holdsFocus(*this)) {
        // A preview that closes gives the keys back to the pane it came from, while that pane still takes
        // them; otherwise they go to the application the user typed in before.
        const auto before = m_returnsKeyWhenHidden ? m_keyBefore.lock() : nullptr;
        if (before && before.get() != this && before->isVisible() && before->canBecomeKeyWindow()) before->makeKeyWindow();
        else m_owner.giveFocusBack();
    }
    m_keyBefore.reset();
    m_visible = false;
    m_window->hide();
    x11::flush();
    if (m_content) m_content->setShown(false);
    if (parentWindow()) m_owner.keyOrChildWindowsDidChange.emit();
}

void DesktopPanel::setCanBecomeKeyWindow(bool allowed) {
    if (allowed == m_canBecomeKey) return;
    m_canBecomeKey = allowed;
    m_window->setFlag(Qt::WindowDoesNotAcceptFocus, !allowed);
    // X keeps the focus on a window until someone moves it: a panel that may no longer take typing lets go.
    if (!allowed && m_owner.holdsFocus(*this)) m_owner.giveFocusBack();
}

bool DesktopPanel::isKeyWindow() const { return QGuiApplication::focusWindow() == m_window.get(); }

void DesktopPanel::makeKeyWindow() {
    if (!m_canBecomeKey || !m_visible) return;
    m_owner.noteFocusBeforeUs();
    if (!isKeyWindow()) {
        std::shared_ptr<DesktopPanel> before;
        for (auto& p : m_owner.live())
            if (p.get() != this && p->isVisible() && p->isKeyWindow()) before = p;
        if (!before)
            if (auto asked = m_owner.m_askedForKey.lock(); asked && asked.get() != this && asked->isVisible()) before = asked;
        if (before) m_keyBefore = before;
    }
    m_owner.m_askedForKey = std::static_pointer_cast<DesktopPanel>(shared_from_this());
    // Qt sets the X input focus itself on a window that bypasses the window manager.
    m_window->requestActivate();
}

void DesktopPanel::addChildWindow(const std::shared_ptr<Panel>& child) {
    if (!child || child.get() == this) return;
    if (auto old = child->parentWindow()) old->removeChildWindow(child);
    m_children.push_back(child);
    if (auto* desktop = dynamic_cast<DesktopPanel*>(child.get())) desktop->m_parent = weak_from_this();
    m_owner.restack();
    m_owner.keyOrChildWindowsDidChange.emit();
}

void DesktopPanel::removeChildWindow(const std::shared_ptr<Panel>& child) {
    if (std::erase(m_children, child) == 0) return;
    if (auto* desktop = dynamic_cast<DesktopPanel*>(child.get())) desktop->m_parent.reset();
    m_owner.keyOrChildWindowsDidChange.emit();
}

void DesktopPanel::setContent(std::shared_ptr<PanelContent> content) {
    if (m_content) m_content->needsDisplay = nullptr;
    m_content = std::move(content);
    if (m_content) {
        std::weak_ptr<Panel> weak = weak_from_this();
        m_content->needsDisplay = [weak] {
            auto panel = weak.lock();
            if (!panel) return;
            auto& self = static_cast<DesktopPanel&>(*panel);
            self.m_window->invalidate(self.m_content->damage({ {}, self.m_frame.size }));
        };
        m_content->setShown(m_visible);
        layoutContent();
    }
    setNeedsDisplay();
}

void DesktopPanel::layoutContent() {
    if (m_content) m_content->layout({ m_frame.width(), m_frame.height() });
}

void DesktopPanel::setNeedsDisplay() { m_window->invalidateAll(); }

DesktopPanels::DesktopPanels(DesktopScreens& screens, DesktopEvents& events) : m_screens(screens), m_events(events) {
    m_events.setPanels(this);
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        auto connection = std::make_shared<QMetaObject::Connection>(
            QObject::connect(app, &QGuiApplication::focusWindowChanged, [this](QWindow*) {
                keyOrChildWindowsDidChange.emit();
            }));
        m_focusConnection = std::shared_ptr<void>(connection.get(), [connection](void*) { QObject::disconnect(*connection); });
    }
}

DesktopPanels::~DesktopPanels() {
    m_focusConnection.reset();
    m_events.setPanels(nullptr);
}

std::shared_ptr<Panel> DesktopPanels::makePanel(const PanelConfiguration& configuration) {
    auto panel = std::make_shared<DesktopPanel>(*this, configuration);
    std::erase_if(m_panels, [](const auto& w) { return w.expired(); });
    m_panels.push_back(panel);
    return panel;
}

std::vector<std::shared_ptr<DesktopPanel>> DesktopPanels::live() const {
    std::vector<std::shared_ptr<DesktopPanel>> out;
    for (auto& w : m_panels)
        if (auto p = w.lock()) out.push_back(std::move(p));
    return out;
}

std::vector<std::shared_ptr<Panel>> DesktopPanels::windows() const {
    auto panels = live();
    return { panels.begin(), panels.end() };
}

std::shared_ptr<Panel> DesktopPanels::keyWindow() const {
    for (auto& p : live())
        if (p->isKeyWindow()) return p;
    return nullptr;
}

namespace {

// Front-most last: children above their parents, then by level, then by when they came to the front.
std::vector<std::shared_ptr<DesktopPanel>> stackingOrder(std::vector<std::shared_ptr<DesktopPanel>> panels) {
    auto depth = [](const DesktopPanel& p) {
        int d = 0;
        for (auto parent = p.parentWindow(); parent; parent = parent->parentWindow()) ++d;
        return d;
    };
    std::stable_sort(panels.begin(), panels.end(), [&](const auto& a, const auto& b) {
        if (a->level() != b->level()) return a->level() < b->level();
        if (depth(*a) != depth(*b)) return depth(*a) < depth(*b);
        return a->orderStamp() < b->orderStamp();
    });
    return panels;
}

}

void DesktopPanels::restack(bool floatingOnly) {
    Display* d = x11::display();
    if (!d) return;
    auto panels = live();
    std::erase_if(panels, [&](const auto& p) { return !p->isVisible() || (floatingOnly && p->level() <= WindowLevel::normal); });
    for (auto& p : stackingOrder(std::move(panels))) XRaiseWindow(d, p->xWindow());
    // Our own dialogs (a file chooser opened from the island) and then an open menu stay in front of the
    // panels: a window of another application mapping under them restacks the panels, and a dialog or menu
    // left behind the island would be covered by it.
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->isVisible() && w->type() == Qt::Dialog) XRaiseWindow(d, w->winId());
    for (const x11::WindowId w : x11::windowsKeptInFront()) XRaiseWindow(d, w);
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->isVisible() && (w->flags() & Qt::Popup) == Qt::Popup) XRaiseWindow(d, w->winId());
    XFlush(d);
}

namespace {

unsigned long inputFocus(Display* d) {
    Window focus = None;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    return focus;
}

}

bool DesktopPanels::holdsFocus(const DesktopPanel& panel) const {
    Display* d = x11::display();
    return d && inputFocus(d) == panel.xWindow();
}

void DesktopPanels::noteFocusBeforeUs() {
    Display* d = x11::display();
    if (!d) return;
    const unsigned long focus = inputFocus(d);
    if (focus != None && focus != PointerRoot && !isOurs(focus)) m_focusBeforeUs = focus;
}

// Another application's window that had the focus before a panel took it gets it back while it shows; else
// the keys follow the pointer, as on a display nobody focused. Qt ignores X's errors on its connection, so a
// window gone in between costs nothing.
void DesktopPanels::giveFocusBack() {
    Display* d = x11::display();
    if (!d) return;
    Window target = PointerRoot;
    XWindowAttributes a;
    if (m_focusBeforeUs && XGetWindowAttributes(d, m_focusBeforeUs, &a) && a.map_state == IsViewable)
        target = m_focusBeforeUs;
    XSetInputFocus(d, target, RevertToPointerRoot, CurrentTime);
    XFlush(d);
}

bool DesktopPanels::isOurs(unsigned long xWindow) const {
    for (auto& p : live())
        if (p->xWindow() == xWindow) return true;
    return false;
}

std::shared_ptr<DesktopPanel> DesktopPanels::panelAt(Point p) const {
    auto panels = live();
    std::erase_if(panels, [](const auto& panel) { return !panel->isVisible(); });
    panels = stackingOrder(std::move(panels));
    for (auto it = panels.rbegin(); it != panels.rend(); ++it)
        if ((*it)->takesMouseAt(p)) return *it;
    return nullptr;
}

namespace {

std::string textProperty(Display* d, Window w, const char* name, const char* type) {
    const Atom atom = XInternAtom(d, name, True), typeAtom = XInternAtom(d, type, True);
    if (atom == None || typeAtom == None) return {};
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(d, w, atom, 0, 1024, False, typeAtom, &actual, &format, &count, &after, &data) == Success
        && data && format == 8)
        text.assign(reinterpret_cast<char*>(data), count);
    if (data) XFree(data);
    return text;
}

long cardinalProperty(Display* d, Window w, const char* name) {
    const Atom atom = XInternAtom(d, name, True);
    if (atom == None) return 0;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long value = 0;
    if (XGetWindowProperty(d, w, atom, 0, 1, False, XA_CARDINAL, &actual, &format, &count, &after, &data) == Success
        && data && format == 32 && count == 1)
        value = *reinterpret_cast<long*>(data);
    if (data) XFree(data);
    return value;
}

bool hasWmState(Display* d, Window w) { return x11::hasProperty(d, w, "WM_STATE"); }

// A window manager's frame holds the client window; without one the top-level window is the client.
Window clientOf(Display* d, Window top) {
    if (hasWmState(d, top)) return top;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    Window client = top;
    if (XQueryTree(d, top, &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n; ++i)
            if (hasWmState(d, children[i])) {
                client = children[i];
                break;
            }
        if (children) XFree(children);
    }
    return client;
}

std::string processName(long pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

}

std::vector<WindowInfo> topLevelWindows(Display* d, const DesktopScreens& screens, std::vector<unsigned long>* topLevels) {
    if (!d) return {};
    std::vector<WindowInfo> list;
    for (int s = 0; s < ScreenCount(d); ++s) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(d, RootWindow(d, s), &root, &parent, &children, &n)) continue;
        // XQueryTree lists bottom to top.
        for (unsigned i = n; i-- > 0;) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable || a.c_class != InputOutput) continue;
            const Window client = clientOf(d, children[i]);
            WindowInfo info;
            info.windowNumber = std::int64_t(client);
            info.ownerPID = std::int32_t(cardinalProperty(d, client, "_NET_WM_PID"));
            info.ownerName = info.ownerPID ? processName(info.ownerPID) : std::string();
            info.name = textProperty(d, client, "_NET_WM_NAME", "UTF8_STRING");
            if (info.name.empty()) info.name = textProperty(d, client, "WM_NAME", "STRING");
            const Rect global = screens.layout().toGlobal({ s, Rect { double(a.x), double(a.y), double(a.width), double(a.height) } });
            info.bounds = screens.rectToWindowServer(global);
            list.push_back(std::move(info));
            if (topLevels) topLevels->push_back(children[i]);
        }
        if (children) XFree(children);
    }
    return list;
}

// glibc keeps what is freed for later allocations: free pages amid the heap and the threads' arenas stay resident.
void DesktopPanels::trimAllocator() { ::malloc_trim(0); }

std::vector<WindowInfo> DesktopPanels::windowList() const {
    std::vector<unsigned long> topLevels;
    std::vector<WindowInfo> list = topLevelWindows(x11::display(), m_screens, &topLevels);
    const auto ours = live();
    for (std::size_t i = 0; i < list.size(); ++i)
        for (auto& p : ours)
            if (p->xWindow() == topLevels[i]) {
                list[i].layer = p->level();
                list[i].alpha = p->alphaValue();
            }
    return list;
}

}
