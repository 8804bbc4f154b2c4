/*
 * Presses media keys through XTEST and checks whether they reach the tap or another X client that
 * grabbed them first. The tap is installed and run on a thread of its own; its handler stores
 * events under a mutex, and the test thread polls them. The other client must finish its grabs
 * before the tap is installed, because the server refuses a second client's grab of the same key.
 * A benchmark, skipped unless an environment variable is set, times a press up to the changed sink
 * volume.
 */
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Tests/Support/Desktop/Xlib.hpp"

#include "Platform/Desktop/DesktopAudioOutputs.hpp"
#include "Platform/Desktop/DesktopMediaKeyTap.hpp"
#include "Platform/Desktop/QtRunLoop.hpp"
#include "Tests/Support/Desktop/PrivatePulseServer.hpp"
#include "Tests/Support/Desktop/DisplayFixture.hpp"

using namespace tarnwick;
using namespace tarnwick::platform;

namespace {

// These are key symbols, which the server's keymap turns into key codes. A symbol the keymap lacks
// gives code 0, and the tests skip when that happens for volume-up.
constexpr KeySym raiseVolume = 0x1008FF13, lowerVolume = 0x1008FF11, mute = 0x1008FF12, brightnessUp = 0x1008FF02,
                 brightnessDown = 0x1008FF03;

// Another client of the display: it grabs keys first, and says which of them reached it.
struct OtherClient {
    Display* display = XOpenDisplay(tarnwick::test::privateDisplayName().c_str());
    ~OtherClient() {
        if (display) XCloseDisplay(display);
    }
    // AnyModifier takes the key whatever else is held, and the grab is made on each screen's root.
    // The XSync puts the grabs in force before returning, so a tap installed afterwards meets
    // them.
    void grab(std::initializer_list<KeySym> keys) {
        for (KeySym k : keys)
            for (int s = 0; s < ScreenCount(display); ++s)
                XGrabKey(display, XKeysymToKeycode(display, k), AnyModifier, RootWindow(display, s), False, GrabModeAsync, GrabModeAsync);
        XSync(display, False);
    }
    // Key presses that reached this client within `seconds`.
    std::vector<KeySym> pressesWithin(double seconds) {
        // Listens for the whole time even after a press has come, so an unexpected extra press
        // appears in the result too.
        std::vector<KeySym> seen;
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            // Xlib may already have read events into its own queue, where poll on the socket
            // cannot see them. The queue is therefore emptied before each wait of at most 20 ms.
            while (XPending(display)) {
                XEvent e;
                XNextEvent(display, &e);
                if (e.type == KeyPress) seen.push_back(XLookupKeysym(&e.xkey, 0));
            }
            pollfd fd { ConnectionNumber(display), POLLIN, 0 };
            poll(&fd, 1, 20);
        }
        return seen;
    }
    void press(KeySym key) {
        const KeyCode code = XKeysymToKeycode(display, key);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XSync(display, False);
    }
};

// A tap on its own thread, as the suppressor runs it, taking every key it is handed.
struct RunningTap {
    desktop::DesktopMediaKeyTap tap;
    std::shared_ptr<MediaKeyTap::Session> session;
    std::mutex mutex;
    std::vector<MediaKeyEvent> events;
    std::thread thread;
    std::atomic<bool> ready { false };

    RunningTap() {
        // Started in the constructor's body, when all members are initialised, including the ready
        // flag that is declared after the thread.
        thread = std::thread([this] {
            MediaKeyTap::Handler handler;
            handler.onEvent = [this](const MediaKeyEvent& e) {
                std::lock_guard lock(mutex);
                events.push_back(e);
                return true;
            };
            auto s = tap.install(std::move(handler));
            {
                std::lock_guard lock(mutex);
                session = s;
            }
            // Set after the session is stored, so the constructor returns with the session's final
            // value, null if the tap was refused. The session's run may not have begun by then.
            ready = true;
            if (s) s->run();
        });
        while (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~RunningTap() {
        // Has to come before the join, which waits for the session's run to return. A refused tap
        // has no session, and its thread ends by itself.
        if (session) session->stop();
        thread.join();
    }
    std::vector<std::int32_t> codes() {
        std::lock_guard lock(mutex);
        std::vector<std::int32_t> c;
        // Releases are left out, so one press and release counts once.
        for (const auto& e : events)
            if (e.keyState == MediaKeyEvent::down) c.push_back(e.keyCode);
        return c;
    }
    // Waits up to five seconds for at least this many presses; callers compare the codes
    // afterwards to rule out extra ones.
    bool sees(std::size_t count) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (codes().size() < count && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return codes().size() >= count;
    }
};

class DesktopMediaKeyTapTest : public ::testing::Test {
protected:
    DesktopMediaKeyTapTest() { test::guiApplication(); }
};

TEST_F(DesktopMediaKeyTapTest, KeysAnotherClientHoldsStayWithItAndTheRestAreOurs) {
    OtherClient daemon;
    ASSERT_TRUE(daemon.display);
    if (!XKeysymToKeycode(daemon.display, raiseVolume)) GTEST_SKIP() << "the keymap has no media keys";
    // Done before the tap exists, so its attempt on the two brightness keys fails while the other
    // keys remain free. The session below must still be given.
    daemon.grab({ brightnessUp, brightnessDown });
    RunningTap tap;
    ASSERT_TRUE(tap.session);

    OtherClient keyboard;
    keyboard.press(raiseVolume);
    ASSERT_TRUE(tap.sees(1));
    EXPECT_EQ(tap.codes(), std::vector<std::int32_t> { MediaKeyEvent::soundUp });
    keyboard.press(brightnessUp);
    EXPECT_EQ(daemon.pressesWithin(0.5), std::vector<KeySym> { brightnessUp });
    keyboard.press(mute);
    ASSERT_TRUE(tap.sees(2));
    // The brightness press between the two is missing from the list, so the tap did not receive it
    // as well.
    EXPECT_EQ(tap.codes(), (std::vector<std::int32_t> { MediaKeyEvent::soundUp, MediaKeyEvent::mute }));
}

TEST_F(DesktopMediaKeyTapTest, WithEveryKeyTakenTheTapIsRefused) {
    OtherClient daemon;
    ASSERT_TRUE(daemon.display);
    if (!XKeysymToKeycode(daemon.display, raiseVolume)) GTEST_SKIP() << "the keymap has no media keys";
    daemon.grab({ raiseVolume, lowerVolume, mute, brightnessUp, brightnessDown });
    RunningTap tap;
    // With no key left to grab, install gives no session, and the press below still reaches the
    // client that holds the key.
    EXPECT_FALSE(tap.session);
    OtherClient keyboard;
    keyboard.press(lowerVolume);
    EXPECT_EQ(daemon.pressesWithin(0.5), std::vector<KeySym> { lowerVolume });
}

// Outside CI (TARNWICK_BENCH=1): from an XTEST volume-up press to the sink's changed volume, through the
// tap thread, the main loop and libpulse, on a private server. Prints the median of 20 presses.
TEST_F(DesktopMediaKeyTapTest, VolumeUpPressToChangedSinkVolume) {
    if (!std::getenv("TARNWICK_BENCH")) GTEST_SKIP() << "a benchmark: set TARNWICK_BENCH=1";
    test::PrivatePulseServer server;
    if (server.address().empty()) GTEST_SKIP() << server.why();
    desktop::QtRunLoop loop;
    desktop::DesktopAudioOutputs outputs(loop);
    ASSERT_TRUE(test::waitForEvents([&] { return outputs.defaultDevice().has_value(); }));
    const std::uint32_t sink = *outputs.defaultDevice();
    desktop::DesktopMediaKeyTap tap;
    std::shared_ptr<MediaKeyTap::Session> session;
    std::atomic<bool> ready { false };
    std::thread thread([&] {
        MediaKeyTap::Handler handler;
        handler.onEvent = [&](const MediaKeyEvent& e) {
            // The handler runs on the tap's thread, so it posts the volume change to the main loop
            // instead of touching the outputs from here.
            if (e.keyCode == MediaKeyEvent::soundUp && e.keyState == MediaKeyEvent::down)
                loop.post([&] { outputs.setVolume(sink, std::min(1.0f, outputs.volume(sink).value + 0.0625f)); });
            return true;
        };
        session = tap.install(std::move(handler));
        ready = true;
        if (session) session->run();
    });
    while (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(session);
    OtherClient keyboard;
    std::vector<double> millis;
    for (int i = 0; i < 20; ++i) {
        // Each round starts from the same volume, and the clock starts only once that volume is
        // reported back, so the reset is not timed.
        outputs.setVolume(sink, 0.5f);
        ASSERT_TRUE(test::waitForEvents([&] { return outputs.volume(sink).value == 0.5f; }));
        const auto start = std::chrono::steady_clock::now();
        keyboard.press(raiseVolume);
        // 0.5 + 0.0625 is exactly 0.5625 in binary floating point, so an equality test is enough.
        ASSERT_TRUE(test::waitForEvents([&] { return outputs.volume(sink).value == 0.5625f; }));
        millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    session->stop();
    thread.join();
    // Sorting puts the shortest and longest times at the ends, and the median of 20 values is the
    // mean of those at indexes 9 and 10.
    std::sort(millis.begin(), millis.end());
    std::printf("volume-up press to sink volume: median %.2f ms (min %.2f, max %.2f, 20 presses)\n",
                (millis[9] + millis[10]) / 2, millis.front(), millis.back());
}

}
