#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "Foundation/Uuid.hpp"

namespace tarnwick {

class IslandPresentation;

// What the presentation and the views ask of the shared island controller, which installs these when it is
// made. Unset (no shared controller): there are no panels and nothing happens.
struct IslandControllerHooks {
    // The presentations on the panels, one per display.
    static inline std::function<std::vector<std::shared_ptr<IslandPresentation>>()> presentations;
    static inline std::function<void()> scheduleStateSync;
    static inline std::function<void(IslandPresentation&, const Uuid& tileID)> windowSelectionDidFinish;
    static inline std::function<void()> relaunchApplication;
    static inline std::function<void()> scheduleRefreshPanels;
    static inline std::function<void()> schedulePositionRefresh;
};

}
