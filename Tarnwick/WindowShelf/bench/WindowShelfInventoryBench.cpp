// Times one batch inventory of ten windows of one application through the desktop's accessibility (the
// window manager's lists on the X display in DISPLAY, which a window manager must manage). The running
// applications come from the simulated workspace; the windows are made here under its process.
// Not part of CI: scripts/bench-window-shelf builds it in the release preset.
//   tarnwick-window-shelf-bench [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Desktop/DesktopAccessibility.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/WindowShelf/WindowShelfAXDriver.hpp"
// Last: Xlib's macros clash with the project's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace tarnwick;

namespace {

// Counts the windows on the window manager's own client list whose process property equals pid, so
// a window counts only once it is managed, not when it is created. A missing or unreadable list
// gives 0.
int managedWindows(Display* d, long pid) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    int mine = 0;
    XSync(d, False);
    if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_CLIENT_LIST", False), 0, 4096, False, XA_WINDOW, &actual, &format,
                           &count, &after, &data)
            == Success
        && data) {
        // Xlib hands back format 32 properties as an array of C longs, even where a long has 64
        // bits, so the data is read as unsigned long and not as a 32-bit type.
        const auto* windows = reinterpret_cast<unsigned long*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            unsigned char* p = nullptr;
            unsigned long n = 0;
            if (XGetWindowProperty(d, windows[i], XInternAtom(d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &actual, &format, &n,
                                   &after, &p)
                    == Success
                && p) {
                if (n == 1 && long(*reinterpret_cast<unsigned long*>(p)) == pid) ++mine;
                XFree(p);
            }
        }
        XFree(data);
    }
    return mine;
}

}

int main(int argc, char** argv) {
    // With no argument there are 50 runs. Text that is not a number makes atoi give 0, which is
    // raised to 1, so the list of times is never empty when it is indexed below.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "bench: no X display\n");
        return 1;
    }
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    const auto app = sim.workspace.launch(platform::sim::AppSpec::named("Terminal", "org.example.terminal"));
    const long pid = app->processIdentifier();
    for (int i = 0; i < 10; ++i) {
        const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 40 + 30 * i, 40 + 20 * i, 400, 300, 0, 0, 0x336699);
        XStoreName(d, w, ("Window " + std::to_string(i + 1)).c_str());
        // This property ties each real window to the simulated application's process. The value is
        // passed as a long because Xlib reads format 32 data in longs.
        XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
        XMapWindow(d, w);
    }
    // Managing is asynchronous, so the list is polled up to 200 times with 50 ms between, about 10
    // s in all, before the bench gives up.
    for (int attempt = 0; attempt < 200 && managedWindows(d, pid) < 10; ++attempt) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (managedWindows(d, pid) < 10) {
        std::fprintf(stderr, "bench: the window manager manages %d of the 10 windows\n", managedWindows(d, pid));
        return 1;
    }
    // From here the accessibility side reads the real desktop, while the workspace that knows the
    // running application stays simulated.
    sim.services().accessibility = std::make_shared<platform::desktop::DesktopAccessibility>();
    auto context = WindowShelfAXDriver::currentContext();
    context.isTrusted = true;
    CancellationToken token;
    std::vector<double> seconds;
    std::size_t listed = 0;
    // The bound is inclusive, so there is one more pass than runs: 50 runs make 51 calls and 50
    // kept times.
    for (int i = 0; i <= runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        const auto result = WindowShelfAXDriver::batchInventory("org.example.terminal", {}, context, token);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        listed = result.windows.size();
        if (i > 0) seconds.push_back(s);  // the first opens the reading connection
    }
    std::sort(seconds.begin(), seconds.end());
    // After the sort the middle index gives the median. With an even number it is the upper of the
    // two middle times: for 50 runs, index 25, the 26th fastest.
    std::printf("windows listed %zu, runs %d: median %.2f ms, fastest %.2f ms, slowest %.2f ms\n", listed, runs,
                seconds[seconds.size() / 2] * 1000, seconds.front() * 1000, seconds.back() * 1000);
    XCloseDisplay(d);
    // Only the last pass's number of windows is kept, and the exit code fails unless it is ten, so
    // times taken over an incomplete list do not pass for a good run.
    return listed == 10 ? 0 : 1;
}
