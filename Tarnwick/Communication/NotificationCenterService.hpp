#pragma once
#include <string>
#include <vector>

#include "Tarnwick/Communication/CommunicationActivity.hpp"
#include "Tarnwick/Communication/MacNotificationTestService.hpp"

namespace tarnwick {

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
