/*
 * Holds one table per calendar enumeration, pairing each value with its string and, for the
 * statuses and the attendee type, a display name. The header's templates scan these tables in both
 * directions, so parsing a string, writing one out and listing the cases share a single source.
 * Registration walks the three tables that have display names and hands each to the registry.
 */
#include "Tarnwick/Intents/IslandCalendarValues.hpp"

namespace tarnwick {

// The table is built on the first call and lives until exit, so callers may keep the reference.
// Its first row is also the fallback of islandCalendarCaseOf.
template <> const std::vector<IslandCalendarCase<IslandCalendarEventStatus>>& islandCalendarCases() {
    using S = IslandCalendarEventStatus;
    static const std::vector<IslandCalendarCase<S>> cases { { S::confirmed, "confirmed", "Confirmed" },
                                                            { S::tentative, "tentative", "Tentative" },
                                                            { S::cancelled, "cancelled", "Cancelled" } };
    return cases;
}

template <> const std::vector<IslandCalendarCase<IslandCalendarAttendeeStatus>>& islandCalendarCases() {
    using S = IslandCalendarAttendeeStatus;
    // "tentative" is an event status too; the template argument decides which table is scanned.
    static const std::vector<IslandCalendarCase<S>> cases { { S::accepted, "accepted", "Accepted" },
                                                            { S::declined, "declined", "Declined" },
                                                            { S::tentative, "tentative", "Tentative" } };
    return cases;
}

template <> const std::vector<IslandCalendarCase<IslandCalendarAttendeeType>>& islandCalendarCases() {
    static const std::vector<IslandCalendarCase<IslandCalendarAttendeeType>> cases { { IslandCalendarAttendeeType::person, "person", "Person" } };
    return cases;
}

template <> const std::vector<IslandCalendarCase<IslandCalendarEventLocationCases>>& islandCalendarCases() {
    using C = IslandCalendarEventLocationCases;
    // These cases have no display names, and registration below leaves both case lists out.
    static const std::vector<IslandCalendarCase<C>> cases { { C::place, "place", "" }, { C::address, "address", "" } };
    return cases;
}

template <> const std::vector<IslandCalendarCase<IslandCalendarEventAlarmCases>>& islandCalendarCases() {
    using C = IslandCalendarEventAlarmCases;
    static const std::vector<IslandCalendarCase<C>> cases { { C::duration, "duration", "" }, { C::date, "date", "" } };
    return cases;
}

namespace {
// The name is passed in because the tables don't carry one; cases keep the table's order.
template <class E> platform::IntentEnumeration calendarEnumeration(const char* name) {
    platform::IntentEnumeration out { name, {} };
    for (const auto& c : islandCalendarCases<E>()) out.cases.emplace_back(c.string, c.displayName);
    return out;
}
}

void registerCalendarEnumerations(platform::IntentRegistry& registry) {
    registry.registerEnumeration(calendarEnumeration<IslandCalendarEventStatus>("IslandCalendarEventStatus"));
    registry.registerEnumeration(calendarEnumeration<IslandCalendarAttendeeStatus>("IslandCalendarAttendeeStatus"));
    registry.registerEnumeration(calendarEnumeration<IslandCalendarAttendeeType>("IslandCalendarAttendeeType"));
}

}
