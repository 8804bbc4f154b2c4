// The widget samples: their entries, catalog and showcase rows, the arithmetic each sample lays out by, the
// texts they format from the sample moment, and that a sample takes no input and says nothing.
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Glances/GlanceWidgetDemo.hpp"
#include "Tarnwick/Glances/GlanceWidgetDemoSamples.hpp"
#include "Tarnwick/Glances/MonthGrid.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Platform/Sim/RecordingCanvas.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"

namespace tarnwick {
namespace {

using Entry = GlanceWidgetDemoEntry;
using Face = GlanceWidgetDemoEntry::Face;
using M = GlanceModule;
using ui::testing::LaidOutView;

// Keeps the order and the repeats of the given list, so an EXPECT_EQ against the result checks the
// sequence as well as the module, span and face of each entry.
std::vector<Entry> entries(const std::vector<std::tuple<M, int, Face>>& list) {
    std::vector<Entry> out;
    for (const auto& [m, s, f] : list) out.push_back({ m, s, f });
    return out;
}
// Short so that the long expected tables below stay readable; the other two faces are spelled out
// where they matter.
constexpr Face S = Face::standard;

TEST(WidgetSampleEntries, TileSizesFollowTheSpanCode) {
    // Widths are columns of 150 points with 12-point gaps: 2 × 150 + 12 = 312, 3 × 150 + 2 × 12 =
    // 474, 4 × 150 + 3 × 12 = 636. Codes 0 and −4 fall back to one column, and 4, 5 and 99 to
    // three, so an unlisted code still gives a usable size. Codes 8, 12 and 22 are two rows high,
    // 2 × 150 + 12 = 312.
    const std::pair<int, Size> cases[] = {
        { 1, { 150, 150 } }, { 0, { 150, 150 } }, { -4, { 150, 150 } }, { 2, { 312, 150 } }, { 3, { 474, 150 } },  { 4, { 474, 150 } },
        { 5, { 474, 150 } }, { 99, { 474, 150 } }, { 8, { 636, 312 } }, { 12, { 150, 312 } }, { 22, { 312, 312 } },
    };
    for (const auto& [span, size] : cases) EXPECT_EQ(glanceTileSize(span), size) << span;
}

TEST(WidgetSampleEntries, TheCatalogListsTwentyNineSamplesInOrder) {
    // The order is part of the contract: the standard faces come first, and the month and
    // running-timer faces follow at the end. A new sample has to be added here at the same place
    // as in the catalog.
    const auto expected = entries({
        { M::clock, 1, S }, { M::clock, 2, S }, { M::weather, 1, S }, { M::weather, 2, S }, { M::weather, 3, S }, { M::today, 1, S },
        { M::today, 2, S }, { M::vitals, 1, S }, { M::vitals, 2, S }, { M::nowPlaying, 1, S }, { M::nowPlaying, 2, S }, { M::nowPlaying, 3, S },
        { M::battery, 1, S }, { M::battery, 2, S }, { M::timer, 1, S }, { M::timer, 2, S }, { M::volume, 1, S }, { M::brightness, 1, S },
        { M::shortcuts, 1, S }, { M::shortcuts, 2, S }, { M::clipboard, 1, S }, { M::clipboard, 2, S }, { M::clipboard, 3, S },
        { M::reminders, 1, S }, { M::reminders, 2, S }, { M::reminders, 3, S }, { M::today, 1, Face::calendarMonth },
        { M::timer, 1, Face::runningTimer }, { M::timer, 2, Face::runningTimer },
    });
    EXPECT_EQ(Entry::catalog(), expected);
    // Both calls must return the same object. The set built in
    // EqualityAndHashingCoverModuleSpanAndFace takes begin() from one call and end() from another,
    // which is a valid range only if they belong to one list.
    EXPECT_EQ(&Entry::catalog(), &Entry::catalog());
}

TEST(WidgetSampleEntries, ShowcaseRowsInterleaveNarrowAndWideSamples) {
    // Seven modules run through four passes, 28 entries. Even positions ask for a narrow sample
    // and odd ones for a wide one; as seven is odd, clock stands at position 0 as span 1 and at
    // position 7 as span 2. Volume has one form and repeats it at odd positions too. A module with
    // two samples of a kind alternates between them, such as weather with span 2 at position 1 and
    // span 3 at position 15.
    const auto row1 = entries({
        { M::clock, 1, S }, { M::weather, 2, S }, { M::battery, 1, S }, { M::shortcuts, 2, S }, { M::volume, 1, S }, { M::clipboard, 2, S },
        { M::today, 1, S }, { M::clock, 2, S }, { M::weather, 1, S }, { M::battery, 2, S }, { M::shortcuts, 1, S }, { M::volume, 1, S },
        { M::clipboard, 1, S }, { M::today, 2, S }, { M::clock, 1, S }, { M::weather, 3, S }, { M::battery, 1, S }, { M::shortcuts, 2, S },
        { M::volume, 1, S }, { M::clipboard, 3, S }, { M::today, 1, Face::calendarMonth }, { M::clock, 2, S }, { M::weather, 1, S },
        { M::battery, 2, S }, { M::shortcuts, 1, S }, { M::volume, 1, S }, { M::clipboard, 1, S }, { M::today, 2, S },
    });
    // The same rule with five modules gives 20 entries. The wide timer is standard at position 1
    // and running at position 11; the narrow one is standard at position 6 and running at position
    // 16.
    const auto row2 = entries({
        { M::vitals, 1, S }, { M::timer, 2, S }, { M::brightness, 1, S }, { M::reminders, 2, S }, { M::nowPlaying, 1, S },
        { M::vitals, 2, S }, { M::timer, 1, S }, { M::brightness, 1, S }, { M::reminders, 1, S }, { M::nowPlaying, 2, S },
        { M::vitals, 1, S }, { M::timer, 2, Face::runningTimer }, { M::brightness, 1, S }, { M::reminders, 3, S }, { M::nowPlaying, 1, S },
        { M::vitals, 2, S }, { M::timer, 1, Face::runningTimer }, { M::brightness, 1, S }, { M::reminders, 1, S }, { M::nowPlaying, 3, S },
    });
    // An assertion rather than an expectation, because the next two lines index into the rows.
    ASSERT_EQ(Entry::showcaseRows().size(), 2u);
    EXPECT_EQ(Entry::showcaseRows()[0], row1);
    EXPECT_EQ(Entry::showcaseRows()[1], row2);
    // No modules give no entries, so a caller need not check for an empty list first.
    EXPECT_TRUE(Entry::showcaseRow({}).empty());
    // An even count turns the modules round once a pass: n × n entries.
    const auto even = Entry::showcaseRow({ M::clock, M::volume });
    // With two modules, position and module would keep the same parity in each pass, and clock
    // would stay narrow for good. Turning the order gives clock, volume and then volume, clock, so
    // clock reaches the odd position 3 and shows its span 2.
    EXPECT_EQ(even, entries({ { M::clock, 1, S }, { M::volume, 1, S }, { M::volume, 1, S }, { M::clock, 2, S } }));
}

TEST(WidgetSampleEntries, EqualityAndHashingCoverModuleSpanAndFace) {
    const Entry a { M::clock, 1, S };
    EXPECT_EQ(a, (Entry { M::clock, 1, S }));
    // Equal entries must hash alike, or an unordered_set would hold the same sample twice.
    EXPECT_EQ(a.hash(), (Entry { M::clock, 1, S }).hash());
    // These differ in the face alone, so an equality that left the face out would fail here.
    EXPECT_NE((Entry { M::timer, 1, S }), (Entry { M::timer, 1, Face::runningTimer }));
    std::unordered_set<Entry> all(Entry::catalog().begin(), Entry::catalog().end());
    // The set drops duplicates, so equal sizes mean that no sample appears twice in the catalog.
    EXPECT_EQ(all.size(), Entry::catalog().size());
    // The raw names convert both ways, and an unknown name gives no face instead of falling back
    // to the standard one.
    EXPECT_EQ(fromRaw<Face>("calendarMonth"), Face::calendarMonth);
    EXPECT_EQ(toRaw(Face::runningTimer), "runningTimer");
    EXPECT_FALSE(fromRaw<Face>("month"));
}

// The samples.

ui::Environment sampleEnv(ui::ColorScheme scheme = ui::ColorScheme::dark, double f = 1, std::string locale = "en_US") {
    // The layout factor is f and the display scale is fixed at 2. Scheme and locale are set
    // explicitly, so the colors and texts the tests expect do not depend on the machine they run
    // on.
    return ui::Environment {}
        .with<IslandLayoutScaleKey>({ f, 2 })
        .with<ui::ColorSchemeKey>(scheme)
        .with<ui::LocaleKey>(std::move(locale));
}

std::unique_ptr<LaidOutView> laidOut(const Entry& e, ui::Environment env = sampleEnv()) {
    // The tile size is in unscaled points and the frame in scaled ones. The factor is read back
    // from the same environment the sample gets, so the two agree: span 1 at factor 2 is laid out
    // in 300 × 300.
    const Size tile = glanceTileSize(e.span);
    const double f = env.get<IslandLayoutScaleKey>().factor;
    return std::make_unique<LaidOutView>(ui::View(GlanceWidgetDemoView { e.module, e.span, e.face }).frame(ui::size(tile.width * f, tile.height * f)),
                                         ui::ProposedSize {}, env);
}

TEST(WidgetSamples, NoSampleTakesAClickOrShowsAnAccessibilityElement) {
    // A copy, because the samples below are not in the catalog and are added for this test alone.
    std::vector<Entry> all = Entry::catalog();
    all.push_back({ M::homeKit, 1, S });
    all.push_back({ M::homeKit, 3, S });
    all.push_back({ M::nextMeeting, 2, S });
    for (const auto& e : all) {
        const auto view = laidOut(e);
        const Size size = view->size();
        // The centre and three points near the edges, so that a control in a corner or along the
        // bottom is found as well as one that fills the tile.
        for (const Point p : { Point { size.width / 2, size.height / 2 }, Point { 20, 20 }, Point { size.width - 20, 20 }, Point { 20, size.height - 10 } })
            EXPECT_FALSE(view->hitTest(p)) << toRaw(e.module) << " " << e.span << " at " << p.x << "," << p.y;
        // The root may have neither children nor a label of its own; either would let a screen
        // reader announce the sample.
        const auto tree = ui::accessibilityTree(view->root());
        EXPECT_TRUE(tree.children.empty() && tree.label.empty()) << toRaw(e.module) << " " << e.span << "\n" << tree.description();
    }
}

TEST(WidgetSamples, TeamsAndRemoteStayBlankAndNextMeetingShowsItsPlaceholder) {
    for (const M m : { M::teams, M::tvRemote })
        for (const int span : { 1, 2, 3 }) {
            const auto view = laidOut({ m, span, S });
            // Blank is checked on the recorded drawing commands, so even an empty-looking
            // background would count as a failure.
            EXPECT_TRUE(view->record().commands().empty()) << toRaw(m) << " " << span;
        }
    // Each face is tried because the placeholder must not depend on it.
    for (const Face face : { S, Face::calendarMonth, Face::runningTimer })
        for (const int span : { 1, 2 }) {
            const auto view = laidOut({ M::nextMeeting, span, face });
            EXPECT_TRUE(view->find(ui::testing::symbol("video.fill")));
            EXPECT_TRUE(view->find(ui::testing::text("Next Meeting")));
        }
}

TEST(WidgetSamples, TheFaceMattersOnlyForTodayAndTheTimer) {
    // The month name tells the two narrow today forms apart: the calendar face has it and the
    // standard face does not.
    EXPECT_TRUE(laidOut({ M::today, 1, Face::calendarMonth })->find(ui::testing::text("SEPTEMBER")));
    EXPECT_FALSE(laidOut({ M::today, 1, S })->find(ui::testing::text("SEPTEMBER")));
    EXPECT_TRUE(laidOut({ M::timer, 1, Face::runningTimer })->find(ui::testing::text("18:42")));
    EXPECT_TRUE(laidOut({ M::timer, 1, S })->find(ui::testing::text("TIMER")));
    // Both set: the wide today form, agenda and month.
    const auto wide = laidOut({ M::today, 2, Face::calendarMonth });
    EXPECT_TRUE(wide->find(ui::testing::text("3 EVENTS")));
    EXPECT_TRUE(wide->find(ui::testing::text("SEPTEMBER")));
    // A clock given the timer's face still draws its standard form. Its text is the time left in
    // the day: from 9:41 to midnight is 14 hours 19 minutes.
    EXPECT_TRUE(laidOut({ M::clock, 1, Face::runningTimer })->find(ui::testing::text("14H 19M LEFT")));
}

TEST(WidgetSamples, NamesOfDaysAndMonthsFollowTheEnvironmentLocale) {
    // September is spelled the same in German and English, so the weekday and the 24-hour range
    // are what prove that the locale reached the formatting.
    const auto german = laidOut({ M::today, 2, S }, sampleEnv(ui::ColorScheme::dark, 1, "de_DE"));
    EXPECT_TRUE(german->find(ui::testing::text("DIENSTAG")));
    EXPECT_TRUE(german->find(ui::testing::text("SEPTEMBER")));
    EXPECT_TRUE(german->find(ui::testing::text("10:00\u201310:30")));
    const auto us = laidOut({ M::today, 1, S });
    EXPECT_TRUE(us->find(ui::testing::text("TUESDAY")));
    EXPECT_TRUE(us->find(ui::testing::text("22")));
    EXPECT_FALSE(us->find(ui::testing::text("3 EVENTS")));
    EXPECT_TRUE(laidOut({ M::clock, 1, S })->find(ui::testing::text("TUE, SEP 22")));
    EXPECT_TRUE(laidOut({ M::clock, 2, S }, sampleEnv(ui::ColorScheme::dark, 1, "en_GB"))->find(ui::testing::text("00")));
}

TEST(WidgetSamples, OnlyTheBrightnessLabelFollowsTheScheme) {
    // Lays out the one-column sample of a module under a scheme and returns the color its label
    // was resolved to.
    const auto color = [](M m, ui::ColorScheme scheme, const char* label) {
        return laidOut({ m, 1, S }, sampleEnv(scheme))->get(ui::testing::text(label)).color();
    };
    EXPECT_NE(color(M::brightness, ui::ColorScheme::dark, "BRIGHTNESS"), color(M::brightness, ui::ColorScheme::light, "BRIGHTNESS"));
    // The volume label serves as the control: its color must be the same in both schemes.
    EXPECT_EQ(color(M::volume, ui::ColorScheme::dark, "VOLUME"), color(M::volume, ui::ColorScheme::light, "VOLUME"));
}

TEST(WidgetSamples, FormsShowWhatTheirSpanAsks) {
    struct Case {
        Entry entry;
        std::vector<std::string> shown, hidden;
    };
    const Case cases[] = {
        { { M::battery, 1, S }, { "82%", "1H 12M", "CHARGING" }, { "REMAINING" } },
        { { M::battery, 2, S }, { "82%", "CHARGING", "1h 12m", "REMAINING" }, { "1H 12M" } },
        { { M::volume, 1, S }, { "35%", "VOLUME" }, { "BUILT-IN SPEAKERS" } },
        { { M::volume, 2, S }, { "35%", "BUILT-IN SPEAKERS" }, { "VOLUME" } },
        { { M::nowPlaying, 1, S }, { "Golden Hour Drive", "The Islanders" }, { "1:24", "\u22122:31" } },
        { { M::nowPlaying, 2, S }, { "1:24", "\u22122:31" }, {} },
        { { M::vitals, 1, S }, { "28%", "41%", "63%", "CPU", "GPU", "RAM" }, { "NOW", "PEAK" } },
        { { M::vitals, 2, S }, { "NOW", "PEAK", "45%", "56%", "68%" }, {} },
        { { M::weather, 1, S }, { "Cupertino", "72°" }, { "Today", "Wed" } },
        { { M::weather, 2, S }, { "Today", "Wed", "Thu", "Fri", "Sat", "57", "78" }, {} },
        { { M::reminders, 1, S }, { "Buy groceries", "Call Mom", "3 LEFT", "5:00\u202fPM", "6:00\u202fPM" }, { "Water plants", "3 TODAY" } },
        { { M::reminders, 2, S }, { "Water plants", "HOME", "Today", "3 TODAY", "REMINDERS" }, { "LEFT TODAY" } },
        { { M::reminders, 3, S }, { "TODAY", "LEFT TODAY", "2 OF 5 DONE", "3" }, { "3 TODAY" } },
        { { M::clipboard, 1, S }, { "Meet at 6 by the pier", "NOTES \u00b7 2M", "BROWSER \u00b7 9M" }, { "Beach day.heic" } },
        { { M::clipboard, 2, S }, { "Beach day.heic", "PHOTOS" }, { "#3298ED" } },
        { { M::clipboard, 3, S }, { "#3298ED", "VIEWER" }, {} },
        { { M::homeKit, 1, S }, { "LIVING", "72°", "DOOR", "FAN" }, { "Kitchen" } },
        { { M::homeKit, 2, S }, { "Living Room", "Heating", "SET 71°", "Bedroom Fan" }, { "Kitchen", "CURRENT" } },
        { { M::homeKit, 3, S }, { "CURRENT", "HEATING", "71°", "Front Door", "Kitchen" }, { "Heating" } },
        { { M::shortcuts, 1, S }, {}, { "SHORTCUTS" } },
        { { M::shortcuts, 2, S }, { "SHORTCUTS" }, {} },
        { { M::timer, 2, Face::runningTimer }, { "REMAINING \u00b7 ENDS 9:59\u202fAM", "25m", "1m" }, { "TIMER" } },
    };
    for (const auto& c : cases) {
        const auto view = laidOut(c.entry);
        for (const auto& t : c.shown) EXPECT_TRUE(view->find(ui::testing::text(t))) << toRaw(c.entry.module) << " " << c.entry.span << " lacks " << t;
        for (const auto& t : c.hidden) EXPECT_FALSE(view->find(ui::testing::text(t))) << toRaw(c.entry.module) << " " << c.entry.span << " shows " << t;
    }
    // Only the photo of the span-2 clipboard has a visual; the 1-minute segment of the running timer no divider.
    EXPECT_TRUE(laidOut({ M::clipboard, 2, S })->find(ui::testing::symbol("sun.horizon.fill")));
    // How many shortcuts appear depends on the span: with twelve of them the layout shows ten at
    // span 2 and twelve at span 3, as ShortcutsGridFitsTheTile checks.
    EXPECT_FALSE(laidOut({ M::shortcuts, 2, S })->find(ui::testing::symbol("lightbulb.fill")));
    EXPECT_TRUE(laidOut({ M::shortcuts, 3, S })->find(ui::testing::symbol("leaf.fill")));
}

TEST(WidgetSamples, LevelPercentagesRoundHalvesAwayFromZero) {
    // The deciding case is 0.125: it is exact in binary, so 12.5 is a true half and must become
    // 13, where rounding to even would give 12.
    const std::pair<double, const char*> cases[] = { { 0.35, "35%" }, { 0.7, "70%" }, { 0.125, "13%" }, { 0, "0%" }, { 1, "100%" } };
    for (const auto& [v, text] : cases) EXPECT_EQ(DemoLevel::percentText(v), text) << v;
}

TEST(WidgetSamples, WeatherColumnAndRangeBars) {
    // The padding takes 28 points off the tile first. Alone, the column gets the rest, 150 − 28 =
    // 122; beside the day list it gets 43 percent, at most 150, since 0.43 × 446 = 191.78 at width
    // 474. A tile narrower than its padding gives 0, not a negative width.
    EXPECT_DOUBLE_EQ(DemoWeather::leftColumnWidth(150, false), 122);
    EXPECT_DOUBLE_EQ(DemoWeather::leftColumnWidth(312, true), 0.43 * 284);
    EXPECT_DOUBLE_EQ(DemoWeather::leftColumnWidth(474, true), 150);
    EXPECT_DOUBLE_EQ(DemoWeather::leftColumnWidth(20, false), 0);
    struct Case {
        double low, high, x, width;
    };
    // The expected bars place 54 at the start of the track and 78 at its end, 24 degrees over 100
    // points. For 57 to 78 that is x = 3 / 24 × 100 = 12.5 and width = 21 / 24 × 100 = 87.5. For
    // 85 to 88 the width is 12.5, and x is brought back from 129.17 to 100 − 12.5 = 87.5.
    const Case cases[] = {
        { 57, 78, 12.5, 87.5 }, { 56, 74, 100.0 / 12, 75 }, { 54, 69, 0, 62.5 }, { 55, 75, 100.0 / 24, 250.0 / 3 },
        { 60, 60, 25, 3 },      // an empty range still shows 3 points
        { 40, 90, -58.33333333333333, 100 },  // wider than the scale: the whole track, from before its start
        { 85, 88, 87.5, 12.5 },  // pushed back inside
    };
    for (const auto& c : cases) {
        const auto bar = DemoWeather::rangeBar(c.low, c.high, 100);
        EXPECT_NEAR(bar.x, c.x, 1e-9) << c.low << "–" << c.high;
        EXPECT_NEAR(bar.width, c.width, 1e-9) << c.low << "–" << c.high;
    }
    // The fraction is cut off, not rounded: 57.9 gives 57, and −0.5 gives 0 without a minus sign.
    // A value that is not a number gives an empty text.
    EXPECT_EQ(DemoWeather::temperatureText(57.9), "57");
    EXPECT_EQ(DemoWeather::temperatureText(-0.5), "0");
    EXPECT_EQ(DemoWeather::temperatureText(std::nan("")), "");
    // In a 312-point tile the day list starts after the 122.12-point column and the 1-point gap.
    const auto view = laidOut({ M::weather, 2, S });
    EXPECT_NEAR(view->frameOf(ui::testing::text("Today")).minX(), 14 + 0.43 * 284 + 1, 1e-9);
}

TEST(WidgetSamples, HomeDashboardWidthsAndWashes) {
    struct Case {
        double width, thermostat, tiles;
    };
    // After 28 points of padding the thermostat takes 18 percent, kept between 76 and 108, and the
    // tiles get what is left after a further 64. At 500: 0.18 × 472 = 84.96, and 472 − 84.96 − 64
    // = 323.04. At 300 the share of 48.96 is raised to 76; at 800 the share of 138.96 is cut to
    // 108.
    for (const auto& c : { Case { 500, 84.96, 323.04 }, Case { 300, 76, 272 - 76 - 64 }, Case { 800, 108, 772 - 108 - 64 } }) {
        const auto d = DemoHome::dashboard(c.width - 28);
        EXPECT_NEAR(d.thermostat, c.thermostat, 1e-9) << c.width;
        EXPECT_NEAR(d.tiles, c.tiles, 1e-9) << c.width;
    }
    const DemoHome::Accessory fan { "Bedroom Fan", "FAN", "fan.fill", "OFF", std::nullopt, false, std::nullopt };
    const DemoHome::Accessory light { "Kitchen", "KITCHEN", "lightbulb.fill", "60%", glanceOrange, false, 0.6 };
    const auto dark = ui::ColorScheme::dark;
    // The light has a tint and gets the strongest wash, 0.18. The fan has none, and of the three
    // calls for it just the one with true and 2 reaches 0.08; the others give 0.06.
    EXPECT_NEAR(DemoHome::baseWash(light, true, 2, dark).rgba.alpha, 0.18, 1e-9);
    EXPECT_NEAR(DemoHome::baseWash(fan, true, 2, dark).rgba.alpha, 0.08, 1e-9);
    EXPECT_NEAR(DemoHome::baseWash(fan, true, 1, dark).rgba.alpha, 0.06, 1e-9);
    EXPECT_NEAR(DemoHome::baseWash(fan, false, 3, dark).rgba.alpha, 0.06, 1e-9);
}

TEST(WidgetSamples, ClipboardLeftWidthAndListsReadByPosition) {
    // A 24 percent share of the width inside the padding, kept between 88 and 150: 0.24 × 284 =
    // 68.16 is raised to 88, 0.24 × 446 = 107.04 stands, and 0.24 × 672 = 161.28 is cut to 150.
    EXPECT_DOUBLE_EQ(DemoClipboard::leftWidth(312), 88);
    EXPECT_NEAR(DemoClipboard::leftWidth(474), 107.04, 1e-9);
    EXPECT_DOUBLE_EQ(DemoClipboard::leftWidth(700), 150);
    const std::vector<std::string> two { "a", "b" };
    EXPECT_EQ(demoItem(two, 1), "b");
    // Reading past the end gives an empty text, which is what lets the samples below be built from
    // lists shorter than their rows.
    EXPECT_EQ(demoItem(two, 2), "");
    // Short lists draw empty texts where a position is missing.
    LaidOutView view(ui::View(DemoClipboard { 3, { "one" }, {}, {}, {} }).frame(ui::size(474, 150)), {}, sampleEnv());
    EXPECT_TRUE(view.find(ui::testing::text("one")));
    LaidOutView reminders(ui::View(DemoReminders { 2, { "only" } }).frame(ui::size(312, 150)), {}, sampleEnv());
    EXPECT_TRUE(reminders.find(ui::testing::text("only")));
}

TEST(WidgetSamples, ShortcutsGridFitsTheTile) {
    struct Case {
        double width, height;
        int span, count, columns, shown, rows;
        double side;
    };
    // Columns and tile side follow from the space inside 28 points of padding with 9-point gaps.
    // At 100 × 100 the side is (72 − 9) / 2 = 31.5; at 185.5 wide three columns give (157.5 − 18)
    // / 3 = 46.5. Two rows hold at most twice the columns, and no more than the count: seven
    // columns could hold 14 but show 12. A count of 0 still reports one column and one row, with
    // nothing shown.
    const Case cases[] = {
        { 150, 150, 1, 12, 2, 4, 2, 54 },   { 312, 150, 2, 12, 5, 10, 2, 47.5 }, { 474, 150, 3, 12, 7, 12, 2, 47.5 },
        { 185.5, 150, 1, 12, 3, 6, 2, 46.5 }, { 100, 100, 1, 12, 2, 4, 2, 31.5 }, { 150, 150, 1, 0, 1, 0, 1, 54 },
    };
    for (const auto& c : cases) {
        const auto l = DemoShortcuts::layout(c.width, c.height, c.span, c.count);
        EXPECT_EQ(l.columns, c.columns) << c.width;
        EXPECT_EQ(l.shown, c.shown) << c.width;
        EXPECT_EQ(l.rows, c.rows) << c.width;
        EXPECT_DOUBLE_EQ(l.side, c.side) << c.width;
    }
    // Two tiles of 47.5 and one gap of 9 make 104.
    EXPECT_DOUBLE_EQ(DemoShortcuts::layout(312, 150, 2, 12).gridHeight, 104);
    // At factor 2 the tiles are 108 points, their symbols 43.2.
    const auto view = laidOut({ M::shortcuts, 1, S }, sampleEnv(ui::ColorScheme::dark, 2));
    // A side of 54 doubles to 108, and the symbol is 40 percent of it: 0.4 × 108 = 43.2.
    EXPECT_NEAR(view->get(ui::testing::symbol("house.fill")).font()->size, 43.2, 1e-9);
}

TEST(WidgetSamples, VitalsHistoriesAreReadByPosition) {
    // The last value of the first history is the 28 percent that the vitals sample shows as its
    // current reading.
    EXPECT_EQ(DemoVitals::history(0).back(), 0.28);
    EXPECT_EQ(DemoVitals::history(2).size(), 15u);
    // A position past the last history gives an empty list.
    EXPECT_TRUE(DemoVitals::history(3).empty());
}

// The fills drawn in exactly `color`, as the recording canvas saw them (points, the tile at the origin).
std::vector<Rect> fillsIn(const LaidOutView& view, const ui::Color& color) {
    std::vector<Rect> out;
    const auto canvas = view.record();
    // Fills painted with something other than a plain color, such as a gradient, are skipped. The
    // comparison is exact and includes the alpha, so a test has to ask for a color with the
    // opacity it was drawn at.
    for (const auto* c : canvas.commands(platform::sim::RecordingCanvas::Kind::fill))
        if (c->paint && std::holds_alternative<platform::Color>(*c->paint) && std::get<platform::Color>(*c->paint) == color.rgba)
            out.push_back(c->bounds);
    return out;
}

TEST(WidgetSamples, VitalsBarsRiseToTheirValues) {
    const auto narrow = laidOut({ M::vitals, 1, S }, sampleEnv(ui::ColorScheme::light));
    // The heights are shares of a 74-point bar: 0.28 × 74 = 20.72, 0.41 × 74 = 30.34 and 0.63 × 74
    // = 46.62, matching the 28, 41 and 63 percent shown as text.
    const std::pair<ui::Color, double> bars[] = { { glanceBlue, 20.72 }, { glanceCyan, 30.34 }, { glanceOrange, 46.62 } };
    for (const auto& [tint, height] : bars) {
        const auto fills = fillsIn(*narrow, tint);
        // Must stop the test on failure, because the following lines read the first fill.
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_NEAR(fills[0].size.height, height, 1e-6);
        EXPECT_NEAR(fills[0].size.width, 22, 1e-6);
    }
    // Wide: fifteen history bars a row, every one at least a point high.
    const auto wide = laidOut({ M::vitals, 2, S });
    for (const auto& tint : { glanceBlue, glanceCyan, glanceOrange }) {
        const auto fills = fillsIn(*wide, tint);
        // One bar for each of the fifteen values in a history.
        EXPECT_EQ(fills.size(), 15u);
        for (const Rect& r : fills) EXPECT_GE(r.size.height, 1);
    }
}

TEST(WidgetSamples, WideBatteryFillEndsAtEightyTwoPercentWithItsEdgeLine) {
    const auto view = laidOut({ M::battery, 2, S });
    const auto edges = fillsIn(*view, batteryGreens(ui::ColorScheme::dark)[1].opacity(0.7));
    ASSERT_EQ(edges.size(), 1u);
    // The charge ends at 0.82 × 312 = 255.84, and the 2-point line is centred on that edge, so it
    // starts 1 point earlier, at 254.84.
    EXPECT_NEAR(edges[0].minX(), 254.84, 1e-6);
    EXPECT_NEAR(edges[0].size.width, 2, 1e-6);
    // Nine white ticks and one faint one, centred in tenths of the 280 points between the paddings.
    const auto ticks = fillsIn(*view, ui::Color::white.opacity(0.5));
    ASSERT_EQ(ticks.size(), 9u);
    // Tenths of 280 are 28 wide and begin 16 points in, so the first centre is 16 + 14 = 30 and
    // the ninth 30 + 8 × 28 = 254, still left of the charge's end at 255.84. The tenth would be at
    // 282, beyond it. Adding 0.5 turns the left edge of a 1-point tick into its centre.
    EXPECT_NEAR(ticks[0].minX() + 0.5, 30, 1e-6);
    EXPECT_NEAR(ticks[8].minX() + 0.5, 254, 1e-6);
}

TEST(WidgetSamples, TheTodaySampleSizesItsMonthGridFromTheSampleMonth) {
    // September 2026 takes five rows whether the week starts on Sunday or Monday.
    const Date sample = demoSampleDate(Calendar::gregorian("UTC", "en_US"));
    // The month has 30 days and starts on a Tuesday: two leading blanks make 32 cells in a Sunday
    // week and one makes 31 in a Monday week. Both need five rows.
    EXPECT_EQ(monthGridWeeks(sample, Calendar::gregorian("UTC", "en_US")).size(), 5u);
    EXPECT_EQ(monthGridWeeks(sample, Calendar::gregorian("UTC", "en_GB")).size(), 5u);
    struct Case {
        double height, cell, dayFont;
    };
    // The month-only and the wide forms.
    for (const auto& c : { Case { 108, 18.6, 10.648 }, Case { 106, 18.2, 10.376 } }) {
        // Fifteen points of the height are kept back from the rows: (108 − 15) / 5 = 18.6 and (106
        // − 15) / 5 = 18.2. The base size is 0.68 of a row and the day font 2 less: 0.68 × 18.6 −
        // 2 = 10.648.
        const auto m = MonthGrid::metrics(c.height, 5);
        EXPECT_NEAR(m.rowHeight, c.cell, 1e-9) << c.height;
        EXPECT_NEAR(m.baseSize - 2, c.dayFont, 1e-9) << c.height;
    }
}

TEST(WidgetSamples, TextsFormattedFromTheSampleMoment) {
    const auto utc = Calendar::gregorian("UTC", "en_US");
    const Date sample = demoSampleDate(utc);
    // The other expected texts derive from this moment, so changing it means updating them as
    // well.
    EXPECT_EQ(utc.components(sample), (DateComponents { 2026, 9, 22, 9, 41, 0 }));
    // Two calls agree, so the sample is a fixed moment and not the current time.
    EXPECT_EQ(demoSampleDate(), demoSampleDate());
    struct Case {
        const char* locale;
        const char* time;
        const char* range;
        const char* ends;
        const char* due;
    };
    const Case cases[] = {
        { "en_US", "9:41\u202fAM", "10:00\u202fAM\u201310:30\u202fAM", "ENDS 9:59\u202fAM", "5:00\u202fPM" },
        { "en_GB", "09:41", "10:00\u201310:30", "ENDS 09:59", "17:00" },
        { "de_DE", "09:41", "10:00\u201310:30", "ENDS 09:59", "17:00" },
    };
    // The zone is passed as UTC throughout, so the results do not shift with the machine's own
    // zone. The timer's end is the moment plus the 18:42 it has left, 9:59:42, shown without
    // seconds.
    for (const auto& c : cases) {
        EXPECT_EQ(demoTimeText(sample, c.locale, "UTC"), c.time) << c.locale;
        EXPECT_EQ(DemoToday::timeRangeText(sample, utc, c.locale), c.range) << c.locale;
        EXPECT_EQ(DemoTimer::endTimeText(sample, c.locale, "UTC"), c.ends) << c.locale;
        EXPECT_EQ(DemoReminders::dueText(0, sample, utc, c.locale), c.due) << c.locale;
        // The third reminder has no clock time; its text is the same English word in each of these
        // locales.
        EXPECT_EQ(DemoReminders::dueText(2, sample, utc, c.locale), "Today");
    }
}

TEST(WidgetSamples, HairlinesAtThreeFactors) {
    struct Case {
        double width, factor, displayScale, expected;
    };
    // At factor 1 the width is kept as given, even at 0.8. Otherwise it is scaled and rounded to
    // whole pixels, at least one: 1.5 × 1.25 × 2 = 3.75 pixels becomes 4, which is 2 points at
    // display scale 2, and 0.5 × 0.75 × 1 = 0.375 becomes one pixel, 1 point.
    const Case cases[] = {
        { 0.5, 1, 2, 0.5 }, { 0.5, 1.25, 2, 0.5 }, { 0.5, 0.75, 1, 1 },  // the artwork edge
        { 0.8, 1, 2, 0.8 }, { 0.8, 1.25, 2, 1 },   { 0.8, 0.75, 1, 1 },  // the timer chips
        { 1.5, 1, 2, 1.5 }, { 1.5, 1.25, 2, 2 },   { 1.5, 0.75, 1, 1 },  // the reminder rings
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(glanceHairline(c.width, { c.factor, c.displayScale }), c.expected) << c.width << " at " << c.factor;
}

}
}
