#pragma once
#include <map>
#include <memory>
#include <string>

#include "Foundation/Cancellable.hpp"
#include "Foundation/RunLoop.hpp"
#include "Platform/UserNotifications.hpp"

namespace tarnwick::platform::desktop {

// The freedesktop notification service on the session bus. While some server owns its name, this
// application counts as authorized with banners, and a request is shown by that server one second after it
// is scheduled, with the application's identifier as its "desktop-entry" hint. The server shows our
// notifications whether or not we are active, so the delegate is never asked.
class DesktopUserNotifications final : public UserNotifications {
public:
    static constexpr const char* serviceName = "org.freedesktop.Notifications";
    static constexpr const char* requestIdentifierHint = "x-tarnwick-request-identifier";
    static constexpr const char* noServerMessage = "No notification server is running on this desktop.";

    // `applicationIdentifier`: this process's bundle identifier, as the workspace reads it.
    DesktopUserNotifications(RunLoop& loop, std::string applicationIdentifier, std::string applicationName);
    ~DesktopUserNotifications() override;

    void notificationSettings(std::function<void(NotificationSettings)> completion) override;
    void requestAuthorization(std::function<void(bool, std::optional<std::string>)> completion) override;
    void add(const NotificationRequest& request, std::function<void(std::optional<std::string>)> completion) override;
    void removePendingRequests(const std::vector<std::string>& identifiers) override;
    void setDelegate(std::shared_ptr<UserNotificationCenterDelegate> delegate) override { m_delegate = std::move(delegate); }
    std::shared_ptr<UserNotificationCenterDelegate> delegate() const override { return m_delegate; }

private:
    // Whether a server owns the name, asked without waiting.
    void whenServerKnown(std::function<void(bool)> done);
    void send(const NotificationRequest& request);

    struct Scheduled {
        NotificationRequest request;
        Timer timer;
    };
    RunLoop& m_loop;
    std::string m_applicationIdentifier;
    std::string m_applicationName;
    std::shared_ptr<UserNotificationCenterDelegate> m_delegate;
    std::map<std::string, std::unique_ptr<Scheduled>> m_scheduled;
    std::map<std::uint64_t, Cancellable> m_calls;
    std::uint64_t m_nextCall { 1 };
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};

}
