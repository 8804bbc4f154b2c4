#pragma once
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Foundation/Calendar.hpp"
#include "Foundation/Cancellable.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/Error.hpp"
#include "Foundation/Result.hpp"
#include "Foundation/Url.hpp"

namespace tarnwick {
class CancellationToken;
}

namespace tarnwick::platform {

// The user's calendars and reminders. Values are copies: reading them never reaches back into the store.
enum class EventEntityType { event = 0, reminder = 1 };

enum class EventAuthorizationStatus { notDetermined = 0, restricted = 1, denied = 2, fullAccess = 3, writeOnly = 4 };

// A calendar, or a list of reminders.
struct EventCalendar {
    std::string calendarIdentifier;
    std::string title;
    // sRGB components (red, green, blue and maybe alpha, 0...1); none when the calendar has no colour.
    std::optional<std::vector<double>> color;

    bool operator==(const EventCalendar&) const = default;
};

struct EventParticipant {
    // Values as the store gives them; those below are the ones it knows.
    enum Status { unknown = 0, pending = 1, accepted = 2, declined = 3, tentative = 4, delegated = 5, completed = 6,
                  inProcess = 7 };
    enum Role { unknownRole = 0, required = 1, optional = 2, chair = 3, nonParticipant = 4 };
    enum Type { unknownType = 0, person = 1, room = 2, resource = 3, group = 4 };

    std::optional<std::string> name;
    Url url;
    bool isCurrentUser { false };
    int participantStatus { unknown };
    int participantRole { unknownRole };
    int participantType { unknownType };
};

struct EventStructuredLocation {
    std::optional<std::string> title;
    struct Coordinate {
        double latitude { 0 };
        double longitude { 0 };
    };
    std::optional<Coordinate> geoLocation;
};

struct EventAlarm {
    // 0: a time-based alarm; 1 and 2: on arriving at or leaving a place.
    int proximity { 0 };
    std::optional<Date> absoluteDate;
    // Seconds after the event's start (negative: before it).
    double relativeOffset { 0 };
};

// One occurrence of an event; a repeating event gives one per occurrence.
struct CalendarEvent {
    enum Status { none = 0, confirmed = 1, tentative = 2, canceled = 3 };

    std::string calendarItemIdentifier;
    std::optional<std::string> title;
    std::optional<EventCalendar> calendar;
    int status { none };
    bool isAllDay { false };
    Date startDate;
    Date endDate;
    std::optional<Date> occurrenceDate;
    std::optional<Url> url;
    std::optional<std::string> location;
    std::optional<std::string> notes;
    std::optional<EventStructuredLocation> structuredLocation;
    std::optional<std::vector<EventParticipant>> attendees;
    std::optional<EventParticipant> organizer;
    std::vector<EventAlarm> alarms;
};

struct StoredReminder {
    // Empty for a reminder not yet saved.
    std::string calendarItemIdentifier;
    std::optional<std::string> title;
    std::optional<EventCalendar> calendar;
    // A due date without a time carries no hour.
    std::optional<DateComponents> dueDateComponents;
    bool completed { false };
    std::optional<Date> completionDate;
};

using CalendarItem = std::variant<CalendarEvent, StoredReminder>;

// The events of every calendar that overlap [start, end).
struct EventPredicate {
    Date startDate;
    Date endDate;
};

struct ReminderPredicate {
    enum class Kind { incomplete, completed };
    Kind kind { Kind::incomplete };
    // Incomplete: due within the bounds (no start: no lower bound; no bounds at all: every incomplete
    // reminder, undated ones included). Completed: completed within the bounds. Both inclusive.
    std::optional<Date> startDate;
    std::optional<Date> endDate;
    // None: every list.
    std::optional<std::vector<std::string>> calendarIdentifiers;
};

// The occurrence overlaps the predicate's range; one of zero length when it lies in [start, end).
bool eventOverlaps(const CalendarEvent& event, const EventPredicate& predicate);
// The reminder is one the predicate asks for; due dates are read in `calendar`.
bool reminderMatches(const StoredReminder& reminder, const ReminderPredicate& predicate, const Calendar& calendar);

class EventStore {
public:
    virtual ~EventStore() = default;

    virtual EventAuthorizationStatus authorizationStatus(EventEntityType type) const = 0;
    // Completes once, on the main queue, with whether access was granted and the failure, if any.
    virtual void requestFullAccess(EventEntityType type,
                                   std::function<void(bool granted, std::optional<Error> error)> completion) = 0;

    // Blocking, possibly slow: call it from background work. Repeating events come expanded, in an order of
    // the store's own. A cancelled token ends the query early with what it has (the caller drops it).
    virtual std::vector<CalendarEvent> events(const EventPredicate& predicate, const CancellationToken* token) const = 0;

    // Quick, main thread.
    virtual std::vector<EventCalendar> calendars(EventEntityType type) const = 0;
    virtual std::optional<EventCalendar> calendar(const std::string& calendarIdentifier) const = 0;
    virtual std::optional<EventCalendar> defaultCalendarForNewReminders() const = 0;

    // Delivers the matching reminders once, on a thread of the store's own.
    virtual void fetchReminders(const ReminderPredicate& predicate,
                                std::function<void(std::vector<StoredReminder>)> completion) = 0;
    // Saves at once, completing on the main queue: a reminder without identifier is created, one with an
    // identifier rewritten. The error carries the sentence to show.
    virtual void saveReminder(const StoredReminder& reminder, std::function<void(Status)> completion) = 0;
    // Blocking: call it from background work.
    virtual std::optional<CalendarItem> calendarItem(const std::string& identifier) const = 0;

    // Calls `handler` on the main queue when the store's data changed, until the token goes. The store
    // watches for changes only while someone observes.
    [[nodiscard]] virtual Cancellable observeChanges(std::function<void()> handler) = 0;
};

}
