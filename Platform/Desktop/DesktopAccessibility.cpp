/*
 * Answers accessibility queries in AX terms from X11 window properties, and carries out actions by
 * sending requests to the window manager. An element holds only a kind, a process and a window id,
 * so each attribute that can change is read afresh from the server. Queries and actions that need
 * the server take `m_lock`, open the shared connection on first use, and check that the window
 * still exists before they use a window element.
 */
#include "Platform/Desktop/DesktopAccessibility.hpp"

#include <algorithm>
#include <array>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "Platform/Desktop/X11.hpp"

namespace tarnwick::platform::desktop {

namespace {

namespace AXError = AccessibilityError;

// One element: an application (its process), one of its windows, or a window's close button.
struct DesktopAXElement final : AccessibilityElement {
    // A close button is no X window of its own here: it is known by the window it closes, and the
    // kind tells the two apart.
    enum class Kind { application, window, closeButton };
    Kind kind { Kind::application };
    std::int32_t processIdentifier { 0 };
    // 0 for an application; for a close button, the id of the window it belongs to.
    unsigned long window { 0 };
};

// Null for an empty reference and for an element of another type, so callers test the result
// before they use it.
const DesktopAXElement* desktopElement(const AccessibilityElementRef& e) { return dynamic_cast<const DesktopAXElement*>(e.get()); }

AccessibilityElementRef makeDesktopElement(DesktopAXElement::Kind kind, std::int32_t pid, unsigned long window) {
    auto e = std::make_shared<DesktopAXElement>();
    e->kind = kind;
    e->processIdentifier = pid;
    e->window = window;
    return e;
}

}

// The X connection and the requests made on it. Apart from `open` and the destructor, the methods
// use `display` unchecked: call them only after `open` has returned one, with the owner's `m_lock`
// held.
struct DesktopAccessibility::Connection {
    std::string name;
    Display* display { nullptr };
    bool tried { false };

    ~Connection() {
        if (!display) return;
        x11::setQuietErrors(display, false);
        XCloseDisplay(display);
    }
    Display* open() {
        // Only one attempt is made. After a failure `tried` stays set, and later calls return null
        // at once instead of trying the server again.
        if (display || tried) return display;
        tried = true;
        // A null name makes Xlib take the display from the DISPLAY environment variable.
        display = XOpenDisplay(name.empty() ? nullptr : name.c_str());
        // A window may go away between two requests.
        if (display) x11::setQuietErrors(display, true);
        return display;
    }
    // False creates an atom the server does not know yet, so asking for a property nobody has set
    // finds it absent instead of failing on an atom of None.
    Atom atom(const char* n) { return XInternAtom(display, n, False); }
    Window root() { return DefaultRootWindow(display); }

    // Reads a list property of 32-bit items, at most 4096 of them. A property that is absent, of
    // another type or of another format gives an empty list, which callers take as not set.
    std::vector<unsigned long> longs(Window w, const char* property, Atom type) {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> out;
        if (XGetWindowProperty(display, w, atom(property), 0, 4096, False, type, &actual, &format, &count, &after, &data) == Success && data) {
            // Xlib hands over format 32 items as C longs, 8 bytes each on 64-bit Linux, so the
            // data is read as `unsigned long` and not as 32-bit integers.
            if (format == 32) out.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
            XFree(data);
        }
        return out;
    }
    // Reads a byte string property. The length is counted in units of 4 bytes, so up to 256 KiB
    // are read. An absent property gives nothing, while one that is present but empty gives an
    // empty string.
    std::optional<std::string> text(Window w, const char* property, Atom type) {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, w, atom(property), 0, 65536, False, type, &actual, &format, &count, &after, &data) != Success || !data)
            return std::nullopt;
        std::string value(reinterpret_cast<char*>(data), format == 8 ? count : 0);
        XFree(data);
        if (actual == None) return std::nullopt;
        return value;
    }
    bool exists(Window w) {
        XWindowAttributes a;
        return XGetWindowAttributes(display, w, &a) != 0;
    }
    // 0 when the window does not state its process. `applicationElement` refuses 0, so such a
    // window is never listed under an application.
    std::int32_t pidOf(Window w) {
        const auto pid = longs(w, "_NET_WM_PID", XA_CARDINAL);
        return pid.empty() ? 0 : std::int32_t(pid.front());
    }
    // The process's managed windows, in the window manager's order (oldest first).
    std::vector<unsigned long> windowsOf(std::int32_t pid) {
        std::vector<unsigned long> mine;
        for (const auto w : longs(root(), "_NET_CLIENT_LIST", XA_WINDOW))
            if (pidOf(w) == pid) mine.push_back(w);
        return mine;
    }
    // The most recently active window of the process: the active one, else the highest in the stacking.
    unsigned long mainWindowOf(std::int32_t pid) {
        const auto active = longs(root(), "_NET_ACTIVE_WINDOW", XA_WINDOW);
        // The property may hold 0 when no window is active, so that is ruled out before its
        // process is asked for.
        if (!active.empty() && active.front() && pidOf(active.front()) == pid) return active.front();
        const auto stacking = longs(root(), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
        // The stacking list runs from bottom to top, so walking it backwards meets the highest
        // window first.
        for (auto it = stacking.rbegin(); it != stacking.rend(); ++it)
            if (pidOf(*it) == pid) return *it;
        return 0;
    }
    // The frame's rectangle: the client's position on the root less the window manager's extents.
    std::optional<Rect> frameOf(Window w) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display, w, &a)) return std::nullopt;
        int x = 0, y = 0;
        Window child = 0;
        // The attributes' x and y are relative to the parent, which is often the window manager's
        // frame, so the client's origin is translated to the root instead.
        if (!XTranslateCoordinates(display, w, root(), 0, 0, &x, &y, &child)) return std::nullopt;
        const auto extents = longs(w, "_NET_FRAME_EXTENTS", XA_CARDINAL);
        // The extents come in the order left, right, top, bottom, and count as 0 when absent. A
        // client of 800 by 600 at (100, 130) with extents 2, 2, 28, 2 gives a frame of 804 by 630
        // at (98, 102).
        const long left = extents.size() == 4 ? long(extents[0]) : 0, right = extents.size() == 4 ? long(extents[1]) : 0;
        const long top = extents.size() == 4 ? long(extents[2]) : 0, bottom = extents.size() == 4 ? long(extents[3]) : 0;
        return Rect { double(x - left), double(y - top), double(a.width + left + right), double(a.height + top + bottom) };
    }
    std::string subroleOf(Window w) {
        const auto types = longs(w, "_NET_WM_WINDOW_TYPE", XA_ATOM);
        // A window that states no type counts as a standard one. Of several types only the first
        // is looked at, as the list is in order of preference.
        if (types.empty() || types.front() == atom("_NET_WM_WINDOW_TYPE_NORMAL")) return "AXStandardWindow";
        if (types.front() == atom("_NET_WM_WINDOW_TYPE_DIALOG")) return "AXDialog";
        char* name = XGetAtomName(display, Atom(types.front()));
        std::string kind = name ? name : "";
        if (name) XFree(name);
        const std::string prefix = "_NET_WM_WINDOW_TYPE_";
        // The rest of the atom's name is kept as it is: `_NET_WM_WINDOW_TYPE_UTILITY` becomes
        // `AXWindowTypeUTILITY`.
        if (kind.starts_with(prefix)) kind = kind.substr(prefix.size());
        return "AXWindowType" + kind;
    }
    bool isHidden(Window w) {
        const auto states = longs(w, "_NET_WM_STATE", XA_ATOM);
        return std::find(states.begin(), states.end(), atom("_NET_WM_STATE_HIDDEN")) != states.end();
    }
    // Sends a request about `w` to the root window, where the window manager receives it through
    // the substructure masks. `XSync` waits until the server has handled the event, not until the
    // window manager has acted on it.
    void clientMessage(Window w, const char* type, std::array<long, 5> data) {
        XEvent e {};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = atom(type);
        e.xclient.format = 32;
        for (int i = 0; i < 5; ++i) e.xclient.data.l[i] = data[std::size_t(i)];
        XSendEvent(display, root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XSync(display, False);
    }
    // Source 2: a pager, which the window manager obeys without focus-stealing rules.
    void activate(Window w) { clientMessage(w, "_NET_ACTIVE_WINDOW", { 2, CurrentTime, 0, 0, 0 }); }
    // Here the timestamp comes first and the source second, the reverse of `_NET_ACTIVE_WINDOW`.
    void close(Window w) { clientMessage(w, "_NET_CLOSE_WINDOW", { CurrentTime, 2, 0, 0, 0 }); }
};

// Only keeps the name. The first query connects, so a display that cannot be reached shows as
// `cannotComplete` there and not as a failure here.
DesktopAccessibility::DesktopAccessibility(std::string displayName) : m_connection(std::make_unique<Connection>()) {
    m_connection->name = std::move(displayName);
}

// Defined after `Connection`, because the `unique_ptr` needs the complete type to delete it.
DesktopAccessibility::~DesktopAccessibility() = default;

AccessibilityElementRef DesktopAccessibility::applicationElement(std::int32_t pid) {
    // Whether the process exists is not checked: one without windows answers `AXWindows` with an
    // empty list.
    if (pid <= 0) return nullptr;
    return makeDesktopElement(DesktopAXElement::Kind::application, pid, 0);
}

void DesktopAccessibility::setMessagingTimeout(const AccessibilityElementRef&, double) {
    // The window manager's properties answer at once; no application is asked.
}

AccessibilityValue DesktopAccessibility::attributeValue(const AccessibilityElementRef& element, const std::string& attribute) {
    const auto* e = desktopElement(element);
    if (!e) return AccessibilityValue::failed(AXError::illegalArgument);
    // Held to the end of the call, since all callers share one connection and its `tried` and
    // `display` fields.
    std::lock_guard lock(m_lock);
    Connection& c = *m_connection;
    if (!c.open()) return AccessibilityValue::failed(AXError::cannotComplete);
    using K = DesktopAXElement::Kind;
    if (e->kind == K::application) {
        if (attribute == "AXRole") return { std::string("AXApplication") };
        if (attribute == "AXWindows") {
            std::vector<AccessibilityElementRef> list;
            for (const auto w : c.windowsOf(e->processIdentifier)) list.push_back(makeDesktopElement(K::window, e->processIdentifier, w));
            return { std::move(list) };
        }
        // Both names get the same answer, the active window of the process or else its topmost.
        if (attribute == "AXMainWindow" || attribute == "AXFocusedWindow") {
            const auto w = c.mainWindowOf(e->processIdentifier);
            if (!w) return AccessibilityValue::failed(AXError::noValue);
            return { makeDesktopElement(K::window, e->processIdentifier, w) };
        }
        return AccessibilityValue::failed(AXError::attributeUnsupported);
    }
    // Applications are dealt with above, as their window is 0 and would fail this test. A close
    // button becomes invalid together with its window.
    if (!c.exists(e->window)) return AccessibilityValue::failed(AXError::invalidElement);
    if (e->kind == K::closeButton) {
        if (attribute == "AXRole") return { std::string("AXButton") };
        if (attribute == "AXEnabled") return { true };
        return AccessibilityValue::failed(AXError::attributeUnsupported);
    }
    if (attribute == "AXRole") return { std::string("AXWindow") };
    if (attribute == "AXSubrole") return { c.subroleOf(e->window) };
    if (attribute == "AXPosition" || attribute == "AXSize") {
        const auto frame = c.frameOf(e->window);
        if (!frame) return AccessibilityValue::failed(AXError::invalidElement);
        // Position and size both include the window manager's borders and title bar, so together
        // they describe the same rectangle.
        if (attribute == "AXPosition") return { frame->origin };
        return { frame->size };
    }
    if (attribute == "AXTitle") {
        // The UTF-8 title is preferred. `WM_NAME` is accepted in whatever type it has, and its
        // bytes are passed on without conversion.
        if (auto name = c.text(e->window, "_NET_WM_NAME", c.atom("UTF8_STRING"))) return { std::move(*name) };
        if (auto name = c.text(e->window, "WM_NAME", AnyPropertyType)) return { std::move(*name) };
        return AccessibilityValue::failed(AXError::noValue);
    }
    if (attribute == "AXMinimized") return { c.isHidden(e->window) };
    if (attribute == "AXCloseButton") return { makeDesktopElement(K::closeButton, e->processIdentifier, e->window) };
    return AccessibilityValue::failed(AXError::attributeUnsupported);
}

// Depends on the element's kind alone, so it needs neither the lock nor the server, and answers
// even for a window that is gone.
std::optional<std::vector<std::string>> DesktopAccessibility::attributeNames(const AccessibilityElementRef& element) {
    const auto* e = desktopElement(element);
    if (!e) return std::nullopt;
    using K = DesktopAXElement::Kind;
    if (e->kind == K::application) return std::vector<std::string> { "AXRole", "AXWindows", "AXMainWindow", "AXFocusedWindow" };
    if (e->kind == K::closeButton) return std::vector<std::string> { "AXRole", "AXEnabled" };
    return std::vector<std::string> { "AXRole", "AXSubrole", "AXPosition", "AXSize", "AXTitle", "AXMinimized", "AXMain", "AXCloseButton" };
}

AccessibilityValue DesktopAccessibility::attributeValueCount(const AccessibilityElementRef& element, const std::string& attribute) {
    // `attributeValue` takes `m_lock` itself, so it is called here without holding it.
    const auto all = attributeValue(element, attribute);
    if (const auto* list = all.elements()) return { double(list->size()) };
    return all.isNothing() ? all : AccessibilityValue::failed(AXError::illegalArgument);
}

AccessibilityValue DesktopAccessibility::attributeValues(const AccessibilityElementRef& element, const std::string& attribute, long index,
                                                         long maximum) {
    const auto all = attributeValue(element, attribute);
    const auto* list = all.elements();
    if (!list) return all.isNothing() ? all : AccessibilityValue::failed(AXError::illegalArgument);
    std::vector<AccessibilityElementRef> range;
    // A negative index starts at 0, and a start past the end gives an empty list. With four
    // windows, index 1 and maximum 2 give the second and third.
    for (long i = std::max(0L, index); i < long(list->size()) && long(range.size()) < maximum; ++i) range.push_back((*list)[std::size_t(i)]);
    return { std::move(range) };
}

std::int32_t DesktopAccessibility::setAttributeValue(const AccessibilityElementRef& element, const std::string& attribute,
                                                     const AccessibilityValue& value) {
    const auto* e = desktopElement(element);
    if (!e) return AXError::illegalArgument;
    std::lock_guard lock(m_lock);
    Connection& c = *m_connection;
    if (!c.open()) return AXError::cannotComplete;
    using K = DesktopAXElement::Kind;
    if (e->kind == K::application) {
        const auto* target = desktopElement(value.element());
        // Focus is set on the application, with the window to activate as the value.
        if (attribute == "AXFocusedWindow" && target && target->kind == K::window) {
            // The 0 returned after this says that the request was sent; the window manager may act
            // on it later.
            c.activate(target->window);
            return 0;
        }
        return AXError::attributeUnsupported;
    }
    // Tested before the window is looked up, so a close button costs no request to the server.
    if (e->kind != K::window) return AXError::attributeUnsupported;
    if (!c.exists(e->window)) return AXError::invalidElement;
    // Activating a window also un-minimises it; minimising is not offered.
    if ((attribute == "AXMinimized" && value.boolean() == false) || (attribute == "AXMain" && value.boolean() == true)) {
        c.activate(e->window);
        return 0;
    }
    return AXError::attributeUnsupported;
}

std::int32_t DesktopAccessibility::performAction(const AccessibilityElementRef& element, const std::string& action) {
    const auto* e = desktopElement(element);
    if (!e) return AXError::illegalArgument;
    std::lock_guard lock(m_lock);
    Connection& c = *m_connection;
    if (!c.open()) return AXError::cannotComplete;
    using K = DesktopAXElement::Kind;
    // Has to come before the `exists` test, since an application has no window to look up.
    if (e->kind == K::application) return AXError::actionUnsupported;
    if (!c.exists(e->window)) return AXError::invalidElement;
    if (e->kind == K::window && action == "AXRaise") {
        c.activate(e->window);
        return 0;
    }
    if (e->kind == K::closeButton && action == "AXPress") {
        // Only asks the window manager to close the window, which may still be there when this
        // returns.
        c.close(e->window);
        return 0;
    }
    return AXError::actionUnsupported;
}

std::optional<std::vector<std::string>> DesktopAccessibility::actionNames(const AccessibilityElementRef& element) {
    const auto* e = desktopElement(element);
    if (!e) return std::nullopt;
    using K = DesktopAXElement::Kind;
    if (e->kind == K::window) return std::vector<std::string> { "AXRaise" };
    if (e->kind == K::closeButton) return std::vector<std::string> { "AXPress" };
    // An application has no actions, which is an empty list; nothing at all is kept for elements
    // that are not of this type.
    return std::vector<std::string> {};
}

// Each query makes new element objects, so two references to one window usually differ as pointers
// and are compared by content. The kind is part of it because a window and its close button share
// process and window id. Elements of other types are equal only when they are the same object.
bool DesktopAccessibility::isEqual(const AccessibilityElementRef& a, const AccessibilityElementRef& b) {
    const auto *x = desktopElement(a), *y = desktopElement(b);
    if (!x || !y) return a == b;
    return x->kind == y->kind && x->processIdentifier == y->processIdentifier && x->window == y->window;
}

std::optional<AccessibilityValue> DesktopAccessibility::windowNumber(const AccessibilityElementRef& element) {
    const auto* e = desktopElement(element);
    if (!e || e->kind != DesktopAXElement::Kind::window) return AccessibilityValue::failed(AXError::illegalArgument);
    // The X window id. It fits in 32 bits, which a double holds exactly.
    return AccessibilityValue { double(e->window) };
}

}
