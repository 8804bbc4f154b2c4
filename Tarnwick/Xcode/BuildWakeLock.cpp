#include "Tarnwick/Xcode/BuildWakeLock.hpp"

#include "Platform/IdleInhibitor.hpp"

namespace tarnwick {

BuildWakeLock::BuildWakeLock(std::shared_ptr<platform::IdleInhibitor> inhibitor) : m_inhibitor(std::move(inhibitor)) {}

BuildWakeLock::~BuildWakeLock() { release(); }

void BuildWakeLock::acquire(const std::string& reason) {
    if (!m_inhibitor) return;
    if (m_isHeld || m_pending) {
        m_releaseOnArrival = false;
        return;
    }
    m_pending = true;
    m_releaseOnArrival = false;
    auto inhibitor = m_inhibitor;
    m_inhibitor->inhibit(holder, reason, [this, inhibitor, alive = std::weak_ptr<int>(m_alive)](std::optional<std::uint32_t> hold) {
        if (!alive.lock()) {
            if (hold) inhibitor->release(*hold);
            return;
        }
        m_pending = false;
        if (!hold) return;
        if (m_releaseOnArrival) {
            m_releaseOnArrival = false;
            inhibitor->release(*hold);
            return;
        }
        m_assertionID = *hold;
        m_isHeld = true;
    });
}

void BuildWakeLock::release() {
    if (m_pending) m_releaseOnArrival = true;
    if (!m_isHeld) return;
    m_inhibitor->release(m_assertionID);
    m_assertionID = 0;
    m_isHeld = false;
}

}
