#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Intents.hpp"
#include "Tarnwick/Glances/CalendarGlanceService.hpp"
#include "Tarnwick/Intents/IslandCalendarValues.hpp"

namespace tarnwick {

class IslandViewModel;

// A calendar, identified as the calendar store names it.
struct IslandCalendarEntity {
    std::string id;
    std::string title;
    bool operator==(const IslandCalendarEntity&) const = default;
};

// One participant of an event; it cannot be looked up again.
struct IslandCalendarAttendeeEntity {
    platform::IntentPerson person;
    std::optional<IslandCalendarAttendeeStatus> status;
    bool isAttendanceOptional { false };
    std::optional<IslandCalendarAttendeeType> type;
    IslandCalendarAttendeeEntity() = default;
    explicit IslandCalendarAttendeeEntity(const CalendarGlanceService::SiriParticipant& participant);
    bool operator==(const IslandCalendarAttendeeEntity&) const = default;
};

// A participant as a person: a mailto: or tel: address (any letter case) gives that handle, anything else
// the whole URL; the identifier is always the whole URL.
platform::IntentPerson calendarPerson(const CalendarGlanceService::SiriParticipant& participant);

// A calendar event as an App Intents entity, identified by the calendar service's event identifier.
struct IslandCalendarEventEntity {
    std::string id;
    IslandCalendarEntity calendar;
    std::string title;
    Date startDate, endDate;
    bool isAllDay { false };
    std::optional<IslandCalendarEventLocation> location;
    std::optional<Url> virtualLocation;
    std::optional<IslandCalendarEventStatus> status;
    std::vector<IslandCalendarEventAlarm> alarms;
    std::vector<platform::IntentPerson> organizers;
    std::vector<IslandCalendarAttendeeEntity> attendees;

    // None unless the event has a non-empty calendar identifier, a calendar title (which may be empty) and
    // its details.
    static std::optional<IslandCalendarEventEntity> make(const CalendarGlanceService::GlanceEvent& event);
    // Title, the time line in the complete date style (an all-day event: "All day on " and its date), then
    // "Calendar: " and the calendar's title. Empty locale and zone: the current ones.
    std::string exportedText(std::string_view locale = {}, std::string_view timeZone = {}) const;
};

// The lookups over the events the calendar service offers: request order, one entry per identifier that
// matches, duplicates repeated.
struct IslandCalendarQueries {
    static std::vector<IslandCalendarEntity> calendars(const std::vector<CalendarGlanceService::GlanceEvent>& events,
                                                       const std::vector<std::string>& ids);
    static std::vector<IslandCalendarEventEntity> events(const std::vector<CalendarGlanceService::GlanceEvent>& events,
                                                         const std::vector<std::string>& ids);
};

// Offers the calendar and event entities (and the calendar enumerations) through `registry`.
void registerCalendarEntities(platform::IntentRegistry& registry, std::function<IslandViewModel&()> model);

}
