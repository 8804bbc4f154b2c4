#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::platform {

enum class NotificationAuthorizationStatus { notDetermined, denied, authorized, provisional, ephemeral };
enum class NotificationAlertStyle { none, banner, alert };

// This application's notification settings as the system holds them.
struct NotificationSettings {
    NotificationAuthorizationStatus authorizationStatus { NotificationAuthorizationStatus::notDetermined };
    bool alertsEnabled { false };
    NotificationAlertStyle alertStyle { NotificationAlertStyle::none };
    bool operator==(const NotificationSettings&) const = default;
};

// One notification this application posts.
struct NotificationRequest {
    std::string identifier;
    std::string title;
    std::string body;
    bool operator==(const NotificationRequest&) const = default;
};

struct NotificationPresentationOptions {
    bool banner { false };
    bool list { false };
    bool sound { false };
    bool operator==(const NotificationPresentationOptions&) const = default;
};

// The user's answer to one of our notifications (clicked it, or picked an action).
struct NotificationResponse {
    std::string requestIdentifier;
    std::string actionIdentifier;
    bool operator==(const NotificationResponse&) const = default;
};

// Asked how to show a notification of ours that arrives while this application is frontmost, and told of
// the user's answers. Called on any thread; the completion may be called on any thread.
class UserNotificationCenterDelegate {
public:
    virtual ~UserNotificationCenterDelegate() = default;
    virtual void willPresent(const NotificationRequest& request,
                             std::function<void(NotificationPresentationOptions)> completion) = 0;
    virtual void didReceive(const NotificationResponse&, std::function<void()> completion) { completion(); }
};

// The system's notification centre for this application's own notifications. Completions may arrive on
// any thread.
class UserNotifications {
public:
    virtual ~UserNotifications() = default;

    virtual void notificationSettings(std::function<void(NotificationSettings)> completion) = 0;
    // Asks for alerts, sounds and badges; the completion gets whether they were granted and, when the request
    // failed, its sentence.
    virtual void requestAuthorization(std::function<void(bool granted, std::optional<std::string> error)> completion) = 0;
    // Schedules the request once, delivered one second later; the completion gets the sentence of a failure.
    virtual void add(const NotificationRequest& request, std::function<void(std::optional<std::string> error)> completion) = 0;
    // Requests not yet delivered are dropped; a delivered one stays.
    virtual void removePendingRequests(const std::vector<std::string>& identifiers) = 0;
    // Held weakly is not enough for a delegate nothing else holds: the centre keeps it.
    virtual void setDelegate(std::shared_ptr<UserNotificationCenterDelegate> delegate) = 0;
    virtual std::shared_ptr<UserNotificationCenterDelegate> delegate() const = 0;

    static constexpr double deliveryDelay = 1.0;
};

}
