#include "Platform/Sim/SimNowPlayingSource.hpp"

#include <algorithm>

#include "Foundation/RunLoop.hpp"

namespace tarnwick::platform::sim {

SimNowPlayingSource::SimNowPlayingSource(RunLoop& loop) : m_loop(loop) { resample(0); }

void SimNowPlayingSource::setQueue(std::vector<Track> tracks, std::size_t index) {
    m_tracks = std::move(tracks);
    m_index = m_tracks.empty() ? 0 : std::min(index, m_tracks.size() - 1);
    resample(0);
    notify(NowPlayingNotice::infoDidChange);
}

void SimNowPlayingSource::setPlaying(bool playing) {
    if (playing == m_playing) return;
    resample(elapsed());
    m_playing = playing;
    notify(NowPlayingNotice::applicationIsPlayingDidChange);
}

void SimNowPlayingSource::setBundleIdentifier(std::optional<std::string> bundleID) {
    m_bundleID = std::move(bundleID);
    notify(NowPlayingNotice::applicationDidChange);
}

void SimNowPlayingSource::seekTo(double seconds) {
    if (m_tracks.empty()) return;
    const double duration = m_tracks[m_index].duration;
    resample(std::clamp(seconds, 0.0, duration > 0 ? duration : seconds));
    notify(NowPlayingNotice::infoDidChange);
}

double SimNowPlayingSource::elapsed() const {
    return m_sampledElapsed + (m_playing ? m_loop.uptime() - m_sampledUptime : 0);
}

void SimNowPlayingSource::resample(double elapsed) {
    m_sampledElapsed = elapsed;
    m_sampledUptime = m_loop.uptime();
    m_sampledDate = m_loop.wallDate();
}

void SimNowPlayingSource::notify(NowPlayingNotice notice) {
    m_loop.post([this, alive = std::weak_ptr<int>(m_alive), notice] {
        if (alive.lock()) notices.emit(notice);
    });
}

void SimNowPlayingSource::getNowPlayingInfo(std::function<void(std::optional<NowPlayingInfo>)> callback) {
    ++infoRequests;
    std::optional<NowPlayingInfo> info;
    if (!m_tracks.empty()) {
        const Track& track = m_tracks[m_index];
        info = NowPlayingInfo {
            { NowPlayingInfoKey::title, track.title },
            { NowPlayingInfoKey::artist, track.artist },
            { NowPlayingInfoKey::album, track.album },
            { NowPlayingInfoKey::duration, track.duration },
            { NowPlayingInfoKey::elapsedTime, m_sampledElapsed },
            { NowPlayingInfoKey::timestamp, m_sampledDate },
            { NowPlayingInfoKey::playbackRate, m_playing ? 1.0 : 0.0 },
        };
        if (track.artwork) (*info)[NowPlayingInfoKey::artworkData] = *track.artwork;
    }
    m_loop.post([callback = std::move(callback), info = std::move(info)] { callback(info); });
}

void SimNowPlayingSource::getNowPlayingClient(std::function<void(std::optional<std::string>)> callback) {
    m_loop.post([callback = std::move(callback), id = m_tracks.empty() ? std::nullopt : m_bundleID] { callback(id); });
}

bool SimNowPlayingSource::sendCommand(NowPlayingCommand command) {
    commands.push_back(command);
    if (m_tracks.empty()) return false;
    switch (command) {
    case NowPlayingCommand::togglePlayPause:
        setPlaying(!m_playing);
        break;
    case NowPlayingCommand::nextTrack:
        if (m_index + 1 < m_tracks.size()) ++m_index;
        resample(0);
        notify(NowPlayingNotice::infoDidChange);
        break;
    case NowPlayingCommand::previousTrack:
        if (m_index > 0) --m_index;
        resample(0);
        notify(NowPlayingNotice::infoDidChange);
        break;
    }
    return true;
}

void SimNowPlayingSource::setElapsedTime(double seconds) {
    elapsedTimes.push_back(seconds);
    seekTo(seconds);
}

}
