/*
 * Checks the data behind the crown: the table of slots, the operations on a layout of two lanes,
 * its JSON form, the reading of stored settings, and the texts made from dates and network rates.
 * The same rules return throughout: three slots fill a lane, the left lane is looked at before the
 * right, and raw values must match exactly, letter case included. Tables of cases carry most of
 * the checks, with the case's name or input in the failure message. The settings tests use the
 * process-wide defaults, so each case puts its keys into a known state before reading.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Foundation/Json.hpp"
#include "Foundation/JsonWriter.hpp"
#include "Foundation/NotificationCenter.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/Island/CrownReadouts.hpp"
#include "Tarnwick/Island/EarSlot.hpp"

namespace tarnwick {
namespace crownlayouttests {
namespace {

using S = EarSlot;
using Lane = std::vector<EarSlot>;

// Raw values are matched whole and by case: "Time", a trailing space and "systemstats" all give no
// slot. The counts of 19 slots and 13 with a text readout are fixed on purpose, so adding a slot
// makes this test fail until both numbers are looked at again.
TEST(EarSlotTable, EveryRawValueRoundTripsAndNothingElseMakesASlot) {
    for (const auto& [slot, raw] : RawCases<EarSlot>::values) EXPECT_EQ(fromRaw<EarSlot>(raw), slot) << raw;
    EXPECT_EQ(RawCases<EarSlot>::values.size(), 19u);
    for (const char* raw : { "Time", "", "weekday ", "systemstats" }) EXPECT_FALSE(fromRaw<EarSlot>(raw)) << raw;
    EXPECT_EQ(fromRaw<EarPosition>("right"), EarPosition::right);
    EXPECT_FALSE(fromRaw<EarPosition>("Left"));
    EXPECT_FALSE(fromRaw<CrownDateFormat>("Date"));

    EXPECT_EQ(title(S::systemStats), "Overview");
    EXPECT_EQ(shortTitle(S::systemStats), "Stats");
    EXPECT_EQ(shortTitle(S::notifications), "Alerts");
    EXPECT_EQ(systemImage(S::weekday), "calendar.day.timeline.left");
    // The bool returned for each slot adds 0 or 1, so the sum is the number of slots with a text
    // readout.
    int valued = 0;
    for (const auto& [slot, raw] : RawCases<EarSlot>::values) valued += hasTextReadout(slot);
    EXPECT_EQ(valued, 13);
    EXPECT_FALSE(hasTextReadout(S::wifi));
    EXPECT_TRUE(hasTextReadout(S::volume));
}

// An insert is a move: the slot is taken out of both lanes, then put before the anchor, or at the
// end if the anchor is absent from the target lane or is the slot itself. With time, date, cpu,
// placing cpu before time leaves time, date and then gives cpu, time, date. A full lane refuses
// only a slot it doesn't hold yet, and a refusal must leave the other lane untouched too.
TEST(CrownLayoutOperations, InsertFollowsTheLaneRules) {
    // Here changed is the value insert returns, and after is the whole layout, so both lanes are
    // compared even when only one is the target.
    struct Case {
        const char* name;
        CrownLayout before;
        EarSlot slot;
        EarPosition lane;
        std::optional<EarSlot> anchor;
        bool changed;
        CrownLayout after;
    };
    const CrownLayout fullLeft { { S::time, S::date, S::cpu }, { S::gpu } };
    const Case cases[] = {
        { "none is refused", fullLeft, S::none, EarPosition::right, std::nullopt, false, fullLeft },
        { "a full lane takes no newcomer, and nothing leaves the other lane", fullLeft, S::gpu, EarPosition::left,
          std::nullopt, false, fullLeft },
        { "a move within a full lane goes before the anchor", fullLeft, S::cpu, EarPosition::left, S::time, true,
          { { S::cpu, S::time, S::date }, { S::gpu } } },
        { "a move within a full lane without an anchor goes to the end", fullLeft, S::time, EarPosition::left,
          std::nullopt, true, { { S::date, S::cpu, S::time }, { S::gpu } } },
        { "itself as the anchor means the end", { { S::time, S::date }, {} }, S::time, EarPosition::left, S::time, true,
          { { S::date, S::time }, {} } },
        { "an anchor only in the other lane means the end", { { S::time }, { S::gpu, S::cpu } }, S::cpu,
          EarPosition::left, S::gpu, true, { { S::time, S::cpu }, { S::gpu } } },
        { "a slot in neither lane is added", { {}, {} }, S::wifi, EarPosition::right, std::nullopt, true,
          { {}, { S::wifi } } },
        { "a slot held twice in a lane is moved as one", { { S::cpu, S::time, S::cpu }, {} }, S::cpu,
          EarPosition::right, std::nullopt, true, { { S::time }, { S::cpu } } },
    };
    for (const auto& c : cases) {
        // Each case works on its own copy, because insert edits the layout in place.
        CrownLayout layout = c.before;
        EXPECT_EQ(layout.insert(c.slot, c.lane, c.anchor), c.changed) << c.name;
        EXPECT_EQ(layout, c.after) << c.name;
    }
}

// A layout may hold the same slot several times, here cpu twice on the left and once on the right.
// Position reports the first lane that has it; remove clears each copy from both lanes and does
// nothing for a slot that is absent.
TEST(CrownLayoutOperations, RemoveAndPositionLookAtBothLanes) {
    CrownLayout layout { { S::cpu, S::time, S::cpu }, { S::cpu, S::date } };
    EXPECT_EQ(layout.position(S::cpu), EarPosition::left) << "the left lane is searched first";
    EXPECT_EQ(layout.position(S::date), EarPosition::right);
    EXPECT_FALSE(layout.position(S::gpu));
    layout.remove(S::cpu);
    EXPECT_EQ(layout, (CrownLayout { { S::time }, { S::date } }));
    layout.remove(S::gpu);
    EXPECT_EQ(layout, (CrownLayout { { S::time }, { S::date } }));
}

// The caller's set of seen slots is read and added to, so one set passed for both lanes keeps a
// slot from appearing in each. For the messy lane: none is skipped, cpu taken, the second cpu
// skipped, gpu and memory taken, and the walk ends with three. Network stays out of the set and so
// remains free for the other lane.
TEST(CrownLayoutOperations, SanitizingSkipsNoneAndSeenSlotsAndStopsAtThree) {
    const Lane messy { S::none, S::cpu, S::cpu, S::gpu, S::memory, S::network };
    std::set<EarSlot> seen;
    EXPECT_EQ(CrownLayout::sanitizedLane(messy, seen), (Lane { S::cpu, S::gpu, S::memory }));
    EXPECT_EQ(seen, (std::set<EarSlot> { S::cpu, S::gpu, S::memory })) << "network is never looked at";
    // With cpu already seen both copies are skipped, which leaves room for network as the third
    // slot.
    std::set<EarSlot> cpuSeen { S::cpu };
    EXPECT_EQ(CrownLayout::sanitizedLane(messy, cpuSeen), (Lane { S::gpu, S::memory, S::network }));
    EXPECT_EQ(CrownLayout::defaultLayout(), (CrownLayout { { S::time, S::battery }, { S::notifications, S::date } }));
}

// One unknown slot makes the whole decode fail; it is not dropped from its lane. An empty lane is
// valid, but a missing key is not.
TEST(CrownLayoutJson, BothKeysAndKnownRawValuesAreRequired) {
    const auto good = decodeJson<CrownLayout>(std::string(R"({"left": ["time", "battery"], "right": ["notifications", "date"]})"));
    ASSERT_TRUE(good);
    EXPECT_EQ(good.value(), CrownLayout::defaultLayout());
    // Compares layouts instead of JSON text, so key order and spacing in the output don't matter.
    EXPECT_EQ(decodeJson<CrownLayout>(encodeJson(good.value()).value()).value(), good.value());

    // An absent key gives the first sentence; a value that is present but unusable, such as an
    // unknown slot, a number or a text in place of a list, gives the second.
    const char* missing = "The data couldn\u2019t be read because it is missing.";
    const char* wrong = "The data couldn\u2019t be read because it isn\u2019t in the correct format.";
    const struct {
        const char* json;
        const char* sentence;
    } failures[] = {
        { R"({"left": ["time"]})", missing },
        { R"({"right": []})", missing },
        { R"({"left": ["time", "sundial"], "right": []})", wrong },
        { R"({"left": [], "right": ["Date"]})", wrong },
        { R"({"left": "time", "right": []})", wrong },
        { R"({"left": [1], "right": []})", wrong },
        { R"(["time"])", wrong },
    };
    for (const auto& f : failures) {
        const auto decoded = decodeJson<CrownLayout>(std::string(f.json));
        // Stops here if the decode succeeded, because the next line reads the error.
        ASSERT_FALSE(decoded) << f.json;
        EXPECT_EQ(decoded.error().localizedDescription(), f.sentence) << f.json;
    }
}

// The date readouts all become the date slot, and the first one met decides the format. With
// weekday on the left and date on the right, the format is day, the left lane gets date, and the
// right one's date is dropped as a repeat. A stored format wins only if its raw value is known:
// "Day" is ignored. With no layout the default lanes are used, and although they hold date the
// format is dayAndDate.
TEST(CrownLayoutJson, TheFirstDateReadoutImpliesTheFormatUnlessOneIsStored) {
    struct Case {
        const char* name;
        std::optional<CrownLayout> layout;
        std::optional<std::string> stored;
        Lane left, right;
        CrownDateFormat format;
    };
    const Case cases[] = {
        { "weekday first", CrownLayout { { S::weekday, S::time }, { S::date } }, std::nullopt, { S::date, S::time }, {},
          CrownDateFormat::day },
        { "a stored format wins", CrownLayout { { S::weekday, S::time }, { S::date } }, "dateAndTime",
          { S::date, S::time }, {}, CrownDateFormat::dateAndTime },
        { "the left lane before the right", CrownLayout { { S::cpu }, { S::date, S::weekdayAndDate } }, std::nullopt,
          { S::cpu }, { S::date }, CrownDateFormat::date },
        { "right lane only", CrownLayout { {}, { S::weekdayAndDate } }, std::nullopt, {}, { S::date },
          CrownDateFormat::dayAndDate },
        { "an unknown stored text is ignored", CrownLayout { { S::weekday }, {} }, "Day", { S::date }, {},
          CrownDateFormat::day },
        { "no date readout", CrownLayout { { S::cpu }, { S::cpu, S::none } }, std::nullopt, { S::cpu }, {},
          CrownDateFormat::dayAndDate },
        { "no layout", std::nullopt, std::nullopt, { S::time, S::battery }, { S::notifications, S::date },
          CrownDateFormat::dayAndDate },
        { "no layout, a stored format", std::nullopt, "day", { S::time, S::battery }, { S::notifications, S::date },
          CrownDateFormat::day },
    };
    for (const auto& c : cases) {
        const auto implied = CrownLayout::impliedDateFormat(c.layout, c.stored);
        EXPECT_EQ(implied.left, c.left) << c.name;
        EXPECT_EQ(implied.right, c.right) << c.name;
        EXPECT_EQ(implied.dateFormat, c.format) << c.name;
    }
}

// One instant is formatted under several locales, so the differences come from the locale alone.
// The seconds flag changes only the format that has a time; with day it has no effect. The
// expected texts contain a narrow no-break space before AM, which looks like a plain space but
// doesn't compare equal to one.
TEST(CrownTexts, TheDateReadoutFollowsTheLocaleAndTimeZone) {
    // Thursday 5 March 2026, 14:41:07 UTC; 9:41:07 in New York.
    const Date date = Date::fromTimeIntervalSince1970(1772721667);
    // New York is five hours behind UTC on this date, before summer time begins, hence 9:41.
    const char* ny = "America/New_York";
    struct Case {
        const char* locale;
        CrownDateFormat format;
        bool seconds;
        const char* text;
    };
    const Case cases[] = {
        { "en_US", CrownDateFormat::date, false, "Mar 5" },
        { "en_US", CrownDateFormat::dayAndDate, false, "Thu Mar 5" },
        { "en_US", CrownDateFormat::day, true, "Thursday" },
        { "en_US", CrownDateFormat::dateAndTime, false, "Mar 5 \u00b7 9:41\u202fAM" },
        { "en_US", CrownDateFormat::dateAndTime, true, "Mar 5 \u00b7 9:41:07\u202fAM" },
        { "de_DE", CrownDateFormat::date, false, "5. M\u00e4rz" },
        { "de_DE", CrownDateFormat::day, false, "Donnerstag" },
        { "de_DE", CrownDateFormat::dateAndTime, false, "5. M\u00e4rz \u00b7 09:41" },
        { "de_DE", CrownDateFormat::dateAndTime, true, "5. M\u00e4rz \u00b7 09:41:07" },
        { "en_US@hours=h23", CrownDateFormat::dateAndTime, false, "Mar 5 \u00b7 09:41" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(crownClockText(date, c.locale, ny, c.seconds, c.format), c.text) << c.locale << " " << toRaw(c.format);
    // The day follows the zone: Tokyo at UTC+9 reads 23:41, still Thursday, while Kiritimati at
    // UTC+14 reads 04:41 on Friday.
    EXPECT_EQ(crownClockText(date, "en_US", "Asia/Tokyo", false, CrownDateFormat::day), "Thursday");
    EXPECT_EQ(crownClockText(date, "en_US", "Pacific/Kiritimati", false, CrownDateFormat::day), "Friday");
}

// The unit is picked before rounding: 999'999 is below a million, so it stays in KB and rounds to
// 1000, while 1'000'000 becomes 1.0 MB/s. Rates under 1000, negative ones, infinity and NaN all
// read as 0 KB/s.
TEST(CrownTexts, NetworkRatesUseDecimalUnits) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, const char*> cases[] = {
        { 999, "0 KB/s" }, { 0, "0 KB/s" }, { -5000, "0 KB/s" }, { inf, "0 KB/s" }, { std::nan(""), "0 KB/s" },
        { 1000, "1 KB/s" }, { 999'499, "999 KB/s" }, { 999'999, "1000 KB/s" }, { 1'000'000, "1.0 MB/s" },
        { 1'500'000, "1.5 MB/s" },
    };
    for (const auto& [rate, text] : cases) EXPECT_EQ(earNetworkRateText(rate), text) << rate;
}

// A value under the header's own key wins over the older key, even when they disagree. If there is
// none the older one is copied, and failing that false and inside are used. A value of the wrong
// type or letter case counts as unusable and is overwritten with the default, so "Beside" ends up
// stored as "inside".
TEST(CrownReadoutSettingsMigration, StoredValuesGiveTheirResultsAndWrites) {
    using P = IslandBatteryPercentagePlacement;
    const char* seconds = "tarnwick.crownClockShowsSeconds.v1";
    const char* placement = "tarnwick.crownBatteryPercentagePlacement.v1";
    struct Case {
        const char* name;
        std::map<std::string, PlistValue> stored;
        bool shows;
        P place;
        PlistValue writtenSeconds, writtenPlacement;
    };
    const Case cases[] = {
        { "fresh", {}, false, P::inside, false, "inside" },
        { "the older settings are taken over",
          { { "tarnwick.clockShowsSeconds.v1", true }, { "tarnwick.batteryPercentagePlacement.v1", "beside" } }, true,
          P::beside, true, "beside" },
        { "an older placement in another case", { { "tarnwick.batteryPercentagePlacement.v1", "Beside" } }, false,
          P::inside, false, "inside" },
        { "the header's own values", { { seconds, true }, { placement, "beside" }, { "tarnwick.clockShowsSeconds.v1", false } },
          true, P::beside, true, "beside" },
        { "seconds stored as text", { { seconds, "yes" } }, false, P::inside, false, "inside" },
        { "a placement in another case", { { placement, "Beside" } }, false, P::inside, false, "inside" },
        { "a placement of another type", { { placement, 1 } }, false, P::inside, false, "inside" },
    };
    for (const auto& c : cases) {
        auto& defaults = UserDefaults::standard();
        // The standard defaults are shared by the process, so the old and new keys are all cleared
        // first; otherwise one case's values would leak into the next.
        for (const char* key : { seconds, placement, "tarnwick.clockShowsSeconds.v1", "tarnwick.batteryPercentagePlacement.v1" })
            defaults.removeObject(key);
        for (const auto& [key, value] : c.stored) defaults.set(key, value);
        const auto first = migrateCrownReadoutSettings(defaults);
        EXPECT_EQ(first.crownClockShowsSeconds, c.shows) << c.name;
        EXPECT_EQ(first.crownBatteryPercentagePlacement, c.place) << c.name;
        // The store is checked as well as the result: even a fresh start must leave both of the
        // header's keys written.
        EXPECT_EQ(defaults.object(seconds), c.writtenSeconds) << c.name;
        EXPECT_EQ(defaults.object(placement), c.writtenPlacement) << c.name;

        int writes = 0;
        // The observer is added after the first run, so it counts only what the second run writes.
        // That must be nothing: once both keys hold usable values, migrating again only reads
        // them.
        auto watch = NotificationCenter::defaultCenter().addObserver(UserDefaults::didChangeNotification, nullptr,
                                                                    [&](const Notification&) { ++writes; });
        const auto second = migrateCrownReadoutSettings(defaults);
        EXPECT_EQ(writes, 0) << c.name;
        EXPECT_EQ(second.crownClockShowsSeconds, c.shows) << c.name;
        EXPECT_EQ(second.crownBatteryPercentagePlacement, c.place) << c.name;
    }
}

// Unlike the migration, reading the mode leaves an unusable value in place: "Text", a bool or a
// number gives automatic, yet stays stored. An absent key stays absent.
TEST(CrownReadoutSettingsMigration, TheModeIsReadWithoutWriting) {
    auto& defaults = UserDefaults::standard();
    const char* key = "tarnwick.crownReadoutMode.v1";
    const std::pair<std::optional<PlistValue>, CrownReadoutMode> cases[] = {
        { std::nullopt, CrownReadoutMode::automatic }, { PlistValue("icons"), CrownReadoutMode::icons },
        { PlistValue("text"), CrownReadoutMode::text }, { PlistValue("Text"), CrownReadoutMode::automatic },
        { PlistValue(true), CrownReadoutMode::automatic }, { PlistValue(2), CrownReadoutMode::automatic },
    };
    for (const auto& [stored, mode] : cases) {
        if (stored) defaults.set(key, *stored);
        else defaults.removeObject(key);
        int writes = 0;
        // Watching begins after the case's own value is set, so that change isn't counted as a
        // write by the reader.
        auto watch = NotificationCenter::defaultCenter().addObserver(UserDefaults::didChangeNotification, nullptr,
                                                                    [&](const Notification&) { ++writes; });
        EXPECT_EQ(readCrownReadoutMode(defaults), mode);
        EXPECT_EQ(writes, 0);
        EXPECT_EQ(defaults.object(key), stored) << "an unknown text stays";
    }
}

}
}  // namespace crownlayouttests
}
