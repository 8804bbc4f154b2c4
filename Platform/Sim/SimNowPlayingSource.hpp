#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/NowPlayingSource.hpp"

namespace tarnwick {
class RunLoop;
}

namespace tarnwick::platform::sim {

// A scripted player behind the now-playing service. With nothing queued nothing is playing and the
// information is nullopt, as on a machine where no application plays media.
class SimNowPlayingSource final : public NowPlayingSource {
public:
    struct Track {
        std::string title;
        std::string artist;
        std::string album;
        double duration { 0 };
        std::optional<Bytes> artwork;
    };

    explicit SimNowPlayingSource(RunLoop& loop);

    // Scripting. Each change posts the notice a real service would.
    bool available { true };
    bool identifiesClient { true };
    void setQueue(std::vector<Track> tracks, std::size_t index = 0);
    void setPlaying(bool playing);
    void setBundleIdentifier(std::optional<std::string> bundleID);
    void seekTo(double seconds);

    // What the tool asked for.
    std::vector<NowPlayingCommand> commands;
    std::vector<double> elapsedTimes;
    bool registered { false };
    int infoRequests { 0 };

    const std::vector<Track>& queue() const { return m_tracks; }
    std::size_t index() const { return m_index; }
    bool isPlaying() const { return m_playing; }
    // The position now, extrapolated from the last sample while playing.
    double elapsed() const;

    bool isAvailable() const override { return available; }
    bool canIdentifyClient() const override { return identifiesClient; }
    void registerForNotifications() override { registered = true; }
    void getNowPlayingInfo(std::function<void(std::optional<NowPlayingInfo>)> callback) override;
    void getNowPlayingClient(std::function<void(std::optional<std::string>)> callback) override;
    bool sendCommand(NowPlayingCommand command) override;
    void setElapsedTime(double seconds) override;

private:
    void resample(double elapsed);
    void notify(NowPlayingNotice notice);
    RunLoop& m_loop;
    std::vector<Track> m_tracks;
    std::size_t m_index { 0 };
    bool m_playing { false };
    double m_sampledElapsed { 0 };
    double m_sampledUptime { 0 };
    Date m_sampledDate;
    std::optional<std::string> m_bundleID;
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };  // posted notices check it
};

}
