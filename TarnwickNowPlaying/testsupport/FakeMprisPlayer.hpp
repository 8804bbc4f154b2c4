#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/RunLoop.hpp"
#include "Platform/BusConnection.hpp"

namespace tarnwick::test {

// A small MPRIS media player on a bus, for the tests: one track, a playback state, a position that moves
// with `clock` while playing, and a log of the calls it received.
class FakeMprisPlayer {
public:
    struct Track {
        std::string id;  // an object path
        std::string title;
        std::vector<std::string> artist;
        std::string album;
        double length { 0 };
        std::string artUrl;
        std::size_t artistRepeats { 1 };  // the artist list sent this many times over, for a hostile player
        bool omitsTrackId { false };      // a player that names no mpris:trackid, so SetPosition cannot reach it
    };

    FakeMprisPlayer(RunLoop& loop, const std::string& address, std::string suffix, std::string desktopEntry,
                    std::function<double()> clock);
    ~FakeMprisPlayer();

    bool hasName() const { return m_hasName; }
    void setTrack(Track track);
    void setStatus(std::string status);  // "Playing", "Paused" or "Stopped"
    // Moves the position; with `announce` the player says so (Seeked), as after a seek.
    void jumpTo(double seconds, bool announce);
    double position() const;
    // Blocks until everything the player sent is with the bus.
    void flush();
    const std::string& status() const { return m_status; }

    std::vector<std::string> calls;  // "PlayPause", "SetPosition /track/1 42.000000", "Seek 12.000000", ...

    // Called from the bus's handlers.
    void handle(const std::string& method, const std::string& argument);
    void writeProperty(const std::string& name, void* reply) const;

private:
    void emitChanged(const char* property);
    RunLoop& m_loop;
    std::unique_ptr<platform::desktop::BusConnection> m_connection;
    std::string m_name;
    std::string m_desktopEntry;
    std::function<double()> m_clock;
    Track m_track;
    std::string m_status { "Stopped" };
    double m_positionAt { 0 };  // position at m_clockAt
    double m_clockAt { 0 };
    bool m_hasName { false };
};

}
