#pragma once
#include <optional>

#include "UI/UI.hpp"

namespace tarnwick {

// The surface behind a dock shown apart from the island. Until the docks get their own gradient and glass,
// it fills the outline as the island fills its body: the island's solid colour at the background progress.
struct DetachedIslandDockSurface {
    ui::Shape outline;
    double cornerRadius { 21 };     // unscaled
    double renderedHeight { 0 };    // unscaled
    double backgroundProgress { 1 };
    bool usesCrownGradient { true };
    ui::UnitPoint gradientStartPoint { ui::UnitPoint::top() };
    ui::UnitPoint gradientEndPoint { ui::UnitPoint::bottom() };
    double falloffLength { 0 };

    ui::View body(const ui::Environment& env) const;
};

}
