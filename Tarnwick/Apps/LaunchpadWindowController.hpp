#pragma once
#include <functional>
#include <memory>
#include <optional>

#include "Foundation/Cancellable.hpp"
#include "Foundation/Geometry.hpp"

namespace tarnwick {

class LaunchpadModel;
namespace ui {
class Root;
}
namespace platform {
class Event;
class Panel;
struct Screen;
}

// The launchpad's two windows over the whole screen, a backdrop below the dock's level and the launchpad
// window at the shielding level, and the showing and hiding of both with their fades. Every show reloads
// the model and puts a fresh launchpad view in the window; the window and the backdrop are made once.
// Main thread only.
class LaunchpadWindowController {
public:
    // What the shell gives the launchpad: the islands' hiding, and the swipe pager's page steps.
    struct Hooks {
        std::function<void(bool hidden)> setIslandsHidden;
        // A scroll event's page step: -1 back, +1 on, 0 none.
        std::function<int(const platform::Event&)> scrollPageStep;
        // Ends the swipe pager's gesture (latch and sum), as a removed monitor does.
        std::function<void()> resetScrollPaging;
    };

    static constexpr double dockMagnificationBuffer = 80;
    static constexpr double fadeInDuration = 0.26;
    static constexpr double fadeOutDuration = 0.22;
    // Auto-hidden dock plus auto-hidden menu bar: kept as state, as nothing here applies them.
    static constexpr unsigned launchpadPresentationOptions = 5;

    static LaunchpadWindowController& shared();
    // None: a model over the standard defaults and the installed application entries.
    explicit LaunchpadWindowController(std::shared_ptr<LaunchpadModel> model = nullptr);
    ~LaunchpadWindowController();
    LaunchpadWindowController(const LaunchpadWindowController&) = delete;
    LaunchpadWindowController& operator=(const LaunchpadWindowController&) = delete;

    static Hooks& hooks();

    void show();
    void hide();
    // A click on the backdrop where the launchpad's window draws nothing.
    void backdropTapped();
    // Hides a visible launchpad, else shows it: the hot key's and the tile action's one rule.
    void toggle();
    bool hasWindow() const { return bool(m_window); }
    // Also while its fade-out runs, and while the first showing waits for the applications.
    bool isWindowVisible() const;

    LaunchpadModel& model() { return *m_model; }
    const std::shared_ptr<platform::Panel>& window() const { return m_window; }
    const std::shared_ptr<platform::Panel>& backdropWindow() const { return m_backdrop; }
    bool hasKeyMonitor() const { return m_keyMonitor.isActive(); }
    // The application's presentation options, and those saved at show for the hide to put back.
    unsigned presentationOptions() const { return m_presentationOptions; }
    std::optional<unsigned> savedPresentationOptions() const { return m_savedPresentationOptions; }

    // The key monitor's answer to an event: whether it is swallowed.
    bool handleMonitoredEvent(const platform::Event& event);

    // The backdrop's and the launchpad window's frames on a screen (none: 1440 × 900 at the origin).
    static Rect backdropFrame(const std::optional<platform::Screen>& screen);
    static Rect launchpadFrame(const std::optional<platform::Screen>& screen);
    // Below the dock's level (20).
    static constexpr int backdropLevel = 19;

private:
    void present();
    void removeKeyMonitor();
    void installKeyMonitor();
    void watchWhileShown();
    bool editsText() const;

    std::shared_ptr<LaunchpadModel> m_model;
    std::shared_ptr<platform::Panel> m_window;
    std::shared_ptr<platform::Panel> m_backdrop;
    std::shared_ptr<ui::Root> m_root;
    std::shared_ptr<ui::Root> m_backdropRoot;
    Cancellable m_keyMonitor;
    Cancellable m_keyWatch;
    Cancellable m_lockWatch;
    Cancellable m_firstDiscoveryWatch;
    bool m_waitingForApps { false };
    bool m_wasKey { false };
    unsigned m_presentationOptions { 0 };
    std::optional<unsigned> m_savedPresentationOptions;
    std::shared_ptr<LaunchpadWindowController*> m_alive;
};

}
