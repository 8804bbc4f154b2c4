/*
 * Turns a glance module into the callback its tap runs. Some modules settle whether there is an
 * action while the callback is built, others read the state only when it runs. Clock, vitals and
 * the two calendar modules find their application through an ordered lookup list, while weather
 * and Teams go by application identifier; both routes end in one helper that opens the path found.
 */
#include "Tarnwick/GlancesViews/GlanceModuleActions.hpp"

#include "Platform/Services.hpp"
#include "Tarnwick/Glances/CalendarGlanceService.hpp"
#include "Tarnwick/Glances/RemindersGlanceService.hpp"
#include "Tarnwick/Glances/TeamsLocalService.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/SystemServices/WeatherGlanceService.hpp"
#include "Tarnwick/Xcode/XcodeApplicationLookup.hpp"

namespace tarnwick {

namespace {

using Lookup = platform::ApplicationCategory;
using LookupKind = platform::ApplicationCategory::Kind;

// Accepts an empty path, so callers can hand over a failed lookup unchecked and nothing opens.
void openApplicationAt(const std::optional<std::filesystem::path>& url) {
    auto* workspace = platform::workspace();
    if (!workspace || !url) return;
    workspace->openApplication(*url, platform::OpenConfiguration {});
}

void openSystemApplication(GlanceModule module) {
    auto* workspace = platform::workspace();
    if (!workspace) return;
    // The first lookup that resolves wins, so list order is preference: for today, a handler of
    // text/calendar is taken before the Calendar category is tried.
    for (const auto& lookup : glanceModuleApplicationLookup(module))
        if (const auto url = workspace->urlForApplication(lookup)) return openApplicationAt(url);
}

}

// The lists are static, so the returned reference stays valid after the call. A module without a
// lookup gets the empty list, which leaves openSystemApplication with nothing to open.
const std::vector<platform::ApplicationCategory>& glanceModuleApplicationLookup(GlanceModule module) {
    static const std::vector<Lookup> clock { { LookupKind::category, "Clock" } };
    static const std::vector<Lookup> calendar { { LookupKind::fileType, "text/calendar" }, { LookupKind::category, "Calendar" } };
    static const std::vector<Lookup> monitor { { LookupKind::category, "Monitor" } };
    static const std::vector<Lookup> none;
    switch (module) {
    case GlanceModule::clock: return clock;
    case GlanceModule::today:
    case GlanceModule::nextMeeting: return calendar;
    case GlanceModule::vitals: return monitor;
    default: return none;
    }
}

// An empty function means the module has no action now, unlike battery's callable that does
// nothing. Callbacks needing the model hold it weakly, so keeping one does not extend the model's
// life.
std::function<void()> glanceModuleAction(GlanceModule module, const std::shared_ptr<IslandViewModel>& model) {
    if (!model) return {};
    std::weak_ptr<IslandViewModel> weak = model;
    switch (module) {
    case GlanceModule::clock:
    case GlanceModule::vitals: return [module] { openSystemApplication(module); };
    case GlanceModule::weather:
        if (!model->weather->reading.get()) return {};
        return [] { openApplicationAt(applicationURL("com.apple.weather")); };
    case GlanceModule::today:
        // Checked only here, not in the callback: after access changes, the action must be
        // requested again to match.
        if (model->calendarGlance->accessState.get() != CalendarGlanceService::AccessState::authorized) return {};
        return [] { openSystemApplication(GlanceModule::today); };
    case GlanceModule::nextMeeting:
        return [weak] {
            auto m = weak.lock();
            if (!m) return;
            // Read at tap time, so one callback can first request access and, once that is
            // granted, open the calendar on a later tap.
            switch (m->calendarGlance->accessState.get()) {
            case CalendarGlanceService::AccessState::authorized: openSystemApplication(GlanceModule::nextMeeting); break;
            case CalendarGlanceService::AccessState::denied: m->calendarGlance->openPrivacySettings(); break;
            case CalendarGlanceService::AccessState::notDetermined: m->calendarGlance->requestAccess(); break;
            }
        };
    case GlanceModule::teams:
        return [weak] {
            if (!weak.lock()) return;
            if (auto running = TeamsLocalService::runningTeamsApplication()) {
                running->activate();
                return;
            }
            // The second identifier is tried only when the first finds nothing.
            auto url = applicationURL("com.microsoft.teams2");
            if (!url) url = applicationURL("com.microsoft.teams");
            openApplicationAt(url);
        };
    // The settings pane has no counterpart here (the workspace refuses the settings scheme): the tap does nothing.
    case GlanceModule::battery: return [] {};
    case GlanceModule::reminders:
        if (model->remindersGlance->accessState.get() != RemindersGlanceService::AccessState::authorized) return {};
        return [weak] {
            // No reminders application is named for this desktop; the tap finds nothing to open.
            (void)weak;
        };
    default: return {};
    }
}

}
