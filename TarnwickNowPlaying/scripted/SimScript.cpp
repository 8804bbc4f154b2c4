#include "TarnwickNowPlaying/scripted/SimScript.hpp"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "Platform/Sim/SimNowPlayingSource.hpp"

namespace tarnwick {

namespace {
std::unique_ptr<platform::sim::SimNowPlayingSource> fromScript(RunLoop& loop, const nlohmann::json& script);
}

std::unique_ptr<platform::sim::SimNowPlayingSource> loadSimScript(RunLoop& loop, const std::string& path) {
    std::ifstream file(path);
    if (!file) return nullptr;
    std::stringstream text;
    text << file.rdbuf();
    const nlohmann::json script = nlohmann::json::parse(text.str(), nullptr, false);
    if (!script.is_object()) return nullptr;

    try {
        return fromScript(loop, script);
    } catch (const nlohmann::json::exception&) {
        return nullptr;  // a member of the wrong kind
    }
}

namespace {

std::unique_ptr<platform::sim::SimNowPlayingSource> fromScript(RunLoop& loop, const nlohmann::json& script) {
    auto source = std::make_unique<platform::sim::SimNowPlayingSource>(loop);
    source->available = script.value("available", true);
    source->identifiesClient = script.value("identifiesClient", true);
    if (script.contains("bundleID") && script["bundleID"].is_string())
        source->setBundleIdentifier(script["bundleID"].get<std::string>());
    std::vector<platform::sim::SimNowPlayingSource::Track> tracks;
    for (const auto& t : script.value("tracks", nlohmann::json::array())) {
        if (!t.is_object()) continue;
        platform::sim::SimNowPlayingSource::Track track;
        track.title = t.value("title", "");
        track.artist = t.value("artist", "");
        track.album = t.value("album", "");
        track.duration = t.value("duration", 0.0);
        if (t.contains("artwork") && t["artwork"].is_string())
            track.artwork = base64::decode(t["artwork"].get<std::string>());
        tracks.push_back(std::move(track));
    }
    source->setQueue(std::move(tracks), script.value("index", 0u));
    source->setPlaying(script.value("playing", false));
    return source;
}

}

}
