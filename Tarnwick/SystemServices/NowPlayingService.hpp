#pragma once
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Published.hpp"
#include "Tarnwick/SystemServices/NowPlayingState.hpp"

namespace tarnwick {

// The now-playing helper tool's input. Writing to the tool joins with the now-playing work; until then
// nothing is sent and every command answers "not sent", as when the helper is not running.
class MediaRemoteNowPlayingSource {
public:
    bool send(const std::string& command, std::optional<double> seconds = std::nullopt) {
        m_attempts.emplace_back(command, seconds);
        return m_accepts;
    }
    const std::vector<std::pair<std::string, std::optional<double>>>& attempts() const { return m_attempts; }
    // A helper that runs and takes the line (for the callers' tests).
    void setAccepts(bool accepts) { m_accepts = accepts; }

private:
    std::vector<std::pair<std::string, std::optional<double>>> m_attempts;
    bool m_accepts { false };
};

// What the system plays. The helper source and the scripted players join with the now-playing work; until
// then the service reports only what it is handed and records its starts.
class NowPlayingService : public ObservableObject {
public:
    struct AirPlayDevice {
        std::string name;
        std::string kind;
        bool isSelected { false };
        bool operator==(const AirPlayDevice&) const = default;
    };

    Published<std::optional<NowPlayingState>> state { this, std::nullopt };
    // Each new state, on the main thread.
    std::function<void(const std::optional<NowPlayingState>&)> onChange;

    void start() { ++m_starts; }
    int startCount() const { return m_starts; }

    MediaRemoteNowPlayingSource helperSource;
    // The scripted fallback to the music player; the players' scripting joins with the now-playing work,
    // until then the command is recorded and goes nowhere.
    void runPlayerScript(const std::string& command) { m_playerScripts.push_back(command); }
    const std::vector<std::string>& playerScripts() const { return m_playerScripts; }

private:
    int m_starts { 0 };
    std::vector<std::string> m_playerScripts;
};

}
