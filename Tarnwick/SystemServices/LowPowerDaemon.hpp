#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <sys/types.h>
#include <set>
#include <memory>
#include <string>

#include "Foundation/Result.hpp"
#include "Foundation/RunLoop.hpp"

namespace tarnwick {

// The low-power daemon's server. It accepts a connection only from a process of its own user that runs its
// own executable, or a newer copy of it (see replacedBy), and closes any other before
// reading a byte. A request is one byte (1: power saving on, 0: off; from a newer copy only 2: end); the
// answer is one byte (1: switched, or ending). The switch is power-profiles-daemon's ActiveProfile on the
// system bus ("power-saver" or "balanced"), under either of its bus names, and is bounded at 3 s: a slow
// or missing profiles service is answered with 0. Asked to end, it stops listening and removes its socket
// before it answers, so the newer copy can start its own daemon at once, then calls onEnd.
class LowPowerDaemon {
public:
    static constexpr double switchLimit = 3.0;
    // A peer that says nothing for this long is dropped.
    static constexpr double requestWait = 5.0;
    static constexpr std::size_t maxPeers = 16;
    static constexpr const char* powerSaver = "power-saver";
    static constexpr const char* balanced = "balanced";

    // Listens at `socket` (replacing what is there). `busAddress` empty: the system bus.
    static Result<std::unique_ptr<LowPowerDaemon>> listen(RunLoop& loop, const std::filesystem::path& socket,
                                                          std::string busAddress = {});
    ~LowPowerDaemon();
    LowPowerDaemon(const LowPowerDaemon&) = delete;
    LowPowerDaemon& operator=(const LowPowerDaemon&) = delete;

    static constexpr unsigned char endRequest = 2;

    int refusedPeers() const { return m_refused; }
    // Run on the loop once a newer copy asked this daemon to end.
    std::function<void()> onEnd;

    // Whether the program `older` runs has been replaced by the one `newer` runs (an update or a rebuild):
    // the file now at the path `older` was started from, or its installation's current version, is
    // `newer`'s executable, and `older` runs another file.
    static bool replacedBy(pid_t older, pid_t newer);

    // Sets the profile; `done` runs once on the loop with whether the profiles service took it.
    void switchProfile(bool powerSaving, std::function<void(bool)> done);

private:
    LowPowerDaemon(RunLoop& loop, int listener, std::filesystem::path socket, std::string busAddress);
    void end(int fd);
    struct Peer;
    void accept();
    void read(int fd);
    void drop(int fd);

    RunLoop& m_loop;
    int m_listener;
    std::filesystem::path m_socket;
    RunLoop::Id m_watch { 0 };
    std::string m_busAddress;
    std::map<int, std::unique_ptr<Peer>> m_peers;
    // The switches under way, until each has answered.
    std::set<std::shared_ptr<void>> m_switches;
    int m_refused { 0 };
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

}
