/*
 * Registers system-wide hot keys by grabbing keys on the X root windows and reports their presses
 * through a signal. A native event filter on the Qt application picks the grabbed presses out of
 * the event stream and passes them to handleKeyPress, which looks them up in m_grabs.
 * installHandler has to succeed before presses are reported, since registering only makes the
 * grab. The grabs go out on Qt's own connection because X reports a grabbed key to the client that
 * grabbed it, and the filter sees only that connection.
 */
#include "Platform/Desktop/DesktopHotKeys.hpp"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QString>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include "Platform/Desktop/KeyCodes.hpp"
#include "Platform/Desktop/X11.hpp"

namespace tarnwick::platform::desktop {

namespace {

// Null when there is no application or Qt is not running on X11; callers treat that as hot keys
// being unavailable.
xcb_connection_t* connection() {
    auto* app = qGuiApp;
    auto* native = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return native ? native->connection() : nullptr;
}

std::vector<xcb_window_t> rootWindows(xcb_connection_t* c) {
    std::vector<xcb_window_t> roots;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it)) roots.push_back(it.data->root);
    return roots;
}

// Command is Super (Mod4), as the desktop's own events read it; option is Alt (Mod1).
std::uint16_t xModifiers(std::uint32_t modifiers) {
    std::uint16_t m = 0;
    if (modifiers & hotKeyModifier::shift) m |= XCB_MOD_MASK_SHIFT;
    if (modifiers & hotKeyModifier::control) m |= XCB_MOD_MASK_CONTROL;
    if (modifiers & hotKeyModifier::option) m |= XCB_MOD_MASK_1;
    if (modifiers & hotKeyModifier::command) m |= XCB_MOD_MASK_4;
    return m;
}

// Caps Lock and Num Lock (Mod2 on every common keymap) are ignored when matching.
constexpr std::uint16_t lockMasks[] = { 0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2 };
// The modifiers that tell hot keys apart. With Caps Lock on, Control+Shift arrives as state 7 (1 +
// 2 + 4); masked it is 5, which equals the modifiers stored in the grab.
constexpr std::uint16_t matchedMasks
    = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

// A keysym's text: Latin-1 keysyms are their own code points, and the Unicode range carries one directly.
std::optional<char32_t> keysymText(unsigned long sym) {
    // The gap from 0x7f to 0x9f holds control codes, not text. In the second range 0x010020ac
    // gives U+20AC, the euro sign.
    if ((sym >= 0x20 && sym <= 0x7e) || (sym >= 0xa0 && sym <= 0xff)) return char32_t(sym);
    if (sym >= 0x01000100 && sym <= 0x0110ffff) return char32_t(sym - 0x01000000);
    return std::nullopt;
}

}

class DesktopHotKeys::Filter final : public QAbstractNativeEventFilter {
public:
    explicit Filter(DesktopHotKeys& owner) : m_owner(owner) {}
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit only marks an event sent by a client through SendEvent, so it is masked off
        // before the type is compared.
        if ((event->response_type & 0x7f) != XCB_KEY_PRESS) return false;
        const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
        // Grabs are on root windows: a press reported for any other window is an ordinary key.
        if (press->event != press->root) return false;
        // Returning true stops Qt from handling the press any further; a press that matches no
        // grab goes on as usual.
        return m_owner.handleKeyPress(press->root, press->detail, press->state);
    }

private:
    DesktopHotKeys& m_owner;
};

DesktopHotKeys::DesktopHotKeys() = default;

DesktopHotKeys::~DesktopHotKeys() {
    for (const auto& [ref, grab] : m_grabs) ungrab(grab);
    if (m_filter && qGuiApp) qGuiApp->removeNativeEventFilter(m_filter.get());
}

// Returns 0 on success and may be called again, as an installed filter is kept.
int DesktopHotKeys::installHandler() {
    if (m_filter) return 0;
    if (!qGuiApp || !connection()) return noSuchKeyStatus;
    m_filter = std::make_unique<Filter>(*this);
    qGuiApp->installNativeEventFilter(m_filter.get());
    return 0;
}

// Returns 0 and sets ref on success; otherwise ref is untouched and the result is noSuchKeyStatus
// or the X error code of the first refused grab.
int DesktopHotKeys::registerHotKey(std::uint16_t keyCode, std::uint32_t modifiers, HotKeyID id, Ref& ref) {
    xcb_connection_t* c = connection();
    auto* display = x11::display();
    const auto sym = keysymForVirtualKeyCode(keyCode);
    if (!c || !display || !sym) return noSuchKeyStatus;
    const auto keycode = XKeysymToKeycode(display, *sym);
    if (keycode == 0) return noSuchKeyStatus;
    const Grab grab { std::uint8_t(keycode), xModifiers(modifiers), id };
    // X matches a grab's modifiers exactly, so each root needs one grab per lock combination, four
    // in all. All requests are sent before any is checked, which saves waiting for the server on
    // each one.
    std::vector<xcb_void_cookie_t> cookies;
    for (const auto root : rootWindows(c))
        for (const auto lock : lockMasks)
            cookies.push_back(xcb_grab_key_checked(c, 1, root, std::uint16_t(grab.modifiers | lock), grab.keycode,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    int status = 0;
    for (const auto cookie : cookies)
        if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
            if (status == 0) status = error->error_code;
            free(error);
        }
    if (status != 0) {
        // Someone else holds it: release whatever part of it this client did get.
        ungrab(grab);
        xcb_flush(c);
        return status;
    }
    xcb_flush(c);
    ref = m_nextRef++;
    m_grabs[ref] = grab;
    return 0;
}

// Does not flush; the requests may stay in the buffer until the caller flushes or the connection
// next does.
void DesktopHotKeys::ungrab(const Grab& grab) {
    xcb_connection_t* c = connection();
    if (!c) return;
    for (const auto root : rootWindows(c))
        for (const auto lock : lockMasks) xcb_ungrab_key(c, grab.keycode, root, std::uint16_t(grab.modifiers | lock));
}

void DesktopHotKeys::unregisterHotKey(Ref ref) {
    const auto it = m_grabs.find(ref);
    if (it == m_grabs.end()) return;
    ungrab(it->second);
    m_grabs.erase(it);
    if (auto* c = connection()) xcb_flush(c);
}

bool DesktopHotKeys::handleKeyPress(std::uint32_t, std::uint8_t keycode, std::uint16_t state) {
    for (const auto& [ref, grab] : m_grabs)
        if (grab.keycode == keycode && grab.modifiers == (state & matchedMasks)) {
            // Copied before emitting, because a listener may unregister this hot key and so erase
            // the entry that grab refers to. Returning straight after also keeps the loop off a
            // changed map.
            const HotKeyID id = grab.id;
            pressed.emit(id);
            return true;
        }
    return false;
}

// Gives the upper-case text the key types unshifted in the keyboard group active now, so the
// answer can change when the user switches layout. Keys without text, such as arrows, give
// nullopt.
std::optional<std::string> DesktopHotKeys::layoutCharacter(std::uint16_t keyCode) const {
    auto* display = x11::display();
    const auto sym = keysymForVirtualKeyCode(keyCode);
    if (!display || !sym) return std::nullopt;
    const auto keycode = XKeysymToKeycode(display, *sym);
    if (keycode == 0) return std::nullopt;
    XkbStateRec state {};
    if (XkbGetState(display, XkbUseCoreKbd, &state) != Success) return std::nullopt;
    const auto text = keysymText(XkbKeycodeToKeysym(display, keycode, state.group, 0));
    if (!text) return std::nullopt;
    // Upper-casing can lengthen the text: ß becomes SS.
    const QString upper = QString::fromUcs4(&*text, 1).toUpper();
    if (upper.isEmpty()) return std::nullopt;
    return upper.toStdString();
}

}
