#pragma once
#include <memory>

#include "UI/View.hpp"

namespace tarnwick {

class IslandPresentation;

// The lesson panel at the bottom of the open island: the navigation lesson's step, else the running
// practice's tasks with its closing button; nothing otherwise.
struct IslandSetupStripHost {
    std::shared_ptr<IslandPresentation> presentation;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// Dims what lies around the content while a lesson points at the island.
ui::View islandSpotlightBackdrop(ui::View content, bool isActive);

}
