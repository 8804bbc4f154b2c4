#pragma once
#include <filesystem>
#include <functional>
#include <memory>

#include "Foundation/Result.hpp"
#include "Foundation/RunLoop.hpp"

namespace tarnwick {

// One application instance per user, the newest winning. The running instance listens on a socket in the
// user's runtime folder; a new one connects, asks it to quit and takes the socket over. Only an instance that
// does not answer within the wait is ended by force. The peer is always checked to belong to this user.
class SingleInstance {
public:
    static constexpr const char* socketName = "instance.socket";
    static constexpr const char* quitRequest = "quit\n";
    static constexpr const char* quitReply = "ok\n";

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
    void accept();

    RunLoop& m_loop;
    int m_listener { -1 };
    RunLoop::Id m_watch { 0 };
    std::function<void()> m_onQuitRequest;
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

}
