#pragma once
#include "UI/UI.hpp"

namespace tarnwick {

class EdgeAppDockController;

// What the dock panel shows until the dock's own views join: the island's detached dock surface at the
// dock's surface rectangle while the dock is revealed, and nothing while it is hidden, so that the hidden
// panel draws nothing and takes no clicks.
struct EdgeDockSurfaceHost {
    EdgeAppDockController* controller { nullptr };

    ui::View body(const ui::Environment& env) const;
};

}
