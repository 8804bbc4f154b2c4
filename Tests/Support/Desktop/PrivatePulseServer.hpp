#pragma once
#include <sys/types.h>

#include <filesystem>
#include <string>

namespace tarnwick::test {

// A sound server of the test's own, with two silent outputs named "a" and "b" ("a" plays by default), that
// this process reaches through PULSE_SERVER while the fixture lives. `address()` is empty, and `why()` says
// why, when it could not start (no pulseaudio installed, for one).
class PrivatePulseServer {
public:
    PrivatePulseServer();
    ~PrivatePulseServer();
    PrivatePulseServer(const PrivatePulseServer&) = delete;
    PrivatePulseServer& operator=(const PrivatePulseServer&) = delete;

    const std::string& address() const { return m_address; }
    const std::string& why() const { return m_why; }

    // Ends the server (its socket goes with it) and starts a new one at the same socket, as a restart of the
    // user's server does; `restart` answers once it accepts connections, false when it did not start.
    void stop();
    bool restart();

private:
    bool launch();
    pid_t m_pid { 0 };
    std::filesystem::path m_folder;
    std::string m_address;
    std::string m_why;
};

}
