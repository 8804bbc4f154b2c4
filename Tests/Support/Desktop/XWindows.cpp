/*
 * Asks the X server directly what it shows, and plays other X clients that the program under test
 * has to live with. The queries go through the program's own connection and sync first, so that
 * requests already made on it have taken effect. The foreign window and clipboard owner each open
 * a connection of their own, which makes them separate clients to the server. The window reads its
 * events when a method asks for them, while the clipboard owner answers from a thread that runs
 * from its constructor to its destructor.
 */
#include "Tests/Support/Desktop/XWindows.hpp"

#include <sstream>

#include <QGuiApplication>
#include <QWindow>

#include "Foundation/Utf8.hpp"
#include "Platform/Desktop/X11.hpp"
#include "Tests/Support/Desktop/DisplayFixture.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <X11/extensions/XTest.h>
#include <X11/Xatom.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

namespace tarnwick::test {

// When the server gives no attributes for the window, the answer is a default-constructed
// geometry.
XWindowGeometry geometryOf(unsigned long window) {
    Display* d = platform::desktop::x11::display();
    XSync(d, False);
    XWindowAttributes a;
    XWindowGeometry g;
    if (!XGetWindowAttributes(d, window, &a)) return g;
    g.screen = XScreenNumberOfScreen(a.screen);
    // The attributes give a position relative to the parent, which may be a window manager's
    // frame. Translating the window's own 0,0 to the root gives the position on the screen.
    Window child = 0;
    XTranslateCoordinates(d, window, a.root, 0, 0, &g.x, &g.y, &child);
    g.width = unsigned(a.width);
    g.height = unsigned(a.height);
    g.overrideRedirect = a.override_redirect;
    // IsViewable requires the ancestors to be mapped too; a mapped window inside an unmapped one
    // does not count.
    g.viewable = a.map_state == IsViewable;
    return g;
}

// XQueryTree lists the root's children from bottom to top, so the last entry is the topmost.
// Unmapped windows are in the list as well, and a window that a manager has put in a frame appears
// as that frame.
std::vector<unsigned long> stackingOrder(int xScreen) {
    Display* d = platform::desktop::x11::display();
    XSync(d, False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    std::vector<unsigned long> out;
    if (!XQueryTree(d, RootWindow(d, xScreen), &root, &parent, &children, &count)) return out;
    out.assign(children, children + count);
    if (children) XFree(children);
    return out;
}

std::optional<XWindowGeometry> viewablePopup() {
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        // Qt::Popup is made of several bits, one of them shared with ordinary windows, so the
        // whole value is compared instead of testing for nonzero.
        if (!w->isVisible() || !w->isExposed() || (w->flags() & Qt::Popup) != Qt::Popup) continue;
        // Qt's idea of visible is not enough: the server has to report the window viewable too,
        // otherwise the search goes on.
        if (const auto g = geometryOf(w->winId()); g.viewable) return g;
    }
    return std::nullopt;
}

namespace {
// The rectangles are relative to the window's origin, not to the screen. An empty list means that
// the shape covers nothing.
std::vector<XShapeRect> shape(unsigned long window, int kind) {
    Display* d = platform::desktop::x11::display();
    XSync(d, False);
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(d, window, kind, &count, &ordering);
    std::vector<XShapeRect> out;
    for (int i = 0; i < count; ++i) out.push_back({ rects[i].x, rects[i].y, rects[i].width, rects[i].height });
    if (rects) XFree(rects);
    return out;
}
}

// The input shape decides where the window takes the pointer; outside it, clicks reach whatever
// lies below. The bounding shape limits the window as a whole.
std::vector<XShapeRect> inputShape(unsigned long window) { return shape(window, ShapeInput); }
std::vector<XShapeRect> boundingShape(unsigned long window) { return shape(window, ShapeBounding); }

XPixels pixelsIn(unsigned long window, int x, int y, int width, int height) {
    Display* d = platform::desktop::x11::display();
    XSync(d, False);
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, window, &a)) return {};
    XPixels out;
    // XGetImage fails for an area that reaches outside the window, so the area is cut to it first.
    // Asking for x = -5 and width 20 gives x = 0 and width 15; the result carries the cut origin,
    // which `at` needs.
    out.x = std::max(x, 0);
    out.y = std::max(y, 0);
    out.width = std::min(x + width, a.width) - out.x;
    out.height = std::min(y + height, a.height) - out.y;
    if (out.width <= 0 || out.height <= 0) return {};
    XImage* image = XGetImage(d, window, out.x, out.y, unsigned(out.width), unsigned(out.height), AllPlanes, ZPixmap);
    if (!image) return {};
    // Moves a channel down to bit 0 and stretches it to 0..255. With mask 0xf800 the shift is 11
    // and the mask becomes 0x1f, so a raw 31 gives 255 and 16 gives 131. A zero mask must leave
    // early: the loop would never end on it.
    const auto channel = [](unsigned long p, unsigned long mask) {
        if (!mask) return 0u;
        int shift = 0;
        while (!(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        return unsigned(((p >> shift) & mask) * 255 / mask);
    };
    // Stored row by row from the top, each pixel as 0xRRGGBB whatever the server's own layout.
    out.rgb.reserve(std::size_t(out.width) * std::size_t(out.height));
    for (int row = 0; row < out.height; ++row)
        for (int column = 0; column < out.width; ++column) {
            const unsigned long p = XGetPixel(image, column, row);
            out.rgb.push_back((channel(p, image->red_mask) << 16) | (channel(p, image->green_mask) << 8) | channel(p, image->blue_mask));
        }
    XDestroyImage(image);
    return out;
}

// Takes window coordinates, not offsets into the patch. In a patch at 10,20 that is 5 wide, the
// point 12,21 is entry 1 * 5 + 2 = 7.
std::optional<std::uint32_t> XPixels::at(int px, int py) const {
    if (px < x || py < y || px >= x + width || py >= y + height) return std::nullopt;
    return rgb[std::size_t(py - y) * std::size_t(width) + std::size_t(px - x)];
}

// A single point goes through the same clipping as an area: x = -1 leaves width 0, and so an empty
// patch to look in.
std::optional<std::uint32_t> pixelAt(unsigned long window, int x, int y) { return pixelsIn(window, x, y, 1, 1).at(x, y); }

// Right and bottom edges are exclusive: a rectangle at 0 with width 10 covers 0 to 9.
bool covers(const std::vector<XShapeRect>& shape, int x, int y) {
    for (const auto& r : shape)
        if (x >= r.x && y >= r.y && x < r.x + int(r.width) && y < r.y + int(r.height)) return true;
    return false;
}

std::string describePointerOver(unsigned long window, int xScreen) {
    Display* d = platform::desktop::x11::display();
    if (!d) return "no display";
    XSync(d, False);
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    // XQueryPointer returns False when the pointer is on a different screen from the given root.
    // `child` is the root's direct child under the pointer, so it can be a frame around the window
    // rather than the window itself.
    if (!XQueryPointer(d, RootWindow(d, xScreen), &root, &child, &rx, &ry, &wx, &wy, &mask)) return "pointer on another screen";
    const auto g = geometryOf(window);
    // The shapes are relative to the window, so the pointer is converted first: 120,80 over a
    // window at 100,50 is the point 20,30.
    const int x = rx - g.x, y = ry - g.y;
    const auto bounding = boundingShape(window), input = inputShape(window);
    std::ostringstream out;
    out << "pointer at " << rx << "," << ry << " over window " << child << "; window " << window << " at " << g.x << "," << g.y
        << " " << g.width << "x" << g.height << (g.viewable ? " viewable" : " not viewable") << ", the point "
        << (covers(bounding, x, y) ? "in" : "outside") << " its bounding shape (" << bounding.size() << " rectangles) and "
        << (covers(input, x, y) ? "in" : "outside") << " its input shape (" << input.size() << " rectangles)";
    return out.str();
}

struct ForeignWindow::State {
    Display* display { nullptr };
    Window window { 0 };
};

// Covers the whole of screen `s` from the bottom of the stack, so that it receives the clicks that
// windows above let through. Key presses are not selected until `takeFocus`.
ForeignWindow::ForeignWindow(int s) : m_state(std::make_unique<State>()) {
    Display* d = XOpenDisplay(privateDisplayName().c_str());
    m_state->display = d;
    m_state->window = XCreateSimpleWindow(d, RootWindow(d, s), 0, 0, DisplayWidth(d, s), DisplayHeight(d, s), 0, 0, 0);
    XSetWindowAttributes a;
    // Has to be set before the window is mapped: a window manager would otherwise take charge of
    // the window and could move, frame or restack it.
    a.override_redirect = True;
    XChangeWindowAttributes(d, m_state->window, CWOverrideRedirect, &a);
    XSelectInput(d, m_state->window, ButtonPressMask | StructureNotifyMask);
    XMapWindow(d, m_state->window);
    XLowerWindow(d, m_state->window);
    XSync(d, False);
}

// The window goes before the connection it was made on.
ForeignWindow::~ForeignWindow() {
    XDestroyWindow(m_state->display, m_state->window);
    XCloseDisplay(m_state->display);
}

// Takes in whatever has happened to the window so far, without waiting for more. The sync is a
// round trip, so events the server has already sent are in the queue when it returns. Of several
// presses the last one's position is kept; as the window sits at 0,0 without a border, that is
// also the position on the screen.
void ForeignWindow::drain() {
    Display* d = m_state->display;
    XSync(d, False);
    while (XPending(d)) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == ButtonPress) {
            m_pressed = true;
            m_x = e.xbutton.x;
            m_y = e.xbutton.y;
        } else if (e.type == MappingNotify) {
            // Xlib keeps a copy of the keyboard layout. Without the refresh, keys pressed after a
            // layout change would be looked up in the old one.
            XRefreshKeyboardMapping(&e.xmapping);
        } else if (e.type == KeyPress) {
            // Counts each key press, including modifiers and other keys that add no text.
            ++m_keys;
            KeySym sym = NoSymbol;
            char bytes[8];
            // Called for the keysym, which takes Shift and the other modifiers into account; the
            // bytes are not used.
            XLookupString(&e.xkey, bytes, sizeof bytes, &sym, nullptr);
            char32_t cp = 0;
            // Keysyms from 0x20 to 0xff equal their Latin-1 code points, and those of the form
            // 0x01000000 + code point carry it in the low 24 bits: 0x010020ac is U+20AC. Others,
            // such as Return (0xff0d), leave `cp` at 0 and add nothing.
            if (sym >= 0x20 && sym < 0x100) cp = char32_t(sym);
            else if ((sym & 0xff000000) == 0x01000000) cp = char32_t(sym & 0xffffff);
            if (cp) appendUtf8(m_text, cp);
        }
    }
}

// Reading leaves the text in place, so a later call returns it again with whatever was typed
// since.
std::string ForeignWindow::textTyped() {
    drain();
    return m_text;
}

// Reading clears the flag, so a press is reported once, and several presses between two calls come
// out as a single true.
bool ForeignWindow::pollPress() {
    drain();
    return std::exchange(m_pressed, false);
}

void ForeignWindow::takeFocus() {
    Display* d = m_state->display;
    // XSelectInput replaces this client's earlier choice, so the masks from the constructor are
    // repeated beside the new one.
    XSelectInput(d, m_state->window, ButtonPressMask | StructureNotifyMask | KeyPressMask);
    XSetInputFocus(d, m_state->window, RevertToPointerRoot, CurrentTime);
    XSync(d, False);
}

// Asks the server on each call, as another client may have taken the focus since `takeFocus`.
bool ForeignWindow::hasFocus() {
    Window focus = None;
    int revert = 0;
    XGetInputFocus(m_state->display, &focus, &revert);
    return focus == m_state->window;
}

int ForeignWindow::keysTyped() {
    drain();
    return m_keys;
}

// With owner_events False all key events go to this window while the grab lasts, whoever has the
// focus. The async modes keep the devices from freezing. The result is false when another client
// already holds a grab, for example.
bool ForeignWindow::grabKeyboard() {
    Display* d = m_state->display;
    const bool grabbed = XGrabKeyboard(d, m_state->window, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    XSync(d, False);
    return grabbed;
}

void ForeignWindow::ungrabKeyboard() {
    XUngrabKeyboard(m_state->display, CurrentTime);
    XSync(m_state->display, False);
}

// Presses and releases the key through XTest, so the server treats it as real input and sends it
// to whichever window has the focus, not necessarily this one. No modifier is pressed along with
// it.
void ForeignWindow::type(unsigned long keysym) {
    Display* d = m_state->display;
    const KeyCode code = XKeysymToKeycode(d, keysym);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XSync(d, False);
}

// Shared between the test's thread and the owner's. The content, silent targets and made target
// are filled in before the thread starts and stay unchanged after that; `requests` is guarded by
// `mutex`, `sent` and `stop` are atomic, and `transfers` belongs to the owner's thread alone.
struct ForeignClipboardOwner::State {
    std::map<std::string, std::string> content;
    std::set<std::string> silent;
    // A made target: its name and size; its pieces are all `filler`.
    std::string madeTarget;
    std::uint64_t madeSize { 0 };
    std::mutex mutex;
    std::vector<std::string> requests;
    std::atomic<std::uint64_t> sent { 0 };
    std::atomic<bool> stop { false };
    std::thread thread;

    // Content past this size goes in parts (INCR), as owners send large data.
    static constexpr std::size_t pieceSize = 256 * 1024;
    // One piece is sent again and again for a made target, so a huge transfer costs no more memory
    // than this.
    const std::string filler = std::string(pieceSize, 'm');
    struct Transfer {
        Window requestor;
        Atom property;
        Atom type;
        // Points into `content`, which must therefore not change while the transfer runs; null
        // stands for a made target.
        const std::string* data;
        std::uint64_t size { 0 };
        std::uint64_t sent { 0 };
    };
    std::vector<Transfer> transfers;

    // The requestor took the last piece: the next one, or an empty one at the end.
    void propertyDeleted(Display* d, const XPropertyEvent& e) {
        // Each deletion by the requestor asks for one more piece. Content of 614,400 bytes goes as
        // 262,144, 262,144 and 90,112 bytes, then as an empty property that tells the requestor it
        // has everything. Only after that empty one is the transfer dropped.
        for (auto it = transfers.begin(); it != transfers.end(); ++it) {
            if (it->requestor != e.window || it->property != e.atom) continue;
            const auto n = std::size_t(std::min<std::uint64_t>(pieceSize, it->size - it->sent));
            const char* bytes = it->data ? it->data->data() + it->sent : filler.data();
            XChangeProperty(d, it->requestor, it->property, it->type, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(bytes), int(n));
            it->sent += n;
            sent += n;
            if (n == 0) transfers.erase(it);
            XFlush(d);
            return;
        }
    }

    // A requestor that gives up destroys its window: that transfer ends.
    void requestorDestroyed(Window w) {
        std::erase_if(transfers, [w](const Transfer& t) { return t.requestor == w; });
    }

    void beginTransfer(Display* d, const XSelectionRequestEvent& request, Atom property, const std::string* data, std::uint64_t size) {
        // Selected before the requestor is told anything, so that its first deletion cannot be
        // missed. The choice applies to this connection and leaves the requestor's own event mask
        // alone.
        XSelectInput(d, request.requestor, PropertyChangeMask | StructureNotifyMask);
        // Xlib takes 32-bit property data as an array of long, even where long has 64 bits. The
        // property announces the size and carries no content; the first piece follows once the
        // requestor deletes it.
        const long announced = long(size);
        XChangeProperty(d, request.requestor, property, XInternAtom(d, "INCR", False), 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&announced), 1);
        transfers.push_back({ request.requestor, property, request.target, data, size });
    }

    void answer(Display* d, const XSelectionRequestEvent& request) {
        char* name = XGetAtomName(d, request.target);
        const std::string target = name ? name : "";
        XFree(name);
        {
            std::lock_guard lock(mutex);
            requests.push_back(target);
        }
        // The request is noted above but gets no reply at all, not even a refusal, so the
        // requestor is left waiting until it gives up.
        if (silent.count(target)) return;
        XSelectionEvent reply {};
        reply.type = SelectionNotify;
        reply.display = d;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        // Old clients may name no property; the convention is then to use the target's name for
        // it.
        reply.property = request.property == None ? request.target : request.property;
        if (target == "TARGETS") {
            // Silent targets are offered as well, so that a requestor has cause to ask for them.
            // Atom is as wide as long, which the 32-bit format below expects.
            std::vector<Atom> atoms { XInternAtom(d, "TARGETS", False) };
            for (const auto& [t, bytes] : content) atoms.push_back(XInternAtom(d, t.c_str(), False));
            for (const auto& t : silent) atoms.push_back(XInternAtom(d, t.c_str(), False));
            if (!madeTarget.empty()) atoms.push_back(XInternAtom(d, madeTarget.c_str(), False));
            XChangeProperty(d, request.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(atoms.data()), int(atoms.size()));
        } else if (!madeTarget.empty() && target == madeTarget) {
            beginTransfer(d, request, reply.property, nullptr, madeSize);
        } else if (auto it = content.find(target); it != content.end() && it->second.size() > pieceSize) {
            // Content of exactly `pieceSize` still goes in one property; one byte more makes it a
            // transfer in parts.
            beginTransfer(d, request, reply.property, &it->second, it->second.size());
        } else if (it != content.end()) {
            XChangeProperty(d, request.requestor, reply.property, request.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(it->second.data()), int(it->second.size()));
            sent += it->second.size();
        } else {
            // A reply with no property tells the requestor that the target is refused.
            reply.property = None;
        }
        // Sent after the property has been written, since the requestor reads it as soon as this
        // event arrives.
        XSendEvent(d, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        XFlush(d);
    }
};

ForeignClipboardOwner::ForeignClipboardOwner(const std::string& target, std::uint64_t size) : m_state(std::make_unique<State>()) {
    m_state->madeTarget = target;
    m_state->madeSize = size;
    start();
}

ForeignClipboardOwner::ForeignClipboardOwner(std::map<std::string, std::string> content, std::set<std::string> silent)
    : m_state(std::make_unique<State>()) {
    // The state has to be complete before `start`, because the thread reads it without a lock.
    m_state->content = std::move(content);
    m_state->silent = std::move(silent);
    start();
}

// Sets up the connection on the calling thread and then leaves it to the new one, which also
// closes it; the two never use it at the same time.
void ForeignClipboardOwner::start() {
    Display* d = XOpenDisplay(privateDisplayName().c_str());
    // A piece may go to a requestor's window just destroyed, before the owner hears of it.
    platform::desktop::x11::setQuietErrors(d, true);
    // Never mapped: it exists to own the clipboard and to receive the requests.
    const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False), window, CurrentTime);
    // The clipboard is taken by the time the constructor returns, so a test can paste at once.
    XSync(d, False);
    m_state->thread = std::thread([state = m_state.get(), d, window] {
        while (!state->stop) {
            // The timeout of 20 ms lets the loop notice `stop` when no events arrive. XPending is
            // asked even after a timeout, because Xlib may already hold events that the socket no
            // longer shows.
            struct pollfd p { ConnectionNumber(d), POLLIN, 0 };
            ::poll(&p, 1, 20);
            while (XPending(d)) {
                XEvent e;
                XNextEvent(d, &e);
                if (e.type == SelectionRequest) state->answer(d, e.xselectionrequest);
                // Writing a piece raises PropertyNotify too, with another state; reacting to it
                // would send pieces before the requestor has taken the last one.
                if (e.type == PropertyNotify && e.xproperty.state == PropertyDelete) state->propertyDeleted(d, e.xproperty);
                if (e.type == DestroyNotify) state->requestorDestroyed(e.xdestroywindow.window);
            }
        }
        // Destroying the window gives up the clipboard; transfers still under way end unfinished.
        XDestroyWindow(d, window);
        platform::desktop::x11::setQuietErrors(d, false);
        XCloseDisplay(d);
    });
}

// The thread uses the state through a plain pointer, so it must have ended before the state is
// destroyed.
ForeignClipboardOwner::~ForeignClipboardOwner() {
    m_state->stop = true;
    m_state->thread.join();
}

// May be called while a transfer runs. Pieces are counted as they are written, and the
// announcement of a transfer's size is not.
std::uint64_t ForeignClipboardOwner::bytesSent() const { return m_state->sent; }

// Returns the target names in the order they were asked for, TARGETS, silent and refused ones
// included, and empties the list for the next call.
std::vector<std::string> ForeignClipboardOwner::takeRequests() {
    std::lock_guard lock(m_state->mutex);
    return std::exchange(m_state->requests, {});
}

}
