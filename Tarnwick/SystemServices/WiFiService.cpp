#include "Tarnwick/SystemServices/WiFiService.hpp"

namespace tarnwick {

namespace {
constexpr double sampleInterval = 5;
constexpr double scanInterval = 8;
}

void WiFiMonitoringSession::updateTimers() {
    const std::weak_ptr<WiFiMonitoringSession*> weak = m_alive;
    if (isPaused || !wantsSamples()) {
        m_sampleTimer.invalidate();
    } else if (!m_sampleTimer.isValid()) {
        m_sampleTimer = Timer::scheduled(sampleInterval, true, 1.0, [weak] {
            MainQueue::shared().async([weak] {
                if (auto s = weak.lock(); s && (*s)->wantsSamples() && (*s)->sample) (*s)->sample();
            });
        }, RunLoopMode::common);
    }
    if (isPaused || scanOwners.empty()) {
        m_scanTimer.invalidate();
    } else if (!m_scanTimer.isValid()) {
        m_scanTimer = Timer::scheduled(scanInterval, true, 1.6, [weak] {
            MainQueue::shared().async([weak] {
                if (auto s = weak.lock(); s && !(*s)->scanOwners.empty() && (*s)->scan) (*s)->scan();
            });
        }, RunLoopMode::common);
    }
}

WiFiMonitoringSession& WiFiService::monitoring() {
    if (!m_monitoring) {
        const std::weak_ptr<WiFiService*> weak = m_alive;
        m_monitoring = std::make_unique<WiFiMonitoringSession>(
            [weak] {
                if (auto s = weak.lock()) (*s)->refreshState();
            },
            [weak] {
                if (auto s = weak.lock()) (*s)->scanNetworks();
            });
    }
    return *m_monitoring;
}

}
