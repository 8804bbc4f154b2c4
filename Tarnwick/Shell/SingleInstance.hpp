#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "Foundation/Result.hpp"
#include "Foundation/RunLoop.hpp"

namespace tarnwick {

// One application instance per user, the newest winning. The running instance listens on a socket in the
// user's runtime folder; a new one connects, asks it to quit and takes the socket over. Only an instance that
// does not answer within the wait is ended by force. The peer is always checked to belong to this user. The
// running instance reads a request through its loop, never waiting for it: a peer that connects and says
// nothing is dropped after `requestWait` and costs the loop nothing meanwhile.
class SingleInstance {
public:
    static constexpr const char* socketName = "instance.socket";
    static constexpr const char* quitRequest = "quit\n";
    static constexpr const char* quitReply = "ok\n";
    static constexpr double requestWait = 1.0;
    // Connections waiting for their request at once; more are refused until one ends.
    static constexpr std::size_t maxPendingPeers = 16;

    // What happened to the instance that held the socket.
    enum class Previous { none, askedToQuit, endedByForce };

    struct Claim {
        std::unique_ptr<SingleInstance> instance;
        Previous previous { Previous::none };
    };

    // `onQuitRequest` runs on `loop` when a newer instance asks this one to quit (after it was answered).
    static Result<Claim> claim(RunLoop& loop, std::function<void()> onQuitRequest, double answerWait = 2.0);
    static std::filesystem::path socketPath();

    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

private:
    SingleInstance(RunLoop& loop, int listener, std::function<void()> onQuitRequest);
    struct Peer {
        RunLoop::Id watch { 0 };
        RunLoop::Id deadline { 0 };
        std::string received;
    };
    void accept();
    void read(int fd);
    void drop(int fd);
    void stopListening();

    RunLoop& m_loop;
    std::map<int, Peer> m_peers;
    int m_listener { -1 };
    RunLoop::Id m_watch { 0 };
    std::function<void()> m_onQuitRequest;
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

}
