#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Tarnwick/SystemServices/AccessoryConnectionSnapshot.hpp"

namespace tarnwick {

// Connections of audio accessories, announced as cards. Its notifications join with the accessories work;
// until then it records whether it runs.
class AccessoryConnectionService {
public:
    AccessoryConnectionService() = default;
    AccessoryConnectionService(const AccessoryConnectionService&) = delete;
    AccessoryConnectionService& operator=(const AccessoryConnectionService&) = delete;

    // On the main queue: a connection or disconnection, and a later battery reading of the same connection.
    std::function<void(const AccessoryConnectionSnapshot&)> onEvent;
    std::function<void(const AccessoryConnectionSnapshot&)> onBatteryUpdate;
    // Accessories whose card is about to be announced.
    std::vector<std::string> pendingAnnouncementNames;

    void start() { m_running = true; }
    void stop() { m_running = false; }
    bool isRunning() const { return m_running; }

    // Equal after folding diacritics, widths and case, with ’ read as ' and surrounding white space trimmed.
    static bool namesMatch(std::string_view a, std::string_view b);

private:
    bool m_running { false };
};

}
