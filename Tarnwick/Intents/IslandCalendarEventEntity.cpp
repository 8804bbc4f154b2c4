/*
 * Turns the calendar glance's events into the entities that the platform's intents work with, and
 * registers the lookups for them. A lookup arrives with a list of ids, searches the events the
 * glance holds at that moment, and builds an entity from the first match. Events without calendar
 * data or details yield no entity, so an answer can be shorter than the list asked for. Fields
 * that can't be mapped stay unset instead of being filled with a default guess.
 */
#include "Tarnwick/Intents/IslandCalendarEventEntity.hpp"

#include "Foundation/Text.hpp"
#include "Foundation/TextFormat.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"

namespace tarnwick {

namespace {
// Event kit's numbers for a participant and an event.
std::optional<IslandCalendarAttendeeStatus> attendeeStatus(int status) {
    // Numbers outside 2 to 4 give nullopt, so the entity carries no status rather than a wrong
    // one.
    switch (status) {
    case 2: return IslandCalendarAttendeeStatus::accepted;
    case 3: return IslandCalendarAttendeeStatus::declined;
    case 4: return IslandCalendarAttendeeStatus::tentative;
    default: return std::nullopt;
    }
}

// Not interchangeable with the participant's numbers: 2 means tentative here but accepted there.
std::optional<IslandCalendarEventStatus> eventStatus(int status) {
    switch (status) {
    case 1: return IslandCalendarEventStatus::confirmed;
    case 2: return IslandCalendarEventStatus::tentative;
    case 3: return IslandCalendarEventStatus::cancelled;
    default: return std::nullopt;
    }
}

// Picks the physical place. Coordinates win, but only as a pair, and take the location text along;
// a latitude alone falls through to the text. Text that is empty, equals the join link or is a web
// address gives no place, while "Room 4" is passed on as it stands.
std::optional<IslandCalendarEventLocation> eventLocation(const CalendarGlanceService::GlanceEvent& event,
                                                         const CalendarGlanceService::SiriDetails& details) {
    if (details.latitude && details.longitude)
        return IslandCalendarEventLocation::resolve(platform::IntentPlace { *details.latitude, *details.longitude, details.location });
    if (!details.location || details.location->empty()) return std::nullopt;
    const std::string& text = *details.location;
    // The meeting link already is the virtual location.
    if (event.joinURL && event.joinURL->absoluteString() == text) return std::nullopt;
    if (const auto url = Url::parse(text); url && url->scheme()) {
        // The local variable text doesn't hide the namespace, because a name before :: is looked
        // up among namespaces and types only. Lowercasing makes "HTTPS" count like "https".
        const std::string scheme = text::lowercased(*url->scheme());
        if (scheme == "http" || scheme == "https") return std::nullopt;
    }
    return IslandCalendarEventLocation::resolve(text);
}
}

// The whole URL becomes the identifier whatever its scheme, while the handle depends on it:
// "tel:123" gives the phone number "123", and any other scheme, or none, keeps the full URL as an
// application-defined handle.
platform::IntentPerson calendarPerson(const CalendarGlanceService::SiriParticipant& participant) {
    platform::IntentPerson person;
    const Url& url = participant.url;
    person.identifier = url.absoluteString();
    const std::string scheme = url.scheme() ? text::lowercased(*url.scheme()) : std::string();
    if (scheme == "mailto" || scheme == "tel") {
        person.handleKind = scheme == "mailto" ? platform::IntentPerson::HandleKind::emailAddress : platform::IntentPerson::HandleKind::phoneNumber;
        person.handle = url.path();
        person.handleLabelledOther = true;
    } else {
        person.handleKind = platform::IntentPerson::HandleKind::applicationDefined;
        person.handle = url.absoluteString();
    }
    // An empty name is treated like a missing one, so displayName is never set to an empty string.
    if (participant.name && !participant.name->empty()) person.displayName = participant.name;
    person.isMe = participant.isCurrentUser;
    return person;
}

// Roles 2 and 4 both count as optional attendance; every other role number counts as not optional.
IslandCalendarAttendeeEntity::IslandCalendarAttendeeEntity(const CalendarGlanceService::SiriParticipant& participant)
    : person(calendarPerson(participant)), status(attendeeStatus(participant.status)),
      isAttendanceOptional(participant.role == 2 || participant.role == 4) {
    // Any other type number leaves the member as its declaration initialises it.
    if (participant.type == 1) type = IslandCalendarAttendeeType::person;
}

// Returns nullopt unless the event has a non-empty calendar identifier, a calendar title and its
// details. The title may be empty, as only its presence is tested. The dereferences below rely on
// this check.
std::optional<IslandCalendarEventEntity> IslandCalendarEventEntity::make(const CalendarGlanceService::GlanceEvent& event) {
    if (!event.calendarIdentifier || event.calendarIdentifier->empty() || !event.calendarTitle || !event.siriDetails)
        return std::nullopt;
    const auto& details = *event.siriDetails;
    IslandCalendarEventEntity entity;
    entity.id = event.id;
    entity.calendar = { *event.calendarIdentifier, *event.calendarTitle };
    entity.title = event.title;
    entity.startDate = event.start;
    entity.endDate = event.end;
    entity.isAllDay = event.isAllDay;
    entity.location = eventLocation(event, details);
    entity.virtualLocation = event.joinURL;
    entity.status = eventStatus(details.status);
    for (const auto& alarm : details.alarms) {
        // An alarm is either an offset from the event or a fixed date. The else branch takes
        // Absolute for granted: a further alternative in the variant would make std::get throw
        // std::bad_variant_access.
        if (const auto* relative = std::get_if<CalendarGlanceService::SiriAlarm::Relative>(&alarm.value))
            entity.alarms.push_back(IslandCalendarEventAlarm::resolve(IslandCalendarEventAlarm::Duration { relative->offset }));
        else
            entity.alarms.push_back(IslandCalendarEventAlarm::resolve(std::get<CalendarGlanceService::SiriAlarm::Absolute>(alarm.value).date));
    }
    // Organizers are kept as bare persons; attendees go through their own entity, which adds
    // status, type and whether attendance is optional.
    for (const auto& o : details.organizers) entity.organizers.push_back(calendarPerson(o));
    for (const auto& a : details.attendees) entity.attendees.emplace_back(a);
    return entity;
}

// Gives three lines: title, time and calendar. An all-day event names only its start day; a timed
// one writes date and time for both ends, even when they fall on the same day.
std::string IslandCalendarEventEntity::exportedText(std::string_view locale, std::string_view timeZone) const {
    const std::string when = isAllDay ? "All day on " + formatDate(startDate, DateStyle::fullStyle, DateStyle::none, locale, timeZone)
                                      : formatDate(startDate, DateStyle::fullStyle, DateStyle::shortStyle, locale, timeZone) + " \u2013 " +
                                            formatDate(endDate, DateStyle::fullStyle, DateStyle::shortStyle, locale, timeZone);
    return title + "\n" + when + "\nCalendar: " + calendar.title;
}

// The answer follows the order of the ids, not of the events. An id that no event carries is left
// out, and one asked for twice is answered twice.
std::vector<IslandCalendarEntity> IslandCalendarQueries::calendars(const std::vector<CalendarGlanceService::GlanceEvent>& events,
                                                                   const std::vector<std::string>& ids) {
    std::vector<IslandCalendarEntity> out;
    for (const auto& id : ids) {
        // An event without a calendar identifier matches no id, since an empty optional is unequal
        // to every string.
        const auto first = std::find_if(events.begin(), events.end(), [&](const auto& e) { return e.calendarIdentifier == id; });
        // Only the first event of the calendar is asked for its title.
        if (first != events.end() && first->calendarTitle) out.push_back({ id, *first->calendarTitle });
    }
    return out;
}

// Works like the calendar lookup, but an event that is found can still drop out when make refuses
// it.
std::vector<IslandCalendarEventEntity> IslandCalendarQueries::events(const std::vector<CalendarGlanceService::GlanceEvent>& events,
                                                                     const std::vector<std::string>& ids) {
    std::vector<IslandCalendarEventEntity> out;
    for (const auto& id : ids) {
        const auto first = std::find_if(events.begin(), events.end(), [&](const auto& e) { return e.id == id; });
        if (first == events.end()) continue;
        if (auto entity = IslandCalendarEventEntity::make(*first)) out.push_back(std::move(*entity));
    }
    return out;
}

// The model comes as a function that each lookup calls anew, so nothing is read from it during
// registration and every query sees the events of its own moment. The lambdas hold copies of that
// function, as they outlive this call.
void registerCalendarEntities(platform::IntentRegistry& registry, std::function<IslandViewModel&()> model) {
    platform::IntentEntityType calendars;
    calendars.name = "IslandCalendarEntity";
    calendars.displayName = "Calendar";
    calendars.entities = [model](const std::vector<std::string>& ids) {
        std::vector<platform::IntentEntity> out;
        for (const auto& c : IslandCalendarQueries::calendars(model().calendarGlance->intentEvents(), ids)) out.push_back({ c.id, c.title, std::nullopt });
        return out;
    };
    registry.registerEntityType(std::move(calendars));

    platform::IntentEntityType events;
    events.name = "IslandCalendarEventEntity";
    events.displayName = "Event";
    events.entities = [model](const std::vector<std::string>& ids) {
        std::vector<platform::IntentEntity> out;
        for (const auto& e : IslandCalendarQueries::events(model().calendarGlance->intentEvents(), ids)) out.push_back({ e.id, e.title, std::nullopt });
        return out;
    };
    registry.registerEntityType(std::move(events));

    // Attendees are transient: they get no lookup by id here and are reached through the event
    // that holds them.
    platform::IntentEntityType attendees;
    attendees.name = "IslandCalendarAttendeeEntity";
    attendees.displayName = "Attendee";
    attendees.isTransient = true;
    registry.registerEntityType(std::move(attendees));
    registerCalendarEnumerations(registry);
}

}
