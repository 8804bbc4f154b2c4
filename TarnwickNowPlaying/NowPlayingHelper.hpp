#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Cancellable.hpp"
#include "Foundation/RunLoop.hpp"
#include "Platform/NowPlayingSource.hpp"

namespace tarnwick {

// The now-playing helper's logic: one JSON line per change of the now-playing state, built from the
// source's information, and the commands read from its input carried out on the source.
class NowPlayingHelper {
public:
    // Handed each line, without its line feed, on the main thread.
    using LineWriter = std::function<void(std::string)>;

    static constexpr double pollInterval = 2.0;
    static constexpr const char* unavailableMessage = "tarnwick-nowplaying: MediaRemote unavailable\n";
    static constexpr const char* outputQueueLabel = "com.tarnwick.nowplaying.stdout";

    NowPlayingHelper(platform::NowPlayingSource& source, LineWriter write);
    ~NowPlayingHelper();
    NowPlayingHelper(const NowPlayingHelper&) = delete;
    NowPlayingHelper& operator=(const NowPlayingHelper&) = delete;

    // Registers with the source, observes its notices, refreshes once and then every two seconds.
    void start();
    void refreshNowPlaying();
    void emitNowPlaying(const std::optional<platform::NowPlayingInfo>& info);

    // One line of input, without its line ending. Anything but a command object is ignored.
    void handleCommandLine(std::string_view line);
    void runHelperCommand(const std::string& command, const nlohmann::json& object);

    const std::optional<std::string>& currentBundleID() const { return m_currentBundleID; }

private:
    platform::NowPlayingSource& m_source;
    LineWriter m_write;
    std::optional<std::string> m_currentBundleID;
    std::optional<std::string> m_lastArtworkKey;
    std::unique_ptr<nlohmann::json> m_lastSentInfo;
    CancellableSet m_observers;
    Timer m_poll;
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};

}
