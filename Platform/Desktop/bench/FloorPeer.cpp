// What a frame of the compact island's bars costs below the app: a window at the island's place that wakes at
// the bars' rate and puts an image of the bars' damage (35 by 28 pixels) each time, nothing else. Three floors:
//   x        the X library alone: a poll with a timeout, the put and its flush;
//   toolkit  the same through the toolkit's loop (its glib dispatcher, a precise timer), the image changed by
//            one pixel;
//   painted  as toolkit, the image painted each time as four antialiased rounded bars.
// Not part of CI: scripts/bench-floor builds it in the release preset and measures it beside the app.
//   tarnwick-floor-peer x|toolkit|painted [PERIOD_MS]
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWindow>

// Xlib last: its macros (None, Bool, Status) clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr int barsWidth = 35, barsHeight = 28;
// Where the bars sit in the peer's window, and the window on the screen: the compact island's place.
constexpr int barsX = 38, barsY = 3;
constexpr int windowX = 700, windowWidth = 112, windowHeight = 34;

double seconds() {
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

XImage* barsImage(Display* d, std::uint32_t* pixels) {
    return XCreateImage(d, DefaultVisual(d, DefaultScreen(d)), 24, ZPixmap, 0, reinterpret_cast<char*>(pixels), barsWidth, barsHeight, 32,
                        barsWidth * 4);
}

void put(Display* d, Window w, GC gc, XImage* image) {
    XPutImage(d, w, gc, image, 0, 0, barsX, barsY, barsWidth, barsHeight);
    XFlush(d);
}

int bareX(double period) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "tarnwick-floor-peer: no X display\n");
        return 1;
    }
    XSetWindowAttributes attributes {};
    attributes.override_redirect = True;
    const Window w = XCreateWindow(d, DefaultRootWindow(d), windowX, 0, windowWidth, windowHeight, 0, CopyFromParent, InputOutput, CopyFromParent,
                                   CWOverrideRedirect | CWBackPixel, &attributes);
    XMapWindow(d, w);
    XSync(d, False);
    GC gc = XCreateGC(d, w, 0, nullptr);
    std::vector<std::uint32_t> pixels(barsWidth * barsHeight, 0xff202020);
    XImage* image = barsImage(d, pixels.data());
    pollfd connection { ConnectionNumber(d), POLLIN, 0 };
    double next = seconds() + period;
    for (unsigned frame = 0;; ) {
        const int wait = std::max(0, int((next - seconds()) * 1000 + 0.999));
        poll(&connection, 1, wait);
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
        }
        if (seconds() < next) continue;
        next += period;
        pixels[(frame++ * 7) % pixels.size()] ^= 0x00ffffff;
        put(d, w, gc, image);
    }
}

int toolkit(int argc, char** argv, double period, bool paints) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    QGuiApplication app(argc, argv);
    auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) {
        std::fprintf(stderr, "tarnwick-floor-peer: not on X\n");
        return 1;
    }
    Display* d = x11->display();
    QWindow window;
    window.setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus);
    window.setGeometry(windowX, 0, windowWidth, windowHeight);
    window.show();
    QImage bars(barsWidth, barsHeight, QImage::Format_ARGB32_Premultiplied);
    bars.fill(Qt::black);
    XImage* image = nullptr;
    GC gc = nullptr;
    unsigned frame = 0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const auto w = Window(window.winId());
        if (!image) {
            image = barsImage(d, reinterpret_cast<std::uint32_t*>(bars.bits()));
            gc = XCreateGC(d, w, 0, nullptr);
        }
        if (paints) {
            QPainter p(&bars);
            p.setRenderHint(QPainter::Antialiasing);
            p.fillRect(bars.rect(), Qt::black);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            for (int i = 0; i < 4; ++i) {
                const double h = 6 + double((frame * 5 + unsigned(i) * 3) % 14);
                p.drawRoundedRect(QRectF(4 + i * 7, 24 - h, 4, h), 2, 2);
            }
        } else {
            bars.setPixel(int(frame % barsWidth), 0, 0xffffffff);
        }
        ++frame;
        put(d, w, gc, image);
    });
    timer.start(int(period * 1000 + 0.5));
    return app.exec();
}

}

int main(int argc, char** argv) {
    const char* kind = argc > 1 ? argv[1] : "";
    const double period = (argc > 2 ? std::atof(argv[2]) : 33.0) / 1000;
    if (period <= 0) {
        std::fprintf(stderr, "tarnwick-floor-peer: the period is in milliseconds, above 0\n");
        return 2;
    }
    if (!std::strcmp(kind, "x")) return bareX(period);
    if (!std::strcmp(kind, "toolkit")) return toolkit(argc, argv, period, false);
    if (!std::strcmp(kind, "painted")) return toolkit(argc, argv, period, true);
    std::fprintf(stderr, "usage: tarnwick-floor-peer x|toolkit|painted [PERIOD_MS]\n");
    return 2;
}
