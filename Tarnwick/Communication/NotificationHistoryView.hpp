#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Calendar.hpp"
#include "Foundation/Cancellable.hpp"
#include "Foundation/Date.hpp"
#include "Tarnwick/Communication/CommunicationActivity.hpp"
#include "UI/State.hpp"
#include "UI/View.hpp"
#include "UI/ViewModifiers.hpp"

namespace tarnwick {

class AppIconCache;

// The notification centre page: the kept notifications under day headings, newest first, each row opening
// its notification, with a remove button under the pointer (and a "Remove" accessibility action).
struct NotificationHistoryView {
    std::vector<AppNotificationState> notifications;
    std::function<void(const AppNotificationState&)> onOpen;
    std::function<void(const AppNotificationState&)> onRemove;
    // Where the icons come from; none draws the letter tiles.
    AppIconCache* iconCache { nullptr };
    // None: the user's current calendar and locale.
    std::optional<Calendar> calendar;
    std::string locale;

    ui::State<Date> now { Date::now() };
    ui::State<std::shared_ptr<Cancellable>> tick { std::make_shared<Cancellable>() };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    // A row's spoken label: application, title, "from iPhone", body and age, the empty ones left out.
    static std::string rowAccessibilityLabel(const AppNotificationState& state, const std::string& age);
};

}
