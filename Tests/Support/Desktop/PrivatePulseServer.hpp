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

private:
    pid_t m_pid { 0 };
    std::filesystem::path m_folder;
    std::string m_address;
    std::string m_why;
};

}
