/*
 * Decides whether an event or a reminder matches a query's dates and, for reminders, its lists and
 * completion state.
 */
#include "Platform/EventStore.hpp"

#include <algorithm>

namespace tarnwick::platform {

bool eventOverlaps(const CalendarEvent& e, const EventPredicate& p) {
    // The general test below would miss a zero-length event exactly at the start, since its end is
    // not after it.
    if (e.startDate == e.endDate) return e.startDate >= p.startDate && e.startDate < p.endDate;
    return e.startDate < p.endDate && e.endDate > p.startDate;
}

namespace {

bool within(std::optional<Date> date, const ReminderPredicate& p) {
    // An undated reminder matches only when neither bound is set.
    if (!date) return !p.startDate && !p.endDate;
    if (p.startDate && *date < *p.startDate) return false;
    if (p.endDate && *date > *p.endDate) return false;
    return true;
}

}

bool reminderMatches(const StoredReminder& r, const ReminderPredicate& p, const Calendar& calendar) {
    if (p.calendarIdentifiers) {
        if (!r.calendar) return false;
        const auto& scope = *p.calendarIdentifiers;
        if (std::find(scope.begin(), scope.end(), r.calendar->calendarIdentifier) == scope.end()) return false;
    }
    if (p.kind == ReminderPredicate::Kind::completed) return r.completed && r.completionDate && within(r.completionDate, p);
    if (r.completed) return false;
    const auto due = r.dueDateComponents ? calendar.date(*r.dueDateComponents) : std::nullopt;
    // A due date the calendar cannot resolve is no match, rather than passing as undated.
    if (r.dueDateComponents && !due) return false;
    return within(due, p);
}

}
