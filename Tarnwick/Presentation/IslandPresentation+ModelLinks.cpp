// What the presentation asks of the view model and its services, in one place; the members the view model
// does not offer yet stand in for them until they land.
#include "Tarnwick/Presentation/IslandPresentation.hpp"

#include <algorithm>

#include "Platform/Screens.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Glances/CalendarGlanceService.hpp"
#include "Tarnwick/Glances/RemindersGlanceService.hpp"
#include "Tarnwick/SettingsCore/SettingsTabOrder.hpp"
#include "Tarnwick/SystemServices/WeatherGlanceService.hpp"

namespace tarnwick {

// Weather when stale, then calendar and reminders, neither forced.
void IslandPresentation::refreshGlanceServices(bool weatherOnly) {
    m_model.weather->refreshIfStale();
    if (weatherOnly) return;
    m_model.calendarGlance->refresh(false);
    m_model.remindersGlance->refresh(false);
}

// The view model's last-seen date of notifications.
void IslandPresentation::markNotificationsSeen() { m_model.markNotificationsSeen(); }

// The first section of the user's tab order that applies to this many displays; behavior when none is left.
SettingsSection IslandPresentation::firstSettingsSection() const {
    int displays = 0;
    if (platform::Services::isInstalled() && platform::Services::current().screens) {
        const auto screens = platform::Services::current().screens->screens();
        displays = int(std::count_if(screens.begin(), screens.end(), [](const auto& s) { return s.displayID != 0; }));
    }
    const auto order = m_model.settingsTabOrder.get().resolved(displays);
    return order.empty() ? SettingsSection::behavior : order.front();
}

// The view model's Xcode workspaces, schemes and run destinations.
void IslandPresentation::refreshXcodeContext() { m_model.refreshXcodeContext(0, 0); }

// The user opened the card: a message keeps it (its dismissal is cancelled), the others re-arm theirs.
void IslandPresentation::expandCommunicationInModel() {
    m_model.isCommunicationUserExpanded = true;
    const auto& activity = m_model.communicationActivity.get();
    if (activity && std::holds_alternative<MessageCommunicationState>(*activity)) m_model.cancelCommunicationDismiss();
    else m_model.scheduleCommunicationDismiss();
}

// The signals the notification, message, call and window features send while their samples are used.
Publisher<IslandPracticeSignal> IslandPresentation::practiceEvents() const { return m_model.practiceEvents.publisher(); }

// Presents the current sample card again; a live call declines.
bool IslandPresentation::reopenCommunication(PracticeCardKind) {
    const auto& activity = m_model.communicationActivity.get();
    return !(activity && std::holds_alternative<CallCommunicationState>(*activity) && !isPracticeSample(*activity));
}

}
