#pragma once

namespace tarnwick {

// Home accessories and scenes through the Home helper. The bridge joins with the Home work; until then the
// service records whether its bridge runs.
class HomeGlanceService {
public:
    HomeGlanceService() = default;
    HomeGlanceService(const HomeGlanceService&) = delete;
    HomeGlanceService& operator=(const HomeGlanceService&) = delete;

    void startHomeBridge() { m_bridgeRunning = true; }
    void stopHomeBridge() { m_bridgeRunning = false; }
    bool isBridgeRunning() const { return m_bridgeRunning; }

private:
    bool m_bridgeRunning { false };
};

}
