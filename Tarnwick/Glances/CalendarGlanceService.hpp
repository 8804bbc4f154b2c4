#pragma once

namespace tarnwick {

// Today's events. The event store joins with the calendar work; until then it records whether it runs.
class CalendarGlanceService {
public:
    // The store-changed observer and the hourly rollover, then a refresh; returns at once while it runs.
    void start() { m_running = true; }
    void stop() { m_running = false; }
    bool isRunning() const { return m_running; }

private:
    bool m_running { false };
};

}
