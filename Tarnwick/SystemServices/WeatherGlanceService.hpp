#pragma once

namespace tarnwick {

// The weather of the island's widgets. Its requests join with the weather work; until then it records
// whether it runs.
class WeatherGlanceService {
public:
    // The 900 s refresh and the refresh on wake; returns at once while it runs.
    void start() { m_running = true; }
    void stop() { m_running = false; }
    bool isRunning() const { return m_running; }
    // Refreshes when there is no reading or it is 900 s old; with no readings yet, that is every time.
    void refreshIfStale() { ++m_refreshRequests; }
    int refreshRequests() const { return m_refreshRequests; }

private:
    bool m_running { false };
    int m_refreshRequests { 0 };
};

}
