// The five communication switches: each is written to its key when set, then applied, starting or stopping
// its source and taking off the island what that source put there.
#include "Tarnwick/Model/IslandViewModel.hpp"

#include "Foundation/Text.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/Communication/CallService.hpp"
#include "Tarnwick/Communication/MessagesService.hpp"
#include "Tarnwick/Communication/NotificationCenterService.hpp"
#include "Tarnwick/SystemServices/AccessoryConnectionService.hpp"

namespace tarnwick {

namespace {

bool isMessagesAppNotification(const AppNotificationState& n) {
    const std::string lower = text::lowercased(n.bundleIdentifier);
    return lower == "com.apple.mobilesms" || lower == "com.apple.messages";
}

}

void IslandViewModel::installCommunicationSwitchHandlers() {
    // Written first on every assignment, equal values too, then applied.
    messagesIntegrationEnabled.onDidSet([this](const bool&) {
        UserDefaults::standard().set(messagesIntegrationKey, messagesIntegrationEnabled.get());
        applyMessagesIntegration();
    });
    notificationIntegrationEnabled.onDidSet([this](const bool&) {
        UserDefaults::standard().set(notificationsIntegrationKey, notificationIntegrationEnabled.get());
        applyNotificationsIntegration();
    });
    accessoryCardsEnabled.onDidSet([this](const bool&) {
        UserDefaults::standard().set(accessoryCardsKey, accessoryCardsEnabled.get());
        applyAccessoryCardsSetting();
    });
    callsIntegrationEnabled.onDidSet([this](const bool&) {
        UserDefaults::standard().set(callsIntegrationKey, callsIntegrationEnabled.get());
        applyCallsIntegration();
    });
    callVideoEnabled.onDidSet([this](const bool&) {
        UserDefaults::standard().set(callVideoKey, callVideoEnabled.get());
        updateCallMedia();
    });
}

void IslandViewModel::applyMessagesIntegration() {
    if (messagesIntegrationEnabled.get()) {
        messagesIntegrationStatus = MessagesIntegrationStatus::checking;
        updateMessagesNotificationSuppression();
        // The system may ask the user here whether the island may control Messages.
        startMessagesAutomationRequest();
        messages->start();
        return;
    }
    messages->stop();
    messagesIntegrationStatus = MessagesIntegrationStatus::disabled;
    updateMessagesNotificationSuppression();
    callBankedMessage.reset();
    const auto& slot = communicationActivity.get();
    if (slot && std::holds_alternative<MessageCommunicationState>(*slot)) dismissCommunicationActivity();
}

void IslandViewModel::applyNotificationsIntegration() {
    if (notificationIntegrationEnabled.get()) {
        notificationIntegrationStatus = NotificationIntegrationStatus::checking;
        notificationCenterService->start();
        return;
    }
    notificationCenterService->stop();
    notificationIntegrationStatus = NotificationIntegrationStatus::disabled;
    std::erase_if(notificationQueue, [](const AppNotificationState& n) { return !isMessagesAppNotification(n); });
    const auto& slot = communicationActivity.get();
    const auto* shown = slot ? std::get_if<AppNotificationState>(&*slot) : nullptr;
    if (shown && !isMessagesAppNotification(*shown)) dismissCommunicationActivity();
}

void IslandViewModel::applyAccessoryCardsSetting() {
    accessoryStartWorkItem.cancel();
    if (accessoryCardsEnabled.get()) {
        accessoryStartWorkItem = MainQueue::shared().after(accessoryStartDelay, [weak = lifetime(), this] {
            if (weak.lock() && accessoryCardsEnabled.get()) accessoryConnections->start();
        });
        return;
    }
    accessoryStartWorkItem = WorkItem();
    accessoryConnections->stop();
    if (accessoryCard.get()) dismissAccessoryCard();
}

void IslandViewModel::applyCallsIntegration() {
    if (callsIntegrationEnabled.get()) {
        callIntegrationStatus = CallIntegrationStatus::checking;
        callService->start();
        return;
    }
    callService->stop();
    callIntegrationStatus = CallIntegrationStatus::disabled;
    suppressedCallID.reset();
    liveCallID.reset();
    pendingCallAction.reset();
    endingCallID.reset();
    if (callActionError.get()) callActionError = std::nullopt;
    const auto& slot = communicationActivity.get();
    const auto* call = slot ? std::get_if<CallCommunicationState>(&*slot) : nullptr;
    if (call && !call->isPreview) restoreBankedMessage();
}

}
