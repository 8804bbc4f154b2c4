#include "TarnwickNowPlaying/NowPlayingHelper.hpp"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace tarnwick {

using platform::NowPlayingInfo;
namespace Key = platform::NowPlayingInfoKey;

namespace {

template <class T> const T* valueOf(const std::optional<NowPlayingInfo>& info, const char* key) {
    if (!info) return nullptr;
    const auto it = info->find(key);
    return it == info->end() ? nullptr : std::get_if<T>(&it->second);
}

// A number as the line carries it: the integer 0 when missing or not finite.
nlohmann::json numberOr0(const double* value) {
    if (value && std::isfinite(*value)) return *value;
    return 0;
}

}

NowPlayingHelper::NowPlayingHelper(platform::NowPlayingSource& source, LineWriter write)
    : m_source(source), m_write(std::move(write)) {}

NowPlayingHelper::~NowPlayingHelper() = default;

void NowPlayingHelper::start() {
    m_source.registerForNotifications();
    m_observers += m_source.notices.connect([this](platform::NowPlayingNotice) { refreshNowPlaying(); });
    refreshNowPlaying();
    m_poll = Timer::scheduled(pollInterval, true, 0, [this] { refreshNowPlaying(); });
}

void NowPlayingHelper::refreshNowPlaying() {
    auto alive = std::weak_ptr<int>(m_alive);
    auto fetchInfo = [this, alive] {
        m_source.getNowPlayingInfo([this, alive](std::optional<NowPlayingInfo> info) {
            if (alive.lock()) emitNowPlaying(info);
        });
    };
    if (!m_source.canIdentifyClient()) {
        fetchInfo();
        return;
    }
    m_source.getNowPlayingClient([this, alive, fetchInfo](std::optional<std::string> bundleID) {
        if (!alive.lock()) return;
        m_currentBundleID = std::move(bundleID);
        fetchInfo();
    });
}

void NowPlayingHelper::emitNowPlaying(const std::optional<NowPlayingInfo>& info) {
    const auto* title = valueOf<std::string>(info, Key::title);
    const auto* artist = valueOf<std::string>(info, Key::artist);
    const auto* album = valueOf<std::string>(info, Key::album);
    const auto* rate = valueOf<double>(info, Key::playbackRate);
    const auto* timestamp = valueOf<Date>(info, Key::timestamp);
    const auto* artwork = valueOf<Bytes>(info, Key::artworkData);
    const auto* artworkURL = valueOf<std::string>(info, Key::artworkURL);
    const bool titleMissing = !title;

    nlohmann::json record = nlohmann::json::object();
    record["title"] = title ? *title : "";
    record["artist"] = artist ? *artist : "";
    record["album"] = album ? *album : "";
    record["duration"] = numberOr0(valueOf<double>(info, Key::duration));
    record["elapsed"] = numberOr0(valueOf<double>(info, Key::elapsedTime));
    if (timestamp && std::isfinite(timestamp->secondsSince1970)) record["timestamp"] = timestamp->secondsSince1970;
    record["isPlaying"] = rate && *rate > 0.0;
    record["bundleID"] = m_currentBundleID.value_or("");
    // Fetched by the app, which has the network client; a short address, so it rides on every line.
    if (artworkURL && !artwork) record["artworkURL"] = *artworkURL;

    const std::string artworkKey = record["title"].get<std::string>() + "|" + record["artist"].get<std::string>() +
                                   "|" + record["album"].get<std::string>();
    bool sentArtwork = false;
    if (artwork && !(m_lastArtworkKey && *m_lastArtworkKey == artworkKey)) {
        record["artwork"] = base64::encode(*artwork);
        m_lastArtworkKey = artworkKey;
        sentArtwork = true;
    }
    // Once the title goes, the next line and the next artwork are always sent.
    if (!sentArtwork && titleMissing && m_lastArtworkKey) {
        m_lastSentInfo.reset();
        m_lastArtworkKey.reset();
    }

    nlohmann::json stripped = record;
    stripped.erase("artwork");
    if (!sentArtwork && m_lastSentInfo && stripped == *m_lastSentInfo) return;

    std::string text;
    try {
        text = record.dump();  // strict: text that is not UTF-8 fails here
    } catch (const nlohmann::json::exception&) {
        return;
    }
    m_lastSentInfo = std::make_unique<nlohmann::json>(std::move(stripped));
    m_write(std::move(text));
}

void NowPlayingHelper::handleCommandLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
    if (!object.is_object()) return;
    const auto command = object.find("command");
    if (command == object.end() || !command->is_string()) return;
    runHelperCommand(command->get<std::string>(), object);
}

void NowPlayingHelper::runHelperCommand(const std::string& command, const nlohmann::json& object) {
    using platform::NowPlayingCommand;
    if (command == "togglePlayPause") {
        m_source.sendCommand(NowPlayingCommand::togglePlayPause);
    } else if (command == "nextTrack") {
        m_source.sendCommand(NowPlayingCommand::nextTrack);
    } else if (command == "previousTrack") {
        m_source.sendCommand(NowPlayingCommand::previousTrack);
    } else if (command == "seek") {
        const auto seconds = object.find("seconds");
        if (seconds == object.end() || !seconds->is_number()) return;
        double value = 0;
        if (seconds->is_number_float()) {
            value = seconds->get<double>();
        } else if (seconds->is_number_unsigned()) {
            const auto n = seconds->get<std::uint64_t>();
            value = double(n);
            if (value >= 18446744073709551616.0 || std::uint64_t(value) != n) return;  // not exact as a double
        } else {
            const auto n = seconds->get<std::int64_t>();
            value = double(n);
            if (value >= 9223372036854775808.0 || std::int64_t(value) != n) return;
        }
        m_source.setElapsedTime(value);
    }
}

}
