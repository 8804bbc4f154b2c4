#pragma once

namespace tarnwick {

// The reminders lists. The store joins with the reminders work; until then it records whether it runs.
class RemindersGlanceService {
public:
    void start() { m_running = true; }
    void stop() { m_running = false; }
    bool isRunning() const { return m_running; }

private:
    bool m_running { false };
};

}
