// Notification intake: what the capture service and the Messages service report, and where each arriving
// notification goes (the history only, the card, the queue, or nowhere).
#include "Tarnwick/Model/IslandViewModel.hpp"

#include <algorithm>

#include "Foundation/Text.hpp"
#include "Tarnwick/Communication/NativeNotificationBannerSuppressor.hpp"
#include "Tarnwick/Communication/NativeNotificationDeliveryLedger.hpp"
#include "Tarnwick/Communication/NotificationCenterService.hpp"

namespace tarnwick {

namespace {

bool isCallApplicationBundle(const std::string& bundleIdentifier) {
    const std::string lower = text::lowercased(bundleIdentifier);
    return lower.find("facetime") != std::string::npos || lower == "com.apple.mobilephone";
}

}

void IslandViewModel::bindNotificationCenterService() {
    auto& service = *notificationCenterService;
    service.onSourceDiagnosticsChange = [weak = lifetime(), this](const NotificationSourcesDiagnostics& d) {
        if (weak.lock()) handleSourceDiagnostics(d);
    };
    service.onStatusChange = [weak = lifetime(), this](const NotificationIntegrationStatus& status) {
        if (weak.lock()) handleNotificationStatus(status);
    };
    service.onNotification = [weak = lifetime(), this](const AppNotificationState& n) {
        if (weak.lock()) receiveNotification(n);
    };
    service.onNotificationRevision = [weak = lifetime(), this](const AppNotificationState& n, bool alert) {
        if (weak.lock()) reviseNotification(n, alert);
    };
    service.onHistoryBackfill = [weak = lifetime(), this](const std::vector<AppNotificationState>& batch) {
        if (weak.lock()) backfillNotificationHistory(batch);
    };
    service.onLiveNotificationReconciled = [weak = lifetime(), this](const AppNotificationState& n) {
        if (weak.lock()) applyReconciledNotification(n);
    };
    updateMessagesNotificationSuppression();
    applyNotificationsIntegration();
}

void IslandViewModel::updateMessagesNotificationSuppression() {
    notificationCenterService->suppressMessagesNotifications =
        messagesIntegrationEnabled.get() && messagesIntegrationStatus.get() == MessagesIntegrationStatus::ready;
}

// An equal report announces nothing: the islands redraw only for a change.
void IslandViewModel::handleNotificationStatus(const NotificationIntegrationStatus& status) {
    assignIfChanged(notificationIntegrationStatus, status);
}

void IslandViewModel::handleSourceDiagnostics(const NotificationSourcesDiagnostics& diagnostics) {
    assignIfChanged(notificationSourcesDiagnostics, diagnostics);
}

void IslandViewModel::handleMessagesStatus(const MessagesIntegrationStatus& status) {
    assignIfChanged(messagesIntegrationStatus, status);
    updateMessagesNotificationSuppression();
}

void IslandViewModel::handleIncomingMessage(const MessageCommunicationState& message) { showMessage(message, std::nullopt); }

void IslandViewModel::receiveNotification(const AppNotificationState& notification) {
    // The database copy of a live capture only updates where the capture already is.
    if (auto paired = NativeNotificationDeliveryLedger::reconcile(notification, pendingLiveReceipts)) {
        applyReconciledNotification(*paired);
        return;
    }
    if (!notification.isPreview && !isNotificationEligibleForHistory(notification)) return;
    recordNotificationInHistory(notification);
    resolveNotificationSender(notification);

    const auto& slot = communicationActivity.get();
    if (slot) {
        if (const auto* shown = std::get_if<AppNotificationState>(&*slot); shown && shown->id() == notification.id()) {
            showNotification(notification);
            return;
        }
        // The notification about the call on the card stays in the history only.
        if (const auto* call = std::get_if<CallCommunicationState>(&*slot);
            call && !call->isPreview && isCallApplicationBundle(notification.bundleIdentifier))
            return;
    }
    if (!notification.isPreview && showsCommunicationInHeader()) {
        showNotification(notification);
        return;
    }
    if (!communicationActivity.get()) showNotification(notification);
    else enqueueNotification(notification, false);
}

void IslandViewModel::reviseNotification(const AppNotificationState& notification, bool alert) {
    const std::string id = notification.id();
    const auto shown = shownNotification(notification);
    const auto queued = std::find_if(notificationQueue.begin(), notificationQueue.end(),
                                     [&](const AppNotificationState& n) { return n.id() == id; });
    const bool isQueued = queued != notificationQueue.end();
    const auto& history = notificationHistory.get();
    const auto listed = std::find_if(history.begin(), history.end(), [&](const AppNotificationState& n) { return n.id() == id; });
    const bool isListed = listed != history.end();
    if (!shown && !isQueued && !isListed) return;

    // A revision keeps the age of the first delivery.
    AppNotificationState updated = notification;
    updated.ingestedAt = shown ? shown->historyDate() : isQueued ? queued->historyDate() : listed->historyDate();
    backfillNotificationHistory({ updated });

    const auto queueIndex = std::find_if(notificationQueue.begin(), notificationQueue.end(),
                                         [&](const AppNotificationState& n) { return n.id() == id; });
    if (shown) {
        if (alert) {
            showNotification(updated);
        } else {
            NativeNotificationBannerSuppressor::shared().disarm(id);
            // Silently: no new dismissal and no new cover.
            setCommunicationActivity(CommunicationActivity { updated });
            std::erase_if(notificationQueue, [&](const AppNotificationState& n) { return n.id() == id; });
        }
    } else if (queueIndex != notificationQueue.end()) {
        if (alert) *queueIndex = updated;
        else notificationQueue.erase(queueIndex);
    } else if (alert) {
        if (!communicationActivity.get() || (!updated.isPreview && showsCommunicationInHeader())) showNotification(updated);
        else enqueueNotification(updated, false);
    }
}

void IslandViewModel::enqueueNotification(const AppNotificationState& notification, bool atFront) {
    const std::string id = notification.id();
    const auto same = std::find_if(notificationQueue.begin(), notificationQueue.end(),
                                   [&](const AppNotificationState& n) { return n.id() == id; });
    if (same != notificationQueue.end()) {
        *same = notification;
        return;
    }
    if (notificationQueue.size() >= notificationQueueLimit && !atFront) return;
    if (atFront) notificationQueue.insert(notificationQueue.begin(), notification);
    else notificationQueue.push_back(notification);
    // A displaced card put back at the front pushes the newest-queued entry out of the back.
    if (notificationQueue.size() > notificationQueueLimit) notificationQueue.resize(notificationQueueLimit);
}

}
