// The sampler against the desktop's screen capture on a private X server, with and without a compositing
// manager. Time here is the real loop's: the waits are bounded, nothing sleeps.
#include <algorithm>
#include <chrono>
#include <memory>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include "Foundation/Process.hpp"
#include "Platform/Desktop/DesktopEvents.hpp"
#include "Platform/Desktop/DesktopScreenCapture.hpp"
#include "Platform/Desktop/DesktopScreens.hpp"
#include "Platform/Desktop/DesktopSystem.hpp"
#include "Platform/Desktop/DesktopWorkspace.hpp"
#include "Platform/Desktop/QtRunLoop.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Presentation/AdaptiveIslandOpacity.hpp"
#include "Platform/Desktop/X11.hpp"
#include "Tests/Support/Desktop/DisplayFixture.hpp"
// Last, and without the macros that clash with the names above.
#include "Tests/Support/Desktop/Xlib.hpp"
#include <unistd.h>
#undef Status
#undef None
#undef Bool

namespace tarnwick {
namespace {

using Availability = AdaptiveIslandOpacity::Availability;
namespace desktop = platform::desktop;

// A window of this process, as the island's panels are, away from where the island samples: the capture
// needs this application among the screen's to leave it out.
struct OwnWindow {
    Display* d { platform::desktop::x11::display() };
    Window w { 0 };
    OwnWindow() {
        w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 700, 60, 40, 0, 0, 0x00ff00);
        XSetWindowAttributes a;
        // XCreateSimpleWindow takes no attributes, so the flag is set afterwards, but still before
        // mapping: a window manager looks at it when the window is mapped.
        a.override_redirect = True;
        XChangeWindowAttributes(d, w, CWOverrideRedirect, &a);
        // Xlib reads format 32 property data as an array of longs, even where a long has 64 bits,
        // so the process id is widened first; passing the address of a plain pid_t would read past
        // it.
        const unsigned long pid = getpid();
        XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
        XMapRaised(d, w);
        // Waits until the server has handled the requests, so the window is there before the test
        // goes on.
        XSync(d, False);
    }
    ~OwnWindow() {
        XDestroyWindow(d, w);
        XSync(d, False);
    }
};

class DesktopSampling : public ::testing::Test {
protected:
    // Members are constructed in the order they are declared, so this one makes the GUI
    // application exist before the loop, screens and events below. Keep it first.
    struct Application {
        Application() { test::guiApplication(); }
    } application;
    desktop::QtRunLoop loop;
    desktop::DesktopScreens screens;
    desktop::DesktopEvents events { screens };
    platform::Services services;
    platform::Services* previous { nullptr };

    // Installs the desktop services before a test body can make its sampler, and keeps what was
    // installed before. The destructor puts that back, so the global pointer does not outlive the
    // services member it points to.
    DesktopSampling() {
        services.permissions = std::make_shared<desktop::DesktopPermissions>(events);
        services.workspace = std::make_shared<desktop::DesktopWorkspace>(loop, test::privateDisplayName());
        services.screenCapture = std::make_shared<desktop::DesktopScreenCapture>(screens, test::privateDisplayName());
        previous = platform::Services::install(&services);
    }
    ~DesktopSampling() override { platform::Services::install(previous); }

    // The limit is in seconds, compared with a clock in milliseconds: 5 allows 5000. The condition
    // is tested before the clock, so one that already holds succeeds without running an event, and
    // the limit is looked at only between turns of the loop.
    bool waitFor(const std::function<bool()>& done, double limit) {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > limit * 1000) return false;
            test::runEventsOnce();
        }
        return true;
    }
    // The caller owns the process and keeps the pointer for as long as it needs the program.
    // DISPLAY is set before the start so the program opens on the private server. The check is an
    // EXPECT because gtest's ASSERT cannot be used in a function that returns a value.
    std::unique_ptr<Process> start(const char* program, std::vector<std::string> arguments) {
        auto p = std::make_unique<Process>(program, std::move(arguments), loop);
        p->environment.set("DISPLAY", test::privateDisplayName());
        EXPECT_TRUE(p->start().ok()) << program;
        return p;
    }
    // The island over the top middle of the main display, in global coordinates, drawn dark.
    AdaptiveIslandOpacity::Target target() const {
        const auto main = screens.screens().front();
        AdaptiveIslandOpacity::Target t;
        t.displayID = main.displayID;
        t.screenFrame = main.frame;
        // The y axis points up here, so the top edge is maxY. On a display 1000 wide with maxY
        // 800, the island spans x 300 to 700 and y 640 to 800.
        t.islandFrame = { main.frame.midX() - 200, main.frame.maxY() - 160, 400, 160 };
        t.baseline = 0.3;
        t.isDark = true;
        return t;
    }
};

TEST_F(DesktopSampling, WithoutACompositingManagerTheSamplerTurnsUnavailableAfterTwoSamples) {
    AdaptiveIslandOpacity sampler;
    sampler.updateTarget(target());
    // Stops at the first failure, while the second is still seconds away; the next check relies on
    // that gap to see the state between the two.
    ASSERT_TRUE(waitFor([&] { return sampler.failures() == 1; }, 5));
    EXPECT_EQ(sampler.availability.get(), Availability::inactive) << "one failure changes nothing";
    ASSERT_TRUE(waitFor([&] { return sampler.availability.get() == Availability::unavailable; }, 8)) << "4 s later, the second";
    EXPECT_EQ(sampler.progress.get(), 0) << "the island keeps the user's own opacity";
    sampler.stop();
}

TEST_F(DesktopSampling, UnderACompositingManagerProgressRisesOverABusyWindowAndFallsOverACalmOne) {
    auto manager = start("/usr/bin/xcompmgr", {});
    const Rect island = target().islandFrame;
    // The window is wider than the island by 20 on either side and 40 taller, so the island's
    // whole frame lies over it. With the island at x 440 to 840, the window spans 420 to 860. X
    // geometry counts y downward, so +0 is the top edge.
    const int x = int(island.minX()) - 20;
    const std::string geometry = "440x200+" + std::to_string(x) + "+0";
    // Black strokes on white: busy and bright behind a dark island.
    auto busy = start("/usr/bin/xlogo", { "-geometry", geometry });
    OwnWindow own;
    AdaptiveIslandOpacity sampler;
    sampler.updateTarget(target());
    // Both conditions are awaited together, since sampling can begin before progress has climbed.
    // 0.8 is far above the baseline of 0.3, so the baseline alone cannot satisfy it.
    ASSERT_TRUE(waitFor([&] { return sampler.availability.get() == Availability::sampling && sampler.progress.get() > 0.8; }, 15))
        << int(sampler.availability.get()) << " " << sampler.progress.get();

    // A black window over it: calm, so the opacity falls back to the user's own after its hold.
    auto calm = start("/usr/bin/xlogo", { "-bg", "black", "-fg", "black", "-geometry", geometry });
    // The busy window still runs underneath; the calm one has the same geometry and hides it. The
    // long limit leaves time for the hold and the fall after it, and 0.35 sits just above the
    // baseline.
    ASSERT_TRUE(waitFor([&] { return sampler.progress.get() < 0.35; }, 25)) << sampler.progress.get();
    EXPECT_EQ(sampler.availability.get(), Availability::sampling);
    // The baseline is also the floor: progress comes to rest on the user's opacity and does not
    // drop to zero.
    EXPECT_GE(sampler.progress.get(), 0.3);
    sampler.stop();
}

// Outside CI: the time of one sample (capture and analysis) over a busy window, median of 15.
TEST_F(DesktopSampling, DISABLED_OneSampleTakes) {
    auto manager = start("/usr/bin/xcompmgr", {});
    auto busy = start("/usr/bin/xlogo", { "-geometry", "1000x400+200+0" });
    OwnWindow own;
    auto& capture = *services.screenCapture;
    const auto main = screens.screens().front();
    // A condition that never holds turns the wait into 1.5 seconds of running the loop, time for
    // the manager and the window to come up. The false it returns is expected and ignored.
    waitFor([] { return false; }, 1.5);
    // The answer may arrive in a later turn of the loop, so the optional tells "not yet" from an
    // answer, even a failed one.
    std::optional<Result<platform::ShareableContent>> content;
    capture.shareableContent(false, true).onCompletion([&](const auto& c) { content.emplace(c); });
    ASSERT_TRUE(waitFor([&] { return content.has_value(); }, 5));
    const auto filter = capture.makeFilter({ main.displayID, main.frame }, {});
    ASSERT_TRUE(filter.ok());
    // The second rectangle stands for a companion below the island: it runs from maxY - 400 to
    // maxY - 180, leaving a gap of 20 under the island's lower edge at maxY - 160.
    const auto region = *AdaptiveOpacityPolicy::captureRegion({ target().islandFrame, { main.frame.midX() - 300, main.frame.maxY() - 400, 600, 220 } },
                                                                main.frame);
    for (const bool companions : { false, true }) {
        // Both passes capture the same source rectangle; the flag changes only how many pixels it
        // is scaled to.
        const Size pixels = AdaptiveOpacityPolicy::captureSize(region.sourceRect, companions);
        std::vector<double> times;
        for (int i = 0; i < 15; ++i) {
            // The clock covers the request, the loop turns until the image arrives, and the
            // analysis.
            const auto began = std::chrono::steady_clock::now();
            std::optional<Result<platform::Bitmap>> image;
            capture.captureImage(*filter, { region.sourceRect, int(pixels.width), int(pixels.height) }).onCompletion([&](const auto& r) { image.emplace(r); });
            ASSERT_TRUE(waitFor([&] { return image.has_value(); }, 5));
            ASSERT_TRUE(image->ok());
            const auto score = AdaptiveOpacityAnalysis::analyze(**image, region.pixelRects(pixels.width, pixels.height), true);
            ASSERT_TRUE(score);
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count());
        }
        // Sorting puts the median of the 15 times at index 7, with seven on either side, and the
        // extremes at the ends.
        std::sort(times.begin(), times.end());
        std::printf("one sample at %d x %d pixels: median %.2f ms (min %.2f, max %.2f)\n", int(pixels.width), int(pixels.height), times[7],
                    times.front(), times.back());
    }
}

}
}
