#pragma once

namespace tarnwick {

// The notification self-test; one for the application.
class MacNotificationTestService {
public:
    static MacNotificationTestService& shared() {
        static auto* service = new MacNotificationTestService;
        return *service;
    }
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
