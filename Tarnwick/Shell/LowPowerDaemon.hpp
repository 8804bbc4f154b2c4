#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>

#include "Foundation/Result.hpp"
#include "Foundation/RunLoop.hpp"

namespace tarnwick {

// The low-power daemon's server. It accepts a connection only from a process of its own user that runs its
// own executable, and closes any other before reading a byte. A request is one byte (1: power saving on,
// 0: off); the answer is one byte (1: switched). The switch is power-profiles-daemon's ActiveProfile on the
// system bus ("power-saver" or "balanced"), under either of its bus names, and is bounded at 3 s: a slow
// or missing profiles service is answered with 0.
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

    int refusedPeers() const { return m_refused; }

    // Sets the profile; `done` runs once on the loop with whether the profiles service took it.
    void switchProfile(bool powerSaving, std::function<void(bool)> done);

private:
    LowPowerDaemon(RunLoop& loop, int listener, std::string busAddress);
    struct Peer;
    void accept();
    void read(int fd);
    void drop(int fd);

    RunLoop& m_loop;
    int m_listener;
    RunLoop::Id m_watch { 0 };
    std::string m_busAddress;
    std::map<int, std::unique_ptr<Peer>> m_peers;
    // The switches under way, until each has answered.
    std::set<std::shared_ptr<void>> m_switches;
    int m_refused { 0 };
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

}
