#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Foundation/Geometry.hpp"

namespace tarnwick::platform {
class Event;
class Panel;
}

namespace tarnwick {

// Places of the island's views that take a right click for themselves. A region lives while the handle its
// registration returns does; the registry forgets dead ones as it meets them.
class SecondaryClickRegion {
public:
    struct Registration {
        std::weak_ptr<platform::Panel> window;
        // In the window's content coordinates (top left, y down).
        Rect frame;
        std::function<void()> action;
    };

    [[nodiscard]] static std::shared_ptr<Registration> add(Registration registration);
    // A right mouse down on a live region: runs its action and answers true.
    static bool handleRightMouseDown(const platform::Event& event);

private:
    static std::vector<std::weak_ptr<Registration>>& registry();
};

// The secondary-click targets' own monitor records the number of each right click it consumed.
struct SecondaryClickTarget {
    static inline std::int64_t lastConsumedEventNumber { -1 };
};

}
