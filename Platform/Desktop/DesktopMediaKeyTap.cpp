/*
 * Grabs media keys on X11 and asks a handler about each press. Installing opens a connection,
 * grabs the keys one by one and hands connection, grabs and a stop descriptor to a session. The
 * session's loop sleeps until a key or a stop arrives, and answers each press by keeping or
 * replaying it. Xlib errors pass through process-wide state, so a connection must be listed there
 * before its first grab and until its last request is answered.
 */
#include "Platform/Desktop/DesktopMediaKeyTap.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace tarnwick::platform::desktop {

namespace {

// XF86AudioRaiseVolume, XF86AudioLowerVolume, XF86MonBrightnessUp, XF86MonBrightnessDown, XF86AudioMute.
const std::pair<KeySym, std::int32_t> handledKeys[] = {
    { 0x1008FF13, MediaKeyEvent::soundUp },      { 0x1008FF11, MediaKeyEvent::soundDown },
    { 0x1008FF02, MediaKeyEvent::brightnessUp }, { 0x1008FF03, MediaKeyEvent::brightnessDown },
    { 0x1008FF12, MediaKeyEvent::mute },
};

// Xlib's error handler is the process's: ours takes only the errors of tap connections and hands the
// rest to the one before it.
std::mutex g_tapDisplaysMutex;
// A connection leaves the set before it is closed, because a later Display may get the same
// address.
std::set<Display*> g_tapDisplays;
std::atomic<bool> g_grabRefused { false };
XErrorHandler g_previousHandler = nullptr;

// Errors on tap connections stop here, since Xlib's default handler would end the process. The
// lock is released before the previous handler is called.
int onXError(Display* display, XErrorEvent* error) {
    {
        std::lock_guard lock(g_tapDisplaysMutex);
        if (g_tapDisplays.count(display)) {
            if (error->error_code == BadAccess) g_grabRefused = true;
            return 0;
        }
    }
    return g_previousHandler ? g_previousHandler(display, error) : 0;
}

// A second installation would store onXError as its own predecessor, and the next foreign error
// would recurse without end.
void installErrorHandler() {
    static std::once_flag once;
    std::call_once(once, [] { g_previousHandler = XSetErrorHandler(&onXError); });
}

// Owns the connection and the stop descriptor. Its destructor closes both, so run must have
// returned by then.
class X11Session final : public MediaKeyTap::Session {
public:
    X11Session(Display* display, int stopFd, std::map<KeyCode, std::int32_t> keys, MediaKeyTap::Handler handler)
        : m_display(display), m_stopFd(stopFd), m_keys(std::move(keys)), m_handler(std::move(handler)) {}
    ~X11Session() override {
        for (const auto& [keycode, code] : m_keys)
            for (int s = 0; s < ScreenCount(m_display); ++s) XUngrabKey(m_display, keycode, AnyModifier, RootWindow(m_display, s));
        // Brings in any error from the ungrabs while the connection is still listed as a tap's.
        XSync(m_display, False);
        {
            std::lock_guard lock(g_tapDisplaysMutex);
            g_tapDisplays.erase(m_display);
        }
        XCloseDisplay(m_display);
        close(m_stopFd);
    }

    void run() override {
        pollfd fds[2] = { { ConnectionNumber(m_display), POLLIN, 0 }, { m_stopFd, POLLIN, 0 } };
        for (;;) {
            // Drained before each poll: Xlib may already have read events into its own queue,
            // where poll on the socket cannot see them.
            while (XPending(m_display)) {
                XEvent event;
                XNextEvent(m_display, &event);
                handle(event);
            }
            if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
            // The counter is not read back, so a stop sent before run starts is still seen.
            if (fds[1].revents & POLLIN) return;
            if (fds[0].revents & (POLLHUP | POLLERR)) return;
        }
    }
    void stop() override {
        const std::uint64_t one = 1;
        (void)!write(m_stopFd, &one, sizeof one);
    }
    // X never disables a grab behind our back.
    void reenable() override {}

private:
    void handle(XEvent& event) {
        if (event.type != KeyPress && event.type != KeyRelease) return;
        const auto key = m_keys.find(KeyCode(event.xkey.keycode));
        if (key == m_keys.end()) return;
        MediaKeyEvent e;
        e.keyCode = key->second;
        e.keyState = event.type == KeyPress ? MediaKeyEvent::down : MediaKeyEvent::up;
        // With detectable auto-repeat a held key sends presses only: a press of a held key repeats.
        e.isRepeat = event.type == KeyPress && m_held.count(key->first);
        if (event.xkey.state & ShiftMask) e.modifierFlags |= MediaKeyEvent::shiftFlag;
        if (event.xkey.state & Mod1Mask) e.modifierFlags |= MediaKeyEvent::optionFlag;
        const bool swallowed = m_handler.onEvent && m_handler.onEvent(e);
        if (event.type == KeyPress) {
            // Only swallowed keys count as held, so a key the handler passes on reports each
            // auto-repeat as a new press.
            if (swallowed) m_held.insert(key->first);
            // The keyboard waits for our word: keep the key, or hand it on to the focused window.
            XAllowEvents(m_display, swallowed ? AsyncKeyboard : ReplayKeyboard, event.xkey.time);
        } else {
            m_held.erase(key->first);
        }
        // The keyboard stays frozen until the server gets the answer, so it is not left in Xlib's
        // output buffer.
        XFlush(m_display);
    }

    Display* m_display;
    int m_stopFd;
    std::map<KeyCode, std::int32_t> m_keys;
    MediaKeyTap::Handler m_handler;
    std::set<KeyCode> m_held;
};

}

std::shared_ptr<MediaKeyTap::Session> DesktopMediaKeyTap::install(Handler handler) {
    installErrorHandler();
    Display* display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    {
        std::lock_guard lock(g_tapDisplaysMutex);
        g_tapDisplays.insert(display);
    }
    Bool supported = False;
    // Otherwise a held key sends release and press pairs, and each release would clear it from
    // `m_held`.
    XkbSetDetectableAutoRepeat(display, True, &supported);
    std::map<KeyCode, std::int32_t> grabbed;
    for (const auto& [keysym, code] : handledKeys) {
        const KeyCode keycode = XKeysymToKeycode(display, keysym);
        if (!keycode) continue;
        // The only thread that grabs; the flag is this key's alone.
        g_grabRefused = false;
        for (int s = 0; s < ScreenCount(display); ++s)
            XGrabKey(display, keycode, AnyModifier, RootWindow(display, s), False, GrabModeAsync, GrabModeSync);
        // A grab has no reply and its error arrives later. The round trip makes sure the flag is
        // settled before it is read.
        XSync(display, False);
        if (g_grabRefused) {
            // Another client holds it somewhere: it keeps it everywhere.
            for (int s = 0; s < ScreenCount(display); ++s) XUngrabKey(display, keycode, AnyModifier, RootWindow(display, s));
            XSync(display, False);
            continue;
        }
        grabbed[keycode] = code;
    }
    // Having no key takes the same way out as a failed eventfd. Closing the connection there also
    // drops its grabs.
    const int stopFd = grabbed.empty() ? -1 : eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd < 0) {
        {
            std::lock_guard lock(g_tapDisplaysMutex);
            g_tapDisplays.erase(display);
        }
        XCloseDisplay(display);
        return nullptr;
    }
    return std::make_shared<X11Session>(display, stopFd, std::move(grabbed), std::move(handler));
}

}
