// What the presentation asks of the view model and its services that they do not offer yet; each member
// here stands in for one of them until it lands, and is the one place to connect it.
#include "Tarnwick/Presentation/IslandPresentation.hpp"

#include "Tarnwick/Glances/CalendarGlanceService.hpp"
#include "Tarnwick/Glances/RemindersGlanceService.hpp"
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

// The first settings section that applies.
SettingsSection IslandPresentation::firstSettingsSection() const { return SettingsSection::general; }

// The view model's Xcode workspaces, schemes and run destinations.
void IslandPresentation::refreshXcodeContext() { m_model.refreshXcodeContext(0, 0); }

// The user opened the card: a message keeps it (its dismissal is cancelled), the others re-arm theirs.
void IslandPresentation::expandCommunicationInModel() {}

// The signals the notification, message, call and window features send while their samples are used.
Publisher<IslandPracticeSignal> IslandPresentation::practiceEvents() const { return Publisher<IslandPracticeSignal>(); }

// Presents the current sample card again; a live call declines.
bool IslandPresentation::reopenCommunication(PracticeCardKind) {
    const auto& activity = m_model.communicationActivity.get();
    return !(activity && std::holds_alternative<CallCommunicationState>(*activity) && !isPracticeSample(*activity));
}

}
