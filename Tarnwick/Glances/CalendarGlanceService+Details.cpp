// An event's status, place, participants and alarms, captured once when it is converted.
#include <cmath>

#include "Platform/EventStore.hpp"
#include "Tarnwick/Glances/CalendarGlanceService.hpp"

namespace tarnwick {

namespace {

CalendarGlanceService::SiriParticipant participant(const platform::EventParticipant& p) {
    return { p.name, p.url, p.isCurrentUser, p.participantStatus, p.participantRole, p.participantType };
}

}

CalendarGlanceService::SiriDetails CalendarGlanceService::makeSiriDetails(const platform::CalendarEvent& event) {
    SiriDetails out;
    // Latitude and longitude are set together or not at all.
    if (event.structuredLocation && event.structuredLocation->geoLocation) {
        out.latitude = event.structuredLocation->geoLocation->latitude;
        out.longitude = event.structuredLocation->geoLocation->longitude;
    }
    out.status = event.status;
    // The structured title wins; without one the plain location text is used, even when
    // coordinates were found.
    if (event.structuredLocation && event.structuredLocation->title) out.location = event.structuredLocation->title;
    else out.location = event.location;
    if (event.attendees)
        for (const auto& a : *event.attendees) out.attendees.push_back(participant(a));
    if (event.organizer) out.organizers.push_back(participant(*event.organizer));
    for (const auto& alarm : event.alarms) {
        // An alarm with a nonzero proximity is left out, whatever date or offset it carries.
        if (alarm.proximity != 0) continue;
        // An absolute date takes precedence over the offset. Offsets that are not finite are
        // dropped; a NaN would make the details compare unequal to themselves.
        if (alarm.absoluteDate) out.alarms.push_back(SiriAlarm::absolute(*alarm.absoluteDate));
        else if (std::isfinite(alarm.relativeOffset)) out.alarms.push_back(SiriAlarm::relative(alarm.relativeOffset));
    }
    return out;
}

}
