#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "Foundation/Date.hpp"

namespace tarnwick {

struct MessageCommunicationState {
    std::string messageGUID;
    // Non-empty when the message can be answered.
    std::string chatGUID;
    bool isPreview { false };
    bool operator==(const MessageCommunicationState&) const = default;
};

struct AppNotificationState {
    std::int64_t rowID { 0 };
    std::string identifier;
    std::string bundleIdentifier;
    std::string title;
    std::string body;
    std::optional<std::string> liveDeliveryID;
    Date deliveredAt;
    // When the island took it in, where that differs from its delivery.
    std::optional<Date> ingestedAt;
    bool isPreview { false };
    bool operator==(const AppNotificationState&) const = default;

    // The live delivery identifier, else "bundle|row|identifier".
    std::string stateID() const {
        if (liveDeliveryID) return *liveDeliveryID;
        return bundleIdentifier + "|" + std::to_string(rowID) + "|" + identifier;
    }
    // The date the history keeps it by.
    Date historyDate() const { return ingestedAt.value_or(deliveredAt); }
};

struct CallCommunicationState {
    std::string callID;
    bool showsVideoPane { false };
    bool isPreview { false };
    bool operator==(const CallCommunicationState&) const = default;
};

// The one message, notification or call the islands show. Equal when the same case holds equal payloads.
using CommunicationActivity = std::variant<MessageCommunicationState, AppNotificationState, CallCommunicationState>;

}
