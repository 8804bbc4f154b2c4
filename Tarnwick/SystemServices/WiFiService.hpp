#pragma once
#include <functional>
#include <memory>
#include <set>

#include "Foundation/RunLoop.hpp"
#include "Foundation/Uuid.hpp"

namespace tarnwick {

// What the Wi-Fi hardware is polled for: the readout beside the notch needs samples, a view listing
// networks (a scan owner) needs samples and scans. While the Mac is dormant no timer runs.
class WiFiMonitoringSession {
public:
    WiFiMonitoringSession(std::function<void()> sample, std::function<void()> scan)
        : sample(std::move(sample)), scan(std::move(scan)) {}
    WiFiMonitoringSession(const WiFiMonitoringSession&) = delete;
    WiFiMonitoringSession& operator=(const WiFiMonitoringSession&) = delete;

    bool needsCrownStatus { false };
    std::set<Uuid> scanOwners;
    bool isPaused { false };
    // The service's state refresh and network scan; both reach the service weakly.
    std::function<void()> sample;
    std::function<void()> scan;

    // Starts or stops the 5 s sample timer and the 8 s scan timer to fit the demand; a running one stays.
    void updateTimers();
    bool isSampling() const { return m_sampleTimer.isValid(); }
    bool isScanning() const { return m_scanTimer.isValid(); }

private:
    bool wantsSamples() const { return needsCrownStatus || !scanOwners.empty(); }

    Timer m_sampleTimer;
    Timer m_scanTimer;
    std::shared_ptr<WiFiMonitoringSession*> m_alive { std::make_shared<WiFiMonitoringSession*>(this) };
};

// The Wi-Fi state and networks. Reading the hardware joins with the Wi-Fi work; until then a refresh and a
// scan are only counted.
class WiFiService {
public:
    WiFiService() = default;
    WiFiService(const WiFiService&) = delete;
    WiFiService& operator=(const WiFiService&) = delete;

    // The polling session, created on first use.
    WiFiMonitoringSession& monitoring();

    void refreshState() { ++m_stateRefreshes; }
    void scanNetworks() { ++m_scans; }
    int stateRefreshCount() const { return m_stateRefreshes; }
    int scanCount() const { return m_scans; }

private:
    std::unique_ptr<WiFiMonitoringSession> m_monitoring;
    std::shared_ptr<WiFiService*> m_alive { std::make_shared<WiFiService*>(this) };
    int m_stateRefreshes { 0 };
    int m_scans { 0 };
};

}
