#pragma once
#include <functional>

#include "Foundation/LoopCore.hpp"
#include "Foundation/RunLoop.hpp"

namespace tarnwick {

// A real loop on poll, timerfd and signalfd, for the tools that run without Qt.
class PosixRunLoop final : public RunLoop {
public:
    // The loop becomes RunLoop::main() for its lifetime unless it only serves a worker thread of its own.
    enum class Role { main, worker };
    explicit PosixRunLoop(Role role = Role::main);
    ~PosixRunLoop() override;
    PosixRunLoop(const PosixRunLoop&) = delete;
    PosixRunLoop& operator=(const PosixRunLoop&) = delete;

    MainQueue& main() { return m_main; }

    double uptime() const override;
    double continuousTime() const override;
    Date wallDate() const override;
    void post(std::function<void()> fn) override;
    Id scheduleAt(double deadline, double tolerance, RunLoopMode mode, std::function<void()> fn) override;
    void cancelScheduled(Id id) override { m_core.cancel(id); }
    Id watchFd(int fd, unsigned events, std::function<void(unsigned)> fn) override;
    void unwatchFd(Id id) override { m_core.unwatch(id); }
    void run() override;
    void stop() override;
    void runNested(const std::function<bool()>& done) override;
    RunLoopState state() const override { return m_state; }

private:
    void turn(const std::function<bool()>& done);
    void armTimer();
    tarnwick::detail::LoopCore m_core;
    MainQueue m_main { *this };
    RunLoop* m_previous { nullptr };
    bool m_isMain { true };
    RunLoopState m_state { RunLoopState::ordinary };
    bool m_stopped { false };
    int m_wakeFd { -1 };
    int m_timerFd { -1 };
};

}
