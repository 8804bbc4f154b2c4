/*
 * Puts a pretend media player on a D-Bus connection under an MPRIS name, for a client to read and
 * command. Calls arrive in method, which turns their arguments into text for handle to log and act
 * on; reads go through getProperty to writeProperty, which answers from the current state. The
 * position is worked out from a base and the clock, so a change of track, status or place must
 * renew both. State is changed first and announced by signal afterwards.
 */
#include "TarnwickNowPlaying/testsupport/FakeMprisPlayer.hpp"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tarnwick::test {

namespace {

constexpr const char* path = "/org/mpris/MediaPlayer2";
constexpr const char* playerInterface = "org.mpris.MediaPlayer2.Player";

// userdata is the pointer given at registration. sd-bus adds a property's vtable offset to it, so
// those offsets must stay 0 for this cast to hold.
FakeMprisPlayer& self(void* userdata) { return *static_cast<FakeMprisPlayer*>(userdata); }

// sd-bus has already opened the variant, so only the bare value is appended, and its type must
// match the signature in the vtable.
int getProperty(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void* userdata,
                sd_bus_error*) {
    self(userdata).writeProperty(property, reply);
    return 1;
}

int method(sd_bus_message* m, void* userdata, sd_bus_error*) {
    const std::string member = sd_bus_message_get_member(m);
    std::string argument;
    // D-Bus carries microseconds: 42000000 for track /t/1 becomes "/t/1 42.000000". Six decimals
    // keep the full precision.
    if (member == "SetPosition") {
        const char* track = nullptr;
        std::int64_t position = 0;
        sd_bus_message_read(m, "ox", &track, &position);
        char text[64];
        std::snprintf(text, sizeof text, " %f", double(position) / 1e6);
        argument = std::string(track ? track : "") + text;  // "<track> <seconds>"
    } else if (member == "Seek") {
        std::int64_t offset = 0;
        sd_bus_message_read(m, "x", &offset);
        char text[64];
        std::snprintf(text, sizeof text, "%f", double(offset) / 1e6);
        argument = text;  // "<seconds>"
    }
    // Handled before the reply is made, so the signals it causes are queued ahead of the reply.
    self(userdata).handle(member, argument);
    return sd_bus_reply_method_return(m, "");
}

const sd_bus_vtable rootVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Identity", "s", getProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("DesktopEntry", "s", getProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END,
};

// sd-bus announces changes only for properties flagged EMITS_CHANGE, so emitChanged may name just
// those. Position moves all the time and has no such flag; a client reads it or listens for
// Seeked.
const sd_bus_vtable playerVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("PlayPause", "", "", method, 0),
    SD_BUS_METHOD("Play", "", "", method, 0),
    SD_BUS_METHOD("Pause", "", "", method, 0),
    SD_BUS_METHOD("Next", "", "", method, 0),
    SD_BUS_METHOD("Previous", "", "", method, 0),
    SD_BUS_METHOD("SetPosition", "ox", "", method, 0),
    SD_BUS_METHOD("Seek", "x", "", method, 0),
    SD_BUS_SIGNAL("Seeked", "x", 0),
    SD_BUS_PROPERTY("PlaybackStatus", "s", getProperty, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("Rate", "d", getProperty, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("Metadata", "a{sv}", getProperty, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("Position", "x", getProperty, 0, 0),
    SD_BUS_PROPERTY("CanSeek", "b", getProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END,
};

}

FakeMprisPlayer::FakeMprisPlayer(RunLoop& loop, const std::string& address, std::string suffix,
                                 std::string desktopEntry, std::function<double()> clock)
    : m_loop(loop), m_name("org.mpris.MediaPlayer2." + suffix), m_desktopEntry(std::move(desktopEntry)),
      m_clock(std::move(clock)) {
    m_connection = platform::desktop::BusConnection::open(loop, address);
    if (!m_connection) return;
    sd_bus* bus = m_connection->bus();
    // With a null slot the registration lasts as long as the bus, which keeps this as a plain
    // pointer, so the object must not move.
    sd_bus_add_object_vtable(bus, nullptr, path, "org.mpris.MediaPlayer2", rootVtable, this);
    sd_bus_add_object_vtable(bus, nullptr, path, playerInterface, playerVtable, this);
    // Asked for after both interfaces are registered, so a client that sees the name appear can
    // use them at once. The answer arrives only while the loop runs.
    sd_bus_request_name_async(
        bus, nullptr, m_name.c_str(), 0,
        [](sd_bus_message* reply, void* userdata, sd_bus_error*) {
            self(userdata).m_hasName = !sd_bus_message_is_method_error(reply, nullptr);
            return 0;
        },
        this);
    m_connection->kick();
    m_clockAt = m_clock();
}

FakeMprisPlayer::~FakeMprisPlayer() = default;

// With a base of 10 taken at clock 100, clock 107 gives 17 while playing and 10 in any other
// status.
double FakeMprisPlayer::position() const {
    return m_positionAt + (m_status == "Playing" ? m_clock() - m_clockAt : 0);
}

void FakeMprisPlayer::flush() {
    if (m_connection) sd_bus_flush(m_connection->bus());
}

// The status is kept, so a playing player goes on with the new track from 0.
void FakeMprisPlayer::setTrack(Track track) {
    m_track = std::move(track);
    m_positionAt = 0;
    m_clockAt = m_clock();
    emitChanged("Metadata");
}

void FakeMprisPlayer::setStatus(std::string status) {
    // Must come before the two lines below, since position() reads the old status and the old
    // clock base. Playing from 0 at clock 100 and paused at 107, it stores 7; with the status
    // changed first it would store 0.
    m_positionAt = position();
    m_clockAt = m_clock();
    m_status = std::move(status);
    emitChanged("PlaybackStatus");
}

// Without announce the jump is silent, and a client finds it only by reading Position. Seeked
// carries microseconds, so 12.5 is sent as 12500000.
void FakeMprisPlayer::jumpTo(double seconds, bool announce) {
    m_positionAt = seconds;
    m_clockAt = m_clock();
    if (announce && m_connection) {
        sd_bus_emit_signal(m_connection->bus(), path, playerInterface, "Seeked", "x",
                           std::int64_t(std::llround(seconds * 1e6)));
        m_connection->kick();
    }
}

// Next and Previous are logged and do nothing else; a test that wants another track calls setTrack
// itself.
void FakeMprisPlayer::handle(const std::string& method, const std::string& argument) {
    calls.push_back(argument.empty() ? method : method + " " + argument);
    if (method == "PlayPause") setStatus(m_status == "Playing" ? "Paused" : "Playing");
    else if (method == "Play") setStatus("Playing");
    else if (method == "Pause") setStatus("Paused");
    else if (method == "SetPosition") {
        // An object path holds no spaces, so the last space parts the track from the seconds. A
        // request for a track other than the current one is logged but moves nothing.
        const auto space = argument.rfind(' ');
        if (argument.substr(0, space) == m_track.id && !m_track.omitsTrackId)
            jumpTo(std::stod(argument.substr(space + 1)), true);
    } else if (method == "Seek") {
        // The offset is relative and may be negative: at 3 seconds, -5 would give -2 and is held
        // at 0.
        jumpTo(std::max(0.0, position() + std::stod(argument)), true);
    }
}

void FakeMprisPlayer::emitChanged(const char* property) {
    if (!m_connection) return;
    // sd-bus calls getProperty during this call to put the new value into the signal, so the
    // fields must be up to date by now.
    sd_bus_emit_properties_changed(m_connection->bus(), path, playerInterface, property, nullptr);
    m_connection->kick();
}

void FakeMprisPlayer::writeProperty(const std::string& name, void* replyPointer) const {
    auto* reply = static_cast<sd_bus_message*>(replyPointer);
    if (name == "Identity") sd_bus_message_append(reply, "s", m_name.c_str());
    else if (name == "DesktopEntry") sd_bus_message_append(reply, "s", m_desktopEntry.c_str());
    else if (name == "PlaybackStatus") sd_bus_message_append(reply, "s", m_status.c_str());
    else if (name == "Rate") sd_bus_message_append(reply, "d", 1.0);
    else if (name == "CanSeek") sd_bus_message_append(reply, "b", 1);
    else if (name == "Position") sd_bus_message_append(reply, "x", std::int64_t(std::llround(position() * 1e6)));
    else if (name == "Metadata") {
        // The array is opened and closed even without a track, as the reply needs a value of type
        // a{sv}; an empty id gives an empty one.
        sd_bus_message_open_container(reply, 'a', "{sv}");
        if (!m_track.id.empty()) {
            if (!m_track.omitsTrackId) sd_bus_message_append(reply, "{sv}", "mpris:trackid", "o", m_track.id.c_str());
            sd_bus_message_append(reply, "{sv}", "xesam:title", "s", m_track.title.c_str());
            sd_bus_message_append(reply, "{sv}", "xesam:album", "s", m_track.album.c_str());
            sd_bus_message_append(reply, "{sv}", "mpris:length", "x", std::int64_t(std::llround(m_track.length * 1e6)));
            // Built by hand because the number of artists is known only at run time. The entry,
            // variant and array are closed from the inside out by the three calls below.
            sd_bus_message_open_container(reply, 'e', "sv");
            sd_bus_message_append(reply, "s", "xesam:artist");
            sd_bus_message_open_container(reply, 'v', "as");
            sd_bus_message_open_container(reply, 'a', "s");
            // The whole list is repeated: A and B with 2 repeats give A, B, A, B, and 0 repeats
            // give an empty array.
            for (std::size_t i = 0; i < m_track.artistRepeats; ++i)
                for (const auto& a : m_track.artist) sd_bus_message_append_basic(reply, 's', a.c_str());
            sd_bus_message_close_container(reply);
            sd_bus_message_close_container(reply);
            sd_bus_message_close_container(reply);
            if (!m_track.artUrl.empty())
                sd_bus_message_append(reply, "{sv}", "mpris:artUrl", "s", m_track.artUrl.c_str());
        }
        sd_bus_message_close_container(reply);
    }
}

}
