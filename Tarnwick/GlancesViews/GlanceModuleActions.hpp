#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Workspace.hpp"
#include "Tarnwick/Glances/GlanceLayout.hpp"

namespace tarnwick {

class IslandViewModel;

// How a tile's system application is found on this desktop: by the desktop entries' categories and file
// types, in order; the first installed entry opens.
const std::vector<platform::ApplicationCategory>& glanceModuleApplicationLookup(GlanceModule module);

// The open action of a module's tile, or none when the module offers none in the model's current state.
// Actions that find nothing to open do nothing.
std::function<void()> glanceModuleAction(GlanceModule module, const std::shared_ptr<IslandViewModel>& model);

}
