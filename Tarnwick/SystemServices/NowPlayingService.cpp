/*
 * Keeps the state of the playing track and publishes each change. Reports from the helper source
 * win while it is live; otherwise scripted polls on a timer and the players' own notifications
 * supply the state. Those scripted reads form one chain, so they finish in the order they were
 * asked for and end in apply, which drops repeats and looks for missing artwork. With no track
 * shown and no player running, the timer gives way to an observer of application launches.
 * Callbacks and coroutines check the weak lifetime before they use the service.
 */
#include "Tarnwick/SystemServices/NowPlayingService.hpp"
#include "Foundation/Text.hpp"
#include "Tarnwick/SystemServices/PlayerCommands.hpp"

#include <charconv>
#include <cmath>

#include "Foundation/DistributedNotificationCenter.hpp"
#include "Foundation/PosixRunLoop.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Platform/ScriptRunner.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Island/SystemPromptYield.hpp"

namespace tarnwick {

namespace {

using Player = NowPlayingService::Player;


// Points into the dictionary, so it must not outlive it; null when the key is missing or its value
// is not text.
const std::string* textOf(const PlistValue::Dictionary& info, const char* key) {
    const auto it = info.find(key);
    return it == info.end() ? nullptr : it->second.string();
}

// Accepts a real or an integer; a missing key or another type reads as 0.
double numberOf(const PlistValue::Dictionary& info, const char* key) {
    const auto it = info.find(key);
    if (it == info.end()) return 0;
    if (const double* r = it->second.real()) return *r;
    if (const PlistInteger* i = it->second.integer()) return i->toDouble();
    return 0;
}

// Music is the target unless the shown track came from Spotify, so commands sent with no track
// shown go to Music.
std::string playerTarget(const std::optional<NowPlayingState>& state) {
    const auto& spotify = NowPlayingService::info(Player::spotify);
    return state && state->bundleIdentifier == std::optional<std::string>(spotify.bundleIdentifier)
        ? spotify.applicationName
        : NowPlayingService::info(Player::music).applicationName;
}

Task<void> pollScripts(NowPlayingService* service, std::weak_ptr<int> weak);
Task<std::optional<NowPlayingState>> pollPlayer(NowPlayingService* service, std::weak_ptr<int> weak, Player player);
Task<double> readPlayerNumber(Player player, bool duration);

// Awaits the read before it, then runs this one; so an older answer never lands after a newer one.
Task<void> chainedRead(std::optional<Task<void>> previous, NowPlayingService* service, std::weak_ptr<int> weak,
                       std::function<Task<void>(NowPlayingService*, std::weak_ptr<int>)> read) {
    if (previous) {
        auto& before = *previous;
        co_await before;
    }
    // Frees the finished read before the next one starts, so the chain does not pile up old
    // frames.
    previous.reset();
    if (!weak.lock()) co_return;
    auto reading = read(service, weak);
    co_await reading;
}

}

// The entries are static, so references and pointers taken from them stay valid in queued jobs.
const NowPlayingService::PlayerInfo& NowPlayingService::info(Player player) {
    static const PlayerInfo music { "Music", "com.apple.Music", "com.apple.Music.playerInfo" };
    static const PlayerInfo spotify { "Spotify", "com.spotify.client", "com.spotify.client.PlaybackStateChanged" };
    return player == Player::music ? music : spotify;
}

namespace {
// A model may be built where no main loop runs (a test of its pages); its service is then never started,
// and the source is handed a loop that never runs instead of the main one.
RunLoop& sourceLoop() {
    if (RunLoop::hasMain()) return RunLoop::main();
    static PosixRunLoop idle(PosixRunLoop::Role::worker);
    return idle;
}
}

NowPlayingService::NowPlayingService() : mediaRemote(sourceLoop()) {}
NowPlayingService::~NowPlayingService() = default;

// The source's callback is set before the source starts, so that an early report is not missed.
// The first poll goes out right away, without waiting for the helper.
void NowPlayingService::start() {
    std::weak_ptr<int> weak = m_lifetime;
    mediaRemote.onState = [this, weak](const std::optional<NowPlayingState>& report) {
        if (!weak.lock()) return;
        if (report) {
            // A poll would do nothing while the helper is live: its timer rests meanwhile.
            m_refreshTimer.invalidate();
            m_launchObserver.cancel();
            apply(report, true);
            return;
        }
        // The source says none only when it stops being live: the scripted poll decides then.
        refresh();
        scheduleRefreshTimer();
    };
    mediaRemote.start();

    for (Player player : { Player::music, Player::spotify }) {
        auto observer = DistributedNotificationCenter::defaultCenter().addObserver(
            info(player).notificationName, std::nullopt, [this, weak, player](const DistributedNotification& n) {
                if (!weak.lock()) return;
                // An empty user info is a notification that carried none.
                handlePlayerNotification(n.userInfo.empty() ? nullptr : &n.userInfo, player);
            });
        // A failed registration is passed over; polling still covers that player.
        if (observer.ok()) m_observers.push_back(std::move(*observer));
    }

    if (auto runner = scriptRunner()) {
        // Queued before the refresh below, so on the serial queue the consent checks come ahead of
        // that poll's scripts.
        scriptQueue().async([runner] { requestAutomationConsent(*runner, info(Player::music).bundleIdentifier); });
        scriptQueue().async([runner] { requestAutomationConsent(*runner, info(Player::spotify).bundleIdentifier); });
    }

    refresh();
    scheduleRefreshTimer();
}

// Either the timer or the launch observer is active, not both: starting the timer cancels the
// observer. A timer that is still valid keeps its rhythm.
void NowPlayingService::scheduleRefreshTimer() {
    if (m_refreshTimer.isValid()) return;
    m_launchObserver.cancel();
    std::weak_ptr<int> weak = m_lifetime;
    m_refreshTimer = Timer::scheduled(refreshInterval, true, refreshTolerance, [this, weak] {
        if (!weak.lock()) return;
        // A shown track keeps the timer going even after its player quit: the next poll clears the
        // state, and the tick after that rests.
        if (!state.get() && !anyPlayerRunning()) return restUntilAPlayerLaunches();
        refresh();
    });
}

void NowPlayingService::restUntilAPlayerLaunches() {
    m_refreshTimer.invalidate();
    if (!platform::Services::isInstalled() || !platform::Services::current().workspace) return;
    std::weak_ptr<int> weak = m_lifetime;
    m_launchObserver = platform::Services::current().workspace->didLaunchApplication.connect(
        [this, weak](const platform::RunningApplicationRef& app) {
            // While the helper is live it reports the new player itself.
            if (!weak.lock() || !app || mediaRemote.isLive()) return;
            const auto id = app->bundleIdentifier();
            if (id != info(Player::music).bundleIdentifier && id != info(Player::spotify).bundleIdentifier) return;
            refresh();
            scheduleRefreshTimer();
        });
}


// Fills in artwork already found for this track without publishing. A cache hit is pinned again,
// so it survives later removal from the cache; the pinned entry is the fallback.
void NowPlayingService::mergeKnownArtwork(NowPlayingState& next) {
    const std::string key = artworkQueryKey(next);
    CachedArtworkRef entry = itunesArtworkCache.object(key);
    if (entry) pinnedITunesArtwork = std::make_pair(key, entry);
    else if (pinnedITunesArtwork && pinnedITunesArtwork->first == key) entry = pinnedITunesArtwork->second;
    if (!entry) return;
    next.artwork = entry->image;
    next.artworkAccent = entry->accent;
    next.artworkPalette = entry->palette;
}

// The state is set before the callback runs, so a listener that reads the service sees the new
// value.
void NowPlayingService::publish(std::optional<NowPlayingState> next) {
    state = std::move(next);
    if (onChange) onChange(state.get());
}

// The one way in for polled, notified and helper states. Reads that were under way when the helper
// became live are dropped here.
void NowPlayingService::apply(std::optional<NowPlayingState> next, bool fromHelper) {
    if (!fromHelper && mediaRemote.isLive()) return;
    // Must come before the comparisons: polled Music states carry no artwork, and without this
    // each one would differ from the shown state and take its image away.
    if (next && !next->artwork) mergeKnownArtwork(*next);
    if (next == state.get()) return;
    // A polled state carries a new timestamp each time, so plain equality seldom holds; only a
    // real change is worth publishing.
    if (!fromHelper && next && state.get() && isSameProgress(*state.get(), *next, Date::now())) {
        // Gives a search that failed earlier another try; one still under way is not started
        // twice.
        if (!next->artwork) searchITunesArtwork(*next);
        return;
    }
    publish(std::move(next));
    if (state.get() && !state.get()->artwork) searchITunesArtwork(*state.get());
}

bool NowPlayingService::isSameProgress(const NowPlayingState& a, const NowPlayingState& b, Date moment) {
    return a.title == b.title && a.artist == b.artist && a.album == b.album && a.isPlaying == b.isPlaying
        && a.duration == b.duration && a.bundleIdentifier == b.bundleIdentifier && a.artwork == b.artwork
        && a.artworkAccent == b.artworkAccent && a.artworkPalette == b.artworkPalette
        && std::abs(a.position(moment) - b.position(moment)) < 1.0;
}

// The new read takes over the previous task and awaits it first; the member holds just the newest
// link of the chain.
void NowPlayingService::schedule(std::function<Task<void>(NowPlayingService*, std::weak_ptr<int>)> read) {
    m_readPipeline = chainedRead(std::move(m_readPipeline), this, m_lifetime, std::move(read));
}

// Calls made while the flag is set are dropped, so timer ticks do not stack up polls behind a slow
// script.
void NowPlayingService::refresh() {
    if (mediaRemote.isLive() || m_refreshQueued) return;
    m_refreshQueued = true;
    schedule([](NowPlayingService* s, std::weak_ptr<int> w) { return pollScripts(s, std::move(w)); });
}

namespace {

// Spotify is asked only when Music gave no track. As a paused Music track is still an answer, it
// wins over a Spotify track that is playing.
Task<void> pollScripts(NowPlayingService* service, std::weak_ptr<int> weak) {
    service->finishPoll();
    // The helper may have become live while this poll waited for its turn.
    if (service->mediaRemote.isLive()) co_return;
    auto music = pollPlayer(service, weak, Player::music);
    auto fromMusic = co_await music;
    if (!weak.lock()) co_return;
    if (fromMusic) {
        service->apply(std::move(fromMusic), false);
        co_return;
    }
    auto spotify = pollPlayer(service, weak, Player::spotify);
    auto fromSpotify = co_await spotify;
    if (!weak.lock()) co_return;
    // The state is cleared only when both players gave nothing and there is something to clear.
    if (fromSpotify) service->apply(std::move(fromSpotify), false);
    else if (service->state.get()) service->apply(std::nullopt, false);
}

// Names the player as onlyIfRunning, so polling does not launch it.
Task<std::optional<NowPlayingState>> pollPlayer(NowPlayingService* service, std::weak_ptr<int> weak, Player player) {
    auto running = NowPlayingService::runScript(NowPlayingService::pollScript(player),
                                                std::string(NowPlayingService::info(player).bundleIdentifier));
    auto answer = co_await running;
    if (!answer) co_return std::nullopt;
    auto state = NowPlayingService::parsePollAnswer(*answer, player, Date::now());
    // Music's state goes back without artwork, which apply looks up. If the service is gone the
    // state is returned as it is, and the caller checks again.
    if (!state || player != Player::spotify || !weak.lock()) co_return state;
    auto looking = service->spotifyArtwork();
    auto artwork = co_await looking;
    if (artwork) {
        state->artwork = artwork->image;
        state->artworkAccent = artwork->accent;
        state->artworkPalette = artwork->palette;
    }
    co_return state;
}

// Reads 0 on any failure, which readNotifiedTrack takes as an unknown length or the start of the
// track.
Task<double> readPlayerNumber(Player player, bool duration) {
    auto running = NowPlayingService::runScript(NowPlayingService::numberScript(player, duration), std::nullopt);
    auto answer = co_await running;
    if (!answer) co_return 0.0;
    co_return NowPlayingService::plainNumber(*answer).value_or(0.0);
}

// Holds copies, because the notification's dictionary need not last until this read gets its turn.
struct NotifiedTrack {
    Player player;
    bool isPlaying;
    std::string title;
    std::optional<std::string> artist;
    std::optional<std::string> album;
    double rawDuration;
    double position;
};

// Completes what a notification told. Spotify sends its position along, while Music has to be
// asked for it. The result passes through apply as not from the helper, so a helper that became
// live meanwhile still wins.
Task<void> readNotifiedTrack(NowPlayingService* service, std::weak_ptr<int> weak, NotifiedTrack track) {
    NowPlayingState state;
    state.title = track.title;
    state.artist = track.artist;
    state.album = track.album;
    state.isPlaying = track.isPlaying;
    state.bundleIdentifier = NowPlayingService::info(track.player).bundleIdentifier;
    if (track.player == Player::spotify) {
        state.elapsed = track.position;
        // Spotify gives milliseconds: 215000 is 215 seconds.
        state.duration = track.rawDuration / 1000;
        // Taken before the artwork lookup, which can be slow, so that the timestamp matches the
        // position.
        state.elapsedTimestamp = Date::now();
        auto looking = service->spotifyArtwork();
        auto artwork = co_await looking;
        if (!weak.lock()) co_return;
        if (artwork) {
            state.artwork = artwork->image;
            state.artworkAccent = artwork->accent;
            state.artworkPalette = artwork->palette;
        }
    } else {
        // Anything above 7200 is taken as milliseconds: 215000 becomes 215, while 240 stays 240
        // seconds.
        double duration = track.rawDuration > 7200 ? track.rawDuration / 1000 : track.rawDuration;
        if (duration <= 0) {
            auto reading = readPlayerNumber(Player::music, true);
            duration = co_await reading;
        }
        // Read after the duration, so the position is as fresh as possible when the timestamp is
        // taken.
        auto reading = readPlayerNumber(Player::music, false);
        state.elapsed = co_await reading;
        state.duration = duration;
        state.elapsedTimestamp = Date::now();
        if (!weak.lock()) co_return;
    }
    service->apply(std::move(state), false);
}

// Clears the state only if the shown track belongs to the player that stopped, so Spotify stopping
// leaves a Music track alone. It has no await, so the lifetime check made just before in
// chainedRead is enough.
Task<void> applyStop(NowPlayingService* service, std::weak_ptr<int>, Player player) {
    const auto& current = service->state.get();
    if (current && current->bundleIdentifier == std::optional<std::string>(NowPlayingService::info(player).bundleIdentifier))
        service->apply(std::nullopt, false);
    co_return;
}

}

// Sorts a notification into a stop or a track and queues the matching read. A missing player state
// counts as stopped; a track without a name is ignored and leaves the state as it was.
void NowPlayingService::handlePlayerNotification(const PlistValue::Dictionary* userInfo, Player player) {
    if (!userInfo) return;
    const std::string* stateText = textOf(*userInfo, "Player State");
    const std::string playerState = stateText ? *stateText : "Stopped";
    if (playerState == "Stopped") {
        // Queued instead of done at once, so an earlier read cannot finish later and bring the
        // stopped track back.
        schedule([player](NowPlayingService* s, std::weak_ptr<int> w) { return applyStop(s, std::move(w), player); });
        return;
    }
    if (mediaRemote.isLive()) return;
    const std::string* name = textOf(*userInfo, "Name");
    if (!name || name->empty()) return;
    NotifiedTrack track { player, playerState == "Playing", *name, std::nullopt, std::nullopt, 0, 0 };
    if (const std::string* artist = textOf(*userInfo, "Artist")) track.artist = *artist;
    if (const std::string* album = textOf(*userInfo, "Album")) track.album = *album;
    if (player == Player::spotify) {
        track.rawDuration = numberOf(*userInfo, "Duration");
        track.position = numberOf(*userInfo, "Playback Position");
    } else {
        track.rawDuration = numberOf(*userInfo, "Total Time");
    }
    schedule([track](NowPlayingService* s, std::weak_ptr<int> w) { return readNotifiedTrack(s, std::move(w), track); });
}

// Expects six lines in the order pollScript writes them. For Spotify "playing", "Song", "Band", an
// empty line, "215000" and "12.5" give a playing track with no album, 215 seconds long, at 12.5.
// Fewer lines or an empty title give none, while an unreadable number becomes 0.
std::optional<NowPlayingState> NowPlayingService::parsePollAnswer(const std::string& answer, Player player, Date parsedAt) {
    if (answer.empty()) return std::nullopt;
    std::vector<std::string> pieces;
    for (std::size_t from = 0;;) {
        const std::size_t lf = answer.find('\n', from);
        pieces.push_back(answer.substr(from, lf == std::string::npos ? std::string::npos : lf - from));
        if (lf == std::string::npos) break;
        from = lf + 1;
    }
    if (pieces.size() < 6 || pieces[1].empty()) return std::nullopt;
    NowPlayingState state;
    std::string lower = pieces[0];
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    state.isPlaying = lower == "playing";
    state.title = pieces[1];
    state.artist = text::nonEmpty(pieces[2]);
    state.album = text::nonEmpty(pieces[3]);
    state.duration = plainNumber(pieces[4]).value_or(0.0);
    if (player == Player::spotify) state.duration /= 1000;
    state.elapsed = plainNumber(pieces[5]).value_or(0.0);
    state.elapsedTimestamp = parsedAt;
    state.bundleIdentifier = info(player).bundleIdentifier;
    return state;
}

// The whole text must be a number, written with a point whatever the locale: "12.5" is read, "12
// s" and an empty text are not.
std::optional<double> NowPlayingService::plainNumber(const std::string& text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// Never uses an exponent, and marks whole numbers as decimals: 90 becomes "90.0" and 12.5 stays
// "12.5".
std::string NowPlayingService::shortestDecimal(double value) {
    // The longest finite double in this notation takes fewer than 400 characters.
    char buffer[400];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    if (std::isfinite(value) && text.find('.') == std::string::npos) text += ".0";
    return text;
}

std::string NowPlayingService::pollScript(Player player) {
    return std::string("tell application \"") + info(player).applicationName + "\"\n"
        "    try\n"
        "        set s to (player state as string)\n"
        "        if s is \"stopped\" then return \"\"\n"
        "        set t to current track\n"
        "        return s & linefeed & (name of t) & linefeed & (artist of t) & linefeed & (album of t) & linefeed & "
        "((duration of t) as text) & linefeed & ((player position) as text)\n"
        "    on error\n"
        "        return \"\"\n"
        "    end try\n"
        "end tell";
}

std::string NowPlayingService::numberScript(Player player, bool duration) {
    return std::string("tell application \"") + info(player).applicationName + "\"\n    try\n        return "
        + (duration ? "duration of current track" : "player position")
        + " as text\n    on error\n        return \"0\"\n    end try\nend tell";
}

// The try block swallows errors inside the script, as nobody waits for its outcome.
std::string NowPlayingService::commandScript(const std::string& target, const std::string& command) {
    return "tell application \"" + target + "\"\n    try\n        " + command + "\n    end try\nend tell";
}

std::string NowPlayingService::seekScript(const std::string& target, double seconds) {
    return commandScript(target, "set player position to " + shortestDecimal(seconds));
}

// Runs on the script queue. The first check does not ask the user; the yield begins only if the
// second one would bring up a prompt.
void NowPlayingService::requestAutomationConsent(platform::ScriptRunner& runner, const std::string& bundleIdentifier) {
    std::optional<Uuid> yield;
    if (runner.checkConsent(bundleIdentifier, false) == platform::ScriptRunner::consentWouldRequireAsking)
        yield = SystemPromptYield::yield([] { return false; });
    runner.checkConsent(bundleIdentifier, true);
    // Ends only a yield begun here, and does so on the main queue once the asking check has
    // returned.
    if (yield) MainQueue::shared().async([id = *yield] { SystemPromptYield::finishFromAnyContext(id); });
}

void NowPlayingService::togglePlayPause() { sendPlayerCommand(*this, "togglePlayPause", "playpause"); }

void NowPlayingService::nextTrack() { sendPlayerCommand(*this, "nextTrack", "next track"); }

void NowPlayingService::previousTrack() { sendPlayerCommand(*this, "previousTrack", "previous track"); }

// The target is read from the state before queueing, so the job captures finished text and does
// not touch the service.
void NowPlayingService::runPlayerScript(const std::string& command) {
    const std::string source = commandScript(playerTarget(state.get()), command);
    if (auto runner = scriptRunner()) scriptQueue().async([runner, source] { executeScript(*runner, source); });
}

// The helper is tried first. Send returns false when it is not live or the line was not written,
// and the script then takes over.
void NowPlayingService::seek(double seconds) {
    if (mediaRemote.send("seek", seconds)) return;
    const std::string source = seekScript(playerTarget(state.get()), seconds);
    if (auto runner = scriptRunner()) scriptQueue().async([runner, source] { executeScript(*runner, source); });
}

}
