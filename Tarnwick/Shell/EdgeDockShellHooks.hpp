#pragma once
#include <memory>

#include "Tarnwick/EdgeDock/EdgeAppDockConfiguration.hpp"

namespace tarnwick {

class IslandController;
class WindowShelfService;

// Fills what the edge docks reach above their level: the island's background sampler for each dock, the
// practice's sample windows and the island's window-shelf page for a practice's Windows action.
void installEdgeDockShellHooks(IslandController& controller);
// The part of them that needs no island: the background sampler, which the dock's surfaces draw through,
// and the widgets' wobble while the dock is edited.
void installEdgeDockViewHooks();

// The window list of the dock at an edge, made on first use; the practice switches it to sample windows.
std::shared_ptr<WindowShelfService> edgeDockWindowShelfService(AppDockEdge edge);

}
