// Contact names for the cards: one lookup per message or unchanged notification at a time; a result lands
// only where the same communication is still shown, queued or listed.
#include "Tarnwick/Model/IslandViewModel.hpp"

#include <algorithm>

#include "Foundation/Text.hpp"
#include "Tarnwick/Model/CommunicationAppRules.hpp"

namespace tarnwick {

namespace {

// Puts contact names and pictures on cards. The two resolve methods register a key in
// contactResolutionInFlight and start a coroutine, which awaits the resolver, checks that the
// model still lives, releases the key and passes a hit to applyResolvedContact. That method finds
// the cards by state ID in the history, the queue and the shown slot. A lookup without a hit
// changes no card.
AppNotificationState withContact(AppNotificationState n, const ResolvedContact& contact) {
    n.title = contact.displayName;
    if (contact.imageData) n.contactImageData = contact.imageData;
    return n;
}

// Title and body count besides the ID, so an entry revised under the same ID no longer matches the
// one looked up.
bool sameListing(const AppNotificationState& a, const AppNotificationState& b) {
    return a.id() == b.id() && a.title == b.title && a.body == b.body;
}

Task<void> lookUpMessageSender(std::weak_ptr<const void> weak, IslandViewModel* model, MessageCommunicationState message,
                               std::string key) {
    auto found = co_await ContactNameResolver::shared()->resolve(message.sender, true);
    // The model may have gone during the suspension, so this check must come before the raw
    // pointer is used, even for erasing the key.
    if (!weak.lock()) co_return;
    // Released on a miss as well; otherwise this message could not be looked up again.
    model->contactResolutionInFlight.erase(key);
    if (!found) co_return;
    if (const auto& slot = model->communicationActivity.get()) {
        if (const auto* shown = std::get_if<MessageCommunicationState>(&*slot); shown && shown->messageGUID == message.messageGUID) {
            // Starts from the card as shown now, not from the message captured before the wait, so
            // other changes made meanwhile survive.
            MessageCommunicationState named = *shown;
            named.sender = found->displayName;
            if (found->imageData) named.contactImageData = found->imageData;
            model->setCommunicationActivity(CommunicationActivity { named });
        }
    }
    // The same message can also stand in the history or queue as a notification, under the ID
    // derived here.
    model->applyResolvedContact(*found, messagesNotification(message).id());
}

Task<void> lookUpNotificationSender(std::weak_ptr<const void> weak, IslandViewModel* model, AppNotificationState notification,
                                    std::string key) {
    const bool asksForAccess = isCommunicationAppBundle(notification.bundleIdentifier);
    const std::string lower = text::lowercased(notification.bundleIdentifier);
    std::vector<std::string> handles { notification.title };
    // For these apps the body is a second handle, tried when the title finds no contact.
    if (lower == "com.apple.mobilephone" || lower.find("facetime") != std::string::npos) handles.push_back(notification.body);
    std::optional<ResolvedContact> found;
    for (const auto& handle : handles) {
        found = co_await ContactNameResolver::shared()->resolve(handle, asksForAccess);
        if (!weak.lock()) co_return;
        if (found) break;
    }
    if (!weak.lock()) co_return;
    model->contactResolutionInFlight.erase(key);
    if (!found) co_return;
    // Revised, removed or forgotten meanwhile: the result is dropped.
    if (model->isNotificationStillListed(notification)) model->applyResolvedContact(*found, notification.id());
}

}

void IslandViewModel::resolveMessageSender(const MessageCommunicationState& message) {
    std::string key = "message:" + message.messageGUID;
    if (!contactResolutionInFlight.insert(key).second) return;
    lookUpMessageSender(lifetime(), this, message, std::move(key));
}

void IslandViewModel::resolveNotificationSender(const AppNotificationState& notification) {
    if (!isContactLookupCandidate(notification)) return;
    // With title and body in the key, a revised notification gets its own lookup while an
    // unchanged one is not looked up twice at once.
    std::string key = "notification:" + notification.id() + "|" + notification.title + "|" + notification.body;
    if (!contactResolutionInFlight.insert(key).second) return;
    lookUpNotificationSender(lifetime(), this, notification, std::move(key));
}

bool IslandViewModel::isNotificationStillListed(const AppNotificationState& notification) const {
    if (const auto& slot = communicationActivity.get())
        if (const auto* shown = std::get_if<AppNotificationState>(&*slot); shown && sameListing(*shown, notification)) return true;
    const auto same = [&](const AppNotificationState& n) { return sameListing(n, notification); };
    if (std::any_of(notificationQueue.begin(), notificationQueue.end(), same)) return true;
    return std::any_of(notificationHistory->begin(), notificationHistory->end(), same);
}

void IslandViewModel::applyResolvedContact(const ResolvedContact& contact, const std::string& stateID) {
    auto history = notificationHistory.get();
    bool historyChanged = false;
    for (auto& n : history) {
        if (n.id() != stateID) continue;
        auto named = withContact(n, contact);
        // A result that changes nothing leaves the flag unset, so the history is neither
        // reassigned nor saved.
        if (named != n) {
            n = std::move(named);
            historyChanged = true;
        }
    }
    if (historyChanged) notificationHistory = std::move(history);
    for (auto& n : notificationQueue)
        if (n.id() == stateID) n = withContact(n, contact);
    if (const auto& slot = communicationActivity.get())
        if (const auto* shown = std::get_if<AppNotificationState>(&*slot); shown && shown->id() == stateID) {
            auto named = withContact(*shown, contact);
            if (named != *shown) setCommunicationActivity(CommunicationActivity { std::move(named) });
        }
    if (historyChanged) saveNotificationHistory();
}

}
