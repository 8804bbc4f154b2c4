#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace tarnwick {

namespace platform {
class IdleInhibitor;
}

// Keeps the machine from idle sleep while an action the island sent runs. Not counted: one release frees
// it whatever number of acquisitions came before. Main thread only.
class BuildWakeLock {
public:
    static constexpr const char* holder = "Tarnwick";

    // Without an inhibitor, acquiring does nothing.
    explicit BuildWakeLock(std::shared_ptr<platform::IdleInhibitor> inhibitor);
    ~BuildWakeLock();
    BuildWakeLock(const BuildWakeLock&) = delete;
    BuildWakeLock& operator=(const BuildWakeLock&) = delete;

    // Held already (or on its way): nothing happens and the first reason stays. A hold that cannot be made
    // changes nothing, so the next acquisition tries again.
    void acquire(const std::string& reason);
    void release();

    std::uint32_t assertionID() const { return m_assertionID; }
    bool isHeld() const { return m_isHeld; }

private:
    std::shared_ptr<platform::IdleInhibitor> m_inhibitor;
    std::uint32_t m_assertionID { 0 };
    bool m_isHeld { false };
    // A hold asked for whose answer has not come; released at once when it comes after a release.
    bool m_pending { false };
    bool m_releaseOnArrival { false };
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};

}
