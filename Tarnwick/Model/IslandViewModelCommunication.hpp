#pragma once
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Date.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/RunLoop.hpp"
#include "Tarnwick/Communication/CallRecords.hpp"
#include "Tarnwick/Communication/CommunicationIntegrationStatus.hpp"
#include "Tarnwick/Communication/MessagesService.hpp"
#include "Tarnwick/Communication/NotificationSourceDiagnostics.hpp"
#include "Tarnwick/Model/IslandViewModelArea.hpp"

namespace tarnwick {

// The communication card's announcement and dismissal as the islands report them, and the integrations'
// states that change what the island shows.
struct IslandViewModelCommunication : IslandViewModelArea {
    explicit IslandViewModelCommunication(ObservableObject* model) : IslandViewModelArea(model) {}

    Published<NotificationIntegrationStatus> notificationIntegrationStatus { m_model,
                                                                             NotificationIntegrationStatus::disabled };
    Published<MessagesIntegrationStatus> messagesIntegrationStatus { m_model, MessagesIntegrationStatus::disabled };
    Published<CallIntegrationStatus> callIntegrationStatus { m_model, CallIntegrationStatus::disabled };
    // Set once at construction by the companion link.
    Published<bool> companionCodeUpgraded { m_model, false };

    // The current communication shows only as header previews.
    bool usesHeaderCommunicationPreview { false };
    // Some pop-up island shows the current communication in its header or as a full card.
    bool isCommunicationAnnouncementVisible { false };
    // Dismisses the current communication when it runs.
    std::optional<WorkItem> communicationDismissWorkItem;
    // The identities marked seen while announced; the notification stores take them over when they land.
    std::vector<std::string> seenCommunicationIDs;

    // The capture service's last readiness of its two sources.
    Published<NotificationSourcesDiagnostics> notificationSourcesDiagnostics { m_model, {} };
    // The keys of the contact lookups running now: one lookup per message or unchanged notification.
    std::set<std::string> contactResolutionInFlight;
    // The message a real call put aside, with its draft, to come back once the call card goes.
    std::optional<std::pair<MessageCommunicationState, std::string>> callBankedMessage;
    // The call with a hang-up in flight.
    std::optional<std::string> endingCallID;
    // The call the service reports now.
    std::optional<std::string> liveCallID;
    // A call the user declined or hung up: its snapshots are ignored for a while after `since`.
    struct SuppressedCall {
        std::string callID;
        Date since;
    };
    std::optional<SuppressedCall> suppressedCallID;
    // An answer or mute the snapshots have not confirmed yet; `muted` is the flag a mute asked for.
    struct PendingCallAction {
        enum class Kind { accept, mute };
        std::string callID;
        Kind kind { Kind::accept };
        bool muted { false };
        Date since;
    };
    std::optional<PendingCallAction> pendingCallAction;

    // What is known of the permission to script Messages, and whether a check of it runs now.
    Published<MessagesAutomationStatus> messagesAutomationStatus { m_model, MessagesAutomationStatus::unknown };
    bool automationCheckInFlight { false };
};

}
