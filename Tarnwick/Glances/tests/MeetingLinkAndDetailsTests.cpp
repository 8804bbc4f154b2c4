/*
 * Builds calendar events by hand and checks what CalendarGlanceService derives from them. One
 * group follows the search for a meeting link through an event's URL, location and notes, and the
 * form in which the link is handed back. The other checks how place, participants, status and
 * alarms reach the Siri details, and that the glance event takes part in equality down to an
 * attendee's answer. The helpers at the top of each group fill in only the fields a case is about.
 */
#include <gtest/gtest.h>

#include "Platform/EventStore.hpp"
#include "Tarnwick/Glances/CalendarGlanceService.hpp"

namespace tarnwick {
namespace {

using platform::CalendarEvent;
using Service = CalendarGlanceService;

// A field passed as nullopt stays unset, while "" sets an empty text. The cases use both, and
// neither may yield a link or stop the search.
CalendarEvent withFields(std::optional<std::string> url, std::optional<std::string> location,
                         std::optional<std::string> notes) {
    CalendarEvent e;
    if (url) e.url = Url::parse(*url);
    e.location = std::move(location);
    e.notes = std::move(notes);
    return e;
}

// Links are compared as text, so a change of capitals, escapes or query would show.
std::optional<std::string> join(const CalendarEvent& e, bool opensTeams = false) {
    const auto url = Service::joinURL(e, opensTeams);
    return url ? std::optional(url->absoluteString()) : std::nullopt;
}

// A host counts when it is a known meeting host or a subdomain of one, split at a dot:
// us02web.zoom.us passes, while notzoom.us and zoom.us.evil.example do not. Capitals do not matter
// for the match. The scheme has to fit too, so ftp and javascript links to zoom.us are passed
// over.
TEST(MeetingLinks, TheFirstFieldAndTheFirstLinkInReadingOrderWin) {
    struct Case {
        const char* name;
        CalendarEvent event;
        std::optional<std::string> link;
    };
    // An ordinary link does not end the search: in the second case example.com is skipped and the
    // later Meet link in the same notes is returned.
    const Case cases[] = {
        { "the URL before the notes",
          withFields("https://zoom.us/j/1", std::nullopt, "https://teams.microsoft.com/l/meetup-join/x"),
          "https://zoom.us/j/1" },
        { "a later meeting link after an ordinary one",
          withFields(std::nullopt, std::nullopt, "Agenda https://example.com/doc then https://meet.google.com/abc-defg-hij"),
          "https://meet.google.com/abc-defg-hij" },
        { "the location while the notes are empty",
          withFields(std::nullopt, "https://acme.webex.com/meet/pat", ""), "https://acme.webex.com/meet/pat" },
        { "a regional subdomain", withFields(std::nullopt, std::nullopt, "Join: https://us02web.zoom.us/j/8?pwd=Q"),
          "https://us02web.zoom.us/j/8?pwd=Q" },
        { "a host in capitals, returned as found",
          withFields(std::nullopt, std::nullopt, "HTTPS://ZOOM.US/j/2"), "HTTPS://ZOOM.US/j/2" },
        { "a look-alike host", withFields(std::nullopt, std::nullopt, "https://zoom.us.evil.example/j/1"), std::nullopt },
        { "a meeting name inside a longer label",
          withFields(std::nullopt, std::nullopt, "https://notzoom.us/j/1 https://meet.google.com.attacker.net/x"),
          std::nullopt },
        { "another scheme", withFields(std::nullopt, std::nullopt, "ftp://zoom.us/j/1 javascript://zoom.us/%0Aalert(1)"),
          std::nullopt },
        { "a mail address passed over", withFields(std::nullopt, std::nullopt, "Write to host@zoom.us or see example.org/x"),
          std::nullopt },
        { "nothing at all", withFields(std::nullopt, "", std::nullopt), std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(join(c.event), c.link);
    }
}

// Only the scheme is replaced. Host, path, percent escapes and query stay exactly as found, and
// both Teams hosts are treated alike.
TEST(MeetingLinks, TeamsLinksTakeTheirOwnSchemeOnlyWhereSomethingOpensIt) {
    const auto e = withFields(std::nullopt, std::nullopt,
                              "Click https://teams.microsoft.com/l/meetup-join/19%3ameeting/0?context=%7b%7d to join");
    EXPECT_EQ(join(e, true), "msteams://teams.microsoft.com/l/meetup-join/19%3ameeting/0?context=%7b%7d");
    EXPECT_EQ(join(e, false), "https://teams.microsoft.com/l/meetup-join/19%3ameeting/0?context=%7b%7d");
    EXPECT_EQ(join(withFields("https://teams.live.com/meet/9", std::nullopt, std::nullopt), true),
              "msteams://teams.live.com/meet/9");
    // Zoom keeps its link whatever is installed.
    EXPECT_EQ(join(withFields("https://zoom.us/j/1", std::nullopt, std::nullopt), true), "https://zoom.us/j/1");
}

// The address must parse, because the result is dereferenced without a check. Role and type are
// fixed, so participants differ only in name, address and status.
platform::EventParticipant participant(std::optional<std::string> name, const char* address, int status) {
    platform::EventParticipant p { std::move(name), *Url::parse(address) };
    p.participantStatus = status;
    p.participantRole = platform::EventParticipant::required;
    p.participantType = platform::EventParticipant::person;
    return p;
}

// Text and position are chosen separately. The structured title replaces the plain location when
// there is one, but the coordinates come from the structured place even when it has no title and
// the text falls back to "Room 4". Without a structured place there are no coordinates at all.
TEST(CalendarEventDetails, TheStructuredPlaceWinsAndKeepsItsPosition) {
    using Place = platform::EventStructuredLocation;
    CalendarEvent e;
    e.location = "Room 4";
    e.structuredLocation = Place { "Head office", Place::Coordinate { 52.52, 13.40 } };
    auto d = Service::makeSiriDetails(e);
    EXPECT_EQ(d.location, "Head office");
    EXPECT_EQ(d.latitude, 52.52);
    EXPECT_EQ(d.longitude, 13.40);

    e.structuredLocation = Place { std::nullopt, Place::Coordinate { 1, 2 } };
    d = Service::makeSiriDetails(e);
    EXPECT_EQ(d.location, "Room 4");
    EXPECT_EQ(d.latitude, 1);

    e.structuredLocation.reset();
    d = Service::makeSiriDetails(e);
    EXPECT_EQ(d.location, "Room 4");
    EXPECT_FALSE(d.latitude);
    EXPECT_FALSE(d.longitude);
}

// A missing attendee list becomes an empty one, and the single organizer becomes a list of one.
// The tentative status comes through as the number 2.
TEST(CalendarEventDetails, ParticipantsAndTimeBasedAlarmsPassThrough) {
    CalendarEvent e;
    e.status = CalendarEvent::tentative;
    e.organizer = participant("Pat", "mailto:pat@example.com", platform::EventParticipant::accepted);
    auto d = Service::makeSiriDetails(e);
    EXPECT_TRUE(d.attendees.empty());
    ASSERT_EQ(d.organizers.size(), 1u);
    EXPECT_EQ(d.organizers[0].name, "Pat");
    EXPECT_EQ(d.status, 2);

    const Date eight = Date::fromTimeIntervalSince1970(1765872000);
    // An alarm with a date becomes absolute and one without becomes relative, keeping its offset
    // and its order. The third, whose first field is 2, is left out although it has an offset like
    // the first.
    e.alarms = { { 0, std::nullopt, -900 }, { 0, eight, 0 }, { 2, std::nullopt, -60 } };
    e.attendees = std::vector { participant(std::nullopt, "mailto:anon@example.com", platform::EventParticipant::pending) };
    d = Service::makeSiriDetails(e);
    EXPECT_EQ(d.alarms, (std::vector { Service::SiriAlarm::relative(-900), Service::SiriAlarm::absolute(eight) }));
    ASSERT_EQ(d.attendees.size(), 1u);
    // A participant without a name is kept with the name still missing, and the address is not put
    // in its place.
    EXPECT_FALSE(d.attendees[0].name);
    EXPECT_EQ(d.attendees[0].url.absoluteString(), "mailto:anon@example.com");
}

TEST(CalendarEventDetails, OneAttendeesAnswerMakesTwoEventsUnequal) {
    CalendarEvent e;
    e.calendarItemIdentifier = "E";
    e.attendees = std::vector { participant("A", "mailto:a@example.com", platform::EventParticipant::pending) };
    // Taken before the status changes. Both glance events come from the same event and identifier,
    // so the attendee's move from pending to accepted is the only thing that can make them differ.
    const auto before = Service::makeGlanceEvent(e, false);
    (*e.attendees)[0].participantStatus = platform::EventParticipant::accepted;
    EXPECT_NE(Service::makeGlanceEvent(e, false), before);
}

}
}
