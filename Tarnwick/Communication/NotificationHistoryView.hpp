#pragma once
#include <functional>
#include <vector>

#include "Tarnwick/Communication/CommunicationActivity.hpp"
#include "UI/View.hpp"

namespace tarnwick {

// The notification centre: the kept notifications, newest first as handed in. Until its own rows arrive each
// notification is one line that opens it, with a "Remove" action.
struct NotificationHistoryView {
    std::vector<AppNotificationState> notifications;
    std::function<void(const AppNotificationState&)> onOpen;
    std::function<void(const AppNotificationState&)> onRemove;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
