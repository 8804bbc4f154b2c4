#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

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
    bool isPreview { false };
    bool operator==(const AppNotificationState&) const = default;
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
