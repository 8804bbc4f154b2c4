#pragma once
#include <optional>

#include "Foundation/Published.hpp"
#include "Foundation/RunLoop.hpp"

namespace tarnwick {

// Whether a dock shown detached below the island is in use: hovered, pressed, or waiting to go idle.
class DetachedDockActivityState : public ObservableObject {
public:
    Published<bool> isActive { this, false };
    bool isHoldingPress { false };
    bool wasPressed { false };
    std::optional<WorkItem> idleTask;
    unsigned idleGeneration { 0 };

    void cancelIdleTimer() {
        ++idleGeneration;
        idleTask.reset();
    }
};

}
