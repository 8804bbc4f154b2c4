#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "Foundation/Bytes.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/Signal.hpp"

namespace tarnwick::platform {

// One value of the now-playing information. The reader checks each value's kind: a title that is not a
// string, or a duration that is not a number, counts as missing.
using NowPlayingValue = std::variant<std::string, double, Date, Bytes>;

// The information dictionary of the system's now-playing service, under its own key names.
using NowPlayingInfo = std::map<std::string, NowPlayingValue>;

namespace NowPlayingInfoKey {
inline constexpr const char* title = "kMRMediaRemoteNowPlayingInfoTitle";
inline constexpr const char* artist = "kMRMediaRemoteNowPlayingInfoArtist";
inline constexpr const char* album = "kMRMediaRemoteNowPlayingInfoAlbum";
inline constexpr const char* duration = "kMRMediaRemoteNowPlayingInfoDuration";          // seconds
inline constexpr const char* elapsedTime = "kMRMediaRemoteNowPlayingInfoElapsedTime";    // seconds at timestamp
inline constexpr const char* timestamp = "kMRMediaRemoteNowPlayingInfoTimestamp";        // Date of the sample
inline constexpr const char* playbackRate = "kMRMediaRemoteNowPlayingInfoPlaybackRate";  // 0 when paused
inline constexpr const char* artworkData = "kMRMediaRemoteNowPlayingInfoArtworkData";    // encoded image bytes
inline constexpr const char* artworkURL = "tarnwick.nowplaying.artworkURL";               // an https address to fetch
}

// The change notices the service posts, in the order an observer adds them.
enum class NowPlayingNotice { infoDidChange, applicationIsPlayingDidChange, applicationDidChange };

// Media commands by the service's own codes.
enum class NowPlayingCommand : int { togglePlayPause = 2, nextTrack = 4, previousTrack = 5 };

// The system's now-playing service: what is playing on this machine, which application plays it, and the
// commands that reach that application. Every callback runs on the main loop, on a later turn.
class NowPlayingSource {
public:
    virtual ~NowPlayingSource();

    // False when the service itself is missing; nothing else may be called then.
    virtual bool isAvailable() const = 0;
    // Whether the playing application can be asked for (getNowPlayingClient does something).
    virtual bool canIdentifyClient() const = 0;

    // Starts posting `notices`. Called once, before observing them.
    virtual void registerForNotifications() = 0;
    Signal<NowPlayingNotice> notices;

    // Calls back once with the current information, or nullopt when nothing is known.
    virtual void getNowPlayingInfo(std::function<void(std::optional<NowPlayingInfo>)> callback) = 0;
    // Calls back once with the playing application's identifier, or nullopt when there is none.
    virtual void getNowPlayingClient(std::function<void(std::optional<std::string>)> callback) = 0;

    // Asks the playing application to carry out a command; whether the request was handed over.
    virtual bool sendCommand(NowPlayingCommand command) = 0;
    // Moves the playing item to `seconds`.
    virtual void setElapsedTime(double seconds) = 0;
};

}
