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
#include "Foundation/TickSchedule.hpp"
#include "Tarnwick/Presentation/SwipePager.hpp"

namespace tarnwick::platform {
class Menu;
}

namespace tarnwick {

class IslandPresentation;

// What the pointer tick keeps between ticks, and what tells it something changed.
struct IslandControllerPointer {
    TickSchedule schedule;
    bool wasPointerAtNotch { false };
    // The sample of the last tick that worked.
    struct Sample {
        Point location;
        unsigned buttons { 0 };
        bool operator==(const Sample&) const = default;
    };
    std::optional<Sample> lastSample;
    // Per display: where the pointer last stood over the open island's own places. Until it moves from
    // there it has not left, even when the island's size changed under it.
    std::map<std::uint32_t, Point> stillOverIslandAt;
    // Something the tick reads announced a change since the last tick that worked.
    bool needsTick { true };
    // A deadline the tick itself checks (a hover dwell, an edge dwell, a dock's idle dismissal) is pending.
    bool deadlinePending { false };
    // What the island's first opening loads was loaded during a hover dwell.
    bool openingPrepared { false };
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
    // Whether the island was pinned at the press: a selection that unpinned it opened nothing to enter.
    bool wasPinned { false };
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
