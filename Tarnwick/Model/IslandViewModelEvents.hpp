#pragma once
#include <optional>
#include <vector>

#include "Foundation/Date.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/RunLoop.hpp"
#include "Tarnwick/Communication/CommunicationActivity.hpp"
#include "Tarnwick/Model/IslandEvent.hpp"
#include "Tarnwick/Model/IslandViewModelArea.hpp"
#include "Tarnwick/SystemServices/AccessoryConnectionSnapshot.hpp"

namespace tarnwick {

// What the island shows for a moment: at most one event, and the accessory connection card. Each goes with
// the pending work that removes it; the work is cancelled when the model goes, so it never outlives it.
struct IslandViewModelEvents : IslandViewModelArea {
    explicit IslandViewModelEvents(ObservableObject* model) : IslandViewModelArea(model) {}

    Published<std::optional<IslandEvent>> activeEvent { m_model, std::nullopt };
    WorkItem eventDismissWorkItem;
    Published<std::optional<AccessoryConnectionSnapshot>> accessoryCard { m_model, std::nullopt };
    WorkItem accessoryCardDismissWorkItem;

    // The dates up to which the notification history and the practice's sample notifications have been
    // seen: the unread count reads them.
    Published<Date> notificationsLastSeenAt { m_model, Date::distantPast() };
    Published<std::optional<std::vector<AppNotificationState>>> practiceNotifications { m_model, std::nullopt };
    Published<Date> practiceNotificationsSeenAt { m_model, Date::distantPast() };
};

}
