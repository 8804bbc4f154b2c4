#pragma once
#include <memory>

#include "Platform/Services.hpp"

class QGuiApplication;

namespace tarnwick {
class RunLoop;
class SignalSource;
}

namespace tarnwick::platform {
class TextShaper;
}

namespace tarnwick::platform::desktop {

class QtRunLoop;

// The Desktop bundle: the services this machine has, each real (X11 through Qt, procfs, D-Bus), and the
// simulated ones in their empty state where Linux has no equivalent yet. Needs a QGuiApplication on X11.
Services makeServices(QtRunLoop& loop);

// The app on the desktop: a QGuiApplication on X11, the Qt loop as the main run loop and the Desktop
// bundle installed as Services::current(), for the object's lifetime.
class DesktopApplication {
public:
    DesktopApplication(int& argc, char** argv);
    ~DesktopApplication();
    // Blocks from this size on (whole panels' images and their blurs) are mapped on their own, and free memory
    // past this much at the heap's top goes back. Measured with the first run's welcome and the openings: at
    // 128 KiB each transient blur of an animation was a fresh mapping and openings lost frames.
    static constexpr int largeBlockBytes = 1 << 20;
    // Sets the allocator's thresholds to that size, as the app draws with them (benchmarks that draw without the app).
    static void fixAllocatorThresholds();
    DesktopApplication(const DesktopApplication&) = delete;
    DesktopApplication& operator=(const DesktopApplication&) = delete;

    QtRunLoop& loop() { return *m_loop; }
    Services& services() { return m_services; }
    const TextShaper& textShaper() const { return *m_shaper; }

    // Runs the loop until SIGINT, SIGTERM or the loop's stop(); the process's exit status.
    int run();

private:
    std::unique_ptr<QGuiApplication> m_app;
    std::unique_ptr<QtRunLoop> m_loop;
    std::unique_ptr<TextShaper> m_shaper;
    Services m_services;
    Services* m_previous { nullptr };
    std::unique_ptr<SignalSource> m_signals;
};

}
