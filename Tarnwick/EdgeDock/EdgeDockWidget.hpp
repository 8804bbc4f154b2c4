#pragma once

namespace tarnwick {

// The widgets an edge dock can show.
enum class EdgeDockWidget { nowPlaying, nextEvent, clipboard, systemActivity, downloads, deviceBatteries, weather, home, timer };

}
