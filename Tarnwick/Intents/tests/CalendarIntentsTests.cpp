// The calendar entities built from the calendar service's records, their lookups and value types.
#include <gtest/gtest.h>

#include "Tarnwick/Intents/IslandCalendarEventEntity.hpp"

namespace tarnwick {
namespace {

using Event = CalendarGlanceService::GlanceEvent;
using Participant = CalendarGlanceService::SiriParticipant;
using Kind = platform::IntentPerson::HandleKind;

// An event with just enough for an entity: a calendar identifier, a calendar title and details,
// which are present but left at their defaults. Tests remove or fill one part at a time. It lasts
// 3600 seconds, so it runs from 10:00 to 11:00 UTC.
Event calendarEvent(std::string id, std::string calendar = "cal-1") {
    Event e;
    e.id = std::move(id);
    e.title = "Review";
    e.start = Date::fromTimeIntervalSince1970(1'741'082'400);  // 2025-03-04 10:00 UTC
    e.end = e.start.addingTimeInterval(3600);
    e.calendarIdentifier = std::move(calendar);
    e.calendarTitle = "Work";
    e.siriDetails = CalendarGlanceService::SiriDetails {};
    return e;
}

// The URL is dereferenced without a check, so `url` must be one that parses. Role, status and type
// keep their defaults until a test sets them.
Participant participant(const char* url, std::optional<std::string> name = std::string("Ann")) {
    return Participant { std::move(name), *Url::parse(url) };
}

// The two calendar fields differ in what counts as missing: an empty identifier is refused, while
// an empty title is accepted and only an absent one is refused.
TEST(CalendarEventEntity, IsBuiltOnlyWithACalendarIdentifierATitleAndDetails) {
    EXPECT_TRUE(IslandCalendarEventEntity::make(calendarEvent("e1")));
    auto emptyTitle = calendarEvent("e1");
    emptyTitle.calendarTitle = "";
    EXPECT_TRUE(IslandCalendarEventEntity::make(emptyTitle)) << "an empty calendar title is a title";
    auto noCalendar = calendarEvent("e1", "");
    EXPECT_FALSE(IslandCalendarEventEntity::make(noCalendar));
    auto noTitle = calendarEvent("e1");
    noTitle.calendarTitle = std::nullopt;
    EXPECT_FALSE(IslandCalendarEventEntity::make(noTitle));
    auto noDetails = calendarEvent("e1");
    noDetails.siriDetails = std::nullopt;
    EXPECT_FALSE(IslandCalendarEventEntity::make(noDetails));
}

TEST(CalendarEventEntity, LocationRule) {
    struct Case {
        std::optional<std::string> text;
        std::optional<std::pair<double, double>> coordinates;
        const char* join;
        std::optional<IslandCalendarEventLocation> location;
    } cases[] = {
        { std::nullopt, std::pair(51.5, -0.1), nullptr, IslandCalendarEventLocation::resolve(platform::IntentPlace { 51.5, -0.1, std::nullopt }) },
        { "", std::pair(51.5, -0.1), nullptr, IslandCalendarEventLocation::resolve(platform::IntentPlace { 51.5, -0.1, "" }) },
        { "Room 4", std::nullopt, nullptr, IslandCalendarEventLocation::resolve(std::string("Room 4")) },
        { "", std::nullopt, nullptr, std::nullopt },
        { "HTTPS://meet.example.com/x", std::nullopt, nullptr, std::nullopt },
        { "http://example.com", std::nullopt, nullptr, std::nullopt },
        { "zoommtg://join?id=1", std::nullopt, "zoommtg://join?id=1", std::nullopt },
        { "zoommtg://join?id=2", std::nullopt, "zoommtg://join?id=1", IslandCalendarEventLocation::resolve(std::string("zoommtg://join?id=2")) },
        { "tel:+441234", std::nullopt, nullptr, IslandCalendarEventLocation::resolve(std::string("tel:+441234")) },
    };
    for (const auto& c : cases) {
        auto e = calendarEvent("e1");
        e.siriDetails->location = c.text;
        // Sets latitude and longitude together; the table has no case with only one of them.
        if (c.coordinates) std::tie(e.siriDetails->latitude, e.siriDetails->longitude) = *c.coordinates;
        if (c.join) e.joinURL = Url::parse(c.join);
        const auto entity = IslandCalendarEventEntity::make(e);
        ASSERT_TRUE(entity);
        EXPECT_EQ(entity->location, c.location) << c.text.value_or("(none)");
        // Holds for the cases without a meeting link too, where both sides are empty.
        EXPECT_EQ(entity->virtualLocation, e.joinURL) << "the meeting link is kept as it is";
    }
}

// Follows the calendar's numeric codes into the entity. For attendees, status 1 gives none, 2
// accepted and 4 tentative; role 3 is required while 2 and 4 are optional; type 1 is a person and
// 2 gives no type. A code without a counterpart becomes an absent value, not an error.
TEST(CalendarEventEntity, StatusAlarmsAttendeesAndPeople) {
    auto e = calendarEvent("e1");
    e.siriDetails->status = 3;
    e.siriDetails->alarms = { CalendarGlanceService::SiriAlarm::relative(-900), CalendarGlanceService::SiriAlarm::absolute(e.start) };
    // The scheme is in capitals and the @ is escaped on purpose: the handle must be recognised in
    // any case and decoded, while the person's identifier keeps the URL as written.
    auto chair = participant("MAILTO:ann%40example.com");
    chair.role = 3;
    chair.status = 1;
    chair.type = 1;
    chair.isCurrentUser = true;
    // The empty name must come out as no name, and the %20 in the number as a space.
    auto room = participant("Tel:+44%20123", std::string(""));
    room.role = 4;
    room.status = 4;
    room.type = 2;
    // Neither mail nor telephone, so the whole URL serves as the handle and its kind is
    // application-defined.
    auto other = participant("urn:x-room:4");
    other.role = 2;
    other.status = 2;
    e.siriDetails->attendees = { chair, room, other };
    e.siriDetails->organizers = { other };
    const auto entity = *IslandCalendarEventEntity::make(e);
    EXPECT_EQ(entity.status, IslandCalendarEventStatus::cancelled);
    ASSERT_EQ(entity.alarms.size(), 2u);
    EXPECT_EQ(entity.alarms[0], IslandCalendarEventAlarm::resolve(IslandCalendarEventAlarm::Duration { -900 })) << "sign kept";
    EXPECT_EQ(entity.alarms[1].kind(), IslandCalendarEventAlarmCases::date);

    // Stops the test on a wrong count, since the next line indexes three elements.
    ASSERT_EQ(entity.attendees.size(), 3u);
    // The tuple holds references into `entity.attendees`, so a, b and c name the elements
    // themselves and are valid as long as `entity` lives.
    const auto& [a, b, c] = std::tie(entity.attendees[0], entity.attendees[1], entity.attendees[2]);
    EXPECT_EQ(a.person, (platform::IntentPerson { "MAILTO:ann%40example.com", "Ann", Kind::emailAddress, "ann@example.com", true, true }));
    EXPECT_EQ(a.status, std::nullopt) << "pending";
    EXPECT_FALSE(a.isAttendanceOptional) << "a chair";
    EXPECT_EQ(a.type, IslandCalendarAttendeeType::person);
    EXPECT_EQ(b.person, (platform::IntentPerson { "Tel:+44%20123", std::nullopt, Kind::phoneNumber, "+44 123", true, false }));
    EXPECT_EQ(b.status, IslandCalendarAttendeeStatus::tentative);
    EXPECT_TRUE(b.isAttendanceOptional);
    EXPECT_EQ(b.type, std::nullopt) << "a room";
    EXPECT_EQ(c.person, (platform::IntentPerson { "urn:x-room:4", "Ann", Kind::applicationDefined, "urn:x-room:4", false, false }));
    EXPECT_EQ(c.status, IslandCalendarAttendeeStatus::accepted);
    EXPECT_TRUE(c.isAttendanceOptional);
    // An organizer is turned into a person by the same rules as an attendee, so the same
    // participant must give an equal value.
    EXPECT_EQ(entity.organizers, std::vector<platform::IntentPerson> { c.person });

    // Covers the event codes besides 3, which is checked above. 0 and the unknown 9 both give no
    // status. Only the status of `e` changes between rounds, and each round builds a new entity.
    for (const auto& [value, status] : std::vector<std::pair<int, std::optional<IslandCalendarEventStatus>>> {
             { 0, std::nullopt }, { 1, IslandCalendarEventStatus::confirmed }, { 2, IslandCalendarEventStatus::tentative }, { 9, std::nullopt } }) {
        e.siriDetails->status = value;
        EXPECT_EQ(IslandCalendarEventEntity::make(e)->status, status) << value;
    }
}

// The locale and the time zone are passed in, so the expected text does not depend on the
// machine's settings. The escapes are a narrow no-break space before AM and an en dash between the
// times; ordinary characters there would not compare equal.
TEST(CalendarEventEntity, ExportedTextInTwoLocales) {
    auto timed = *IslandCalendarEventEntity::make(calendarEvent("e1"));
    EXPECT_EQ(timed.exportedText("en_US", "UTC"),
              "Review\nTuesday, March 4, 2025 at 10:00\u202fAM \u2013 Tuesday, March 4, 2025 at 11:00\u202fAM\nCalendar: Work");
    // The text is made from the fields at the time of the call, so changing the entity is enough.
    // An all-day event shows its day once and no times.
    timed.isAllDay = true;
    EXPECT_EQ(timed.exportedText("en_US", "UTC"), "Review\nAll day on Tuesday, March 4, 2025\nCalendar: Work");
    // Only the date follows the locale; "All day on" and "Calendar:" stay English.
    EXPECT_EQ(timed.exportedText("de_DE", "UTC"), "Review\nAll day on Dienstag, 4. März 2025\nCalendar: Work");
}

TEST(CalendarQueries, KeepTheRequestOrderAndRepeatDuplicates) {
    // Comes before e3 in the list, which makes it the event that decides for cal-2 although e3 has
    // a title.
    auto bare = calendarEvent("e0", "cal-2");
    bare.calendarTitle = std::nullopt;
    auto laterOfCal2 = calendarEvent("e3", "cal-2");
    auto noDetails = calendarEvent("e4");
    noDetails.siriDetails = std::nullopt;
    const std::vector<Event> events { calendarEvent("e1"), bare, calendarEvent("e2"), laterOfCal2, noDetails };

    // Traced by request: cal-1 gives Work, cal-2 stops at the untitled e0, cal-9 matches no event,
    // and the second cal-1 gives Work again.
    const auto calendars = IslandCalendarQueries::calendars(events, { "cal-1", "cal-2", "cal-9", "cal-1" });
    EXPECT_EQ(calendars, (std::vector<IslandCalendarEntity> { { "cal-1", "Work" }, { "cal-1", "Work" } }))
        << "cal-2's first event has no title, so its later ones are not tried";

    std::vector<std::string> found;
    // e4 is in the list but has no details, so it is left out just like the unknown e9; the second
    // e2 is repeated, not merged.
    for (const auto& e : IslandCalendarQueries::events(events, { "e2", "e1", "e4", "e9", "e2" })) found.push_back(e.id);
    EXPECT_EQ(found, (std::vector<std::string> { "e2", "e1", "e2" }));
    EXPECT_TRUE(IslandCalendarQueries::events({}, { "e1" }).empty());
}

// Values are parsed by exact spelling, so "canceled" and "Confirmed" find nothing, and the display
// name "Cancelled" differs from the value "cancelled". "tentative" belongs to two enumerations, so
// the template argument decides which one is meant.
TEST(CalendarValues, StringValuesDisplayNamesAndResolvers) {
    EXPECT_EQ(islandCalendarCase<IslandCalendarEventStatus>("cancelled"), IslandCalendarEventStatus::cancelled);
    EXPECT_EQ(islandCalendarCase<IslandCalendarEventStatus>("canceled"), std::nullopt);
    EXPECT_EQ(islandCalendarCase<IslandCalendarEventStatus>("Confirmed"), std::nullopt) << "exact case";
    EXPECT_EQ(islandCalendarCase<IslandCalendarEventStatus>("tentative"), IslandCalendarEventStatus::tentative);
    EXPECT_EQ(islandCalendarCase<IslandCalendarAttendeeStatus>("tentative"), IslandCalendarAttendeeStatus::tentative);
    EXPECT_EQ(islandCalendarCase<IslandCalendarAttendeeType>("room"), std::nullopt);
    EXPECT_EQ(islandCalendarCase<IslandCalendarEventLocationCases>("address"), IslandCalendarEventLocationCases::address);
    EXPECT_EQ(displayName(IslandCalendarEventStatus::cancelled), "Cancelled");
    EXPECT_EQ(stringValue(IslandCalendarAttendeeStatus::declined), "declined");
    std::vector<std::string> names;
    for (const auto& c : islandCalendarCases<IslandCalendarAttendeeStatus>()) names.push_back(c.displayName);
    EXPECT_EQ(names, (std::vector<std::string> { "Accepted", "Declined", "Tentative" }));

    // The kind follows from the type of the argument, not its content: an empty string still
    // resolves to an address. Dropping empty text is therefore the work of the event conversion,
    // as the location cases show.
    EXPECT_EQ(IslandCalendarEventLocation::resolve(std::string()).kind(), IslandCalendarEventLocationCases::address);
    EXPECT_EQ(IslandCalendarEventLocation::resolve(platform::IntentPlace {}).kind(), IslandCalendarEventLocationCases::place);
    EXPECT_EQ(IslandCalendarEventAlarm::allIntentValueTypes(), (std::vector<std::string> { "Duration", "Date" }));
}

}
}
