// Other applications' windows through the window manager, on an Xvfb of the test's own with openbox: two
// windows of a client the test makes are listed, one is raised and the other closed through EWMH, and a
// window filled with a known colour is captured in that colour.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "Foundation/Process.hpp"
#include "Platform/Desktop/DesktopAccessibility.hpp"
#include "Platform/Desktop/DesktopScreenCapture.hpp"
#include "Platform/Desktop/DesktopScreens.hpp"
#include "Platform/Desktop/QtRunLoop.hpp"
#include "Tests/Support/Desktop/DisplayFixture.hpp"
// Last: Xlib's macros (Status, None) clash with the project's names.
#include "Tests/Support/Desktop/Xlib.hpp"

namespace tarnwick::platform::desktop {
namespace {

namespace AXError = AccessibilityError;

// Tests the condition before the clock, so one that already holds returns true without running any
// events. The limit is in seconds and the clock in milliseconds: with the default of 30, the wait
// gives up once more than 30000 ms have passed.
bool waitForShelf(const std::function<bool()>& done, double limit = 30) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limit * 1000) return false;
        test::runEventsOnce();
    }
    return true;
}

// An Xvfb with openbox, and a client connection that makes windows of a made-up process.
class ShelfManagedDisplay {
public:
    // Starts the server, connects to it and then starts openbox, leaving at the first step that
    // fails. m_ready then stays false and `display` may still be null, so a test asserts ready()
    // before it makes a window.
    explicit ShelfManagedDisplay(RunLoop& loop)
        : m_server("/usr/bin/Xvfb", { "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24" }, loop) {
        m_server.onOutputLine = [this](std::string_view line) { m_name = ":" + std::string(line); };
        if (!m_server.start().ok() || !waitForShelf([&] { return !m_name.empty(); })) return;
        display = XOpenDisplay(m_name.c_str());
        if (!display) return;
        m_manager = std::make_unique<Process>("/usr/bin/openbox", std::vector<std::string> { "--sm-disable" }, loop);
        // openbox takes its display from the environment; without this it would go to whatever
        // display the test run itself was given.
        m_manager->environment.set("DISPLAY", m_name);
        m_manager->onErrorLine = [this](std::string_view line) { managerSaid += std::string(line) + "; "; };
        m_manager->onOutputLine = [this](std::string_view line) { managerSaid += std::string(line) + "; "; };
        if (!m_manager->start().ok()) return;
        // The work area comes last in openbox's start: from then on it manages the windows mapped.
        m_ready = waitForShelf([&] {
            return !longs(DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty()
                && !longs(DefaultRootWindow(display), "_NET_WORKAREA", XA_CARDINAL).empty();
        });
    }
    // The X connection closes while the server still runs, since Xlib ends the whole process when
    // it finds its server gone. The wait then keeps the loop running until both processes have
    // exited, because their line handlers write into members of this object. m_manager is null
    // when the server never came up.
    ~ShelfManagedDisplay() {
        if (display) XCloseDisplay(display);
        if (m_manager) m_manager->kill();
        m_server.kill();
        waitForShelf([&] { return !m_server.isRunning() && (!m_manager || !m_manager->isRunning()); });
    }
    bool ready() const { return m_ready; }
    // Text for a failed assertion. A window whose parent is still the root has not been taken into
    // a frame by openbox; map state 2 is a viewable window, 0 an unmapped one.
    std::string describe(Window w) {
        XWindowAttributes a {};
        XGetWindowAttributes(display, w, &a);
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        XQueryTree(display, w, &root, &parent, &children, &n);
        if (children) XFree(children);
        return "map state " + std::to_string(a.map_state) + (parent == root ? ", not framed" : ", framed") + ", wm check "
            + std::to_string(longs(DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).size()) + " on " + m_name;
    }
    bool managerRunning() const { return m_manager && m_manager->isRunning(); }
    const std::string& name() const { return m_name; }

    // A managed window of process `pid`, filled with `pixel`, that takes the delete protocol.
    Window makeWindow(std::int32_t pid, const std::string& title, int x, int y, unsigned long pixel) {
        const Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, 300, 200, 0, 0, pixel);
        XStoreName(display, w, title.c_str());
        XClassHint hint { const_cast<char*>("shelf-client"), const_cast<char*>("ShelfClient") };
        XSetClassHint(display, w, &hint);
        // Xlib reads 32-bit property items from an array of long, which takes 8 bytes on 64-bit
        // Linux. Passing the address of the 4-byte pid would read past it.
        const long value = pid;
        XChangeProperty(display, w, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&value), 1);
        // Naming this protocol makes the window manager send a message when the window should
        // close, instead of cutting the client's connection. deleteRequested() looks for that
        // message.
        Atom protocols[] = { XInternAtom(display, "WM_DELETE_WINDOW", False) };
        XSetWMProtocols(display, w, protocols, 1);
        // A map request that reaches openbox while it is still starting can go unanswered: map again
        // until the window is framed.
        for (int attempt = 0; attempt < 4 && !isFramed(w); ++attempt) {
            // Mapping a window that is already mapped does nothing, so it is unmapped first to
            // make the next request a new one. With 5 seconds for each of the four attempts, the
            // loop lasts about 20 seconds at most.
            XUnmapWindow(display, w);
            XMapWindow(display, w);
            XSync(display, False);
            waitForShelf([&] { return isFramed(w); }, 5);
        }
        return w;
    }
    // True when the window has a parent other than the root and can be seen. Both are needed: a
    // minimised window may keep its frame but is not viewable.
    bool isFramed(Window w) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(display, w, &root, &parent, &children, &n)) return false;
        if (children) XFree(children);
        XWindowAttributes a {};
        return parent != root && XGetWindowAttributes(display, w, &a) && a.map_state == IsViewable;
    }
    // Reads a property of 32-bit items, up to 1024 of them. A property that is absent or has
    // another type gives an empty list, so callers can poll for one that the window manager has
    // yet to set.
    std::vector<unsigned long> longs(Window w, const char* property, Atom type) {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> out;
        // Sends what this connection still has buffered and waits until the server has handled it,
        // so the read sees the effect of earlier requests.
        XSync(display, False);
        if (XGetWindowProperty(display, w, XInternAtom(display, property, False), 0, 1024, False, type, &actual, &format, &count, &after,
                               &data)
                == Success
            && data) {
            // Xlib hands out 32-bit items as unsigned long whatever that type's size, hence the
            // cast and the count in items rather than bytes. The buffer belongs to Xlib and goes
            // back through XFree.
            out.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
            XFree(data);
        }
        return out;
    }
    Window activeWindow() {
        const auto active = longs(DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
        return active.empty() ? 0 : Window(active.front());
    }
    // Whether the window was asked to close since the last look.
    bool deleteRequested(Window w) {
        // Empties the queue of client messages for this window without blocking, so one request is
        // reported once. A close request carries the protocol's atom in its first long; after a
        // match the loop goes on draining, as `asked` stays true.
        XEvent e;
        bool asked = false;
        while (XCheckTypedWindowEvent(display, w, ClientMessage, &e))
            asked = asked || Atom(e.xclient.data.l[0]) == XInternAtom(display, "WM_DELETE_WINDOW", False);
        return asked;
    }

    // Stays null until the server has named its display and accepted the connection.
    Display* display { nullptr };
    std::string managerSaid;

private:
    Process m_server;
    std::unique_ptr<Process> m_manager;
    std::string m_name;
    bool m_ready { false };
};

// Gives each test its own X server and window manager, so windows of one test can't turn up in the
// lists of the next.
class DesktopAccessibilityTest : public ::testing::Test {
protected:
    // The first member, because members are built in order: the Qt application has to exist before
    // the loop, and the loop before the processes that report through it.
    struct Application {
        Application() { test::guiApplication(); }
    } application;
    QtRunLoop loop;
    ShelfManagedDisplay x { loop };
    static constexpr std::int32_t pid = 424242;

    AccessibilityValue read(DesktopAccessibility& ax, const AccessibilityElementRef& e, const char* attribute) { return ax.attributeValue(e, attribute); }
    // An answer without elements counts as no windows, which lets a wait poll this from the start.
    std::vector<AccessibilityElementRef> windowsOf(DesktopAccessibility& ax) {
        const auto list = read(ax, ax.applicationElement(pid), "AXWindows");
        return list.elements() ? *list.elements() : std::vector<AccessibilityElementRef> {};
    }
};

TEST_F(DesktopAccessibilityTest, TwoWindowsAreListedRaisedAndClosedThroughTheWindowManager) {
    ASSERT_TRUE(x.ready());
    const Window first = x.makeWindow(pid, "First", 50, 60, 0xff0000);
    const Window second = x.makeWindow(pid, "Second", 500, 300, 0x00ff00);
    DesktopAccessibility ax(x.name());
    // openbox lists a window some time after it was mapped, so the list is polled. The message
    // gathers both sides' view, to tell a window manager that failed from a reader that did.
    ASSERT_TRUE(waitForShelf([&] { return windowsOf(ax).size() == 2; }))
        << "both managed; the window manager lists " << x.longs(DefaultRootWindow(x.display), "_NET_CLIENT_LIST", XA_WINDOW).size()
        << ", the application reads " << read(ax, ax.applicationElement(pid), "AXWindows").error.value_or(0)
        << (x.managerRunning() ? ", openbox runs" : ", openbox is gone") << ", first " << x.describe(first) << ", openbox said " << x.managerSaid;
    // The checks below dereference their answers directly, so the test first waits for the second
    // window's geometry to be readable. Indexing [1] relies on the size asserted just before.
    ASSERT_TRUE(waitForShelf([&] { return read(ax, windowsOf(ax)[1], "AXPosition").point().has_value(); }));

    const auto windows = windowsOf(ax);
    EXPECT_EQ(*read(ax, windows[0], "AXTitle").text(), "First");
    EXPECT_EQ(*read(ax, windows[1], "AXTitle").text(), "Second");
    EXPECT_EQ(*read(ax, windows[0], "AXRole").text(), "AXWindow");
    EXPECT_EQ(*read(ax, windows[0], "AXSubrole").text(), "AXStandardWindow");
    // The number is the X id of the client's own window, not that of the frame openbox put around
    // it, so it can be compared with what makeWindow() returned.
    EXPECT_EQ(ax.windowNumber(windows[0])->number(), double(first));
    const auto size = read(ax, windows[0], "AXSize").size();
    ASSERT_TRUE(size);
    EXPECT_GE(size->width, 300) << "the frame holds the client";
    EXPECT_GE(size->height, 200);
    EXPECT_EQ(read(ax, windows[0], "AXMinimized").boolean(), false);
    EXPECT_EQ(read(ax, windows[0], "AXDocument").error, AXError::attributeUnsupported);
    EXPECT_FALSE(ax.isEqual(windows[0], windows[1]));
    // A second listing yields a new reference to the same window, and equality has to hold across
    // the two.
    EXPECT_TRUE(ax.isEqual(windows[0], windowsOf(ax)[0]));

    // The 0 says the request was made; the window manager carries it out later, so the result is
    // awaited on the root window's active-window property.
    EXPECT_EQ(ax.performAction(windows[0], "AXRaise"), 0);
    EXPECT_TRUE(waitForShelf([&] { return x.activeWindow() == first; })) << "raised";
    EXPECT_TRUE(ax.isEqual(read(ax, ax.applicationElement(pid), "AXMainWindow").element(), windows[0]));

    // Minimises from the client's side, so the reader has to learn of a change it did not make.
    // The way back then goes through setAttributeValue().
    XIconifyWindow(x.display, second, DefaultScreen(x.display));
    XSync(x.display, False);
    EXPECT_TRUE(waitForShelf([&] { return read(ax, windows[1], "AXMinimized").boolean() == true; })) << "minimised is hidden";
    EXPECT_EQ(ax.setAttributeValue(windows[1], "AXMinimized", { false }), 0);
    EXPECT_TRUE(waitForShelf([&] { return read(ax, windows[1], "AXMinimized").boolean() == false; })) << "un-minimised";

    // Pressing the button asks the client to close and destroys nothing. The test plays the
    // client's part: it finds the request, then destroys the window itself.
    const auto button = read(ax, windows[1], "AXCloseButton").element();
    ASSERT_TRUE(button);
    EXPECT_EQ(ax.performAction(button, "AXPress"), 0);
    EXPECT_TRUE(waitForShelf([&] { return x.deleteRequested(second); })) << "asked to close";
    XDestroyWindow(x.display, second);
    XSync(x.display, False);
    EXPECT_TRUE(waitForShelf([&] { return windowsOf(ax).size() == 1; }));
    // The reference from before the window went must report that its element is gone, which is
    // another error than the unsupported attribute above.
    EXPECT_EQ(read(ax, windows[1], "AXTitle").error, AXError::invalidElement) << "a window that went";
}

TEST_F(DesktopAccessibilityTest, AWindowFilledWithAColourIsCapturedInThatColour) {
    ASSERT_TRUE(x.ready());
    const Window red = x.makeWindow(pid, "Red", 100, 100, 0xff0000);
    DesktopScreens screens;
    DesktopScreenCapture capture(screens, x.name());
    // Turns the asynchronous capture into a plain call: it runs events until an answer comes, and
    // after 10 seconds returns an error in its place. Callers therefore see a late answer and a
    // failed capture alike as not ok.
    const auto captureOnce = [&] {
        std::optional<Result<Bitmap>> answer;
        auto capturing = capture.captureWindow(std::uint32_t(red), 560, 120);
        capturing.onCompletion([&](const Result<Bitmap>& r) { answer = r; });
        waitForShelf([&] { return answer.has_value(); }, 10);
        return answer.value_or(Result<Bitmap>(Error("test", 1, "no answer")));
    };
    // The middle of the frame is the client's: openbox draws only the title bar and borders around it.
    const auto middleIsRed = [&](const Result<Bitmap>& image) {
        if (!image.ok() || image->width() != 560 || image->height() != 120) return false;
        // Four bytes to a pixel, with red first. Column 280 of row 60 in a 560 by 120 image starts
        // at byte (560 * 60 + 280) * 4 = 135520.
        const auto* p = image->pixels() + (std::size_t(image->width()) * 60 + 280) * 4;
        return p[0] == 255 && p[1] == 0 && p[2] == 0;
    };
    std::string last;
    // Captures again until the colour is right, since an early picture may show the window before
    // it is drawn. `last` keeps the size and colour, or the error, of the latest try for the
    // message.
    EXPECT_TRUE(waitForShelf([&] {
        const auto image = captureOnce();
        if (!image.ok()) last = image.error().localizedDescription();
        else {
            const auto* p = image->pixels() + (std::size_t(image->width()) * 60 + 280) * 4;
            last = std::to_string(image->width()) + "x" + std::to_string(image->height()) + " " + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
        }
        return middleIsRed(image);
    })) << "the window's own colour; last " << last;

    XIconifyWindow(x.display, red, DefaultScreen(x.display));
    XSync(x.display, False);
    EXPECT_TRUE(waitForShelf([&] { return !captureOnce().ok(); })) << "a minimised window has no pixels";
}

}
}
