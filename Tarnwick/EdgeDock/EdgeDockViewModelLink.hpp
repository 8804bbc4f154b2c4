#pragma once
#include <memory>

#include "Tarnwick/EdgeDock/EdgeDockModelLink.hpp"

namespace tarnwick {

class IslandViewModel;

// The edge docks' link to the island's view model, which outlives them.
std::shared_ptr<EdgeDockModelLink> makeEdgeDockViewModelLink(IslandViewModel& model);

}
