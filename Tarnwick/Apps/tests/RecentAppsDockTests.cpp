/*
 * Tests the dock of recent apps from its arithmetic up to pointer input. Sizes, badges, help texts
 * and magnification are read from plain RecentAppsDock and RecentAppsDockContainer values, with no
 * view on screen. Other tests put the same types into a harness, send input or state changes
 * through it and compare what the callbacks recorded. dockApps supplies the tiles with the
 * launcher in front, so App1 stands at index 1 and slot 0 is not open to pinned apps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "Foundation/RunLoop.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Tarnwick/Apps/RecentAppsDock.hpp"
#include "Tarnwick/Apps/RecentAppsDockContainer.hpp"
#include "Tarnwick/Apps/RecentAppsRail.hpp"
#include "Tarnwick/Apps/RecentAppsService.hpp"
#include "Tarnwick/EdgeDock/DetachedDockActivityState.hpp"
#include "Tarnwick/Intents/IslandSiriContext.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/Controls.hpp"

namespace tarnwick {
namespace {

using Orientation = RecentAppsDockOrientation;

// The label is the part of the identifier after its last dot: org.example.App1 becomes App1. An
// identifier without a dot is kept whole, since npos + 1 wraps to 0.
Tile dockApp(const std::string& id, TileAppearance appearance = { true, false, false }) {
    Tile t;
    t.id = RecentAppsService::stableTileID(id);
    t.label = id.substr(id.rfind('.') + 1);
    t.action = TileAction::openApp(id);
    t.dynamicRole = TileDynamicRole::app;
    t.appearance = appearance;
    return t;
}

// The count includes the launcher: 4 gives the launcher and App1 to App3, and 0 or less gives no
// tiles.
std::vector<Tile> dockApps(int n) {
    std::vector<Tile> tiles;
    if (n > 0) tiles.push_back(dockApp(launcherBundleIdentifier));
    for (int i = 1; i < n; ++i) tiles.push_back(dockApp("org.example.App" + std::to_string(i)));
    return tiles;
}

TEST(RecentAppsDock, ColumnsAndGridSizes) {
    // Five items fit one row, while 6 take 3 columns and 7 take 4. Zero and negative counts still
    // give one column, so dividing by the result stays valid.
    const std::pair<int, int> columns[] = { { 0, 1 }, { -2, 1 }, { 5, 5 }, { 6, 3 }, { 7, 4 }, { 11, 4 }, { 25, 5 }, { 26, 5 } };
    for (auto [items, expected] : columns) EXPECT_EQ(RecentAppsDock::columnCount(items), expected) << items;
    // A height is 16 plus 72 for each row: 26 items in 5 columns make 6 rows, 16 + 432 = 448. No
    // items still take one row.
    const std::pair<int, double> heights[] = { { 0, 88 }, { 5, 88 }, { 6, 160 }, { 10, 160 }, { 11, 232 }, { 12, 232 }, { 26, 448 } };
    for (auto [items, height] : heights) EXPECT_EQ(RecentAppsDock::gridSize(items, false), Size(360, height)) << items;
    EXPECT_DOUBLE_EQ(RecentAppsDock::gridSize(7, true).height, 213.2);
}

TEST(RecentAppsDock, MetricsFollowTheTallestTile) {
    // With no tile to measure, a fallback height stands in, 90 for the one-row layout and 88 for
    // the other.
    RecentAppsDock empty { .isOneRowLayout = true };
    EXPECT_EQ(empty.metrics().tileHeight, 90);
    EXPECT_EQ(empty.metrics().fixedPrefixCount, 0);
    empty.isOneRowLayout = false;
    EXPECT_EQ(empty.metrics().tileHeight, 88);

    RecentAppsDock icons { .tiles = dockApps(4), .isOneRowLayout = false };
    const auto m = icons.metrics();
    EXPECT_EQ(m.tileHeight, 74);
    // A length of 360 less an inset of 14 at both ends leaves 332, while six cells and their gaps
    // need 434 + 40 = 474. The smaller of the two ratios is used, so the width decides here.
    EXPECT_DOUBLE_EQ(m.tileScale, 332.0 / 474) << "72 ÷ 74 is the larger";
    EXPECT_DOUBLE_EQ(m.cellWidth, 434.0 / 6 * m.tileScale);
    // A tile magnified by 1.14 about its centre sticks out by half its growth on either side; 14
    // more is added to that.
    EXPECT_DOUBLE_EQ(m.verticalRenderOverflow, 74 * m.tileScale * (1.14 - 1) * 0.5 + 14);
    // Six slots share what the scaled gaps leave. Since the width set the scale, this comes to the
    // same as cellWidth, (474 − 40) × scale ÷ 6.
    EXPECT_DOUBLE_EQ(m.slotWidth, (332 - 40 * m.tileScale) / 6);
}

// The prefix counts the launcher, so it is at least 1 when there are tiles, and it can't exceed
// their number: 3 asked for with 2 tiles gives 2. An inset of 200 at both ends of 360 leaves −40,
// which falls back to 1 just as a length of NaN does.
TEST(RecentAppsDock, FixedPrefix) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        int fixedCount;
        double length;
        double inset;
        int tiles;
        int expected;
    } cases[] = {
        { 0, 360, 14, 8, 1 }, { 1, 360, 14, 8, 1 }, { 3, 360, 14, 8, 3 }, { 9, 300, 14, 12, 3 },  // a slot stays for the recents
        { 4, 100, 14, 8, 1 },                                                                   // too short for two slots
        { 4, nan, 14, 8, 1 }, { 4, 360, 200, 8, 1 },                                            // no usable step
        { 3, 360, 14, 2, 2 }, { 3, 360, 14, 0, 0 },
    };
    for (const auto& c : cases) {
        RecentAppsDock dock { .tiles = dockApps(c.tiles), .fixedCount = c.fixedCount, .length = c.length, .horizontalInset = c.inset };
        EXPECT_EQ(dock.metrics().fixedPrefixCount, c.expected) << c.fixedCount << " " << c.length << " " << c.inset;
    }
}

TEST(RecentAppsDock, WindowBadgesAndPolledApplications) {
    std::map<std::string, int> counts { { "org.example.App1", 0 }, { "org.example.App2", 1 }, { "org.example.App3", 2 },
                                        { "org.example.App4", 9 }, { "org.example.App5", 10 }, { "org.example.App6", 3 },
                                        { launcherBundleIdentifier, 5 } };
    RecentAppsDock dock { .windowCounts = { [&](const std::string& id) { return counts.contains(id) ? std::optional(counts[id]) : std::nullopt; },
                                            [](const std::string& id) { return id == "org.example.App6"; } },
                          .tiles = dockApps(8) };
    using Badge = RecentAppsDock::WindowBadge;
    // Counts of 0 and 1 show no badge, nor does App7, whose count is unknown, or the launcher with
    // its 5. One digit takes a width of 22 and two digits 28; App6 has only 3 windows but is 28
    // wide because the second callback answers true for it.
    const std::optional<Badge> expected[] = { std::nullopt, std::nullopt, std::nullopt, Badge { 2, false, 22 }, Badge { 9, false, 22 },
                                              Badge { 10, false, 28 }, Badge { 3, true, 28 }, std::nullopt };
    for (int i = 0; i < 8; ++i) EXPECT_EQ(dock.windowBadge(dock.tiles[std::size_t(i)]), expected[i]) << i;
    Tile unroled = dockApp("org.example.App3");
    unroled.dynamicRole.reset();
    EXPECT_EQ(dock.windowBadge(unroled), std::nullopt);

    // Neither the second App3 nor the one without a role adds an identifier. App7 is polled
    // although its count is unknown, so App1 to App7 make 7.
    dock.tiles.push_back(dockApp("org.example.App3"));
    dock.tiles.push_back(unroled);
    const auto ids = dock.windowCountBundleIdentifiers();
    EXPECT_EQ(ids.size(), 7u) << "the launcher is not polled and each application once";
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    dock.isVisible = false;
    EXPECT_TRUE(dock.windowCountBundleIdentifiers().empty());

    const auto m = dock.metrics();
    // The anchor is the badge's centre, so half its width is taken off the room to the right; the
    // 1e-9 absorbs rounding.
    for (const double w : { 22.0, 28.0 })
        for (const auto& t : dock.tiles) EXPECT_LE(dock.badgeAnchor(t, w, m).x, m.cellWidth + m.trailingBadgeAllowance - w / 2 + 1e-9);
}

// The second text is filled only for applications while a window app is selected. The secondary
// click is mentioned only while onShowActions is set, and not on the launcher, whose text is the
// same in both modes.
TEST(RecentAppsDock, HelpTexts) {
    RecentAppsDock recents { .onShowActions = [](const Tile&) { return true; } };
    const Tile mail = dockApp("org.example.Mail"), notes = dockApp("org.example.Notes"), launcher = dockApp(launcherBundleIdentifier);
    using Help = std::pair<std::string, std::string>;
    EXPECT_EQ(recents.helpText(launcher), Help("Open Apps", ""));
    EXPECT_EQ(recents.helpText(mail), Help("Open Mail. Secondary-click for app actions.", ""));
    recents.onShowActions = nullptr;
    EXPECT_EQ(recents.helpText(mail), Help("Open Mail", ""));
    RecentAppsDock windows { .selectedWindowAppBundleIdentifier = "org.example.Mail" };
    EXPECT_EQ(windows.helpText(launcher), Help("Open Apps", ""));
    EXPECT_EQ(windows.helpText(mail), Help("Mail windows appear first", "Its windows appear first"));
    EXPECT_EQ(windows.helpText(notes), Help("Show Notes windows", "Shows this app's windows first"));
}

TEST(RecentAppsDock, MagnificationNearThePointerWithinItsOwnGroup) {
    const RecentAppsDock dock { .tiles = dockApps(6), .fixedCount = 2 };
    const auto m = dock.metrics();
    // The edge is the middle of the gap after the fixed tiles. Pointer and tile must be on the
    // same side of it, or a tile would swell while the pointer is over the other group; a pointer
    // exactly on the edge belongs to the fixed side.
    const double edge = m.fixedBoundary + m.tileSpacing / 2;
    using Dock = RecentAppsDock;
    auto full = Dock::magnified(40.0, 1, 40, true, false, m, false);
    EXPECT_DOUBLE_EQ(full.scale, 1.14);
    EXPECT_DOUBLE_EQ(full.lift, 6);
    EXPECT_DOUBLE_EQ(Dock::magnified(40.0, 1, 40, true, true, m, false).scale, 1.14 * 0.92);
    EXPECT_GT(Dock::magnified(edge, 1, edge, true, false, m, false).scale, 1) << "on the boundary the fixed tiles react";
    EXPECT_EQ(Dock::magnified(edge, 1, edge, false, false, m, false).scale, 1) << "and the scrolling ones do not";
    EXPECT_EQ(Dock::magnified(edge + 30, 1, edge + 30, true, false, m, false).scale, 1);
    EXPECT_EQ(Dock::magnified(std::nullopt, 1, 40, true, false, m, false).scale, 1);
    EXPECT_EQ(Dock::magnified(40.0, 0, 40, true, false, m, false).scale, 1);
    // The last argument turns the effect off altogether, growth and lift alike, even with the
    // pointer on the tile's centre.
    const auto still = Dock::magnified(40.0, 1, 40, true, false, m, true);
    EXPECT_EQ(still.scale, 1);
    EXPECT_EQ(still.lift, 0);
    const auto near = Dock::magnified(40.0, 1, 40 + m.cellWidth, true, false, m, false);
    EXPECT_GT(near.scale, 1);
    EXPECT_LT(near.scale, full.scale);
}

TEST(RecentAppsDockContainer, Geometry) {
    using C = RecentAppsDockContainer;
    // Outside a menu the surface is 84 thick even when the content is 120 high, and the ring adds
    // 3 on each side: 300 + 6 by 84 + 6. On the left edge the axes swap, 300 × 84 becoming 84 ×
    // 300.
    const auto wide = C::geometry({ 300, 120 }, false, Orientation::horizontal);
    EXPECT_EQ(wide.surface, Size(300, 84));
    EXPECT_EQ(wide.content, Size(300, 120));
    EXPECT_EQ(wide.ring, Size(306, 90));
    const auto left = C::geometry({ 300, 84 }, false, Orientation::left);
    EXPECT_EQ(left.content, Size(84, 300));
    EXPECT_EQ(left.surface, Size(84, 300));
    EXPECT_EQ(C::geometry({ 360, 160 }, true, Orientation::horizontal).surface, Size(360, 160)) << "a menu's surface takes its height";

    // Widths are rounded in physical pixels and divided back: 1.5 × 1 × 2 = 3 pixels, and 3 ÷ 2 =
    // 1.5.
    EXPECT_EQ(C::ringLineWidth(true, { 1, 2 }), 1.5);
    EXPECT_EQ(C::ringLineWidth(false, { 1, 2 }), 3.75);
    EXPECT_DOUBLE_EQ(C::ringLineWidth(true, { 1.2, 2 }), 4.0 / 2) << "1.5 × 1.2 × 2 = 3.6 pixels round to 4";
    EXPECT_DOUBLE_EQ(C::ringLineWidth(true, { 0.1, 1 }), 1) << "never under one pixel";

    DetachedDockActivityState idle;
    EXPECT_FALSE((C { .activityState = &idle }.isDrawnActive()));
    // The extra parentheses are needed: the preprocessor doesn't group by braces, so the comma in
    // the initializer would split the macro's argument.
    EXPECT_TRUE((C { .activityState = &idle, .isMenu = true }.isDrawnActive()));
    EXPECT_TRUE((C { .activityState = &idle, .keepsExpanded = true }.isDrawnActive()));
}

struct ContainerShown : ObservableObject {
    Published<bool> shown { this, true };
};

struct ContainerHost {
    ContainerShown* flag;
    DetachedDockActivityState* state;
    ui::View body(const ui::Environment&) const {
        // Swapping the container for a plain colour takes it off the screen. This branch observes
        // the flag as well, so that body also runs again when the container is to come back.
        if (!flag->shown.get()) return ui::View(ui::Color::clear).observe(*flag);
        return ui::View(RecentAppsDockContainer { .activityState = state, .size = { 300, 96 }, .content = ui::Color::clear }).observe(*flag);
    }
    TARNWICK_VIEW_MODIFIERS
};

TEST(RecentAppsDockContainer, LeavingTheScreenResetsTheActivity) {
    for (const bool active : { true, false }) {
        DetachedDockActivityState state;
        state.isActive = active;
        state.isHoldingPress = true;
        state.wasPressed = true;
        int changes = 0;
        Cancellable watch = state.isActive.publisher().sink([&](bool) { ++changes; });
        ContainerShown flag;
        ui::testing::Input shown(ui::View(ContainerHost { &flag, &state }), { 400, 200 });
        // Values sent on subscribing or while the view first appears don't count, only those that
        // leaving the screen causes.
        changes = 0;
        flag.shown = false;
        shown.loop.runUntilIdle();
        EXPECT_FALSE(state.isActive.get());
        EXPECT_FALSE(state.isHoldingPress);
        EXPECT_FALSE(state.wasPressed);
        // An active state changes once, to false, and an idle one sends nothing, while the two
        // press flags are cleared in both cases.
        EXPECT_EQ(changes, active ? 1 : 0) << "an idle state is left untouched";
    }
}

TEST(RecentAppsDockContainer, ThePressStyleReportsPressesOnly) {
    std::vector<bool> reports;
    ui::testing::Input button(ui::View(ui::Button(ui::View(ui::Color::clear).frame(ui::size(40, 40)), [] {}))
                                  .environment<ui::ButtonStyleKey>(recentAppsDockPressReportingButtonStyle([&](bool p) { reports.push_back(p); })),
                              { 40, 40 });
    EXPECT_TRUE(reports.empty()) << "nothing when first shown";
    button.click({ 20, 20 });
    EXPECT_EQ(reports, (std::vector<bool> { true, false }));
}

TEST(RecentAppsDock, DraggingARecentTileOntoTheFirstSlotPinsIt) {
    std::vector<std::pair<std::string, std::optional<int>>> pins;
    std::vector<std::string> opened;
    auto tiles = dockApps(8);
    ui::testing::Input dock(ui::View(RecentAppsDock { .tiles = tiles,
                                                      .fixedCount = 3,
                                                      .onPin = [&](const Tile& t, std::optional<int> i) { pins.emplace_back(t.label, i); },
                                                      .onOpenApp = [&](const Tile& t) { opened.push_back(t.label); } }),
                            { 360, 96 });
    const RecentAppsDock metricsOnly { .tiles = tiles, .fixedCount = 3 };
    const auto m = metricsOnly.metrics();
    const double step = m.slotWidth + m.tileSpacing;
    // App3 is the first tile after the launcher, App1 and App2: past the inset come three slots
    // with their gaps, and half a slot more is its centre.
    const double firstRecent = 14 + 3 * m.slotWidth + 3 * m.tileSpacing + m.slotWidth / 2;
    dock.down({ firstRecent, 48 });
    // The path ends on the centre of slot 1. Slot 0 is the launcher's, so the pin index is the
    // slot less one, 0.
    for (const double x : { firstRecent - 10, firstRecent - 60, 14 + step + m.slotWidth / 2 }) dock.drag({ x, 48 });
    dock.up({ 14 + step + m.slotWidth / 2, 48 });
    EXPECT_EQ(pins, (std::vector<std::pair<std::string, std::optional<int>>> { { "App3", 0 } }));
    EXPECT_TRUE(opened.empty()) << "a drag opens nothing";
    dock.loop.advance(RecentAppsRail::dropResponse);  // the copy lands and the tile is back in its place
    // onPin only records here, so the tiles keep their order and App3 is found at its old centre
    // again.
    dock.click({ firstRecent, 48 });
    EXPECT_EQ(opened, std::vector<std::string> { "App3" });
}

}
}

namespace tarnwick {
namespace {

// Only a tile of the user's own (no dynamic role) announces its entity, once, whichever caller draws its face.
TEST(RecentAppsDockInput, OnlyActionTilesAnnounceTheirEntity) {
    VirtualRunLoop loop;
    auto tiles = dockApps(3);
    Tile action = dockApp("org.example.Focus");
    action.dynamicRole.reset();
    tiles.push_back(action);
    std::vector<std::string> seen;
    const auto face = [](const Tile&, const TileStatus&, bool) { return ui::View(ui::Color::gray50); };
    // The identifiers are gathered above the dock, so an entity announced by both the cell and the
    // custom face would appear twice in seen.
    ui::testing::LaidOutView view(ui::View(RecentAppsDock { .tiles = tiles, .face = face })
                                      .onPreferenceChange<IslandSiriEntitiesKey>([&](const std::vector<std::string>& ids) { seen = ids; }),
                                  {}, ui::Environment {}.with<IslandSiriContextEnabledKey>(true), nullptr, &MainQueue::shared());
    view.root().update();
    EXPECT_EQ(seen, std::vector<std::string> { action.id.uuidString() });
}

// The rail reports its viewport through the dock's state; a secondary click on a scrolling tile reads it.
TEST(RecentAppsDockInput, ASecondaryClickOnAScrollingTileAsksForItsActions) {
    VirtualRunLoop loop;
    std::vector<std::string> asked;
    RecentAppsDock dock { .tiles = dockApps(4), .onShowActions = [&](const Tile& t) {
                             asked.push_back(t.label);
                             return true;
                         } };
    ui::testing::LaidOutView view(ui::View(dock), {}, {}, nullptr, &MainQueue::shared());
    // The viewport report has to arrive before the click, which depends on it.
    loop.runUntilIdle();
    const auto tiles = view.findAll(ui::testing::label("App2"));
    ASSERT_FALSE(tiles.empty());
    view.rightClick(tiles.front().frame().center());
    loop.runUntilIdle();
    EXPECT_EQ(asked, std::vector<std::string> { "App2" });
}

}
}
