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

    // The notification history and the practice's sample notifications, with the dates up to which each
    // has been seen: the unread count reads them. The clock-and-history and practice areas own and fill
    // them; declared here until those land.
    Published<std::vector<AppNotificationState>> notificationHistory { m_model, {} };
    Published<Date> notificationsLastSeenAt { m_model, Date::distantPast() };
    Published<std::optional<std::vector<AppNotificationState>>> practiceNotifications { m_model, std::nullopt };
    Published<Date> practiceNotificationsSeenAt { m_model, Date::distantPast() };
};

}
