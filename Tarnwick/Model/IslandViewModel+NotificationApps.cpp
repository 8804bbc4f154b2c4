#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Communication/NotificationHeaderPreviewPolicy.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"

namespace tarnwick {

std::optional<std::filesystem::path> IslandViewModel::notificationAppURL(const AppNotificationState& notification) const {
    if (!platform::Services::isInstalled() || !platform::Services::current().workspace) return std::nullopt;
    // Notifications here come from this machine's own applications; none carries a paired phone's origin.
    return platform::Services::current().workspace->urlForApplication(notification.bundleIdentifier);
}

void IslandViewModel::removeNotificationFromHistory(const AppNotificationState& notification) {
    const std::string id = notification.id();
    const auto sameID = [&id](const AppNotificationState& n) { return n.id() == id; };
    if (auto practice = practiceNotifications.get()) {
        std::erase_if(*practice, sameID);
        practiceNotifications = std::move(practice);
    } else {
        auto history = notificationHistory.get();
        std::erase_if(history, sameID);
        notificationHistory = std::move(history);
        std::erase_if(notificationQueue, sameID);
        const Date now = clock.now.get();
        removedNotificationHistoryIDs[id] = now;
        if (notification.rowID >= 0)
            removedNotificationHistoryIDs[notification.bundleIdentifier + "|" + std::to_string(notification.rowID) + "|" + notification.identifier] = now;
        saveNotificationHistory();
    }
    const auto& shown = communicationActivity.get();
    const auto* card = shown ? std::get_if<AppNotificationState>(&*shown) : nullptr;
    if (card && card->id() == id) dismissCommunicationActivity();
}

void IslandViewModel::markNotificationsSeen() {
    const Date now = clock.now.get();
    if (practiceNotifications.get()) practiceNotificationsSeenAt = now;
    else notificationsLastSeenAt = now;
}

void IslandViewModel::clearNotificationHistory() {
    if (practiceNotifications.get()) {
        practiceNotifications = std::vector<AppNotificationState> {};
        // A practice touches only its own samples.
        const auto& shown = communicationActivity.get();
        if (shown && isPracticeSample(*shown)) dismissCommunicationActivity();
        return;
    } else {
        // What was delivered before now stays out, should its receipt arrive again.
        notificationHistoryClearedBefore = clock.now.get();
        removedNotificationHistoryIDs.clear();
        notificationQueue.clear();
        notificationHistory = std::vector<AppNotificationState> {};
        saveNotificationHistory();
    }
    const auto& shown = communicationActivity.get();
    if (shown && std::holds_alternative<AppNotificationState>(*shown)) dismissCommunicationActivity();
}

}
