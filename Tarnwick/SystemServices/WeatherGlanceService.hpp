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

private:
    bool m_running { false };
};

}
