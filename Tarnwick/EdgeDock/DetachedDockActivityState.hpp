#pragma once
#include <optional>

#include "Foundation/Published.hpp"
#include "Foundation/RunLoop.hpp"

namespace tarnwick {

// Whether a dock shown detached below the island is in use: hovered, pressed, or waiting to go idle.
class DetachedDockActivityState : public ObservableObject {
public:
    static constexpr double idleDelay = 0.14;

    Published<bool> isActive { this, false };
    bool isHoldingPress { false };
    bool wasPressed { false };
    std::optional<WorkItem> idleTask;
    unsigned idleGeneration { 0 };

    void cancelIdleTimer() {
        ++idleGeneration;
        idleTask.reset();
    }

    // What the pointer tick saw of the dock. A press that begins while hovering is held until its release;
    // while hovered, held or kept active the dock is active, and otherwise it goes idle 0.14 s later.
    void noteInteraction(bool hovering, bool visible, bool keepsActive, bool mouseButtonDown) {
        if (!visible) {
            if (idleTask) cancelIdleTimer();
            isHoldingPress = false;
            wasPressed = false;
            setActive(false);
            return;
        }
        if (mouseButtonDown && !wasPressed && hovering) isHoldingPress = true;
        if (!mouseButtonDown) isHoldingPress = false;
        wasPressed = mouseButtonDown;
        if (hovering || isHoldingPress || keepsActive) {
            if (idleTask) cancelIdleTimer();
            setActive(true);
            return;
        }
        if (!isActive.get() || idleTask) return;
        const unsigned generation = ++idleGeneration;
        idleTask = MainQueue::shared().after(idleDelay, [this, generation] {
            // The work item dies with the state, so the state is here when it runs.
            if (generation != idleGeneration) return;
            idleTask->detach();
            idleTask.reset();
            setActive(false);
        });
    }

private:
    void setActive(bool active) {
        if (isActive.get() != active) isActive = active;
    }
};

}
