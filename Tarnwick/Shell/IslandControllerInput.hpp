#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "Foundation/Cancellable.hpp"
#include "Foundation/Geometry.hpp"
#include "Foundation/RunLoop.hpp"
#include "Tarnwick/Presentation/SwipePager.hpp"

namespace tarnwick::platform {
class Menu;
}

namespace tarnwick {

class IslandPresentation;

// The pointer tick's clock: ticks on a fixed grid from its start (every `interval`, as a repeating timer
// would), that can rest and later resume at the next grid point, so a resumed tick falls where a timer that
// never stopped would have put it.
class PointerTickSchedule {
public:
    PointerTickSchedule() = default;
    PointerTickSchedule(const PointerTickSchedule&) = delete;
    PointerTickSchedule& operator=(const PointerTickSchedule&) = delete;
    ~PointerTickSchedule() { stop(); }

    // The first tick comes one interval from now.
    void start(double interval, double tolerance, std::function<void()> tick);
    void stop();
    // No tick until resume().
    void rest();
    // Called by the tick itself: no next tick until resume().
    void restAfterTick() { m_restAfterTick = true; }
    // Resumes at the next grid point after now; nothing when running or never started.
    void resume();
    bool isRunning() const { return m_armed != 0; }
    bool isStarted() const { return m_loop != nullptr; }

private:
    void arm(std::uint64_t index);
    RunLoop* m_loop { nullptr };
    std::weak_ptr<const void> m_loopLifetime;
    double m_origin { 0 };
    double m_interval { 0.05 };
    double m_tolerance { 0 };
    RunLoop::Id m_armed { 0 };
    std::uint64_t m_next { 0 };
    bool m_restAfterTick { false };
    std::function<void()> m_tick;
    std::shared_ptr<PointerTickSchedule*> m_alive;
};

// What the pointer tick keeps between ticks, and what tells it something changed.
struct IslandControllerPointer {
    PointerTickSchedule schedule;
    bool wasPointerAtNotch { false };
    // The sample of the last tick that worked.
    struct Sample {
        Point location;
        unsigned buttons { 0 };
        bool operator==(const Sample&) const = default;
    };
    std::optional<Sample> lastSample;
    // Something the tick reads announced a change since the last tick that worked.
    bool needsTick { true };
    // A deadline the tick itself checks (a hover dwell, an edge dwell, a dock's idle dismissal) is pending.
    bool deadlinePending { false };
    // Tests: every tick works and the clock never rests, as a plain repeating timer.
    bool alwaysWorks { false };
    std::uint64_t workingTicks { 0 };
    std::uint64_t restingTicks { 0 };
    std::vector<Cancellable> changeObservers;
    std::vector<Cancellable> panelObservers;
};

// A press that began inside a primary dock and waits for its release.
struct PrimaryDockPress {
    std::weak_ptr<IslandPresentation> presentation;
    std::uint64_t revision { 0 };
    std::int64_t windowNumber { 0 };
};

// The docks' menus and presses.
struct IslandControllerDocks {
    CancellableSet dockMenuCancellables;
    std::shared_ptr<platform::Menu> trackedDockMenu;
    std::weak_ptr<IslandPresentation> dockMenuPresentation;
    std::map<int, PrimaryDockPress> primaryDockPresses;
};

// The event monitors and the pagers they feed.
struct IslandControllerMonitors {
    Cancellable paneSwipeMonitor;
    Cancellable pageCycleMonitor;
    Cancellable clickAwayLocalMonitor;
    Cancellable clickAwayGlobalMonitor;
    SwipePager paneSwipePager;
    SwipePager carouselSwipePager;
    // Header presses begun by the header's own handling, ended by their release.
    std::map<int, std::weak_ptr<IslandPresentation>> headerPresses;
};

}
