#pragma once
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Bytes.hpp"
#include "Foundation/Cancellable.hpp"
#include "Foundation/PlistValue.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/RunLoop.hpp"
#include "Foundation/Task.hpp"
#include "Tarnwick/SystemServices/NowPlayingHelperSource.hpp"
#include "Tarnwick/SystemServices/NowPlayingState.hpp"

namespace tarnwick {

class SerialQueue;
namespace platform {
class ScriptRunner;
}

// The one current track of the whole system. The helper source decides it while it is live; otherwise
// the two scripted players (their notifications and a poll every 5 s) do. It also finds missing artwork
// and its colours, sends the player commands and switches the music player's AirPlay output. Main thread.
class NowPlayingService : public ObservableObject {
public:
    struct AirPlayDevice {
        std::string name;
        std::string kind;
        bool isSelected { false };
        bool operator==(const AirPlayDevice&) const = default;
    };

    // The two players the fallback scripts.
    enum class Player { music, spotify };
    struct PlayerInfo {
        const char* applicationName;
        const char* bundleIdentifier;
        const char* notificationName;
    };
    static const PlayerInfo& info(Player player);

    // Found artwork with its colours; never changed once made.
    struct CachedArtwork {
        platform::Bitmap image;
        ArtworkColor accent;
        std::vector<ArtworkColor> palette;
    };
    using CachedArtworkRef = std::shared_ptr<const CachedArtwork>;

    // A count-limited cache that lets the least recently used entry go first.
    class ArtworkCache {
    public:
        explicit ArtworkCache(std::size_t countLimit) : m_limit(countLimit) {}
        CachedArtworkRef object(const std::string& key);
        void setObject(const std::string& key, CachedArtworkRef entry);
        std::size_t count() const { return m_entries.size(); }

    private:
        std::size_t m_limit;
        std::list<std::pair<std::string, CachedArtworkRef>> m_entries;  // most recent first
    };

    static constexpr double refreshInterval = 5.0;
    static constexpr double refreshTolerance = 1.0;
    static constexpr std::size_t artworkCacheLimit = 16;
    static constexpr int thumbnailMaxPixelSize = 256;
    static constexpr const char* scriptQueueLabel = "tarnwick.nowplaying.applescript";
    static constexpr const char* artworkColorQueueLabel = "tarnwick.nowplaying.artwork-colors";
    static constexpr const char* airPlayLogSubsystem = "com.tarnwick.media";
    static constexpr const char* airPlayLogCategory = "airplay";
    // The music-catalogue search service's host as the build sets it; empty by default, and then no search
    // is made. Each service starts from it (tests point theirs at a host of their own).
    static const char* const defaultCatalogueHost;

    NowPlayingService();
    ~NowPlayingService();

    Published<std::optional<NowPlayingState>> state { this, std::nullopt };
    // Each change of `state`, and each time artwork found later is merged in; main thread.
    std::function<void(const std::optional<NowPlayingState>&)> onChange;
    MediaRemoteNowPlayingSource mediaRemote;

    // Once, after onChange is set.
    void start();

    // The helper first; the player's script when it could not take the command.
    void togglePlayPause();
    void nextTrack();
    void previousTrack();
    void seek(double seconds);
    void runPlayerScript(const std::string& command);

    // The music player's AirPlay outputs, in its order; empty when it is not running or says nothing usable.
    Task<std::vector<AirPlayDevice>> loadAirPlayDevices();
    // Switches the music player to the named device; the outcome is only logged.
    void selectAirPlayDevice(const std::string& name);

    // Scripts, one at a time on the script queue. `onlyIfRunning` names an application that must be running.
    static Task<std::optional<std::string>> runScript(std::string source, std::optional<std::string> onlyIfRunning);
    // On the script queue: the compiled script is kept by its source text; none on any failure.
    static std::optional<std::string> executeScript(platform::ScriptRunner& runner, const std::string& source);
    // On the script queue, compiled afresh: (answer, error text "message (number)").
    static std::pair<std::optional<std::string>, std::optional<std::string>>
    runScriptReportingError(platform::ScriptRunner& runner, const std::string& source);
    static SerialQueue& scriptQueue();
    // The installed platform's runner, read on the main thread and handed to the queue's work.
    static std::shared_ptr<platform::ScriptRunner> scriptRunner();
    // On the script queue: asks without prompting, stepping the island aside while a prompt may show.
    static void requestAutomationConsent(platform::ScriptRunner& runner, const std::string& bundleIdentifier);

    // The texts the service scripts.
    static std::string pollScript(Player player);
    static std::string numberScript(Player player, bool duration);
    static std::string commandScript(const std::string& target, const std::string& command);
    static std::string seekScript(const std::string& target, double seconds);
    static std::string spotifyArtworkScript();
    static std::string airPlayListScript();
    static std::string airPlaySwitchScript(const std::string& name);
    // Backslashes doubled first, then double quotes escaped.
    static std::string escapedForScript(const std::string& text);
    static std::vector<AirPlayDevice> parseAirPlayDevices(const std::string& answer);
    // The shortest decimal that reads back to `value`, always with a fraction ("42.0", "93.25").
    static std::string shortestDecimal(double value);
    // A plain decimal number, no spaces and no locale; none when the text is not one.
    static std::optional<double> plainNumber(const std::string& text);
    // A poll answer as a state; none for an empty, short or title-less answer.
    static std::optional<NowPlayingState> parsePollAnswer(const std::string& answer, Player player, Date parsedAt);

    // The state, the rules that keep older or merely drifting answers from being published.
    void apply(std::optional<NowPlayingState> next, bool fromHelper);
    static bool isSameProgress(const NowPlayingState& current, const NowPlayingState& next, Date moment);
    void refresh();
    void handlePlayerNotification(const PlistValue::Dictionary* userInfo, Player player);

    // Artwork colours on the colour queue, awaited back on the main thread.
    static Task<ArtworkColors> colors(Bytes data);
    static SerialQueue& artworkColorQueue();
    static ArtworkColors colorsOfThumbnail(const platform::Bitmap& thumbnail);
    static ArtworkColor accentColor(const platform::Bitmap& image);
    static std::vector<ArtworkColor> palette(const platform::Bitmap& image, int count);
    static platform::Color tuneAccent(platform::Color color);

    // Artwork found for states that have none.
    static std::string artworkQueryKey(const NowPlayingState& state);
    Task<CachedArtworkRef> spotifyArtwork();
    void searchITunesArtwork(const NowPlayingState& state);
    void applyITunesArtwork(const CachedArtworkRef& entry, const std::string& key);
    // The catalogue's search address for a term; none without a host.
    static std::optional<std::string> catalogueSearchURL(const std::string& host, const std::string& term);
    std::string catalogueHost { defaultCatalogueHost };
    // The chosen result's artwork address, from the decoded answer's results.
    struct SearchResult {
        std::optional<std::string> artworkUrl100;
        std::optional<std::string> collectionName;
    };
    static std::optional<std::string> bestArtworkURL(const std::vector<SearchResult>& results, const NowPlayingState& state);
    static std::optional<std::vector<SearchResult>> decodeSearchAnswer(const Bytes& body);
    // Only https addresses are fetched: an address from another application or a reply is never a file.
    static bool isDownloadable(const std::string& url);

    std::map<std::string, CachedArtworkRef> spotifyArtworkCache;
    ArtworkCache itunesArtworkCache { artworkCacheLimit };
    std::optional<std::pair<std::string, CachedArtworkRef>> pinnedITunesArtwork;
    std::set<std::string> inFlightITunesQueries;

    // For the tests.
    bool hasRefreshTimer() const { return m_refreshTimer.isValid(); }
    bool isRefreshQueued() const { return m_refreshQueued; }
    // Resolves once every scripted read scheduled so far has ended.
    std::optional<Task<void>> readPipeline() const { return m_readPipeline; }

    // Used by the read tasks.
    void finishPoll() { m_refreshQueued = false; }
    void storeSpotifyArtwork(const std::string& url, CachedArtworkRef entry);
    std::weak_ptr<int> lifetime() const { return m_lifetime; }
    void schedule(std::function<Task<void>(NowPlayingService*, std::weak_ptr<int>)> read);

private:
    void publish(std::optional<NowPlayingState> next);
    void scheduleRefreshTimer();
    // With no track shown and neither player running, a poll would find nothing: it waits for a launch.
    void restUntilAPlayerLaunches();
    static bool anyPlayerRunning();
    void mergeKnownArtwork(NowPlayingState& next);

    std::vector<Cancellable> m_observers;
    Timer m_refreshTimer;
    Cancellable m_launchObserver;
    std::optional<Task<void>> m_readPipeline;
    bool m_refreshQueued { false };
    std::shared_ptr<int> m_lifetime { std::make_shared<int>(0) };
};

}
