#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/RunLoop.hpp"
#include "Platform/UserNotifications.hpp"

namespace tarnwick::platform::sim {

// A scripted notification centre: settings and answers as the test sets them, requests delivered one
// second later on the loop's clock. Completions are posted to the loop.
class SimUserNotifications final : public UserNotifications {
public:
    explicit SimUserNotifications(RunLoop& loop) : m_loop(loop) {}

    void notificationSettings(std::function<void(NotificationSettings)> completion) override;
    void requestAuthorization(std::function<void(bool, std::optional<std::string>)> completion) override;
    void add(const NotificationRequest& request, std::function<void(std::optional<std::string>)> completion) override;
    void removePendingRequests(const std::vector<std::string>& identifiers) override;
    void setDelegate(std::shared_ptr<UserNotificationCenterDelegate> delegate) override;
    std::shared_ptr<UserNotificationCenterDelegate> delegate() const override;

    // Scripting.
    NotificationSettings settings;
    // What a permission request answers; granting also makes the settings authorized with banners.
    bool grantsAuthorization { true };
    std::optional<std::string> authorizationError;
    std::optional<std::string> addError;
    // Delivered requests, in order; pending ones by identifier.
    std::vector<NotificationRequest> delivered() const;
    std::vector<std::string> pendingIdentifiers() const;
    int authorizationRequests() const;
    // What the system does when one of ours arrives while this application is frontmost; from any thread.
    // Answers the delegate's options, or none without a delegate.
    void presentInForeground(const NotificationRequest& request,
                             std::function<void(std::optional<NotificationPresentationOptions>)> answer);

    // The user answers one of ours; from any thread. `done` runs once the delegate (or, without one, the
    // centre) has finished with it.
    void respond(const NotificationResponse& response, std::function<void()> done);

private:
    struct Pending {
        NotificationRequest request;
        Timer timer;
    };
    RunLoop& m_loop;
    mutable std::mutex m_lock;
    std::shared_ptr<UserNotificationCenterDelegate> m_delegate;
    std::vector<NotificationRequest> m_delivered;
    std::vector<std::shared_ptr<Pending>> m_pending;
    int m_authorizationRequests { 0 };
};

}
