#pragma once

#include "Foundation/Published.hpp"

namespace tarnwick {

// The reminders lists. The store joins with the reminders work; until then it records whether it runs.
class RemindersGlanceService : public ObservableObject {
public:
    // A new reminder is being composed in the glance.
    Published<bool> isComposing { this, false };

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
