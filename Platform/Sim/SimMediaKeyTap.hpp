#pragma once
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "Platform/MediaKeyTap.hpp"

namespace tarnwick::platform::sim {

// A tap the test presses keys into from its own thread; each press waits for the tap thread's answer.
class SimMediaKeyTap final : public MediaKeyTap {
public:
    std::shared_ptr<Session> install(Handler handler) override;

    // Scripting, from the test's thread. True when the tap swallowed the key; none when no tap ran.
    std::optional<bool> press(const MediaKeyEvent& event, double realLimit = 5);
    // The system disables the running tap; true once its thread was told.
    bool disableByTimeout(double realLimit = 5);
    // Whether a tap is installed and running (not stopped, not disabled).
    bool isTapping() const;
    int installs() const;
    int reenables() const;
    bool refuses { false };

private:
    class SimSession;
    mutable std::mutex m_mutex;
    std::weak_ptr<SimSession> m_current;
    int m_installs { 0 };
    int m_reenables { 0 };
    friend class SimSession;
};

}
