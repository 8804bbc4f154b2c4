#pragma once
#include <string>
#include <vector>

#include "Tarnwick/Communication/CommunicationActivity.hpp"

namespace tarnwick {

// The notification self-test; one for the application.
class MacNotificationTestService {
public:
    static MacNotificationTestService& shared() {
        static auto* service = new MacNotificationTestService;
        return *service;
    }

    // A notification reached the island. Until the self-test joins with the notification capture, the
    // service keeps the state identifiers it was told of.
    void observeCapture(const AppNotificationState& notification) { m_captured.push_back(notification.id()); }
    const std::vector<std::string>& captured() const { return m_captured; }

private:
    std::vector<std::string> m_captured;
};

// Other applications' notifications, read from the system. The capture joins with the notification work;
// created over its default database and the shared self-test, it starts nothing.
class NotificationCenterService {
public:
    explicit NotificationCenterService(MacNotificationTestService& selfTest) : selfTest(selfTest) {}
    NotificationCenterService(const NotificationCenterService&) = delete;
    NotificationCenterService& operator=(const NotificationCenterService&) = delete;

    MacNotificationTestService& selfTest;
};

}
