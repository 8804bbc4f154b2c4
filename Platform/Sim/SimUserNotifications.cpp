/*
 * Plays a notification centre from state the test sets. A request added without a scripted error
 * becomes a pending entry with its own one-shot timer; when that fires, the entry moves to the
 * delivered list unless it was removed first. The mutex guards the two lists, the delegate and the
 * permission count, while the public scripting fields are read without it.
 */
#include "Platform/Sim/SimUserNotifications.hpp"

#include <algorithm>

namespace tarnwick::platform::sim {

void SimUserNotifications::notificationSettings(std::function<void(NotificationSettings)> completion) {
    // The settings are copied at the call, so a change made before the loop gets to the completion
    // doesn't alter this answer.
    m_loop.post([completion = std::move(completion), answer = settings] { completion(answer); });
}

void SimUserNotifications::requestAuthorization(std::function<void(bool, std::optional<std::string>)> completion) {
    {
        std::lock_guard lock(m_lock);
        ++m_authorizationRequests;
    }
    // An error outranks the grant: with grantsAuthorization true and an error set, the settings
    // stay as they were and the completion gets false with the error.
    if (grantsAuthorization && !authorizationError)
        settings = { NotificationAuthorizationStatus::authorized, true, NotificationAlertStyle::banner };
    m_loop.post([completion = std::move(completion), granted = grantsAuthorization && !authorizationError,
                 error = authorizationError] { completion(granted, error); });
}

void SimUserNotifications::add(const NotificationRequest& request,
                               std::function<void(std::optional<std::string>)> completion) {
    if (!addError) {
        auto pending = std::make_shared<Pending>();
        pending->request = request;
        // The timer is a member of the entry it delivers, so its callback may hold the entry only
        // weakly. A strong reference would form a cycle and keep a removed entry alive.
        std::weak_ptr<Pending> weak = pending;
        pending->timer = Timer::scheduled(m_loop, deliveryDelay, false, 0, [this, weak] {
            const auto live = weak.lock();
            if (!live) return;
            std::lock_guard lock(m_lock);
            m_delivered.push_back(live->request);
            std::erase(m_pending, live);
            // The timer goes with its entry, after its own callback has returned.
            m_loop.post([live] {});
        });
        std::lock_guard lock(m_lock);
        m_pending.push_back(std::move(pending));
    }
    m_loop.post([completion = std::move(completion), error = addError] { completion(error); });
}

void SimUserNotifications::removePendingRequests(const std::vector<std::string>& identifiers) {
    std::lock_guard lock(m_lock);
    // Every pending entry with a listed identifier goes, duplicates included, and an identifier
    // that matches nothing is ignored. What was already delivered stays delivered.
    std::erase_if(m_pending, [&](const std::shared_ptr<Pending>& p) {
        return std::find(identifiers.begin(), identifiers.end(), p->request.identifier) != identifiers.end();
    });
}

void SimUserNotifications::setDelegate(std::shared_ptr<UserNotificationCenterDelegate> delegate) {
    std::lock_guard lock(m_lock);
    m_delegate = std::move(delegate);
}

std::shared_ptr<UserNotificationCenterDelegate> SimUserNotifications::delegate() const {
    std::lock_guard lock(m_lock);
    return m_delegate;
}

void SimUserNotifications::respond(const NotificationResponse& response, std::function<void()> done) {
    // The pointer is copied under the lock and used after it is released, so the delegate may call
    // back into this centre without deadlock.
    const auto current = delegate();
    if (current) current->didReceive(response, std::move(done));
    else done();
}

std::vector<NotificationRequest> SimUserNotifications::delivered() const {
    std::lock_guard lock(m_lock);
    return m_delivered;
}

std::vector<std::string> SimUserNotifications::pendingIdentifiers() const {
    std::lock_guard lock(m_lock);
    std::vector<std::string> ids;
    for (const auto& p : m_pending) ids.push_back(p->request.identifier);
    return ids;
}

int SimUserNotifications::authorizationRequests() const {
    std::lock_guard lock(m_lock);
    return m_authorizationRequests;
}

void SimUserNotifications::presentInForeground(const NotificationRequest& request,
                                               std::function<void(std::optional<NotificationPresentationOptions>)> answer) {
    std::shared_ptr<UserNotificationCenterDelegate> delegate;
    {
        std::lock_guard lock(m_lock);
        delegate = m_delegate;
    }
    if (!delegate) {
        answer(std::nullopt);
        return;
    }
    delegate->willPresent(request, [answer = std::move(answer)](NotificationPresentationOptions options) { answer(options); });
}

}
