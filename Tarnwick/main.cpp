// Process entry: the low-power daemon or the application.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "Foundation/Logger.hpp"
#include "Foundation/PosixRunLoop.hpp"
#include "Foundation/SignalSource.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Platform/Canvas.hpp"
#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Platform/Path.hpp"
#include "Platform/PanelContent.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Shell/IslandController.hpp"
#include "Tarnwick/Shell/IslandPanel.hpp"
#include "Tarnwick/Shell/TarnwickApp.hpp"

using namespace tarnwick;

namespace {

// Draws every display with the island panels over it, as the window server would show them, into a PNG.
bool writeSnapshot(const std::filesystem::path& file) {
    const auto screens = platform::Services::current().screens->screens();
    if (screens.empty()) return false;
    Rect all = screens.front().frame;
    for (const auto& s : screens) all = all.united(s.frame);
    platform::desktop::QPainterCanvas canvas(all.size, 1, { 0.12, 0.14, 0.18, 1 });
    for (const auto& s : screens) {
        const Rect r { s.frame.minX() - all.minX(), all.maxY() - s.frame.maxY(), s.frame.width(), s.frame.height() };
        canvas.fill(platform::Path::rect(r), platform::Color { 0.30, 0.42, 0.58, 1 });
        const Rect bar { r.minX(), r.minY(), r.width(), s.frame.maxY() - s.visibleFrame.maxY() };
        canvas.fill(platform::Path::rect(bar), platform::Color { 0.85, 0.87, 0.9, 1 });
    }
    for (const auto& sp : IslandController::shared().screenPanels()) {
        auto& window = sp.panel->window();
        if (!window.isVisible() || window.alphaValue() <= 0 || !window.content()) continue;
        const Rect f = window.frame();
        window.content()->layout(f.size);
        canvas.save();
        canvas.translate(f.minX() - all.minX(), all.maxY() - f.maxY());
        window.content()->draw(canvas);
        canvas.restore();
    }
    return canvas.writePng(file);
}

}

int main(int argc, char** argv) {
    if (isLowPowerHelperInvocation(argc, argv)) {
        // The daemon serves the Low Power Mode switch; it joins with the power work and ends at once until then.
        Logger("com.tarnwick.power", "low-power-helper").notice("Low-power helper has nothing to serve yet");
        return 0;
    }
    std::optional<std::filesystem::path> snapshot;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--snapshot") == 0) snapshot = argv[i + 1];

    PosixRunLoop loop;
    // No desktop services bundle is installed yet: the app runs on the simulated machine (one plain display).
    platform::sim::SimMachine machine(loop);

    runStartupMigrations(UserDefaults::standard());
    cleanLaunchEnvironment();

    SignalSource stopSignals(loop, { SIGINT, SIGTERM }, [&](int) { loop.stop(); });
    TarnwickApp app(loop, [&] { loop.stop(); });
    if (snapshot) {
        MainQueue(loop).after(0.5, [&] {
            const bool written = writeSnapshot(*snapshot);
            std::fprintf(stderr, written ? "Snapshot written to %s\n" : "Snapshot failed: %s\n", snapshot->c_str());
            loop.stop();
        }).detach();
    }
    loop.run();
    app.applicationWillTerminate();
    return 0;
}
