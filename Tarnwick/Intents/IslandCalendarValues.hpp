#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Foundation/Date.hpp"
#include "Platform/Intents.hpp"

namespace tarnwick {

// The closed lists a calendar event entity carries; each case has a string value, and the three
// enumerations an English display name. Building from a string takes exactly the string values.
enum class IslandCalendarEventStatus { confirmed, tentative, cancelled };
enum class IslandCalendarAttendeeStatus { accepted, declined, tentative };
enum class IslandCalendarAttendeeType { person };
enum class IslandCalendarEventLocationCases { place, address };
enum class IslandCalendarEventAlarmCases { duration, date };

template <class E> struct IslandCalendarCase {
    E value;
    const char* string;
    // Empty for the two case lists.
    const char* displayName;
};
// Every case in declaration order, built once.
template <class E> const std::vector<IslandCalendarCase<E>>& islandCalendarCases();
template <> const std::vector<IslandCalendarCase<IslandCalendarEventStatus>>& islandCalendarCases();
template <> const std::vector<IslandCalendarCase<IslandCalendarAttendeeStatus>>& islandCalendarCases();
template <> const std::vector<IslandCalendarCase<IslandCalendarAttendeeType>>& islandCalendarCases();
template <> const std::vector<IslandCalendarCase<IslandCalendarEventLocationCases>>& islandCalendarCases();
template <> const std::vector<IslandCalendarCase<IslandCalendarEventAlarmCases>>& islandCalendarCases();

template <class E> std::optional<E> islandCalendarCase(std::string_view string) {
    for (const auto& c : islandCalendarCases<E>())
        if (string == c.string) return c.value;
    return std::nullopt;
}
template <class E> const IslandCalendarCase<E>& islandCalendarCaseOf(E value) {
    for (const auto& c : islandCalendarCases<E>())
        if (c.value == value) return c;
    return islandCalendarCases<E>().front();
}
template <class E> std::string_view stringValue(E value) { return islandCalendarCaseOf(value).string; }
template <class E> std::string_view displayName(E value) { return islandCalendarCaseOf(value).displayName; }

// Where an event takes place: a place (coordinates and a name) or an address text.
struct IslandCalendarEventLocation {
    std::variant<platform::IntentPlace, std::string> value;
    IslandCalendarEventLocationCases kind() const {
        return value.index() == 0 ? IslandCalendarEventLocationCases::place : IslandCalendarEventLocationCases::address;
    }
    // The resolvers, in order: a place descriptor gives a place, any string (even an empty one) an address.
    static IslandCalendarEventLocation resolve(platform::IntentPlace place) { return { std::move(place) }; }
    static IslandCalendarEventLocation resolve(std::string address) { return { std::move(address) }; }
    static std::vector<std::string> allIntentValueTypes() { return { "IntentPlace", "String" }; }
    bool operator==(const IslandCalendarEventLocation&) const = default;
};

// When an alarm rings: an offset in seconds from the start (sign kept) or a date.
struct IslandCalendarEventAlarm {
    struct Duration {
        double seconds { 0 };
        bool operator==(const Duration&) const = default;
    };
    std::variant<Duration, Date> value;
    IslandCalendarEventAlarmCases kind() const {
        return value.index() == 0 ? IslandCalendarEventAlarmCases::duration : IslandCalendarEventAlarmCases::date;
    }
    static IslandCalendarEventAlarm resolve(Duration duration) { return { duration }; }
    static IslandCalendarEventAlarm resolve(Date date) { return { date }; }
    static std::vector<std::string> allIntentValueTypes() { return { "Duration", "Date" }; }
    bool operator==(const IslandCalendarEventAlarm&) const = default;
};

// Offers the three enumerations with their display names through `registry`.
void registerCalendarEnumerations(platform::IntentRegistry& registry);

}
