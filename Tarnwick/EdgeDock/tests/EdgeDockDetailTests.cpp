/*
 * Checks the dock's detail popovers at two levels: static helpers are called directly with tables
 * of inputs and expected values, and whole views are laid out in a LaidOutView and driven with
 * synthetic clicks, drags and wheel events. Time comes from a VirtualRunLoop, so a delayed effect
 * happens when a test advances the loop or runs it until idle, and no test waits on a real clock.
 * Callbacks record into local counters or vectors, which the expectations read after the events.
 * Each test builds its own loop and data; the popover focus tests get theirs, together with a
 * simulated machine and a shared focus value, from a fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Foundation/Calendar.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/EdgeDock/EdgeDockActivityDetail.hpp"
#include "Tarnwick/EdgeDock/EdgeDockCalendarDetail.hpp"
#include "Tarnwick/EdgeDock/EdgeDockClipboardDetail.hpp"
#include "Tarnwick/EdgeDock/EdgeDockDetailChrome.hpp"
#include "Tarnwick/EdgeDock/EdgeDockDetailRecords.hpp"
#include "Tarnwick/EdgeDock/EdgeDockDownloadsDetail.hpp"
#include "Tarnwick/EdgeDock/EdgeDockNowPlayingDetail.hpp"
#include "Tarnwick/EdgeDock/EdgeDockPopoverFocus.hpp"
#include "Tarnwick/EdgeDock/EdgeDockThermostatDetail.hpp"
#include "Tarnwick/EdgeDock/EdgeDockTimerDetail.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWeatherDetail.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWidgetValue.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"

namespace tarnwick {
namespace {

using W = EdgeDockWidget;
using PlatformColor = platform::Color;
using namespace ui::testing;

// Pins the tint of every listed widget in both schemes. Several widgets share a tint on purpose:
// downloads and device batteries are one green, weather and home one cyan, so changing one of a
// pair fails here until the table is changed too.
TEST(EdgeDockDetailTint, EachKindHasANamedColourInTheDarkSchemeAndAFixedOneInTheLight) {
    const auto dark = [](W w) { return edgeDockWidgetTint(w, ui::ColorScheme::dark); };
    const auto light = [](W w) { return edgeDockWidgetTint(w, ui::ColorScheme::light); };
    const struct {
        W widget;
        PlatformColor dark, light;
    } cases[] = {
        { W::nowPlaying, EdgeDockColor::pink().resolved(true), PlatformColor::rgb(0.85, 0.1, 0.35) },
        { W::nextEvent, PlatformColor::rgb(1.0, 0.27, 0.23), PlatformColor::rgb(0.84, 0.0, 0.08) },
        { W::clipboard, PlatformColor::rgb(0.8, 0.51, 0.96), PlatformColor::rgb(0.55, 0.22, 0.8) },
        { W::systemActivity, PlatformColor::rgb(0.29, 0.64, 1.0), PlatformColor::rgb(0.0, 0.251, 0.867) },
        { W::downloads, EdgeDockColor::green().resolved(true), PlatformColor::rgb(0.1, 0.5, 0.2) },
        { W::deviceBatteries, EdgeDockColor::green().resolved(true), PlatformColor::rgb(0.1, 0.5, 0.2) },
        { W::weather, EdgeDockColor::cyan().resolved(true), PlatformColor::rgb(0.0, 0.251, 0.867) },
        { W::home, EdgeDockColor::cyan().resolved(true), PlatformColor::rgb(0.0, 0.251, 0.867) },
        { W::timer, EdgeDockColor::orange().resolved(true), PlatformColor::rgb(0.7, 0.19, 0.0) },
    };
    for (const auto& c : cases) {
        // The widget's raw value is streamed into the failure text, because the loop would
        // otherwise not tell which row of the table broke.
        EXPECT_EQ(dark(c.widget), c.dark) << rawValue(c.widget);
        EXPECT_EQ(light(c.widget), c.light) << rawValue(c.widget);
        EXPECT_EQ(light(c.widget).alpha, 1);
    }
    // Activity and weather meet at rgb(0.0, 0.251, 0.867) in the light scheme but stay apart in
    // the dark one, where activity has its own blue and weather takes the named cyan.
    EXPECT_EQ(light(W::systemActivity), light(W::weather)) << "the light activity blue is the weather one";
    EXPECT_NE(dark(W::systemActivity), dark(W::weather));
}

// The detail row and the small widget face word the same battery state differently. With 65
// minutes left the row pads the minutes, "1h 05m left", and the face does not, "1h 5m left"; with
// 5 minutes the row keeps the zero hour, "0h 05m left", and the face drops it, "5m left". A change
// to either formatter must leave the other alone.
TEST(EdgeDockDetailBatteries, TheFirstRowIsTheComputerWithItsPowerLineBesideTheFacesWording) {
    const EdgeDockBatteryEntry laptop { "mac", "Computer", "laptopcomputer", "64%", 64, false };
    const EdgeDockBatteryEntry desktop { "mac", "Computer", "desktopcomputer", "AC", std::nullopt, false };
    // The time is used only where it means something: 65 minutes while plugged in but not charging
    // gives plain "Plugged in", and 0 minutes while charging gives "Charging" with no "to full"
    // part. The desktop has no charge level, so its row reads "On power".
    const struct {
        EdgeDockBatteryEntry computer;
        BatterySnapshot battery;
        const char* detail;
        const char* face;
    } cases[] = {
        { laptop, { 64, true, 65, true, true }, "Charging \u00B7 1h 05m to full", "Charging" },
        { laptop, { 64, false, 65, true, false }, "1h 05m left", "1h 5m left" },
        { laptop, { 64, false, 5, true, false }, "0h 05m left", "5m left" },
        { laptop, { 64, false, 65, true, true }, "Plugged in", "Plugged in" },
        { laptop, { 64, true, 0, true, true }, "Charging", "Charging" },
        { laptop, { 64, false, std::nullopt, true, false }, "On battery", "On battery" },
        { laptop, { 64, false, std::nullopt, true, true }, "Plugged in", "Plugged in" },
        { desktop, { 0, false, std::nullopt, false, true }, "On power", nullptr },
    };
    for (const auto& c : cases) {
        // The phone is charging and has a level of its own, so its empty subtitle shows that the
        // computer's power line does not leak into the rows of other devices.
        const EdgeDockBatteryEntry phone { "p1", "Phone", "iphone", "15%", 15, true };
        const auto rows = EdgeDockBatteryDetailItem::rows({ c.computer, phone }, c.battery);
        // ASSERT rather than EXPECT, because the lines below index both rows and would read past
        // the end of a shorter result.
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].name, "This computer");
        EXPECT_EQ(rows[0].subtitle, c.detail);
        EXPECT_EQ(rows[1].name, "Phone");
        EXPECT_EQ(rows[1].subtitle, "") << "only the computer's row has a subtitle";
        EXPECT_TRUE(rows[1].charging);
        // A null face marks the desktop case, which checks the detail row only.
        if (!c.face) continue;
        IslandViewModel model;
        model.battery = c.battery;
        // A missing context becomes an empty string, so it fails the comparison instead of
        // dereferencing an empty optional.
        EXPECT_EQ(EdgeDockWidgetValue::deviceBatteries(model, {}).context.value_or(""), c.face) << c.detail;
    }
}

// Readings come oldest first and are aligned to the right; slots without a reading stay in the
// result with opacity 0, so the chart keeps its width. Slot i of n has opacity 0.35 + 0.65 * i /
// (n - 1), which runs from 0.35 at the far left to 1 at the right.
TEST(EdgeDockDetailHistoryBars, SlotsKeepTheNewestReadingRightmostAndFadeTowardsTheLeft) {
    EXPECT_TRUE(EdgeDockHistoryBars::slots({ 0.5 }, 0).empty());
    const auto none = EdgeDockHistoryBars::slots({}, 18);
    ASSERT_EQ(none.size(), 18u);
    for (const auto& s : none) EXPECT_EQ(s.opacity, 0);

    // With a single slot the fade's divisor n - 1 would be 0, so this case needs its own answer.
    // The newer reading, 0.7, is the one kept.
    const auto single = EdgeDockHistoryBars::slots({ 0.2, 0.7 }, 1);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].reading, 0.7);
    EXPECT_EQ(single[0].opacity, 1) << "one slot draws at full opacity";

    // Five readings in 18 slots leave slots 0 to 12 empty and fill 13 to 17. Slot 13 holds the
    // oldest reading, yet its opacity is about 0.847: the fade follows the slot's position, not
    // the age of the reading among those present.
    const auto five = EdgeDockHistoryBars::slots({ 0.1, 0.2, 0.3, 0.4, 0.5 }, 18);
    EXPECT_EQ(five[12].opacity, 0);
    EXPECT_NEAR(five[13].opacity, 13 * 0.65 / 17 + 0.35, 1e-12);
    EXPECT_EQ(five[13].reading, 0.1);
    EXPECT_EQ(five[17].reading, 0.5);
    EXPECT_NEAR(five[17].opacity, 1, 1e-12);

    std::vector<double> thirty;
    for (int i = 0; i < 30; ++i) thirty.push_back(i / 30.0);
    // Thirty readings lose their first 12, so slot 0 shows number 12, or 0.4, and being the
    // leftmost filled slot it has the lowest opacity, 0.35.
    const auto many = EdgeDockHistoryBars::slots(thirty, 18);
    EXPECT_EQ(many[0].reading, 12 / 30.0) << "only the last 18 show";
    EXPECT_NEAR(many[0].opacity, 0.35, 1e-12);

    // Heights are the reading times the full height, held between 2 and that height: 0.5 of 34 is
    // 17, 1.4 stops at 34, and zero, negative or NaN readings still draw a 2 point stub.
    EXPECT_EQ(EdgeDockHistoryBars::barHeight(34, 0), 2);
    EXPECT_EQ(EdgeDockHistoryBars::barHeight(34, -0.5), 2);
    EXPECT_EQ(EdgeDockHistoryBars::barHeight(34, std::nan("")), 2);
    EXPECT_EQ(EdgeDockHistoryBars::barHeight(34, 1.4), 34);
    EXPECT_EQ(EdgeDockHistoryBars::barHeight(34, 0.5), 17);
}

// Leading blanks are the distance from the locale's first weekday to the weekday of the 1st.
// February 2026 starts on a Sunday, which needs 0 blanks in en_US, where the week opens on Sunday,
// and 6 in de_DE, where it opens on Monday.
TEST(EdgeDockDetailMonthGrid, BlanksBeforeTheFirstDayFollowTheFirstWeekday) {
    // The first days of these 2026 months fall on Sunday, Monday, ... Saturday.
    const int monthStartingOn[] = { 2, 6, 9, 4, 1, 5, 8 };
    const struct {
        const char* locale;
        int blanks[7];
        const char* firstHeader;
    } locales[] = {
        { "en_US", { 0, 1, 2, 3, 4, 5, 6 }, "S" },
        { "de_DE", { 6, 0, 1, 2, 3, 4, 5 }, "M" },
    };
    for (const auto& l : locales) {
        const Calendar calendar = Calendar::gregorian("UTC", l.locale);
        // The index counts weekdays from Sunday = 0 and picks both the month and the expected
        // blanks. It stays the same for both locales; only the blanks shift.
        for (int weekday = 0; weekday < 7; ++weekday) {
            const Date today = *calendar.date(DateComponents::dateOnly(2026, monthStartingOn[weekday], 10));
            const auto cells = EdgeDockMonthGrid::cells(today, calendar);
            ASSERT_EQ(cells.headers.size(), 7u);
            EXPECT_EQ(cells.headers.front(), l.firstHeader) << l.locale;
            int blanks = 0;
            while (blanks < int(cells.days.size()) && !cells.days[std::size_t(blanks)]) ++blanks;
            EXPECT_EQ(blanks, l.blanks[weekday]) << l.locale << " month " << monthStartingOn[weekday];
            ASSERT_TRUE(cells.days.back().has_value()) << "nothing pads the last week";
            // Cells after the blanks must be exactly the days of the month. For February in de_DE
            // that is 34 cells less 6 blanks, 28, which is also the number in the last cell.
            EXPECT_EQ(int(cells.days.size()) - blanks, *cells.days.back());
            EXPECT_EQ(cells.today, 10);
        }
    }
    const Calendar calendar = Calendar::gregorian("UTC", "en_US");
    // February 28, 2026 is a Saturday, and the days before it include weekends, so this shows the
    // precedence: today and past both win over the weekend look.
    const Date lastDay = *calendar.date(DateComponents::dateOnly(2026, 2, 28));
    for (int d = 1; d < 28; ++d) EXPECT_EQ(EdgeDockMonthGrid::look(d, lastDay, calendar), EdgeDockMonthGrid::DayLook::past);
    EXPECT_EQ(EdgeDockMonthGrid::look(28, lastDay, calendar), EdgeDockMonthGrid::DayLook::today);
    // With the 1st as today, the later days are still ahead and fall back to weekend or weekday by
    // their position in the week.
    const Date firstDay = *calendar.date(DateComponents::dateOnly(2026, 2, 1));
    EXPECT_EQ(EdgeDockMonthGrid::look(7, firstDay, calendar), EdgeDockMonthGrid::DayLook::weekend) << "a Saturday";
    EXPECT_EQ(EdgeDockMonthGrid::look(9, firstDay, calendar), EdgeDockMonthGrid::DayLook::weekday);
}

// Whole hours switch to the hour form and other lengths stay in minutes even above an hour: 120
// gives "2h" but 121 gives "121m". The unit is singular for exactly one hour. The ring shows the
// share of an hour and is full from 60 minutes on, so 45 gives 0.75 while 90 gives 1.
TEST(EdgeDockDetailTimer, PresetTextsInTheCompactAndTheFullForm) {
    const struct {
        int minutes;
        const char* compact;
        const char* number;
        const char* unit;
        double ring;
    } cases[] = {
        { 5, "5m", "5", "min", 5 / 60.0 },   { 45, "45m", "45", "min", 45 / 60.0 }, { 59, "59m", "59", "min", 59 / 60.0 },
        { 60, "1h", "1", "hour", 1 },        { 90, "90m", "90", "min", 1 },         { 120, "2h", "2", "hours", 1 },
        { 121, "121m", "121", "min", 1 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EdgeDockTimerPresets::compactText(c.minutes), c.compact);
        const auto [number, unit] = EdgeDockTimerPresets::fullText(c.minutes);
        EXPECT_EQ(number, c.number) << c.minutes;
        EXPECT_EQ(unit, c.unit) << c.minutes;
        EXPECT_DOUBLE_EQ(EdgeDockTimerPresets::ringProgress(c.minutes), c.ring);
    }
    EXPECT_EQ(EdgeDockTimerPresets::accessibilityLabel(25), "Start a 25 minute timer");
}

// The mark lasts about 1.4 seconds: it is still there after 1.39 and gone by 1.41. Both setting
// and clearing it report a change, hence two changes for one complete cycle.
TEST(EdgeDockDetailClipboard, TheCopiedMarkClearsAfterItsTimeUnlessAnotherClipWasCopied) {
    VirtualRunLoop loop;
    const Uuid a = Uuid::random();
    const Uuid b = Uuid::random();
    auto mark = std::make_unique<EdgeDockCopiedMark>(loop.main());
    int changes = 0;
    mark->changed = [&] { ++changes; };

    mark->mark(a);
    loop.advance(1.39);
    EXPECT_EQ(mark->current(), a);
    loop.advance(0.02);
    EXPECT_EQ(mark->current(), std::nullopt);
    EXPECT_EQ(changes, 2);

    mark->mark(a);
    loop.advance(1.0);
    // Each mark keeps its own full wait. The first would end at 1.4, before the check at 1.5, and
    // must see that b has replaced a; the second ends at 2.4, so the mark is gone by the check at
    // 2.5.
    mark->mark(b);
    loop.advance(0.5);
    EXPECT_EQ(mark->current(), b) << "the first copy's wait finds another clip and clears nothing";
    loop.advance(1.0);
    EXPECT_EQ(mark->current(), std::nullopt);

    mark->mark(a);
    // Destroys the mark while its wait is still pending. There is no expectation after it: the
    // loop then runs past the due time, and the callback must not reach the destroyed object.
    mark.reset();
    loop.advance(2);  // the closed detail's wait ends with it
}

TEST(EdgeDockDetailClipboard, GridHeightsLinksAndSwatchText) {
    // Three clips fit in a row of 72 points with 8 between rows, so 4 clips need 72 + 8 + 72 =
    // 152. Beyond two rows the collapsed grid stops at 182, which is two rows, a gap and 22 points
    // of the third. Expanded, 7 clips get three full rows, 232, and 10 get four, 312; from 13 on
    // the height is capped at 342 and the rest has to be scrolled to.
    const struct {
        int n;
        double collapsed, expanded;
    } heights[] = { { 1, 72, 72 }, { 3, 72, 72 }, { 4, 152, 152 }, { 6, 152, 152 }, { 7, 182, 232 },
                    { 10, 182, 312 }, { 12, 182, 312 }, { 13, 182, 342 }, { 40, 182, 342 } };
    for (const auto& h : heights) {
        EXPECT_EQ(EdgeDockClipboardDetail::gridHeight(h.n, false), h.collapsed) << h.n;
        EXPECT_EQ(EdgeDockClipboardDetail::gridHeight(h.n, true), h.expanded) << h.n;
    }
    const auto www = EdgeDockClipboardDetail::linkParts("https://www.example.org/guide/start");
    EXPECT_EQ(www.host, "example.org");
    EXPECT_EQ(www.path, "/guide/start");
    EXPECT_EQ(EdgeDockClipboardDetail::linkParts("https://example.org/").path, std::nullopt) << "a bare slash";
    const auto notURL = EdgeDockClipboardDetail::linkParts("just some words");
    EXPECT_FALSE(notURL.host);
    EXPECT_FALSE(notURL.path);

    // A light swatch gets black text at 0.78 opacity. Without a parsed colour the text is white at
    // 0.92, so the swatch text has a colour even when the clip's own could not be read.
    EXPECT_EQ(EdgeDockClipboardDetail::contrastColor(PlatformColor::white(1)), PlatformColor::white(0, 0.78));
    EXPECT_EQ(EdgeDockClipboardDetail::contrastColor(PlatformColor::rgb(0.6, 0.6, 0.6)).red, 1) << "exactly 0.6 gets white text";
    EXPECT_EQ(EdgeDockClipboardDetail::contrastColor(std::nullopt), PlatformColor::white(1, 0.92)) << "system gray";
}

// The detail does not decide by itself which clip counts as copied: it gets that id from outside,
// and a press only reports the clip through the callback. So "Copied" shows on the older clip
// here, and pressing the newest one adds its id to the list.
TEST(EdgeDockDetailClipboard, PressingATileCopiesItsClipAndTheCopiedTileSaysSo) {
    VirtualRunLoop loop;
    EdgeDockClipItem newest { Uuid::random(), EdgeDockClipItem::Kind::text, "Newest", "Notes", {}, "now" };
    EdgeDockClipItem older { Uuid::random(), EdgeDockClipItem::Kind::link, "https://www.example.org/a", {}, {}, "2m" };
    std::vector<Uuid> copied;
    EdgeDockClipboardDetail detail { { newest, older }, older.id, [&](const EdgeDockClipItem& i) { copied.push_back(i.id); }, nullptr };
    LaidOutView view(ui::View(detail).frame(ui::width(292)), {}, {}, nullptr, &loop.main());
    EXPECT_TRUE(view.find(text("Copied"))) << "the copied tile confirms";
    EXPECT_TRUE(view.find(text("example.org")));
    EXPECT_TRUE(view.click(label("On the clipboard: Newest")));
    EXPECT_EQ(copied, std::vector<Uuid> { newest.id });

    // With no clips the view must still lay out, showing its placeholder text, and it has to
    // accept null callbacks.
    EdgeDockClipboardDetail empty { {}, std::nullopt, nullptr, nullptr };
    LaidOutView none(ui::View(empty).frame(ui::width(292)), {}, {}, nullptr, &loop.main());
    EXPECT_TRUE(none.find(text("Ready when you copy")));
}

// Of the 8 clips one is shown apart from the grid, leaving 7 in it. The 124 + 12 points outside
// the grid stay fixed, while the grid goes from 182 to 232 when it expands.
TEST(EdgeDockDetailClipboard, TheGridGrowsOnceScrolledAndNeverShrinksBack) {
    VirtualRunLoop loop;
    std::vector<EdgeDockClipItem> clips;
    for (int i = 0; i < 8; ++i) clips.push_back({ Uuid::random(), EdgeDockClipItem::Kind::text, "Clip " + std::to_string(i), {}, {}, "1m" });
    LaidOutView view(ui::View(EdgeDockClipboardDetail { clips, std::nullopt, nullptr, nullptr }).frame(ui::width(292)), {}, {}, nullptr, &loop.main());
    EXPECT_EQ(view.size().height, 124 + 12 + 182) << "two rows and a peek of the third";
    view.wheel(Point { 100, 200 }, 0, -3);
    // Running the loop and then updating the root lets the effects of the wheel event settle
    // before the size is read; the same pair follows every wheel event below.
    loop.advance(1);
    view.root().update();
    EXPECT_EQ(view.size().height, 124 + 12 + 182) << "3 points are not yet a scroll";
    view.wheel(Point { 100, 200 }, 0, -10);
    loop.advance(1);
    view.root().update();
    EXPECT_EQ(view.size().height, 124 + 12 + 232) << "seven older clips fit once expanded";
    // Scrolls back by more than the 13 points scrolled so far. The grid stays at 232, so expansion
    // is a one-way state and not a function of the current offset.
    view.wheel(Point { 100, 200 }, 0, 40);
    loop.advance(1);
    view.root().update();
    EXPECT_EQ(view.size().height, 124 + 12 + 232);
}

// The container is given a content width of 292 and measures 328, so it adds 36 points
// horizontally. The body text sets no colour of its own, which makes the colour read here the one
// it gets from the container.
TEST(EdgeDockDetailChrome, TheLightAppearanceDrawsNearBlackTextAndTheDarkOneItsOwn) {
    VirtualRunLoop loop;
    for (const bool dark : { true, false }) {
        ui::Environment env;
        env.set<ui::ColorSchemeKey>(dark ? ui::ColorScheme::dark : ui::ColorScheme::light);
        LaidOutView view(EdgeDockDetailContainer { 292, ui::Text(std::string("Body")) }, {}, env, nullptr, &loop.main());
        EXPECT_EQ(view.size().width, 328);
        const auto color = view.get(text("Body")).color();
        ASSERT_TRUE(color);
        if (dark) EXPECT_EQ(color->rgba, ui::hierarchicalColor(0, ui::ColorScheme::dark));
        else EXPECT_EQ(color->rgba, EdgeDockDetailContainer::lightForeground);
    }
}

TEST(EdgeDockDetailChrome, SquareButtonsPressOnlyWhileEnabledAndFootMetersClamp) {
    VirtualRunLoop loop;
    // The same click lands in the middle of the 34 point button both times, so only the enabled
    // flag can explain the difference in presses.
    for (const bool enabled : { true, false }) {
        int presses = 0;
        EdgeDockSquareButton button { "plus", "Raise", std::nullopt, PlatformColor::rgb(0, 0.5, 1), std::nullopt, 34.0, 34, enabled, [&] { ++presses; } };
        LaidOutView view(button, {}, {}, nullptr, &loop.main());
        EXPECT_EQ(view.size(), (Size { 34, 34 }));
        view.click(Point { 17, 17 });
        EXPECT_EQ(presses, enabled ? 1 : 0);
    }
    // An unset width makes the button fill what its parent offers, here 120. The optional on state
    // is false rather than unset, which makes this a toggle that is off and not a plain button.
    EdgeDockSquareButton stretched { "power", "Off mode", std::string("Off"), PlatformColor::rgb(0, 0.5, 1), false, std::nullopt, 54, true, nullptr };
    LaidOutView wide(ui::View(stretched).frame(ui::width(120)), {}, {}, nullptr, &loop.main());
    EXPECT_EQ(wide.size().width, 120) << "without a width it takes the width offered";
    EXPECT_EQ(stretched.glyphSize(), 15);
    EXPECT_EQ(stretched.cornerRadius(), 12);
    EXPECT_EQ(stretched.fill(false, true), PlatformColor::white(1, 0.06)) << "an off toggle never takes the ink";

    // Fractions are clamped to 0..1 before scaling, so 3 gives 100 and -1 gives 0. NaN is listed
    // separately because it fails every ordered comparison, so an ordinary min/max clamp may let
    // it through.
    for (const auto& [fraction, filled] : std::vector<std::pair<double, double>> { { 0, 0 }, { -1, 0 }, { std::nan(""), 0 }, { 0.5, 50 }, { 1, 100 }, { 3, 100 } })
        EXPECT_EQ(EdgeDockFootMeter::filledWidth(100, fraction), filled) << fraction;
}

// The dial is an arc open at the bottom: fraction 0 sits at the lower left, 0.5 at the top and 1
// at the lower right. For the 115 point ring the radius is 57.5, which puts fraction 0 at about
// (16.8, 98.2), with y growing downwards.
TEST(EdgeDockDetailViews, GeometryOfTheDialTheRangeBarsAndTheDownloadsList) {
    const Size ring { 115, 115 };
    const auto at = [&](double f) { return EdgeDockThermostatDetail::knobCentre(ring, f); };
    EXPECT_NEAR(at(0.5).x, 57.5, 1e-9);
    EXPECT_NEAR(at(0.5).y, 0, 1e-9) << "the top";
    EXPECT_NEAR(at(0).x, 57.5 - 57.5 * std::sqrt(0.5), 1e-9) << "the lower left end";
    EXPECT_NEAR(at(0).y, 57.5 + 57.5 * std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(at(1.7).x, 57.5 + 57.5 * std::sqrt(0.5), 1e-9) << "clamped to the lower right end";

    // A day whose low and high coincide would have a bar of zero width, so the segment has a
    // minimum of 5 points, starting at 0.3 * 200 = 60.
    EXPECT_EQ(EdgeDockWeatherDetail::rangeSegment(200, 0.3, 0.3), (std::pair<double, double> { 60, 5 }));
    // The marker's fraction is clamped first and then moved left by 3.5 points, so the offset can
    // be slightly negative: -0.2 becomes 0 and gives -3.5, 1.3 becomes 1 and gives 200 - 3.5.
    EXPECT_EQ(EdgeDockWeatherDetail::markerOffset(200, -0.2), -3.5);
    EXPECT_EQ(EdgeDockWeatherDetail::markerOffset(200, 1.3), 196.5);

    // Rows are 36 points high with 2 between them: 3 rows take 3 * 36 + 2 * 2 = 112. Six rows
    // would need 226, so the list stops at 208 and scrolls from there.
    const double lists[] = { 0, 36, 74, 112, 150, 188, 208, 208 };
    for (int n = 0; n < 8; ++n) EXPECT_EQ(EdgeDockDownloadsDetail::listHeight(n), lists[n]) << n;

    std::vector<std::string> calls;
    const auto open = [&](const EdgeDockDownloadItem& i) { calls.push_back("open " + i.name); };
    const auto reveal = [&](const EdgeDockDownloadItem& i) { calls.push_back("reveal " + i.name); };
    EdgeDockDownloadItem item { Url::fileUrl("/tmp/a.zip"), "a.zip", "3 MB received", {}, {}, {}, true };
    // A file still in progress is only revealed, and once the flag is cleared the same press opens
    // it.
    EdgeDockDownloadsDetail::pressHero(item, open, reveal);
    item.isInProgress = false;
    EdgeDockDownloadsDetail::pressHero(item, open, reveal);
    EXPECT_EQ(calls, (std::vector<std::string> { "reveal a.zip", "open a.zip" }));
}

// The first item is the hero and the rest are rows, and a press means something different on each.
// The magnifier stays in the layout at opacity 0, so hovering does not move the text beside it.
TEST(EdgeDockDetailViews, ADownloadRowRevealsOnPressAndShowsItsMagnifierOnlyWhileHovered) {
    VirtualRunLoop loop;
    std::vector<std::string> calls;
    const std::vector<EdgeDockDownloadItem> items {
        { Url::fileUrl("/tmp/new.zip"), "new.zip", "3 MB", std::string("just now") },
        { Url::fileUrl("/tmp/old.pdf"), "old.pdf", "1 MB \u00B7 PDF document" },
    };
    EdgeDockDownloadsDetail detail { items, [&](const auto& i) { calls.push_back("open " + i.name); },
                                     [&](const auto& i) { calls.push_back("reveal " + i.name); }, nullptr };
    LaidOutView view(ui::View(detail).frame(ui::width(292)), {}, {}, nullptr, &loop.main());
    // Searches the view again on every call, so the opacity is read from the current state after a
    // hover instead of from an element found earlier.
    const auto magnifier = [&] { return view.findAll(symbol("magnifyingglass")).back(); };
    EXPECT_EQ(magnifier().opacity(), 0) << "invisible, keeping its place";
    const Rect row = view.frameOf(text("old.pdf"));
    view.move(Point { row.midX(), row.midY() });
    EXPECT_EQ(magnifier().opacity(), 1);
    view.click(Point { row.midX(), row.midY() });
    view.click(text("new.zip"));
    EXPECT_EQ(calls, (std::vector<std::string> { "reveal old.pdf", "open new.zip" })) << "a finished row reveals, the hero opens";
}

// A drag on a finished download or a clip asks for its drag item; a file still arriving cannot be dragged.
TEST(EdgeDockDetailViews, FinishedDownloadsAndClipsDragOutAndArrivingFilesDoNot) {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    std::vector<std::string> dragged;
    std::vector<EdgeDockDownloadItem> items {
        { Url::fileUrl("/tmp/hero.zip"), "hero.zip", "3 MB", std::string("just now") },
        { Url::fileUrl("/tmp/arriving.iso"), "arriving.iso", "40 %" },
        { Url::fileUrl("/tmp/old.pdf"), "old.pdf", "1 MB" },
    };
    items[1].isInProgress = true;
    EdgeDockDownloadsDetail detail { items, nullptr, nullptr, [&](const EdgeDockDownloadItem& i) {
                                        dragged.push_back(i.name);
                                        return EdgeDockDragItem {};
                                    } };
    LaidOutView view(ui::View(detail).frame(ui::width(292)), {}, {}, nullptr, &loop.main());
    // Presses at the centre of the name and moves right in five steps of 3 points, since a drag
    // begins only after some distance; one large jump would not resemble real pointer movement.
    const auto dragFrom = [&](const std::string& name) {
        const Rect r = view.frameOf(text(name));
        const Point p { r.midX(), r.midY() };
        view.down(p);
        for (int step = 1; step <= 5; ++step) view.drag(Point { p.x + 3.0 * step, p.y });
        view.up(Point { p.x + 15, p.y });
    };
    dragFrom("old.pdf");
    // Placed between two draggable items, so a request for the arriving file would show up as a
    // middle entry in the recorded list.
    dragFrom("arriving.iso");
    dragFrom("hero.zip");
    // Asked at each step of a drag once it moves far enough.
    dragged.erase(std::unique(dragged.begin(), dragged.end()), dragged.end());
    EXPECT_EQ(dragged, (std::vector<std::string> { "old.pdf", "hero.zip" }));
}

// Times are cut to whole seconds and minutes do not roll over into hours: 3725 seconds is 62 * 60
// + 5, so "62:05". NaN reads as "0:00".
TEST(EdgeDockDetailViews, NowPlayingTimesAndTheSkipButtons) {
    EXPECT_EQ(EdgeDockNowPlayingDetail::timeText(59.9), "0:59");
    EXPECT_EQ(EdgeDockNowPlayingDetail::timeText(60), "1:00");
    EXPECT_EQ(EdgeDockNowPlayingDetail::timeText(3725), "62:05");
    EXPECT_EQ(EdgeDockNowPlayingDetail::timeText(std::nan("")), "0:00");
    // The elapsed time may run past the duration. With 250 of 200 the fraction stops at 1 and the
    // remaining time at zero instead of going negative, and a duration of 0 hides the progress, as
    // no fraction exists for it.
    EdgeDockNowPlayingDetail over;
    over.elapsed = 250;
    over.duration = 200;
    EXPECT_EQ(over.progressFraction(), 1);
    EXPECT_EQ(over.remainingText(), "-0:00");
    over.duration = 0;
    EXPECT_FALSE(over.showsProgress());

    VirtualRunLoop loop;
    int skips = 0, plays = 0;
    EdgeDockNowPlayingDetail detail;
    detail.title = "Song";
    // Turning skipping off affects the skip button alone: a click on it is ignored although a
    // callback is set, while play still works.
    detail.canSkip = false;
    detail.output = "Speakers";
    detail.next = [&] { ++skips; };
    detail.playPause = [&] { ++plays; };
    LaidOutView view(ui::View(detail).frame(ui::width(292)), {}, {}, nullptr, &loop.main());
    view.click(label("Next track"));
    view.click(label("Play"));
    EXPECT_EQ(skips, 0);
    EXPECT_EQ(plays, 1);
    EXPECT_FALSE(view.find(text("Not playing")));
}

// Hosts a focusable button together with the popover focus view. The focus value starts out as
// "Open Home", as if the button had already taken the focus on opening, so each test only has to
// see whether it is cleared.
struct PopoverFocusFixture : ::testing::Test {
    // Declared before the simulated machine, which is constructed with it; members are destroyed
    // in reverse order, so the loop also outlives the machine.
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    std::shared_ptr<std::optional<std::string>> focused = std::make_shared<std::optional<std::string>>("Open Home");

    std::unique_ptr<LaidOutView> detail(bool openedWithKeyboard, const std::shared_ptr<platform::Panel>& panel) {
        // The binding's closures hold their own reference to the shared value, so they read and
        // write the same focus that the tests inspect through the fixture.
        auto f = focused;
        const ui::Binding<std::optional<std::string>> binding([f] { return *f; }, [f](std::optional<std::string> v) { *f = std::move(v); });
        ui::View content = ui::ZStack({ EdgeDockDetailButton { "house", "Open Home", PlatformColor::rgb(0, 0.5, 1), nullptr },
                                        EdgeDockPopoverFocus { openedWithKeyboard } })
                               .environment<EdgeDockDetailFocusKey>(binding);
        auto view = std::make_unique<LaidOutView>(content, ui::ProposedSize {}, ui::Environment {}, nullptr, &loop.main());
        // The panel is attached only after the view exists, and the update then lets the focus
        // view notice it. The focus itself is cleared in a later turn of the loop, so callers have
        // to run the loop before checking.
        view->root().setHostPanel(panel);
        view->root().update();
        return view;
    }
};

TEST_F(PopoverFocusFixture, OpenedWithThePointerNoControlKeepsTheFocusAfterOneTurn) {
    std::shared_ptr<platform::Panel> panel = sim.panels.makePanel({});
    // The view has to be kept in a variable until the loop has run: a focus view that is gone
    // before its turn clears nothing.
    auto view = detail(false, panel);
    loop.runUntilIdle();
    EXPECT_EQ(*focused, std::nullopt);
}

TEST_F(PopoverFocusFixture, OpenedFromTheKeyboardTheFocusStays) {
    std::shared_ptr<platform::Panel> panel = sim.panels.makePanel({});
    auto view = detail(true, panel);
    loop.runUntilIdle();
    EXPECT_EQ(*focused, "Open Home");
}

// The clearing is queued for a later turn, and by then the view may have moved or been destroyed.
// Both cases are run here by calling the hop directly with a counter in place of the real
// clearing.
TEST_F(PopoverFocusFixture, AViewThatLeftItsPanelBeforeTheTurnChangesNothing) {
    std::shared_ptr<platform::Panel> panel = sim.panels.makePanel({});
    auto view = EdgeDockPopoverFocus::FocusView::movedToWindow;  // the hop itself, without a root
    auto focusView = std::make_shared<EdgeDockPopoverFocus::FocusView>(true);
    int clears = 0;
    view(focusView, panel, &loop.main(), [&] { ++clears; });
    std::shared_ptr<platform::Panel> other = sim.panels.makePanel({});
    // This second move passes neither a loop nor a clearing callback, so only the turn queued by
    // the first move can raise the counter.
    view(focusView, other, nullptr, nullptr);  // moved into another panel before the turn
    loop.runUntilIdle();
    EXPECT_EQ(clears, 0) << "the first panel is left alone";

    view(focusView, panel, &loop.main(), [&] { ++clears; });
    // Drops the only reference the test holds, so the queued turn must not keep the view alive or
    // act without it.
    focusView.reset();  // closed before the turn
    loop.runUntilIdle();
    EXPECT_EQ(clears, 0);
}

}
}
