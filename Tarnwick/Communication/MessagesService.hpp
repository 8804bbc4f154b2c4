#pragma once
#include <functional>

#include "Tarnwick/Communication/CommunicationActivity.hpp"
#include "Tarnwick/Communication/CommunicationIntegrationStatus.hpp"

namespace tarnwick {

struct MessagesIntegrationSource;
using MessagesIntegrationStatus = DatabaseIntegrationStatus<MessagesIntegrationSource>;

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
