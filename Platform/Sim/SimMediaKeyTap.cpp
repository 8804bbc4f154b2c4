/*
 * Imitates a key tap that lives on its own thread. The installer's thread sits in run, taking work
 * from a queue, while a test thread posts a key press or a timeout notice through perform and
 * blocks for the answer. The tap keeps only a weak pointer to the latest session, so the installer
 * decides how long it lives. Session and tap have a mutex each; where both are held, the session's
 * is taken first.
 */
#include "Platform/Sim/SimMediaKeyTap.hpp"

#include <chrono>

namespace tarnwick::platform::sim {

class SimMediaKeyTap::SimSession final : public MediaKeyTap::Session {
public:
    // The tap is kept by reference and must outlive the session, because reenable writes to it.
    SimSession(SimMediaKeyTap& tap, Handler handler) : m_tap(tap), m_handler(std::move(handler)) {}

    // Blocks its thread until stop. A stop beats queued work, which then stays unrun, and it is
    // final: a later run returns at once.
    void run() override {
        std::unique_lock lock(m_mutex);
        m_running = true;
        m_wake.notify_all();
        for (;;) {
            m_wake.wait(lock, [&] { return m_stopped || !m_work.empty(); });
            if (m_stopped) break;
            auto work = std::move(m_work.front());
            m_work.pop_front();
            // The handler runs unlocked, so it can call stop or reenable on this session without
            // deadlock.
            lock.unlock();
            work();
            lock.lock();
        }
        m_running = false;
        m_wake.notify_all();
    }
    void stop() override {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_wake.notify_all();
    }
    void reenable() override {
        std::lock_guard lock(m_mutex);
        m_disabled = false;
        std::lock_guard tapLock(m_tap.m_mutex);
        ++m_tap.m_reenables;
    }

    // Runs `work` on the tap thread and waits for it.
    bool perform(std::function<void()> work, double realLimit) {
        // Shared with the queued closure, as perform can time out and return before that closure
        // runs.
        auto done = std::make_shared<bool>(false);
        std::unique_lock lock(m_mutex);
        // Waits for run to begin. The limit applies to this wait and the one below separately, so
        // 5 seconds can become nearly 10.
        if (!m_wake.wait_for(lock, std::chrono::duration<double>(realLimit), [&] { return m_running || m_stopped; }) ||
            m_stopped)
            return false;
        m_work.push_back([this, done, work = std::move(work)] {
            work();
            std::lock_guard l(m_mutex);
            *done = true;
            m_wake.notify_all();
        });
        m_wake.notify_all();
        // A stop that comes before the work has finished gives false.
        return m_wake.wait_for(lock, std::chrono::duration<double>(realLimit), [&] { return *done || m_stopped; }) && *done;
    }
    bool isTapping() const {
        std::lock_guard lock(m_mutex);
        return m_running && !m_stopped && !m_disabled;
    }
    void disable() {
        std::lock_guard lock(m_mutex);
        m_disabled = true;
    }
    bool disabled() const {
        std::lock_guard lock(m_mutex);
        return m_disabled;
    }
    const Handler& handler() const { return m_handler; }

private:
    SimMediaKeyTap& m_tap;
    Handler m_handler;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_work;
    bool m_running { false }, m_stopped { false }, m_disabled { false };
};

std::shared_ptr<MediaKeyTap::Session> SimMediaKeyTap::install(Handler handler) {
    std::lock_guard lock(m_mutex);
    // Refused attempts count too, and leave m_current as it was.
    ++m_installs;
    if (refuses) return nullptr;
    auto session = std::make_shared<SimSession>(*this, std::move(handler));
    m_current = session;
    return session;
}

std::optional<bool> SimMediaKeyTap::press(const MediaKeyEvent& event, double realLimit) {
    std::shared_ptr<SimSession> session;
    {
        std::lock_guard lock(m_mutex);
        // The tap's lock is dropped before perform, since a handler calling reenable needs it.
        session = m_current.lock();
    }
    // A disabled tap sees nothing: the key reaches the system.
    if (!session || session->disabled()) return std::nullopt;
    bool swallowed = false;
    if (!session->perform([&] { swallowed = session->handler().onEvent && session->handler().onEvent(event); }, realLimit))
        return std::nullopt;
    return swallowed;
}

bool SimMediaKeyTap::disableByTimeout(double realLimit) {
    std::shared_ptr<SimSession> session;
    {
        std::lock_guard lock(m_mutex);
        session = m_current.lock();
    }
    if (!session) return false;
    // Disabled before the handler is told, so a reenable from inside the handler is what remains
    // in force. The queue still runs while disabled.
    session->disable();
    return session->perform([&] {
        if (session->handler().onDisabledByTimeout) session->handler().onDisabledByTimeout();
    }, realLimit);
}

bool SimMediaKeyTap::isTapping() const {
    std::shared_ptr<SimSession> session;
    {
        std::lock_guard lock(m_mutex);
        session = m_current.lock();
    }
    return session && session->isTapping();
}

int SimMediaKeyTap::installs() const {
    std::lock_guard lock(m_mutex);
    return m_installs;
}

int SimMediaKeyTap::reenables() const {
    std::lock_guard lock(m_mutex);
    return m_reenables;
}

}
