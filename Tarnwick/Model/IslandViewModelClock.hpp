#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Cancellable.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/RunLoop.hpp"
#include "Foundation/TickSchedule.hpp"
#include "Tarnwick/Communication/CommunicationActivity.hpp"
#include "Tarnwick/Communication/NotificationHistoryStore.hpp"
#include "Tarnwick/Model/IslandViewModelArea.hpp"
#include "Tarnwick/Island/IslandClock.hpp"

namespace tarnwick {

class IslandPresentation;

// The island clock with its 1 s tick, and the notification history the tick keeps trimmed.
struct IslandViewModelClock : IslandViewModelArea {
    explicit IslandViewModelClock(ObservableObject* model) : IslandViewModelArea(model) {}

    IslandClock clock;
    // The locale of the clock and date texts; empty is the current one.
    Published<std::string> clockLocale { m_model, {} };
    TickSchedule clockTimer;
    // Tests: the tick never rests, as a plain 1 s timer.
    bool clockKeepsEverySecond { false };
    std::vector<Cancellable> clockInputObservers;
    std::vector<std::weak_ptr<IslandPresentation>> clockWatchedIslands;
    std::vector<Cancellable> clockIslandObservers;
    std::optional<Cancellable> clockLocaleCancellable;

    Published<std::vector<AppNotificationState>> notificationHistory { m_model, {} };
    std::map<std::string, Date> removedNotificationHistoryIDs;
    std::optional<Date> notificationHistoryClearedBefore;
    std::vector<NativeNotificationPendingReceipt> pendingLiveReceipts;
    Date lastNotificationHistoryPrune { Date::distantPast() };
    // Notifications waiting to be shown.
    std::vector<AppNotificationState> notificationQueue;
    std::optional<Cancellable> notificationHistorySleepObserver;
};

}
