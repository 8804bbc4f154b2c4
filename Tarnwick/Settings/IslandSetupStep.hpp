#pragma once

namespace tarnwick {

// The first-run setup steps; raw value 0 is welcome.
enum class IslandSetupStep : int { welcome = 0 };

}
