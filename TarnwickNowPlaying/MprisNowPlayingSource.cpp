/*
 * Tracks the MPRIS players on a D-Bus connection and answers what is playing from the one ranked
 * active. The connection opens on first need: signal matches are placed, names are listed, and
 * each player's properties are read into a Player record that later signals update. While such
 * loading calls are outstanding, m_loading is above zero and requests wait in m_waiting. A request
 * then asks the active player for its position, and infoFor weighs it against a kept sample. Reply
 * handlers look players up by name again, because records can vanish between call and reply.
 */
#include "TarnwickNowPlaying/MprisNowPlayingSource.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>
#include <unistd.h>
#include <unicode/ubrk.h>
#include <unicode/utext.h>
#include <uriparser/Uri.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string_view>

#include "Foundation/Bytes.hpp"
#include "Foundation/RunLoop.hpp"
#include "Platform/BusConnection.hpp"

namespace tarnwick::platform::desktop {

namespace {

constexpr const char* busName = "org.freedesktop.DBus";
constexpr const char* busPath = "/org/freedesktop/DBus";
// The trailing dot matters: it keeps the bare root name from counting as a player, and its length
// is what clientIdentifier cuts off the front of a bus name.
constexpr const char* playerPrefix = "org.mpris.MediaPlayer2.";
constexpr const char* objectPath = "/org/mpris/MediaPlayer2";
constexpr const char* rootInterface = "org.mpris.MediaPlayer2";
constexpr const char* playerInterface = "org.mpris.MediaPlayer2.Player";
constexpr const char* propertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* noTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Each reader consumes the variant the message is positioned at, and returns false when it held another kind.
bool readVariantString(sd_bus_message* m, std::string& out) {
    const char* contents = nullptr;
    if (sd_bus_message_peek_type(m, nullptr, &contents) <= 0 || !contents) return false;
    // Both plain strings and object paths are taken, since a track id may arrive as either.
    // Another type is skipped, so that the message stands at the next entry.
    if (std::strcmp(contents, "s") != 0 && std::strcmp(contents, "o") != 0) {
        sd_bus_message_skip(m, "v");
        return false;
    }
    const char* value = nullptr;
    if (sd_bus_message_read(m, "v", contents, &value) < 0 || !value) return false;
    out = value;
    return true;
}

bool readVariantNumber(sd_bus_message* m, double& out) {
    const char* contents = nullptr;
    if (sd_bus_message_peek_type(m, nullptr, &contents) <= 0 || !contents || std::strlen(contents) != 1) {
        sd_bus_message_skip(m, "v");
        return false;
    }
    // Each numeric D-Bus type is read into a variable of its exact width, because sd-bus writes
    // through the pointer according to the signature. Only then is it widened to double; NaN and
    // infinity are turned down at the end.
    int r = -1;
    switch (contents[0]) {
    case 'x': { std::int64_t v; r = sd_bus_message_read(m, "v", "x", &v); out = double(v); break; }
    case 't': { std::uint64_t v; r = sd_bus_message_read(m, "v", "t", &v); out = double(v); break; }
    case 'i': { std::int32_t v; r = sd_bus_message_read(m, "v", "i", &v); out = double(v); break; }
    case 'u': { std::uint32_t v; r = sd_bus_message_read(m, "v", "u", &v); out = double(v); break; }
    case 'd': { double v; r = sd_bus_message_read(m, "v", "d", &v); out = v; break; }
    default: sd_bus_message_skip(m, "v"); return false;
    }
    return r >= 0 && std::isfinite(out);
}

// Calls `each(name)` with the message at each entry's variant of an a{sv}; `each` returns whether it consumed
// the variant, else it is skipped.
template <class F> bool forEachProperty(sd_bus_message* m, F each) {
    if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return false;
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
        const char* name = nullptr;
        if (sd_bus_message_read(m, "s", &name) < 0 || !name) return false;
        // The name points into the message, so it is copied before the callback reads on.
        const std::string key = name;
        if (!each(key)) sd_bus_message_skip(m, "v");
        if (sd_bus_message_exit_container(m) < 0) return false;
    }
    return sd_bus_message_exit_container(m) >= 0;
}

// A local path from a file URL; nothing for any other scheme, or for an encoded NUL that would cut the path.
std::optional<std::string> localPath(const std::string& url) {
    if (!startsWith(url, "file://") || url.find("%00") != std::string::npos) return std::nullopt;
    std::string path(url.size() + 1, '\0');
    if (uriUriStringToUnixFilenameA(url.c_str(), path.data()) != URI_SUCCESS) return std::nullopt;
    path.resize(std::strlen(path.c_str()));
    if (path.empty() || path[0] != '/') return std::nullopt;
    return path;
}

// An https address with a host, passed on whole; nothing for any other scheme.
std::optional<std::string> secureLink(const std::string& url) {
    if (url.size() > MprisNowPlayingSource::maximumArtworkURLBytes || !startsWith(url, "https://")) return std::nullopt;
    UriUriA uri;
    const char* error = nullptr;
    if (uriParseSingleUriA(&uri, url.c_str(), &error) != URI_SUCCESS) return std::nullopt;
    // The parsed parts are pointers into the URL's text, and an empty host has both ends equal.
    // This is worked out before the members are released.
    const bool hasHost = uri.hostText.first && uri.hostText.afterLast > uri.hostText.first;
    uriFreeUriMembersA(&uri);
    if (!hasHost) return std::nullopt;
    return url;
}

bool asciiEqualIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// At most `bytes` bytes of the text, cut between two user-perceived characters.
std::string capped(std::string text, std::size_t bytes = MprisNowPlayingSource::maximumFieldBytes) {
    if (text.size() <= bytes) return text;
    // Where a character ends depends only on what comes before and the scalar after, so a window just past
    // the cap is enough; the cap then falls on the last boundary in it.
    const std::string_view window(text.data(), std::min(text.size(), bytes + 8));
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, window.data(), std::int64_t(window.size()), &status);
    UBreakIterator* characters = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    // Stays 0 when ICU fails, so the result is then an empty text and not one cut in the middle of
    // a character.
    std::size_t cut = 0;
    if (U_SUCCESS(status)) {
        ubrk_setUText(characters, ut, &status);
        // The offsets are UTF-8 byte positions, and preceding() looks strictly before its
        // argument, so the +1 lets a boundary exactly at the cap count. With a cap of 10 and a
        // four-byte character starting at byte 8, the cut falls at 8.
        const std::int32_t boundary = ubrk_preceding(characters, std::int32_t(bytes) + 1);
        if (U_SUCCESS(status) && boundary != UBRK_DONE) cut = std::size_t(boundary);
    }
    ubrk_close(characters);
    utext_close(ut);
    text.resize(cut);
    return text;
}

}

bool MprisNowPlayingSource::readStringList(sd_bus_message* m, std::vector<std::string>& out) {
    const char* contents = nullptr;
    if (sd_bus_message_peek_type(m, nullptr, &contents) <= 0 || !contents) return false;
    // A single string where a list is expected becomes a list of one.
    if (std::strcmp(contents, "s") == 0) {
        std::string one;
        if (!readVariantString(m, one)) return false;
        out = { one };
        return true;
    }
    if (std::strcmp(contents, "as") != 0) {
        sd_bus_message_skip(m, "v");
        return false;
    }
    // Element by element: a player may list millions, and only the first few are kept.
    if (sd_bus_message_enter_container(m, 'v', "as") < 0) return false;
    if (sd_bus_message_enter_container(m, 'a', "s") < 0) return false;
    out.clear();
    const char* value = nullptr;
    int r = 0;
    // Reading goes on past maximumArtists without keeping anything, because an array can only be
    // exited at its end. The loop stops on 0 at that end, or on a negative error, which makes the
    // result false.
    while ((r = sd_bus_message_read_basic(m, 's', &value)) > 0)
        if (out.size() < maximumArtists && value) out.emplace_back(value);
    sd_bus_message_exit_container(m);
    sd_bus_message_exit_container(m);
    return r == 0;
}

// What is known of one player, keyed by its well-known bus name. The optional fields come from the
// metadata of the current track and are empty when the player did not give them.
struct MprisNowPlayingSource::Player {
    std::string name;
    std::string owner;
    std::string desktopEntry;
    std::string status;
    double rate { 1 };
    std::optional<std::string> trackId;
    std::optional<std::string> title;
    std::optional<std::string> album;
    std::optional<std::vector<std::string>> artist;
    std::optional<double> length;  // seconds
    std::optional<std::string> artUrl;
    std::optional<double> reportedPosition;  // seconds, from the last GetAll or Seeked
    // The value of m_changeCounter when the player was added or last changed its playback status.
    // Larger is more recent, and activePlayer uses it to break ties.
    std::uint64_t changedAt { 0 };
    // Set by the first answered GetAll of the player interface. Until then activePlayer passes the
    // player over and propertiesChanged ignores its signals.
    bool loaded { false };

    // The kept sample of the position.
    bool sampled { false };
    // The position at a later moment is sampledElapsed + (uptime - sampledUptime) * sampledRate. A
    // sample of 30 s taken at uptime 100 with rate 1 gives 40 s at uptime 110. The uptime serves
    // this sum, while sampledDate is the wall-clock time handed to clients.
    double sampledElapsed { 0 };
    double sampledUptime { 0 };
    Date sampledDate;
    double sampledRate { 0 };
    std::string sampledTrack;

    bool isPlaying() const { return status == "Playing"; }
    // Anything but "Playing" has rate 0, which freezes the extrapolated position. A playing player
    // that reports a zero or negative rate is counted as running at 1.
    double playbackRate() const { return isPlaying() ? (rate > 0 ? rate : 1.0) : 0.0; }
    // Tells tracks apart for the position sample. Without a track id the texts stand in: title
    // "A", artists "B" and "C" and album "D" give "A|B,C,|D".
    std::string trackIdentity() const {
        if (trackId) return *trackId;
        std::string artists;
        for (const auto& a : artist.value_or(std::vector<std::string> {})) artists += a + ",";
        return title.value_or("") + "|" + artists + "|" + album.value_or("");
    }
    std::string clientIdentifier() const {
        if (!desktopEntry.empty()) return desktopEntry;
        // Names are stored only after the prefix check, so the offset cannot lie past the end.
        // "org.mpris.MediaPlayer2.foo.instance42" yields "foo".
        std::string suffix = name.substr(std::strlen(playerPrefix));
        // Several instances of one player name themselves "<player>.instance<pid>".
        if (const auto dot = suffix.find(".instance"); dot != std::string::npos) suffix.resize(dot);
        return suffix;
    }

    void readMetadata(sd_bus_message* m) {
        // Metadata replaces the old set as a whole. Without these resets a new track that lacks,
        // say, an album would keep showing the previous one.
        trackId.reset();
        title.reset();
        album.reset();
        artist.reset();
        length.reset();
        artUrl.reset();
        if (sd_bus_message_enter_container(m, 'v', "a{sv}") < 0) {
            sd_bus_message_skip(m, "v");
            return;
        }
        forEachProperty(m, [&](const std::string& key) {
            std::string s;
            double d = 0;
            std::vector<std::string> list;
            if (key == "mpris:trackid") {
                // The NoTrack path leaves the id empty, so that trackIdentity falls back to the
                // texts and setElapsedTime uses a relative Seek.
                if (readVariantString(m, s) && s != noTrack) trackId = s;
            } else if (key == "xesam:title") {
                if (readVariantString(m, s)) title = capped(std::move(s));
            } else if (key == "xesam:album") {
                if (readVariantString(m, s)) album = capped(std::move(s));
            } else if (key == "xesam:artist") {
                if (readStringList(m, list)) {
                    for (auto& a : list) a = capped(std::move(a));
                    artist = std::move(list);
                }
            } else if (key == "mpris:length") {
                // MPRIS counts in microseconds: 215000000 becomes 215 s. A negative length is
                // dropped and the duration stays unknown.
                if (readVariantNumber(m, d) && d >= 0) length = d / 1e6;
            } else if (key == "mpris:artUrl") {
                if (readVariantString(m, s)) artUrl = s;
            } else {
                return false;
            }
            return true;
        });
        sd_bus_message_exit_container(m);
    }

    // Reads an a{sv} of the player interface; returns whether the playback state changed.
    bool readProperties(sd_bus_message* m) {
        // Keys missing from the dictionary keep their stored values, so the same method serves
        // both a full GetAll reply and the partial dictionary of a PropertiesChanged signal.
        const std::string before = status;
        forEachProperty(m, [&](const std::string& key) {
            double d = 0;
            if (key == "PlaybackStatus") {
                readVariantString(m, status);
            } else if (key == "Rate") {
                if (readVariantNumber(m, d)) rate = d;
            } else if (key == "Metadata") {
                readMetadata(m);
            } else if (key == "Position") {
                if (readVariantNumber(m, d)) reportedPosition = d / 1e6;
            } else {
                return false;
            }
            return true;
        });
        return status != before;
    }
};

// sd-bus takes plain function pointers, so these pass the call on to the object given as user
// data. Returning 0 leaves the message to further handlers as well.
struct MprisSignals {
    static int nameOwnerChanged(sd_bus_message* m, void* self, sd_bus_error*) {
        static_cast<MprisNowPlayingSource*>(self)->nameOwnerChanged(m);
        return 0;
    }
    static int propertiesChanged(sd_bus_message* m, void* self, sd_bus_error*) {
        static_cast<MprisNowPlayingSource*>(self)->propertiesChanged(m);
        return 0;
    }
    static int seeked(sd_bus_message* m, void* self, sd_bus_error*) {
        static_cast<MprisNowPlayingSource*>(self)->seeked(m);
        return 0;
    }
};

MprisNowPlayingSource::MprisNowPlayingSource(RunLoop& loop, std::string busAddress)
    : m_loop(loop), m_address(std::move(busAddress)) {}

MprisNowPlayingSource::~MprisNowPlayingSource() {
    // Goes first, so that a reply handler or posted task that holds a weak pointer to it finds it
    // expired and returns without touching this object.
    m_alive.reset();
    m_connection.reset();  // drops pending replies and matches before the players go
}

// Without a connection this is false. Otherwise it takes both counts at zero: m_loading covers
// only the calls made through loadingCall, while pendingCalls is the connection's own figure.
bool MprisNowPlayingSource::isSettled() const {
    return m_connection && m_connection->pendingCalls() == 0 && m_loading == 0;
}

std::optional<std::string> MprisNowPlayingSource::activePlayerName() const {
    auto* self = const_cast<MprisNowPlayingSource*>(this);
    if (Player* p = self->activePlayer()) return p->name;
    return std::nullopt;
}

void MprisNowPlayingSource::registerForNotifications() {
    // Set before connecting, so that notices raised while players are being found are not
    // swallowed by notify. A failed connection is not reported; the next request for info or
    // client tries again.
    m_registered = true;
    ensureConnected();
}

bool MprisNowPlayingSource::ensureConnected() {
    if (m_connection) return true;
    m_connection = BusConnection::open(m_loop, m_address);
    if (!m_connection) return false;
    m_connection->onClosed = [this] { disconnected(); };
    sd_bus* bus = m_connection->bus();
    // arg0namespace also matches the bare root name, which nameOwnerChanged then drops by its own
    // prefix check.
    const std::string owners = std::string("type='signal',sender='") + busName +
                               "',interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0namespace='" +
                               rootInterface + "'";
    // No sender is given, since any player may emit this. The handler matches the sender against
    // the known owners. The arg0 filter leaves out changes to other interfaces.
    const std::string changes = std::string("type='signal',interface='") + propertiesInterface +
                                "',member='PropertiesChanged',path='" + objectPath + "',arg0='" + playerInterface + "'";
    const std::string seeks = std::string("type='signal',interface='") + playerInterface + "',member='Seeked',path='" +
                              objectPath + "'";
    // The matches are requested before ListNames goes out on the same connection. A player that
    // starts in between is thus either in the list or announced by a signal; the other order would
    // leave a gap.
    sd_bus_add_match_async(bus, nullptr, owners.c_str(), &MprisSignals::nameOwnerChanged, nullptr, this);
    sd_bus_add_match_async(bus, nullptr, changes.c_str(), &MprisSignals::propertiesChanged, nullptr, this);
    sd_bus_add_match_async(bus, nullptr, seeks.c_str(), &MprisSignals::seeked, nullptr, this);
    discoverPlayers();
    return true;
}

void MprisNowPlayingSource::disconnected() {
    m_connection.reset();
    // Whatever the count was, one makes the decrement in finishedLoading reach zero and releases
    // the waiting requests.
    m_loading = 1;
    finishedLoading();  // what waited is answered: nothing is playing
    const bool had = !m_players.empty();
    m_players.clear();
    if (had) notify(NowPlayingNotice::applicationDidChange);
}

// Runs in two steps: ListNames gives the well-known names, then GetNameOwner gives the unique name
// behind each player. The unique name is needed because signals carry it as their sender.
void MprisNowPlayingSource::discoverPlayers() {
    sd_bus_message* call = nullptr;
    if (sd_bus_message_new_method_call(m_connection->bus(), &call, busName, busPath, busName, "ListNames") < 0) return;
    loadingCall(call, [this](sd_bus_message* reply) {
        if (!reply) return;
        char** names = nullptr;
        if (sd_bus_message_read_strv(reply, &names) < 0) return;
        for (char** p = names; p && *p; ++p) {
            const std::string name = *p;
            // sd_bus_message_read_strv hands over the array and each string in it. The strings are
            // freed here once copied, so no early exit may come before this line; the array itself
            // goes after the loop.
            free(*p);
            // A name may already be known through a signal that came before this reply.
            if (!startsWith(name, playerPrefix) || m_players.count(name)) continue;
            sd_bus_message* ask = nullptr;
            if (sd_bus_message_new_method_call(m_connection->bus(), &ask, busName, busPath, busName, "GetNameOwner") < 0)
                continue;
            sd_bus_message_append(ask, "s", name.c_str());
            loadingCall(ask, [this, name](sd_bus_message* owner) {
                const char* unique = nullptr;
                if (owner && sd_bus_message_read(owner, "s", &unique) >= 0 && unique) addPlayer(name, unique);
            });
            sd_bus_message_unref(ask);
        }
        free(names);
    });
    sd_bus_message_unref(call);
}

// Serves new names and changed owners alike. An existing record is reused, so after a change of
// owner its old data stays visible until the new GetAll replies arrive. The fresh changedAt ranks
// it as the most recent player.
void MprisNowPlayingSource::addPlayer(const std::string& name, const std::string& owner) {
    auto& slot = m_players[name];
    if (!slot) slot = std::make_unique<Player>();
    slot->name = name;
    slot->owner = owner;
    slot->changedAt = ++m_changeCounter;
    loadPlayer(name);
}

void MprisNowPlayingSource::loadPlayer(const std::string& name) {
    if (!m_connection) return;
    // The root interface first: its desktop entry is known by the time the player counts as loaded.
    for (const char* interface : { rootInterface, playerInterface }) {
        sd_bus_message* call = nullptr;
        if (sd_bus_message_new_method_call(m_connection->bus(), &call, name.c_str(), objectPath, propertiesInterface,
                                           "GetAll") < 0)
            continue;
        sd_bus_message_append(call, "s", interface);
        // Comparing pointers is enough, because the loop runs over these very constants.
        const bool isPlayer = interface == playerInterface;
        loadingCall(call, [this, name, isPlayer](sd_bus_message* reply) {
            // The player may have left the bus since the call was sent, so it is searched for by
            // name and not kept as a pointer. With no reply to the player interface's GetAll, a
            // new player stays unloaded.
            auto it = m_players.find(name);
            if (it == m_players.end() || !reply) return;
            Player& player = *it->second;
            if (isPlayer) {
                player.readProperties(reply);
                player.loaded = true;
                notify(NowPlayingNotice::applicationDidChange);
            } else {
                forEachProperty(reply, [&](const std::string& key) {
                    if (key != "DesktopEntry") return false;
                    if (readVariantString(reply, player.desktopEntry))
                        player.desktopEntry = capped(std::move(player.desktopEntry));
                    return true;
                });
            }
        });
        sd_bus_message_unref(call);
    }
}

void MprisNowPlayingSource::removePlayer(const std::string& name) {
    if (m_players.erase(name)) notify(NowPlayingNotice::applicationDidChange);
}

// Signals name their sender by unique name, not by the well-known name that keys m_players, hence
// the search. An owner not yet recorded gives null, and the callers drop the signal.
MprisNowPlayingSource::Player* MprisNowPlayingSource::playerWithOwner(const std::string& owner) {
    for (auto& [name, player] : m_players)
        if (player->owner == owner) return player.get();
    return nullptr;
}

// A playing player beats one that is not, and between equals the larger changedAt wins. With A
// paused at 9, B playing at 4 and C playing at 6, B replaces A and C replaces B. The result is
// null while nothing is loaded, and the pointer holds only until that player is removed.
MprisNowPlayingSource::Player* MprisNowPlayingSource::activePlayer() {
    Player* best = nullptr;
    for (auto& [name, player] : m_players) {
        if (!player->loaded) continue;
        if (!best || (player->isPlaying() && !best->isPlaying()) ||
            (player->isPlaying() == best->isPlaying() && player->changedAt > best->changedAt))
            best = player.get();
    }
    return best;
}

// Needs an open connection. Each call adds one to m_loading and takes it off once, on reply or at
// once when sending fails. Follow-up calls made by a handler are counted before its own is taken
// off: ListNames makes 1, two players found make 3, and its end leaves 2, so the count cannot
// touch zero between the steps.
void MprisNowPlayingSource::loadingCall(sd_bus_message* call, std::function<void(sd_bus_message*)> handler) {
    ++m_loading;
    const bool sent = m_connection->callAsync(call, [this, alive = std::weak_ptr<int>(m_alive),
                                                     handler = std::move(handler)](sd_bus_message* reply) {
        if (!alive.lock()) return;
        handler(reply);
        finishedLoading();  // after the handler, which may have started more loading
    });
    if (!sent) finishedLoading();
}

void MprisNowPlayingSource::finishedLoading() {
    if (--m_loading > 0) return;
    // The queue is emptied before anything runs, since a request may find new loading under way
    // and queue itself again, which would change the vector during the loop.
    auto waiting = std::exchange(m_waiting, {});
    for (auto& request : waiting) request();
}

void MprisNowPlayingSource::notify(NowPlayingNotice notice) {
    if (m_registered) notices.emit(notice);
}


void MprisNowPlayingSource::nameOwnerChanged(sd_bus_message* m) {
    const char *name = nullptr, *before = nullptr, *after = nullptr;
    if (sd_bus_message_read(m, "sss", &name, &before, &after) < 0 || !name || !startsWith(name, playerPrefix))
        return;
    // An empty new owner means that the name has left the bus. Both a first appearance and a
    // handover to another connection carry a new owner and go to addPlayer.
    if (after && *after) addPlayer(name, after);
    else removePlayer(name);
}

void MprisNowPlayingSource::propertiesChanged(sd_bus_message* m) {
    const char* sender = sd_bus_message_get_sender(m);
    Player* player = sender ? playerWithOwner(sender) : nullptr;
    const char* interface = nullptr;
    // The body holds the interface, the changed values and the invalidated names, and must be read
    // in that order. A player not yet loaded is skipped, as its first GetAll reply brings the full
    // state.
    if (!player || !player->loaded || sd_bus_message_read(m, "s", &interface) < 0) return;
    const bool stateChanged = player->readProperties(m);
    // Only a change of status renews the rank. A new title in a paused player does not push aside
    // another one.
    if (stateChanged) player->changedAt = ++m_changeCounter;
    // Properties the player only names as changed are read again.
    char** invalidated = nullptr;
    if (sd_bus_message_read_strv(m, &invalidated) >= 0 && invalidated) {
        const bool any = invalidated[0] != nullptr;
        for (char** p = invalidated; *p; ++p) free(*p);
        free(invalidated);
        // The reload starts before the notice below, so a listener that asks for info in response
        // is queued until the new values are in.
        if (any) loadPlayer(player->name);
    }
    notify(stateChanged ? NowPlayingNotice::applicationIsPlayingDidChange : NowPlayingNotice::infoDidChange);
}

void MprisNowPlayingSource::seeked(sd_bus_message* m) {
    const char* sender = sd_bus_message_get_sender(m);
    Player* player = sender ? playerWithOwner(sender) : nullptr;
    std::int64_t position = 0;
    if (!player || sd_bus_message_read(m, "x", &position) < 0) return;
    // Serves as the fallback in infoFor when the position query brings no number, since dropping
    // the sample below starts a new run.
    player->reportedPosition = double(position) / 1e6;
    player->sampled = false;  // a seek always starts a new sample
    notify(NowPlayingNotice::infoDidChange);
}

std::optional<Bytes> MprisNowPlayingSource::dataArtwork(const std::string& url) {
    // data:image/<type>[;parameters];base64,<bytes>: only base64 images, within the file cap.
    const std::size_t comma = url.find(',');
    if (comma == std::string::npos) return std::nullopt;
    // Skips "data:", so the caller must have checked that prefix. In "data:image/png;base64,AAAA"
    // the comma is at 21, the header is "image/png;base64" and the type "image/png".
    const std::string_view header = std::string_view(url).substr(5, comma - 5);
    const std::string_view type = header.substr(0, header.find(';'));
    if (type.size() <= 6 || !asciiEqualIgnoringCase(type.substr(0, 6), "image/")) return std::nullopt;
    if (header.size() < 7 || !asciiEqualIgnoringCase(header.substr(header.size() - 7), ";base64")) return std::nullopt;
    const std::string_view payload = std::string_view(url).substr(comma + 1);
    // Four characters carry three bytes, rounded up: a cap of 10 bytes would allow (10 + 2) / 3 *
    // 4 = 16 characters. Oversized input is thus refused before decoding. Padding can hide up to
    // two bytes, so the decoded size is checked as well.
    if (payload.empty() || payload.size() > std::size_t(maximumArtworkBytes + 2) / 3 * 4) return std::nullopt;
    // The last image decoded is kept with its URL, so repeated requests for the same track do not
    // decode it again.
    if (url == m_dataURL) return m_dataBytes;
    auto bytes = base64::decode(payload);
    if (!bytes || bytes->empty() || std::int64_t(bytes->size()) > maximumArtworkBytes) return std::nullopt;
    m_dataURL = url;
    m_dataBytes = *bytes;
    return bytes;
}

std::optional<Bytes> MprisNowPlayingSource::artworkFor(const Player& player) {
    if (!player.artUrl) return std::nullopt;
    // Embedded images and local files give bytes here. Any other address gives nothing, and
    // infoFor then tries it as an https link.
    if (startsWith(*player.artUrl, "data:")) return dataArtwork(*player.artUrl);
    const auto path = localPath(*player.artUrl);
    if (!path) return std::nullopt;
    // Only a regular file is opened: a device or a FIFO named as artwork is refused unopened. The open is
    // non-blocking and checked again, in case the name changed in between.
    struct stat st {};
    if (::stat(path->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    const int fd = ::open(path->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::optional<Bytes> result;
    // Size and time are taken from the open descriptor, so they describe the file that is read and
    // not whatever the path names by now. Empty and oversized files are left out.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= maximumArtworkBytes) {
        const std::int64_t mtime = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        // Path, size and modification time together decide whether the cached bytes still hold; a
        // change in any of them causes a new read.
        if (m_artwork.path == *path && m_artwork.size == st.st_size && m_artwork.mtimeNs == mtime) {
            result = m_artwork.bytes;
        } else {
            Bytes bytes(std::size_t(st.st_size));
            std::size_t got = 0;
            // One read may return less than asked for. If the file ends early or a read fails, got
            // stays short, and the partial image is neither returned nor cached.
            while (got < bytes.size()) {
                const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
                if (n <= 0) break;
                got += std::size_t(n);
            }
            if (got == bytes.size()) {
                m_artwork = { *path, st.st_size, mtime, bytes };
                result = std::move(bytes);
            }
        }
    }
    ::close(fd);
    return result;
}

NowPlayingInfo MprisNowPlayingSource::infoFor(Player& player, std::optional<double> position) {
    const double rate = player.playbackRate();
    const std::string track = player.trackIdentity();
    const double now = m_loop.uptime();
    // A run is one track at one rate. Pausing, resuming or changing track or speed ends it, as the
    // old sample can no longer be extrapolated.
    const bool sameRun = player.sampled && player.sampledTrack == track && player.sampledRate == rate;
    // Without an answer from the player, a continuing run trusts its own extrapolation, and a new
    // one starts from the last reported position, or from 0 if there is none.
    if (!position) position = sameRun ? std::nullopt : player.reportedPosition;
    const double extrapolated = player.sampledElapsed + (now - player.sampledUptime) * player.sampledRate;
    // Steady playback keeps the sample, so the line stays the same and nothing is written.
    if (!sameRun || (position && std::fabs(*position - extrapolated) > positionTolerance)) {
        player.sampled = true;
        player.sampledElapsed = position.value_or(0);
        player.sampledUptime = now;
        player.sampledDate = m_loop.wallDate();
        player.sampledRate = rate;
        player.sampledTrack = track;
    }

    NowPlayingInfo info;
    if (player.title) info[NowPlayingInfoKey::title] = *player.title;
    if (player.artist) {
        std::string joined;
        for (const auto& a : *player.artist) {
            // Stops once the text is over the cap, as capped would cut off whatever followed.
            if (joined.size() > maximumFieldBytes) break;
            joined += (joined.empty() ? "" : ", ") + a;
        }
        info[NowPlayingInfoKey::artist] = capped(std::move(joined));
    }
    if (player.album) info[NowPlayingInfoKey::album] = *player.album;
    if (player.length) info[NowPlayingInfoKey::duration] = *player.length;
    // This is the position at the moment of the sample, not now. The reader gets the current one
    // from it with the timestamp and rate, so the three must come from the same sample.
    info[NowPlayingInfoKey::elapsedTime] = player.sampledElapsed;
    info[NowPlayingInfoKey::timestamp] = player.sampledDate;
    info[NowPlayingInfoKey::playbackRate] = rate;
    // Image bytes take precedence; a link is passed on only when no bytes could be had.
    if (auto art = artworkFor(player)) info[NowPlayingInfoKey::artworkData] = std::move(*art);
    else if (auto link = player.artUrl ? secureLink(*player.artUrl) : std::nullopt) info[NowPlayingInfoKey::artworkURL] = std::move(*link);
    return info;
}

void MprisNowPlayingSource::getNowPlayingInfo(std::function<void(std::optional<NowPlayingInfo>)> callback) {
    const bool connected = ensureConnected();
    if (connected && m_loading > 0) {
        // The whole request is run again later, so it picks the active player from the state after
        // loading.
        m_waiting.push_back([this, callback = std::move(callback)]() mutable { getNowPlayingInfo(std::move(callback)); });
        return;
    }
    Player* player = connected ? activePlayer() : nullptr;
    sd_bus_message* call = nullptr;
    if (!player || sd_bus_message_new_method_call(m_connection->bus(), &call, player->owner.c_str(), objectPath,
                                                  propertiesInterface, "Get") < 0) {
        // Posted to the loop, so the callback does not run before this method has returned.
        m_loop.post([callback = std::move(callback)] { callback(std::nullopt); });
        return;
    }
    sd_bus_message_append(call, "ss", playerInterface, "Position");
    // The handler keeps the player's name and not the pointer, which may be gone by the time of
    // the reply. The callback is copied because the fallback below still needs it if the call
    // cannot be sent.
    auto done = [this, alive = std::weak_ptr<int>(m_alive), name = player->name,
                 callback](sd_bus_message* reply) {
        if (!alive.lock()) return;
        auto it = m_players.find(name);
        if (it == m_players.end()) {
            callback(std::nullopt);
            return;
        }
        std::optional<double> position;
        double us = 0;
        // A missing or non-numeric reply leaves the position empty, and infoFor works from what it
        // has.
        if (reply && readVariantNumber(reply, us)) position = us / 1e6;
        callback(infoFor(*it->second, position));
    };
    // If the call cannot be sent, the request is still answered, from the stored sample or
    // reported position.
    if (!m_connection->callAsync(call, done, 1.0))
        m_loop.post([this, alive = std::weak_ptr<int>(m_alive), name = player->name, callback] {
            if (!alive.lock()) return;
            auto it = m_players.find(name);
            if (it == m_players.end()) callback(std::nullopt);
            else callback(infoFor(*it->second, std::nullopt));
        });
    sd_bus_message_unref(call);
}

void MprisNowPlayingSource::getNowPlayingClient(std::function<void(std::optional<std::string>)> callback) {
    if (ensureConnected() && m_loading > 0) {
        m_waiting.push_back([this, callback = std::move(callback)]() mutable { getNowPlayingClient(std::move(callback)); });
        return;
    }
    std::optional<std::string> id;
    // The identifier is fixed now and delivered through the loop, so a player that leaves in
    // between does not affect the answer. With no active player it is empty.
    if (Player* player = activePlayer()) id = player->clientIdentifier();
    m_loop.post([callback = std::move(callback), id = std::move(id)] { callback(id); });
}

bool MprisNowPlayingSource::sendCommand(NowPlayingCommand command) {
    Player* player = activePlayer();
    if (!player || !m_connection) return false;
    // Every command other than the first two is sent as "Previous", so a new enumerator needs a
    // case of its own here.
    const char* method = command == NowPlayingCommand::togglePlayPause ? "PlayPause"
                         : command == NowPlayingCommand::nextTrack     ? "Next"
                                                                       : "Previous";
    sd_bus_message* call = nullptr;
    if (sd_bus_message_new_method_call(m_connection->bus(), &call, player->owner.c_str(), objectPath, playerInterface,
                                       method) < 0)
        return false;
    // True means that the call was sent, not that the player obeyed, since its reply is ignored.
    const bool sent = m_connection->callAsync(call, [](sd_bus_message*) {});
    sd_bus_message_unref(call);
    return sent;
}

void MprisNowPlayingSource::setElapsedTime(double seconds) {
    Player* player = activePlayer();
    if (!player || !m_connection || !std::isfinite(seconds)) return;
    // The upper bound keeps the conversion to microseconds in range: 1e12 s is 1e18 µs, below the
    // 64-bit limit of about 9.2e18.
    const double target = std::max(0.0, std::min(seconds, 1e12));
    sd_bus_message* call = nullptr;
    int appended = -1;
    if (player->trackId) {
        if (sd_bus_message_new_method_call(m_connection->bus(), &call, player->owner.c_str(), objectPath, playerInterface,
                                           "SetPosition") < 0)
            return;
        appended = sd_bus_message_append(call, "ox", player->trackId->c_str(), std::int64_t(std::llround(target * 1e6)));
    } else {
        // SetPosition needs the track's id; without one a relative Seek from where the player last was moves it.
        const double now = m_loop.uptime();
        // The sample is carried forward to now. With 30 s sampled at uptime 100, rate 1 and uptime
        // 110, from is 40; a target of 25 gives an offset of -15000000 µs.
        const double from = player->sampled ? player->sampledElapsed + (now - player->sampledUptime) * player->sampledRate
                                            : player->reportedPosition.value_or(0);
        const auto offset = std::int64_t(std::llround((target - from) * 1e6));
        if (offset == 0) return;
        if (sd_bus_message_new_method_call(m_connection->bus(), &call, player->owner.c_str(), objectPath, playerInterface,
                                           "Seek") < 0)
            return;
        appended = sd_bus_message_append(call, "x", offset);
    }
    // The append fails when a track id that came as a plain string is no valid object path. The
    // call is then not sent, but its message is still released.
    if (appended >= 0) m_connection->callAsync(call, [](sd_bus_message*) {});
    sd_bus_message_unref(call);
}

}
