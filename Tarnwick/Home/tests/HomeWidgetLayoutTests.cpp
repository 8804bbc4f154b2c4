/*
 * Checks the Home widget's decisions as plain function calls, with no running service, drawn view
 * or event loop. The tests go from what is shown at all (a card or content), through tile sizes
 * for the span 2, wide and dashboard layouts, to colours, labels and the choice of accessories.
 * Most of them walk a table of named cases, and the name is streamed into the failure message, so
 * one bad row doesn't stop the rest. Expected sizes are written as sums of paddings, gaps and
 * floors; a changed constant in the layout code has to be followed through those sums.
 */
#include <gtest/gtest.h>

#include "Tarnwick/Home/HomeWidgetLayout.hpp"

namespace tarnwick {
namespace {

using namespace homewidget;
using State = HomeGlanceService::State;
using Access = HomeBridgeMessage::Access;
using Action = StateCard::Action;

// cardFor returns a card when something must stand in for the content, and nullopt when the
// content itself is to be drawn. The link state alone doesn't decide: an unresponsive helper gives
// its card only without a snapshot, while restricted access gives a card even with one.
TEST(HomeWidgetCards, TheLinkStateAndAccessChooseTheCard) {
    HomeAccessorySnapshot lamp;
    lamp.id = "l";
    const HomeSnapshot withLamp { "Flat", { lamp }, {}, {} };
    // Scenes without accessories, so that the "scenes are content" row proves that either list is
    // enough to suppress the empty-home card.
    const HomeSnapshot onlyScenes { "Flat", {}, { { "s", "Evening", {} } }, {} };
    // An empty home name falls back to the title "Home"; the last row of the table repeats the
    // case with a name to show that it's kept.
    const HomeSnapshot empty { "", {}, {}, {} };
    const StateCard connecting { "Home", "Connecting\u2026", {}, Action::none };
    struct Case { const char* name; State state; std::optional<Access> access; std::optional<HomeSnapshot> home; std::optional<StateCard> card; };
    const std::vector<Case> cases {
        { "idle", State::idle, {}, {}, connecting },
        { "connecting", State::connecting, Access::authorized, {}, connecting },
        { "helper missing", State::helperMissing, {}, {}, StateCard { "Home helper not found", "Build the TarnwickHome helper once", {}, Action::none } },
        { "unresponsive", State::unresponsive, {}, {}, StateCard { "Home helper isn't answering", "Click to restart it", {}, Action::retryBridge } },
        { "unresponsive with a stale home shows it", State::unresponsive, {}, withLamp, std::nullopt },
        { "authorized, no snapshot yet", State::connected, Access::authorized, {}, StateCard { "Home", "Loading accessories\u2026", {}, Action::none } },
        { "restricted hides the snapshot", State::connected, Access::restricted, withLamp, StateCard { "Home", "Home access needed", "Open Settings", Action::openPrivacySettings } },
        { "undetermined", State::connected, Access::undetermined, {}, StateCard { "Home", "Waiting for Home access", "Approve the system prompt", Action::none } },
        { "no access yet", State::connected, {}, {}, StateCard { "Home", "Waiting for Home access", "Approve the system prompt", Action::none } },
        { "scenes are content", State::connected, Access::authorized, onlyScenes, std::nullopt },
        { "an empty home", State::connected, Access::authorized, empty, StateCard { "Home", "No accessories yet", "Open Home", Action::openHomeApp } },
        { "an empty home keeps its name", State::connected, Access::authorized, HomeSnapshot { "Flat", {}, {}, {} }, StateCard { "Flat", "No accessories yet", "Open Home", Action::openHomeApp } },
    };
    for (const auto& c : cases) EXPECT_EQ(cardFor(c.state, c.access, c.home), c.card) << c.name;
}

// Both sizes lose 28 to padding: 300 − 28 = 272 and 120 − 28 = 92. Gaps are 8 wide, so three
// visible columns share 272 − 16 and come to about 85.3 each.
TEST(HomeWidgetLayout, TheSpanTwoRowFillsThreeColumnsAndScrollsToTheRest) {
    // A 300 × 120 placement: 272 wide, tiles 92 high.
    const auto five = spanTwoRow(5, 300, 120);
    EXPECT_EQ(five.columns, 3);
    EXPECT_DOUBLE_EQ(five.tileWidth, (272.0 - 16) / 3);
    EXPECT_DOUBLE_EQ(five.tileHeight, 92);
    // All five tiles count here, with their four gaps of 8: about 458.7, more than the 272
    // visible, hence the scrolling.
    EXPECT_DOUBLE_EQ(five.contentWidth, five.tileWidth * 5 + 32);
    EXPECT_TRUE(five.scrolls);
    const auto one = spanTwoRow(1, 300, 120);
    EXPECT_EQ(one.columns, 1);
    EXPECT_DOUBLE_EQ(one.tileWidth, 272) << "one tile takes the whole width, wider than high at span 2";
    EXPECT_FALSE(one.scrolls);
    const auto three = spanTwoRow(3, 300, 120);
    EXPECT_FALSE(three.scrolls) << "three tiles fill the width exactly";
    // 120 leaves 92, and (92 − 16) / 3 would be about 25.3, so the floor of 64 decides.
    EXPECT_DOUBLE_EQ(spanTwoRow(3, 120, 120).tileWidth, 64) << "never narrower than 64";
    EXPECT_EQ(spanTwoRow(0, 300, 120).contentWidth, 0);
}

// The featured tile takes 18 % of the inner width, held between 76 and 108; the row gets what
// remains after the gaps and, if there are scenes, their column. Row tiles are held between 64 and
// the inner height of 92. With two accessories and no scenes an even share would be (375.04 − 8) /
// 2 = 183.52, so 92 applies.
TEST(HomeWidgetLayout, TheWideLayoutSharesItsWidthAndNeverGoesBelowItsFloors) {
    // The fields after height are expectations: tile is the width of one tile in the row, and
    // sceneHeight is 0 when there are no scenes.
    struct Case { const char* name; int accessories, scenes; double width, height; double featured, rowWidth, sceneHeight; int columns; double tile; };
    const std::vector<Case> cases {
        // w = 472: F = 84.96; R = 472 − 84.96 − 40 − 24.
        { "scenes beside the row", 6, 4, 500, 120, 84.96, 323.04, (92.0 - 8) / 3, 4, std::min((323.04 - 24) / 4, 92.0) },
        // Without scenes: R = w − F − 12; tiles no wider than high.
        { "no scenes", 2, 0, 500, 120, 84.96, 375.04, 0, 2, 92 },
        // w never below 200: F = 76, R = 200 − 76 − 64 = 60.
        { "very narrow", 1, 1, 100, 120, 76, 60, 92, 1, 64 },
        // F is at most 108.
        { "very wide", 3, 1, 1000, 120, 108, 972 - 108 - 64, 92, 3, 92 },
    };
    for (const auto& c : cases) {
        const auto layout = wideLayout(c.accessories, c.scenes, c.width, c.height);
        // The shares come from fractions that binary floating point can't hold exactly, so they
        // are compared within a tolerance rather than for equality.
        EXPECT_NEAR(layout.featuredWidth, c.featured, 1e-9) << c.name;
        EXPECT_NEAR(layout.rowWidth, c.rowWidth, 1e-9) << c.name;
        EXPECT_NEAR(layout.sceneHeight, c.sceneHeight, 1e-9) << c.name;
        EXPECT_EQ(layout.row.columns, c.columns) << c.name;
        EXPECT_NEAR(layout.row.tileWidth, c.tile, 1e-9) << c.name;
    }
}

// When the pointer crosses from one tile to the next, the new tile's enter may be reported before
// the old one's leave. A late leave of "a" must therefore not clear "b"; only the holder's own
// leave empties the hover.
TEST(HomeWidgetHover, LeavingGivesUpOnlyWhatItStillHolds) {
    Hover hover;
    hover.set(true, "a");
    hover.set(true, "b");
    hover.set(false, "a");
    EXPECT_EQ(hover.hoveredID, "b");
    hover.set(false, "b");
    EXPECT_FALSE(hover.hoveredID);
}

TEST(HomeWidgetStyle, TheAccessoryStyleTableAndShortLabels) {
    using Kind = HomeAccessorySnapshot::Kind;
    using Mode = HomeAccessorySnapshot::ClimateMode;
    const auto make = [](Kind kind, std::string name, bool reachable = true) {
        HomeAccessorySnapshot a;
        // The id is copied from the name before the next line moves the name away; swapped, the id
        // would be read from a moved-from string.
        a.id = name;
        a.name = std::move(name);
        a.kind = kind;
        a.isReachable = reachable;
        return a;
    };
    // The formatter cuts the fraction off instead of rounding, so the 19.6 of the hall thermostat
    // is expected as 19°.
    const StyleContext dark { true, true, 2, [](double c) { return std::to_string(int(c)) + "\u00B0"; } };
    const auto primary = colors::primaryInk(true), secondary = colors::secondaryInk(true), tertiary = colors::tertiaryInk(true);
    const auto neutral = primary.withAlpha(0.08);
    auto lamp = make(Kind::light, "Kitchen Ceiling Light");
    lamp.isOn = true;
    auto lock = make(Kind::lock, "Front Door");
    auto garage = make(Kind::garageDoor, "Garage");
    auto hall = make(Kind::thermostat, "Hall");
    // Current and target mode differ on purpose: the expected sky colour can only come from the
    // current mode, cool.
    hall.currentTemperatureC = 19.6;
    hall.currentMode = Mode::cool;
    hall.targetMode = Mode::heat;
    struct Case { const char* name; HomeAccessorySnapshot a; std::optional<std::int64_t> brightness; AccessoryStyle style; std::string label; };
    const auto orange = [](std::string s) { return AccessoryStyle { colors::orange.withAlpha(0.18), colors::orange, std::move(s), colors::orange, colors::orange }; };
    // Copied after the lamp was switched on, so the row shows that being unreachable outranks the
    // on state.
    auto unreachable = lamp;
    unreachable.isReachable = false;
    auto off = lamp;
    off.isOn = std::nullopt;
    // lock and garage themselves keep their state unset and serve as the "lock unknown" and
    // "garage moving" rows; only the copies get a value.
    auto locked = lock, unlocked = lock, open = garage, closed = garage;
    locked.isLocked = true;
    unlocked.isLocked = false;
    open.isOpen = true;
    closed.isOpen = false;
    auto idle = hall;
    idle.currentMode = std::nullopt;
    idle.currentTemperatureC = std::nullopt;
    auto fan = make(Kind::fan, "Ceiling Fan");
    fan.isOn = true;
    auto tv = make(Kind::tv, "");
    tv.isOn = true;
    // Brightness counts only for a light known to be on: 40 reads "40%", 100 or none reads "ON",
    // and an unknown state reads "OFF" in spite of its 40. Labels aren't simply a first or last
    // word: "Kitchen Ceiling Light" gives KITCHEN, "Front Door" gives DOOR.
    const std::vector<Case> cases {
        { "unreachable", unreachable, {}, { primary.withAlpha(0.04), tertiary, "NO RESPONSE", tertiary, {} }, "KITCHEN" },
        { "light on, no brightness", lamp, {}, orange("ON"), "KITCHEN" },
        { "light at 100", lamp, 100, orange("ON"), "KITCHEN" },
        { "light at 40", lamp, 40, orange("40%"), "KITCHEN" },
        { "light at 0", lamp, 0, orange("0%"), "KITCHEN" },
        { "light state unknown", off, 40, { neutral, secondary, "OFF", tertiary, {} }, "KITCHEN" },
        { "fan on", fan, {}, { colors::sky.withAlpha(0.35), colors::sky, "ON", colors::sky, colors::sky }, "FAN" },
        { "tv on, no name", tv, {}, { primary.withAlpha(0.22), primary, "ON", tertiary, {} }, "TV" },
        { "locked", locked, {}, { primary.withAlpha(0.18), primary, "LOCKED", primary, primary }, "DOOR" },
        { "unlocked", unlocked, {}, { colors::red.withAlpha(0.18), colors::red, "UNLOCKED", colors::red, colors::red }, "DOOR" },
        { "lock unknown", lock, {}, { neutral, secondary, "UNKNOWN", tertiary, {} }, "DOOR" },
        { "garage open", open, {}, orange("OPEN"), "GARAGE" },
        { "garage closed", closed, {}, { primary.withAlpha(0.22), primary, "CLOSED", tertiary, {} }, "GARAGE" },
        { "garage moving", garage, {}, { neutral, secondary, "MOVING", tertiary, {} }, "GARAGE" },
        { "cooling follows the current mode", hall, {}, { colors::sky.withAlpha(0.35), colors::sky, "19\u00B0", colors::sky, colors::sky }, "19\u00B0" },
        { "idle thermostat, no reading", idle, {}, { neutral, secondary, "\u2014", tertiary, {} }, "\u2014" },
    };
    for (const auto& c : cases) {
        const auto style = accessoryStyle(c.a, c.brightness, dark);
        EXPECT_EQ(style, c.style) << c.name;
        // The label is built from the state text that accessoryStyle just returned, because a
        // thermostat shows its reading in place of its name.
        EXPECT_EQ(shortLabel(c.a, style.state), c.label) << c.name;
    }
    // A name of blanks counts as no name, and the kind's own name in capitals steps in.
    EXPECT_EQ(shortLabel(make(Kind::powerSwitch, "  "), "OFF"), "POWERSWITCH");
    EXPECT_EQ(shortLabel(make(Kind::light, ""), "OFF"), "LIGHT");
    // The neutral wash is lighter at span 1 and without the glass effect.
    EXPECT_EQ(accessoryStyle(lock, {}, StyleContext { true, true, 1, {} }).wash, primary.withAlpha(0.06));
    EXPECT_EQ(accessoryStyle(lock, {}, StyleContext { false, false, 3, {} }).wash, colors::primaryInk(false).withAlpha(0.06));
}

}
}

namespace tarnwick {
namespace {

using namespace homewidget;

// Five columns are dealt out evenly and the first entries take the remainder: 5 over 3 gives 2, 2,
// 1. Beyond five, each entry keeps one column and the sum exceeds five.
TEST(HomeWidgetDashboard, ColumnsAreSpreadAndScenesShareTheStrip) {
    const std::vector<std::pair<int, std::vector<int>>> spreads {
        { 0, {} }, { 1, { 5 } }, { 2, { 3, 2 } }, { 3, { 2, 2, 1 } }, { 4, { 2, 1, 1, 1 } }, { 5, { 1, 1, 1, 1, 1 } },
        { 7, { 1, 1, 1, 1, 1, 1, 1 } },
    };
    for (const auto& [count, spans] : spreads) EXPECT_EQ(spreadColumns(count, 5), spans) << count;
    EXPECT_EQ(sceneStripWidths(1, 368), std::vector<double> { 368 });
    const auto two = sceneStripWidths(2, 368);
    ASSERT_EQ(two.size(), 2u);
    // A strip column is (368 − 4 × 8) / 5 = 67.2. Two scenes span 3 and 2 columns with the gaps
    // inside them: 3 × 67.2 + 16 = 217.6 and 2 × 67.2 + 8 = 142.4.
    EXPECT_NEAR(two[0], 217.6, 1e-9);
    EXPECT_NEAR(two[1], 142.4, 1e-9);
    EXPECT_EQ(sceneStripWidths(6, 368).size(), 5u) << "only the first five scenes";
}

// Five columns again: (568 − 32) / 5 = 107.2 for the featured tile, and the grid takes the other
// four with their three gaps, 4 × 107.2 + 24 = 452.8.
TEST(HomeWidgetDashboard, TheGridFitsItsRowsAndScrollsWhenTooNarrow) {
    // A 600 × 300 dashboard with scenes: inner 568 × 214; column 107.2, grid 452.8 wide.
    const auto g = dashboardGeometry(600, 300, true, true);
    EXPECT_DOUBLE_EQ(g.innerWidth, 568);
    EXPECT_DOUBLE_EQ(g.innerHeight, 214);
    EXPECT_NEAR(g.featuredWidth, 107.2, 1e-9);
    EXPECT_NEAR(*g.gridWidth, 452.8, 1e-9);
    EXPECT_EQ(dashboardGeometry(600, 300, false, false), (DashboardGeometry { 568, 268, 568, std::nullopt }));
    // 10 minus the paddings would be negative; the height stops at 1.
    EXPECT_EQ(dashboardGeometry(10, 10, true, false).innerHeight, 1);

    // Three accessories: two rows of two; the first row's tiles take two columns each.
    const auto three = DashboardGrid::make(3, 452.8, 214);
    EXPECT_EQ(three.rows, 2);
    EXPECT_EQ(three.columns, 2);
    EXPECT_FALSE(three.scrolls());
    // A column of this grid is (452.8 − 24) / 4 = 107.2, so a tile of the first row is 222.4 wide
    // and the lone one below it 452.8.
    EXPECT_NEAR(three.itemWidth(0, 3), 8 + 2 * three.columnWidth, 1e-9);
    EXPECT_NEAR(three.itemWidth(2, 3), 3 * 8 + 4 * three.columnWidth, 1e-9) << "alone in its row it spans all four";
    EXPECT_DOUBLE_EQ(three.tileHeight, (214.0 - 8) / 2);
    EXPECT_NEAR(three.rowWidth(), 452.8, 1e-9);
    // Twelve accessories in a narrow grid: six columns needed, fewer fit, the rows scroll with one-column tiles.
    const auto twelve = DashboardGrid::make(12, 300, 200);
    EXPECT_EQ(twelve.columns, 6);
    EXPECT_EQ(twelve.visibleColumns, 2);
    EXPECT_TRUE(twelve.scrolls());
    EXPECT_DOUBLE_EQ(twelve.itemWidth(5, 12), twelve.columnWidth);
    EXPECT_DOUBLE_EQ(twelve.rowWidth(), 5 * 8 + 6 * twelve.columnWidth);
    EXPECT_EQ(DashboardGrid::make(1, 452.8, 100).rows, 1);
    // An empty grid still reports one column, not zero.
    EXPECT_EQ(DashboardGrid::make(0, 452.8, 100).columns, 1);
}

}
}

namespace tarnwick {
namespace {

// The order of the input is kept and the span sets both the limit and what is left out: spans 1
// and 2 take the first four and six, span 3 takes six without the thermostat, and span 8 gives
// twelve, with neither t1 nor k1 among them.
TEST(HomeWidgetSpans, EachSpanTakesItsShareOfTheWidgetAccessories) {
    using Kind = HomeAccessorySnapshot::Kind;
    std::vector<HomeAccessorySnapshot> all;
    const auto add = [&](std::string id, Kind kind) {
        HomeAccessorySnapshot a;
        a.id = std::move(id);
        a.kind = kind;
        all.push_back(a);
    };
    add("t1", Kind::thermostat);
    add("k1", Kind::lock);
    for (int i = 0; i < 12; ++i) add("l" + std::to_string(i), Kind::light);
    add("k2", Kind::lock);
    add("t2", Kind::thermostat);
    // Each id is followed by a space, the last one too, which is why the expected strings end in
    // one.
    const auto ids = [](const std::vector<HomeAccessorySnapshot>& list) {
        std::string out;
        for (const auto& a : list) out += a.id + " ";
        return out;
    };
    EXPECT_EQ(ids(homewidget::accessoriesForSpan(1, all)), "t1 k1 l0 l1 ");
    EXPECT_EQ(ids(homewidget::accessoriesForSpan(2, all)), "t1 k1 l0 l1 l2 l3 ");
    EXPECT_EQ(ids(homewidget::accessoriesForSpan(3, all)), "k1 l0 l1 l2 l3 l4 ");
    EXPECT_EQ(ids(homewidget::accessoriesForSpan(8, all)), "l0 l1 l2 l3 l4 l5 l6 l7 l8 l9 l10 l11 ");
    EXPECT_EQ(homewidget::firstLock(all)->id, "k1");
}

}
}
