#pragma once
#include <functional>

#include "Tarnwick/Communication/CommunicationActivity.hpp"

namespace tarnwick {

enum class MessagesIntegrationStatus { disabled, enabled, unavailable };

// Incoming messages. The Messages reader joins with the Messages work; created empty, it starts nothing.
class MessagesService {
public:
    MessagesService() = default;
    MessagesService(const MessagesService&) = delete;
    MessagesService& operator=(const MessagesService&) = delete;

    std::function<void(MessagesIntegrationStatus)> onStatusChange;
    std::function<void(const MessageCommunicationState&)> onIncomingMessage;
};

}
