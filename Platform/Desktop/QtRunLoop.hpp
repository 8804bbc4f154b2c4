#pragma once
#include <functional>
#include <map>
#include <memory>

#include "Foundation/LoopCore.hpp"
#include "Foundation/RunLoop.hpp"

class QObject;
class QTimer;
class QSocketNotifier;

namespace tarnwick::platform::desktop {

// The Qt event loop as the app's main run loop. Needs a QCoreApplication (or QGuiApplication) to exist.
// Scheduled work is kept by us, one precise QTimer armed for the earliest item that may run now, so
// default-mode timers pause during a menu's nested run and nothing fires before its deadline.
class QtRunLoop final : public RunLoop {
public:
    QtRunLoop();
    ~QtRunLoop() override;
    QtRunLoop(const QtRunLoop&) = delete;
    QtRunLoop& operator=(const QtRunLoop&) = delete;

    MainQueue& main() { return m_main; }

    double uptime() const override;
    double continuousTime() const override;
    Date wallDate() const override;
    void post(std::function<void()> fn) override;
    Id scheduleAt(double deadline, double tolerance, RunLoopMode mode, std::function<void()> fn) override;
    void cancelScheduled(Id id) override;
    Id watchFd(int fd, unsigned events, std::function<void(unsigned)> fn) override;
    void unwatchFd(Id id) override;
    void run() override;
    void stop() override;
    void runNested(const std::function<bool()>& done) override;
    RunLoopState state() const override { return m_state; }

    // Runs `fn` once the due items of the timer turn running now have run, before the loop waits again (a panel's
    // frame that an animation's tick asks for): a posted event would wake the loop once more for it. False, with
    // nothing kept, outside such a turn.
    static bool atTurnEnd(std::function<void()> fn);

private:
    void armTimer();
    void runDue();
    tarnwick::detail::LoopCore m_core;
    MainQueue m_main { *this };
    RunLoop* m_previous { nullptr };
    std::unique_ptr<QObject> m_context;
    QTimer* m_timer { nullptr };
    std::map<Id, std::vector<std::unique_ptr<QSocketNotifier>>> m_notifiers;
    RunLoopState m_state { RunLoopState::ordinary };
    int m_nestedDepth { 0 };
    bool m_stopRequested { false };
    // What the timer is armed for; negative for nothing.
    double m_armedDeadline { -1 };
};

}
