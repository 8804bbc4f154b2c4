/*
 * Tests the calendar store against real iCalendar files that the fixture writes under the home
 * folder. Files go in through write, the store reads them, and queries return events with their
 * repeats expanded or tasks as reminders; saved reminders are read back from disk and parsed with
 * libical. Injected clocks and a conversion counter make the limits on work measurable. Change
 * notices need two kinds of progress: the loop must run for the folder watch to report, and
 * virtual time must advance for the notice to fire.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

#include <libical/ical.h>

#include "Foundation/FileSystem.hpp"
#include "Foundation/Logger.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/Uuid.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/LinuxCalendarStore.hpp"
#include "Platform/LinuxFolderWatch.hpp"
#include "Platform/tests/FarDatedCalendar.hpp"

namespace tarnwick::platform {
namespace {

namespace fs = std::filesystem;

// Berlin is an hour ahead of UTC in winter and two in summer, changing on the last Sundays of
// March and October. The January times below therefore lie one hour earlier in UTC: 10:00 becomes
// 09:00.
constexpr const char* berlinZone =
    "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\n"
    "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nTZNAME:CEST\r\nDTSTART:19700329T020000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\n"
    "BEGIN:STANDARD\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nTZNAME:CET\r\nDTSTART:19701025T030000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";

// Wraps components in a calendar. A body must end its own lines with CRLF, since END follows
// directly; an empty body gives a calendar without components.
std::string calendar(const std::string& body) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n" + body + "END:VCALENDAR\r\n";
}

// Seconds since 1970 of a UTC wall time.
Date utc(int y, int mo, int d, int h = 0, int mi = 0) { return *Calendar::gregorian("UTC", "en_US").date({ y, mo, d, h, mi, 0 }); }

// The constructor lays out two collections, work with events and chores with tasks. A test that
// needs more files adds them with write, mostly before it makes its store.
class LinuxCalendarStoreTest : public ::testing::Test {
protected:
    LinuxCalendarStoreTest() {
        // Must come before the first write, which resolves its path against root.
        root = Paths::home() / ".calendars";
        // The line break at the end is not part of the name: the title is expected to be "Work".
        write("work/displayname", "Work\n");
        write("work/color", "#FF8000");
        // Mondays at 10:00 from 5 January 2026, with no end. EXDATE removes the 19th, and the
        // second VEVENT, with the same UID, replaces the occurrence of the 26th with one on the
        // 27th at 15:00. The exceptions have to name the exact start, zone included, to hit their
        // occurrence.
        write("work/weekly.ics",
              calendar(std::string(berlinZone) +
                       "BEGIN:VEVENT\r\nUID:weekly-1\r\nSUMMARY:Standup\r\nDTSTART;TZID=Europe/Berlin:20260105T100000\r\n"
                       "DTEND;TZID=Europe/Berlin:20260105T101500\r\nRRULE:FREQ=WEEKLY;BYDAY=MO\r\n"
                       "EXDATE;TZID=Europe/Berlin:20260119T100000\r\nLOCATION:https://acme.zoom.us/j/5\r\n"
                       "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\nEND:VEVENT\r\n"
                       "BEGIN:VEVENT\r\nUID:weekly-1\r\nRECURRENCE-ID;TZID=Europe/Berlin:20260126T100000\r\n"
                       "SUMMARY:Standup (moved)\r\nDTSTART;TZID=Europe/Berlin:20260127T150000\r\n"
                       "DTEND;TZID=Europe/Berlin:20260127T151500\r\nEND:VEVENT\r\n"));
        write("work/holiday.ics", calendar("BEGIN:VEVENT\r\nUID:h\r\nSUMMARY:Holiday\r\nDTSTART;VALUE=DATE:20260114\r\n"
                                           "DTEND;VALUE=DATE:20260115\r\nEND:VEVENT\r\n"));
        write("work/invite.ics",
              calendar("BEGIN:VEVENT\r\nUID:i\r\nSUMMARY:Invitation\r\nDTSTART:20260114T130000Z\r\nDTEND:20260114T140000Z\r\n"
                       "STATUS:TENTATIVE\r\nGEO:52.5;13.4\r\nLOCATION:Head office\r\n"
                       "ORGANIZER;CN=Pat:mailto:pat@example.com\r\n"
                       "ATTENDEE;CN=Me;PARTSTAT=DECLINED;ROLE=OPT-PARTICIPANT:mailto:me@example.com\r\n"
                       "ATTENDEE;CUTYPE=ROOM:mailto:room4@example.com\r\nEND:VEVENT\r\n"));
        // A file that cannot be parsed must not keep its neighbours in the folder from being read.
        write("work/broken.ics", "this is not a calendar\n");
        // The event falls inside the queried January, so it would show up if the file were used;
        // only its 1,100,000-character description sets it apart.
        write("work/huge.ics", calendar("BEGIN:VEVENT\r\nUID:x\r\nSUMMARY:Huge\r\nDTSTART:20260114T090000Z\r\n"
                                        "DESCRIPTION:" + std::string(1100000, 'a') + "\r\nEND:VEVENT\r\n"));
        write("chores/displayname", "Chores");
        write("chores/due.ics", calendar("BEGIN:VTODO\r\nUID:t1\r\nSUMMARY:Water plants\r\nDUE;VALUE=DATE:20260114\r\n"
                                         "X-KEPT:as it was\r\nEND:VTODO\r\n"));
        write("chores/done.ics", calendar("BEGIN:VTODO\r\nUID:t2\r\nSUMMARY:Taxes\r\nSTATUS:COMPLETED\r\n"
                                          "COMPLETED:20260113T180000Z\r\nEND:VTODO\r\n"));
    }

    // Opening the stream empties an existing file, so a second write replaces the text. The
    // temporary stream closes at the end of the statement, so the file is complete on return.
    // Binary mode keeps the CRLFs as given.
    void write(const std::string& relative, const std::string& text) {
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative, std::ios::binary) << text;
    }
    std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // A clock that stands still: on a loaded machine the read's time limit would leave files out. That
    // limit has its own test with its own clock.
    std::unique_ptr<LinuxCalendarStore> makeStore() {
        LinuxCalendarStore::Configuration configuration { root, { "ME@example.com" } };
        configuration.clock = [] { return 0.0; };
        auto store = std::make_unique<LinuxCalendarStore>(configuration, std::make_shared<LinuxFolderWatch>());
        store->reload();
        return store;
    }

    // The callback may run on another thread than the loop, so out is touched only under the lock,
    // in the waiting condition as well. If the loop gives up without an answer, the result is an
    // empty list, which a test that expects no reminders cannot tell from a real one.
    std::vector<StoredReminder> fetch(EventStore& store, ReminderPredicate predicate) {
        std::optional<std::vector<StoredReminder>> out;
        std::mutex lock;
        store.fetchReminders(predicate, [&](std::vector<StoredReminder> r) {
            std::lock_guard guard(lock);
            out = std::move(r);
        });
        loop.runUntil([&] {
            std::lock_guard guard(lock);
            return out.has_value();
        });
        std::lock_guard guard(lock);
        return out.value_or(std::vector<StoredReminder> {});
    }

    // No lock here, unlike fetch: this relies on the answer arriving on the thread that runs the
    // loop. A missing answer becomes an error status, so it cannot pass for a successful save.
    Status save(EventStore& store, const StoredReminder& reminder) {
        std::optional<Status> result;
        store.saveReminder(reminder, [&](Status s) { result = s; });
        loop.runUntil([&] { return result.has_value(); });
        return result.value_or(Status(Error("test", 0, "no answer")));
    }

    VirtualRunLoop loop;
    fs::path root;
};

TEST_F(LinuxCalendarStoreTest, ExpandsRepeatsInTheirZoneAndSkipsFilesItCannotUse) {
    const auto store = makeStore();
    EXPECT_EQ(store->authorizationStatus(EventEntityType::event), EventAuthorizationStatus::fullAccess);
    const auto events = store->events({ utc(2026, 1, 1), utc(2026, 2, 1) }, nullptr);
    // The map holds pointers into events, so that vector must stay unchanged while they are used.
    // operator[] adds an empty list for an unknown title, which the size checks then report.
    std::map<std::string, std::vector<const CalendarEvent*>> byTitle;
    for (const auto& e : events) byTitle[e.title.value_or("")].push_back(&e);
    EXPECT_FALSE(byTitle.contains("Huge"));
    ASSERT_EQ(byTitle["Standup"].size(), 2u);  // 5 and 12 January; the 19th excluded; the 26th moved
    EXPECT_EQ(byTitle["Standup"][0]->startDate, utc(2026, 1, 5, 9));
    EXPECT_EQ(byTitle["Standup"][1]->startDate, utc(2026, 1, 12, 9));
    EXPECT_EQ(byTitle["Standup"][0]->endDate, utc(2026, 1, 5, 9, 15));
    EXPECT_EQ(byTitle["Standup"][0]->location, "https://acme.zoom.us/j/5");
    ASSERT_EQ(byTitle["Standup"][0]->alarms.size(), 1u);
    // A trigger of -PT15M is 15 minutes before the start: -15 * 60 = -900 seconds.
    EXPECT_EQ(byTitle["Standup"][0]->alarms[0].relativeOffset, -900);
    EXPECT_EQ(byTitle["Standup"][0]->calendar->title, "Work");
    // 80 in hexadecimal is 128, so the green part is 128 / 255.
    EXPECT_EQ(byTitle["Standup"][0]->calendar->color, (std::vector<double> { 1, 128 / 255.0, 0 }));
    ASSERT_EQ(byTitle["Standup (moved)"].size(), 1u);
    EXPECT_EQ(byTitle["Standup (moved)"][0]->startDate, utc(2026, 1, 27, 14));
    // A moved occurrence keeps the slot it came from, 26 January 09:00 UTC, as its occurrence date
    // while its start is the new time. That date tells the repeats of one series apart.
    EXPECT_EQ(byTitle["Standup (moved)"][0]->occurrenceDate, utc(2026, 1, 26, 9));
    EXPECT_NE(byTitle["Standup"][0]->occurrenceDate, byTitle["Standup"][1]->occurrenceDate);

    ASSERT_EQ(byTitle["Holiday"].size(), 1u);
    EXPECT_TRUE(byTitle["Holiday"][0]->isAllDay);
    // An all-day event has no zone, so it runs from midnight to midnight in the local calendar.
    // DTEND is exclusive: a holiday on the 14th ends as the 15th begins.
    const auto local = Calendar::current();
    EXPECT_EQ(byTitle["Holiday"][0]->startDate, *local.date(DateComponents::dateOnly(2026, 1, 14)));
    EXPECT_EQ(byTitle["Holiday"][0]->endDate, *local.date(DateComponents::dateOnly(2026, 1, 15)));

    ASSERT_EQ(byTitle["Invitation"].size(), 1u);
    const auto& invite = *byTitle["Invitation"][0];
    EXPECT_EQ(invite.status, CalendarEvent::tentative);
    ASSERT_TRUE(invite.attendees);
    ASSERT_EQ(invite.attendees->size(), 2u);
    const auto& me = (*invite.attendees)[0];
    EXPECT_TRUE(me.isCurrentUser);
    EXPECT_EQ(me.name, "Me");
    EXPECT_EQ(me.participantStatus, EventParticipant::declined);
    EXPECT_EQ(me.participantRole, EventParticipant::optional);
    EXPECT_EQ((*invite.attendees)[1].participantType, EventParticipant::room);
    EXPECT_FALSE((*invite.attendees)[1].isCurrentUser);
    EXPECT_EQ(invite.organizer->name, "Pat");
    ASSERT_TRUE(invite.structuredLocation && invite.structuredLocation->geoLocation);
    EXPECT_EQ(invite.structuredLocation->geoLocation->latitude, 52.5);
    EXPECT_EQ(invite.structuredLocation->title, "Head office");

    // Collections with events are calendars, with tasks lists.
    ASSERT_EQ(store->calendars(EventEntityType::event).size(), 1u);
    ASSERT_EQ(store->calendars(EventEntityType::reminder).size(), 1u);
    EXPECT_EQ(store->calendars(EventEntityType::reminder)[0].title, "Chores");
    // The identifier is the folder's name, not the display name "Chores".
    EXPECT_EQ(store->defaultCalendarForNewReminders()->calendarIdentifier, "chores");
}

TEST_F(LinuxCalendarStoreTest, AnExpansionStopsAtTheOccurrenceLimit) {
    // A million seconds is more than eleven days, so the rule covers the whole two-day query,
    // which holds 172,800 starts. The count therefore comes from the limit and not from the rule
    // running out.
    write("work/every-second.ics", calendar("BEGIN:VEVENT\r\nUID:s\r\nSUMMARY:Tick\r\nDTSTART:20260101T000000Z\r\n"
                                            "DTEND:20260101T000001Z\r\nRRULE:FREQ=SECONDLY;COUNT=1000000\r\nEND:VEVENT\r\n"));
    const auto store = makeStore();
    const auto events = store->events({ utc(2026, 1, 1), utc(2026, 1, 3) }, nullptr);
    const auto ticks = std::count_if(events.begin(), events.end(), [](const auto& e) { return e.title == "Tick"; });
    EXPECT_EQ(ticks, LinuxCalendarStore::maximumOccurrences);
}

TEST_F(LinuxCalendarStoreTest, EventsPastAQueryCostNoZoneConversionAndStillShowInTheirOwnWindow) {
    const auto store = makeStore();
    const EventPredicate threeYears { utc(2025, 1, 1), utc(2027, 12, 31) };
    // The counter belongs to the class, not to one store, so only the difference around a query
    // says anything. The query must finish before the second reading is taken.
    auto conversions = [&](const EventPredicate& range) {
        const auto before = LinuxCalendarStore::zoneConversionCount();
        const auto events = store->events(range, nullptr);
        return std::pair { LinuxCalendarStore::zoneConversionCount() - before, events };
    };
    // The baseline has to be measured before the far files exist; both readings use the same three
    // years.
    const auto [withoutFar, plain] = conversions(threeYears);
    write("far/2926.ics", farDatedCalendar(2926));
    write("far/2126.ics", farDatedCalendar(2126));
    const auto [withFar, events] = conversions(threeYears);
    EXPECT_EQ(withFar, withoutFar);  // none for the 600 far masters
    EXPECT_EQ(events.size(), plain.size());

    // Asking for 2126 shows that the far files can be read, so the equal counts above do not come
    // from files the store cannot use. Exactly 300 must appear: the events of 2926 lie outside
    // this window too.
    const auto [_, later] = conversions({ utc(2126, 1, 1), utc(2127, 1, 1) });
    std::vector<const CalendarEvent*> far;
    for (const auto& e : later)
        if (e.title && e.title->starts_with("Far meeting")) far.push_back(&e);
    ASSERT_EQ(far.size(), 300u);
    const auto first = std::find_if(far.begin(), far.end(), [](const auto* e) { return e->title == "Far meeting 0"; });
    ASSERT_NE(first, far.end());
    EXPECT_EQ((*first)->startDate, utc(2126, 1, 1, 7));  // 08:00 in Berlin's winter
}

TEST_F(LinuxCalendarStoreTest, RepeatsFromLongAgoAreNotConvertedBeforeTheQuery) {
    // A counted rule cannot jump to the query; its early occurrences are counted without a zone conversion.
    write("work/old.ics", calendar("BEGIN:VEVENT\r\nUID:old\r\nSUMMARY:Old\r\nDTSTART;TZID=Europe/Berlin:19000101T090000\r\n"
                                   "DTEND;TZID=Europe/Berlin:19000101T100000\r\nRRULE:FREQ=WEEKLY;COUNT=7000\r\nEND:VEVENT\r\n"));
    const auto store = makeStore();
    const auto before = LinuxCalendarStore::zoneConversionCount();
    const auto events = store->events({ utc(2026, 1, 1), utc(2026, 1, 31) }, nullptr);
    // 6,575 weekly occurrences come before 5 January 2026. Converting each would pass the bound
    // many times over, while the few in the window, together with the other files, stay below it.
    EXPECT_LT(LinuxCalendarStore::zoneConversionCount() - before, 100u);
    // 7000 weeks from 1 January 1900 (a Monday) end in February 2034: January 2026 holds four Mondays.
    const auto old = std::count_if(events.begin(), events.end(), [](const auto& e) { return e.title == "Old"; });
    EXPECT_EQ(old, 4);
}

TEST_F(LinuxCalendarStoreTest, AFileThatTakesTooLongIsLeftOutOfThatQueryAndLoggedOnce) {
    write("work/every-second.ics", calendar("BEGIN:VEVENT\r\nUID:s\r\nSUMMARY:Tick\r\nDTSTART:20260101T000000Z\r\n"
                                            "DTEND:20260101T000001Z\r\nRRULE:FREQ=SECONDLY;COUNT=1000000\r\nEND:VEVENT\r\n"));
    // A clock that moves 10 ms each time it is read: a file is left out after about 50 steps of work.
    double now = 0;
    // The clock captures now by reference, so now is declared before the store and outlives it.
    LinuxCalendarStore::Configuration configuration { root, {} };
    configuration.clock = [&now] { return now += 0.01; };
    LinuxCalendarStore store(configuration, std::make_shared<LinuxFolderWatch>());
    // Set up before the first query and kept across both, so that a repeated message would be
    // counted.
    LogCapture log;
    for (int query = 0; query < 2; ++query) {
        const auto events = store.events({ utc(2026, 1, 1), utc(2026, 2, 1) }, nullptr);
        std::set<std::string> titles;
        for (const auto& e : events) titles.insert(e.title.value_or(""));
        // The slow file is dropped whole, without a partial list of ticks, and the other files in
        // the same folder still give their events.
        EXPECT_FALSE(titles.contains("Tick"));
        EXPECT_TRUE(titles.contains("Standup"));
        EXPECT_TRUE(titles.contains("Invitation"));
    }
    const auto messages = log.messages();
    const auto told = std::count_if(messages.begin(), messages.end(),
                                    [](const auto& m) { return m.find("work/every-second.ics") != std::string::npos; });
    EXPECT_EQ(told, 1);
    // The log may name the file but not what is in it, here the event's title.
    for (const auto& m : messages) EXPECT_EQ(m.find("Tick"), std::string::npos) << m;
}

TEST_F(LinuxCalendarStoreTest, TasksAreRemindersWithTheirDueAndCompletionDates) {
    const auto store = makeStore();
    const auto local = Calendar::current();
    // One second before local midnight of the 15th, so the range closes with the 14th, the day the
    // task is due. The range has no start, which would let overdue tasks in as well.
    const Date endOfDay = local.date(DateComponents::dateOnly(2026, 1, 15))->addingTimeInterval(-1);
    const auto due = fetch(*store, { ReminderPredicate::Kind::incomplete, std::nullopt, endOfDay, std::nullopt });
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].title, "Water plants");
    EXPECT_EQ(due[0].dueDateComponents, DateComponents::dateOnly(2026, 1, 14));
    EXPECT_EQ(due[0].calendar->title, "Chores");

    // Finished tasks are selected by their completion time: 18:00 UTC on the 13th lies in this
    // range and not in the next day's, which must come back empty.
    const auto done = fetch(*store, { ReminderPredicate::Kind::completed, utc(2026, 1, 13), utc(2026, 1, 14), std::nullopt });
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].completionDate, utc(2026, 1, 13, 18));
    EXPECT_TRUE(fetch(*store, { ReminderPredicate::Kind::completed, utc(2026, 1, 14), utc(2026, 1, 15), std::nullopt }).empty());
}

TEST_F(LinuxCalendarStoreTest, NewAndCompletedRemindersAreWrittenAsICalendar) {
    const auto store = makeStore();
    StoredReminder added;
    // The comma has to be escaped in iCalendar text. Reading the file back through libical shows
    // that it was written correctly.
    added.title = "Buy stamps, 2";
    added.calendar = store->calendar("chores");
    added.dueDateComponents = DateComponents::dateOnly(2026, 1, 14);
    ASSERT_TRUE(save(*store, added).ok());

    std::optional<fs::path> created;
    // The store picks the file name itself, so the new file is found by leaving out the two the
    // fixture wrote.
    for (const auto& entry : fs::directory_iterator(root / "chores"))
        if (entry.path().filename() != "due.ics" && entry.path().filename() != "done.ics" &&
            entry.path().extension() == ".ics")
            created = entry.path();
    ASSERT_TRUE(created);
    EXPECT_TRUE(Uuid::parse(created->stem().string()));
    // Read and write for the owner, nothing for group or others.
    EXPECT_EQ(fs::status(*created).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    {
        icalcomponent* root = icalparser_parse_string(read(*created).c_str());
        ASSERT_TRUE(root);
        icalcomponent* todo = icalcomponent_get_first_component(root, ICAL_VTODO_COMPONENT);
        ASSERT_TRUE(todo);
        EXPECT_STREQ(icalcomponent_get_summary(todo), "Buy stamps, 2");
        const icaltimetype dueTime = icalcomponent_get_due(todo);
        // The due value was given without a time and must stay a plain date; a midnight time would
        // be a different value.
        EXPECT_TRUE(dueTime.is_date);
        EXPECT_EQ(dueTime.day, 14);
        icalcomponent_free(root);
    }

    const auto due = fetch(*store, { ReminderPredicate::Kind::incomplete, std::nullopt, utc(2026, 1, 16), std::nullopt });
    // The new reminder is in this range too, so the task is picked by title instead of by
    // position.
    const auto water = std::find_if(due.begin(), due.end(), [](const auto& r) { return r.title == "Water plants"; });
    ASSERT_NE(water, due.end());
    auto item = store->calendarItem(water->calendarItemIdentifier);
    ASSERT_TRUE(item && std::holds_alternative<StoredReminder>(*item));
    auto completing = std::get<StoredReminder>(*item);
    // Only the flag is set. Status, completion time and percentage in the file have to follow from
    // it when it is saved.
    completing.completed = true;
    ASSERT_TRUE(save(*store, completing).ok());
    icalcomponent* root = icalparser_parse_string(read(this->root / "chores/due.ics").c_str());
    ASSERT_TRUE(root);
    icalcomponent* todo = icalcomponent_get_first_component(root, ICAL_VTODO_COMPONENT);
    EXPECT_EQ(icalcomponent_get_status(todo), ICAL_STATUS_COMPLETED);
    EXPECT_TRUE(icalcomponent_get_first_property(todo, ICAL_COMPLETED_PROPERTY));
    EXPECT_EQ(icalproperty_get_percentcomplete(icalcomponent_get_first_property(todo, ICAL_PERCENTCOMPLETE_PROPERTY)), 100);
    EXPECT_STREQ(icalcomponent_get_uid(todo), "t1");
    // The UID and a property the store has no use for survive, so completing a task changes the
    // existing entry and does not write a bare new one.
    EXPECT_NE(read(this->root / "chores/due.ics").find("X-KEPT:as it was"), std::string::npos);
    icalcomponent_free(root);
}

TEST_F(LinuxCalendarStoreTest, ACompletionIsRefusedWhenAnotherProgramChangedTheFile) {
    const auto store = makeStore();
    // The identifier is the path below the calendar folder. The item is taken before the outside
    // write on purpose: its save must then meet a file that is no longer the one it was read from.
    auto item = store->calendarItem("chores/due.ics");
    ASSERT_TRUE(item);
    write("chores/due.ics", calendar("BEGIN:VTODO\r\nUID:t1\r\nSUMMARY:Water all the plants\r\nEND:VTODO\r\n"));
    auto completing = std::get<StoredReminder>(*item);
    completing.completed = true;
    const Status refused = save(*store, completing);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().localizedDescription(), "The reminder was changed by another program.");
    // The refusal has to leave the other program's text on disk, not just report an error.
    EXPECT_NE(read(root / "chores/due.ics").find("Water all the plants"), std::string::npos);
    // As identifiers are paths, those that climb out of the calendar folder must give no item,
    // also when they start inside a real collection.
    EXPECT_FALSE(store->calendarItem("../etc/passwd"));
    EXPECT_FALSE(store->calendarItem("chores/../../x.ics"));
}

TEST_F(LinuxCalendarStoreTest, ABurstOfWritesGivesOneNoticeAndOnlyWhileObserved) {
    const auto store = makeStore();
    EXPECT_FALSE(store->isWatching());
    // The condition stays false, so the loop runs for its full time limit. Without this step the
    // notice of the first read could be counted as one for the writes below.
    loop.runUntil([] { return false; }, 0.1);  // the first read's own notice
    int notices = 0;
    auto observing = store->observeChanges([&] { ++notices; });
    EXPECT_TRUE(store->isWatching());
    // Six writes in all, five new files and one edit, and they must merge into a single notice.
    for (int i = 0; i < 5; ++i) write("work/new-" + std::to_string(i) + ".ics", calendar(""));
    write("chores/due.ics", calendar("BEGIN:VTODO\r\nUID:t1\r\nSUMMARY:Edited\r\nEND:VTODO\r\n"));
    loop.runUntil([] { return false; }, 0.2);
    // The notice is still held back after 0.4 seconds of advanced time and is there at 0.5. Two
    // more seconds bring no second one.
    loop.advance(0.4);
    EXPECT_EQ(notices, 0);
    loop.advance(0.1);
    EXPECT_EQ(notices, 1);
    loop.advance(2);
    EXPECT_EQ(notices, 1);

    // A new collection is watched too.
    write("family/a.ics", calendar(""));
    loop.runUntil([] { return false; }, 0.2);
    loop.advance(0.5);
    EXPECT_EQ(notices, 2);
    write("family/b.ics", calendar(""));
    loop.runUntil([] { return false; }, 0.2);
    loop.advance(0.5);
    EXPECT_EQ(notices, 3);

    // Watching lasts as long as the observer: it began with observeChanges and ends with this
    // cancel.
    observing.cancel();
    EXPECT_FALSE(store->isWatching());
}

TEST(LinuxCalendarStore, AnAbsentFolderIsRestrictedAndARequestAsksNobody) {
    VirtualRunLoop loop;
    // With no folder, the store also has to work without a folder watch, here a null pointer.
    LinuxCalendarStore store({ Paths::home() / "no-such-folder", {} }, nullptr);
    EXPECT_EQ(store.authorizationStatus(EventEntityType::reminder), EventAuthorizationStatus::restricted);
    std::optional<bool> granted;
    store.requestFullAccess(EventEntityType::event, [&](bool g, std::optional<Error>) { granted = g; });
    loop.runUntilIdle();
    // An empty optional is not equal to false, so this also fails if the callback did not run.
    EXPECT_EQ(granted, false);
    EXPECT_TRUE(store.events({ Date::distantPast(), Date::distantFuture() }, nullptr).empty());
}

TEST(LinuxCalendarStore, TheFolderSettingWinsOverTheDefaultFolder) {
    // Holds only while the folder key is unset, so this check must come before the values are
    // stored below.
    EXPECT_EQ(LinuxCalendarStore::configurationFromDefaults().folder, Paths::home() / ".calendars");
    UserDefaults::standard().set(LinuxCalendarStore::folderKey, PlistValue(std::string("~/Sync/cal")));
    UserDefaults::standard().set(LinuxCalendarStore::ownAddressesKey,
                                 PlistValue(PlistValue::Array { PlistValue(std::string("me@example.com")) }));
    const auto c = LinuxCalendarStore::configurationFromDefaults();
    // The leading ~ is replaced by the home folder; it does not stay in the path as a name.
    EXPECT_EQ(c.folder, Paths::home() / "Sync/cal");
    EXPECT_EQ(c.ownAddresses, std::vector<std::string> { "me@example.com" });
}

}
}
