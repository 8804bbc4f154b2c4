#pragma once
#include <memory>
#include <string>

namespace tarnwick {
class RunLoop;
}
namespace tarnwick::platform::sim {
class SimNowPlayingSource;
}

namespace tarnwick {

// A scripted player from a JSON file:
//   {"available": true, "identifiesClient": true, "bundleID": "org.example.Player", "playing": true,
//    "index": 0, "tracks": [{"title": "…", "artist": "…", "album": "…", "duration": 200, "artwork": "<base64>"}]}
// Null when the file cannot be read or is not such an object.
std::unique_ptr<platform::sim::SimNowPlayingSource> loadSimScript(RunLoop& loop, const std::string& path);

}
