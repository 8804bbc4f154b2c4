#pragma once
#include <optional>
#include <string>

#include "Foundation/Published.hpp"
#include "Foundation/RunLoop.hpp"
#include "Foundation/Uuid.hpp"
#include "Tarnwick/Model/IslandViewModelArea.hpp"

namespace tarnwick {

// What the communication cards show besides their activity: the reply being typed and sent, the last
// call action's failure and the event's build task.
struct IslandViewModelCommunicationCards : IslandViewModelArea {
    explicit IslandViewModelCommunicationCards(ObservableObject* model) : IslandViewModelArea(model) {}

    Published<std::string> messageReplyDraft { m_model, {} };
    // The message the draft belongs to.
    std::optional<std::string> messageReplyDraftOwner;
    Published<bool> isSendingMessageReply { m_model, false };
    // The reply attempt in flight: only its own outcome is applied.
    std::optional<Uuid> messageReplyAttemptID;
    Published<std::optional<std::string>> messageReplyError { m_model, std::nullopt };
    Published<std::optional<std::string>> callActionError { m_model, std::nullopt };
    // The build task an estimated event reports while it runs.
    Published<std::optional<std::string>> buildTaskText { m_model, std::nullopt };
};

}
