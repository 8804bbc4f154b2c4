/*
 * Types keys over one X connection and checks what the raw key monitor reports over its own, while
 * a third connection holds the keyboard grab. The monitor's callback appends to `presses`, and the
 * test waits for that list to reach a given length before reading an entry, so an index is a place
 * in typing order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tests/Support/Desktop/Xlib.hpp"

#include "Platform/Desktop/DesktopRawKeyMonitor.hpp"
#include "Platform/Desktop/QtRunLoop.hpp"
#include "Tests/Support/Desktop/DisplayFixture.hpp"

using namespace tarnwick;
using namespace tarnwick::platform;

namespace {

// A client that types through XTEST, and one that holds the keyboard as a screen locker does.
struct RawKeyTypist {
    Display* display = XOpenDisplay(test::privateDisplayName().c_str());
    ~RawKeyTypist() {
        if (display) XCloseDisplay(display);
    }
    // XSync returns once the server has handled the event, so a key sent here comes before
    // anything another connection sends afterwards.
    void key(KeySym sym, bool down) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, sym), down, CurrentTime);
        XSync(display, False);
    }
    void tap(KeySym sym) {
        key(sym, true);
        key(sym, false);
    }
};

class DesktopRawKeyMonitorTest : public ::testing::Test {
protected:
    DesktopRawKeyMonitorTest() { test::guiApplication(); }
    // `count` is the total since the test began, as `presses` is never cleared.
    bool waitForPresses(std::size_t count) {
        return test::waitForEvents([&] { return presses.size() >= count; }, 20);
    }
    desktop::QtRunLoop loop;
    desktop::DesktopRawKeyMonitor monitor { test::privateDisplayName() };
    std::vector<RawKeyDown> presses;
    RawKeyTypist typist;
};

TEST_F(DesktopRawKeyMonitorTest, SeesKeysWhileAnotherClientGrabsTheKeyboardAndOnlyWhileEnabled) {
    ASSERT_NE(typist.display, nullptr);
    ASSERT_TRUE(monitor.canListen());
    ASSERT_TRUE(monitor.install([&](const RawKeyDown& key) { presses.push_back(key); }));
    EXPECT_FALSE(monitor.isEnabled());

    // An active grab sends ordinary key events to the grabbing client alone, so the monitor has to
    // get its presses some other way.
    RawKeyTypist locker;
    ASSERT_EQ(XGrabKeyboard(locker.display, DefaultRootWindow(locker.display), False, GrabModeAsync, GrabModeAsync,
                            CurrentTime), GrabSuccess);
    XSync(locker.display, False);

    // Not enabled: nothing is read. The first press seen is the one after enabling.
    typist.tap(XK_b);
    monitor.setEnabled(true);
    typist.tap(XK_space);
    ASSERT_TRUE(waitForPresses(1));
    // 49 is space and, at the end, 0 is the letter A. These are not X keycodes, which start at 8.
    EXPECT_EQ(presses[0].keyCode, 49);
    EXPECT_FALSE(presses[0].isRepeat);
    EXPECT_EQ(presses[0].modifierFlags, 0u);

    // Shift held, then a key that goes down again without coming up.
    typist.key(XK_Shift_L, true);
    typist.tap(XK_space);
    typist.key(XK_Shift_L, false);
    typist.key(XK_space, true);
    typist.key(XK_space, true);
    typist.key(XK_space, false);
    // The first space, Shift, space under Shift, then two downs of space make five; releases add
    // nothing.
    ASSERT_TRUE(waitForPresses(5));
    EXPECT_EQ(presses[1].modifierFlags, 0u) << "the Shift key itself";
    EXPECT_EQ(presses[2].keyCode, 49);
    // Bit 17 marks Shift on the key typed while it is held.
    EXPECT_NE(presses[2].modifierFlags & (1u << 17), 0u);
    EXPECT_FALSE(presses[3].isRepeat);
    EXPECT_EQ(presses[3].modifierFlags, 0u);
    // A second down with no release between is a repeat. Entry 2 was released, so entry 3 is a
    // fresh press.
    EXPECT_TRUE(presses[4].isRepeat);

    // B is typed in the gap and A after it: a press kept back and delivered on enabling would put
    // B in entry 5.
    monitor.setEnabled(false);
    typist.tap(XK_b);
    monitor.setEnabled(true);
    typist.tap(XK_a);
    ASSERT_TRUE(waitForPresses(6));
    EXPECT_EQ(presses[5].keyCode, 0) << "the key typed while disabled was never seen";
    XUngrabKeyboard(locker.display, CurrentTime);
    XSync(locker.display, False);

    monitor.remove();
    EXPECT_FALSE(monitor.isInstalled());
}

}
