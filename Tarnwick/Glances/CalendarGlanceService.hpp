#pragma once

namespace tarnwick {

// Today's events. The event store joins with the calendar work; until then it records whether it runs.
class CalendarGlanceService {
public:
    // The store-changed observer and the hourly rollover, then a refresh; returns at once while it runs.
    void start() { m_running = true; }
    void stop() { m_running = false; }
    bool isRunning() const { return m_running; }
    void refresh(bool force) { ++m_refreshRequests; m_lastRefreshForced = force; }
    int refreshRequests() const { return m_refreshRequests; }
    bool lastRefreshForced() const { return m_lastRefreshForced; }

private:
    bool m_running { false };
    int m_refreshRequests { 0 };
    bool m_lastRefreshForced { false };
};

}
