/*
 * Checks how the dock's widget lists are read from user defaults, combined and written back, and
 * how the lengths of the strip follow from a layout record. The list and length functions are fed
 * tables of cases, while loading and saving run on a defaults suite emptied beforehand. Two tests
 * go through a started manager and compare its lists with what is stored. Widgets are loaded
 * before pins, because the pins are filtered by the widgets that are listed.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWidgetModel.hpp"
#include "Tarnwick/EdgeDock/tests/EdgeDockTestSupport.hpp"

namespace tarnwick {
namespace {

using W = EdgeDockWidget;
using List = std::vector<W>;
using Names = std::vector<std::string>;

PlistValue namesValue(const Names& names) { return PlistValue::Array(names.begin(), names.end()); }

// Each caller passes its own name, so tests do not share a suite. Stored keys are removed first,
// because values left from an earlier run would stand in for the fallbacks under test.
std::shared_ptr<UserDefaults> widgetDefaults(const std::string& name) {
    auto defaults = UserDefaults::suite("dock.widgets." + name);
    for (const auto& [key, value] : defaults->dictionaryRepresentation()) defaults->removeObject(key);
    return defaults;
}

// Finds the copies kept of unreadable values by their key prefix. The suffix is not fixed here, so
// callers count the keys and read the value through the key returned.
std::vector<std::string> asideKeys(const UserDefaults& defaults, const char* key) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : defaults.dictionaryRepresentation())
        if (k.starts_with(std::string(key) + ".unreadable-")) keys.push_back(k);
    return keys;
}

TEST(EdgeDockWidgetModel, LoadsTheStoredListsWithTheirFallbacks) {
    struct Case {
        const char* name;
        // An empty optional leaves the key unset, which is different from storing an empty list:
        // the first brings the defaults, the second stays empty.
        std::optional<PlistValue> widgets, pinned;
        List expectedWidgets;
        std::set<W> expectedPins;
    };
    // Without stored pins, the default list of three pins its first two, and a list of one pins
    // that one. Stored pins are kept as far as they are listed, so weather drops out when just
    // clipboard and timer are shown.
    const Case cases[] = {
        { "nothing stored", {}, {}, { W::nowPlaying, W::clipboard, W::timer }, { W::nowPlaying, W::clipboard } },
        { "home, unknown and repeats skipped", namesValue({ "home", "timer", "bogus", "timer" }), {}, { W::timer }, { W::timer } },
        { "names are case-sensitive", namesValue({ "Timer", "weather" }), {}, { W::weather }, { W::weather } },
        { "an empty list stays empty", namesValue({}), {}, {}, {} },
        { "stored pins that are listed", namesValue({ "clipboard", "timer" }), namesValue({ "timer", "weather", "nope" }),
          { W::clipboard, W::timer }, { W::timer } },
        { "an empty pin list pins nothing", {}, namesValue({}), { W::nowPlaying, W::clipboard, W::timer }, {} },
        { "a list that is no string array is absent", PlistValue(std::string("timer")),
          PlistValue(PlistValue::Array { PlistValue(1) }), { W::nowPlaying, W::clipboard, W::timer },
          { W::nowPlaying, W::clipboard } },
    };
    for (const auto& c : cases) {
        // The index comes from the element's address, which works because c is a reference into
        // the array. With a copy the subtraction would be meaningless.
        auto defaults = widgetDefaults(std::to_string(&c - cases));
        if (c.widgets) defaults->set(dockWidgetsKey, *c.widgets);
        if (c.pinned) defaults->set(pinnedDockWidgetsKey, *c.pinned);
        const auto widgets = loadDockWidgets(*defaults);
        EXPECT_EQ(widgets, c.expectedWidgets) << c.name;
        EXPECT_EQ(loadPinnedDockWidgets(*defaults, widgets), c.expectedPins) << c.name;
    }
}

TEST(EdgeDockWidgetModel, MergesInsertsAndReconcilesTheLists) {
    // The shown widgets refill their own places in the arrangement in their new order: weather
    // stays first, then timer and nowPlaying swap. Kinds the arrangement lacks are added at the
    // end.
    EXPECT_EQ(mergeDockWidgetArrangement({ W::timer, W::nowPlaying }, { W::weather, W::nowPlaying, W::timer }),
              (List { W::weather, W::timer, W::nowPlaying, W::nextEvent, W::clipboard, W::systemActivity, W::downloads,
                      W::deviceBatteries }));
    // Home is not offered and is dropped, and the repeated timer counts once.
    EXPECT_EQ(mergeDockWidgetArrangement({}, { W::home, W::timer, W::timer }),
              (List { W::timer, W::nowPlaying, W::nextEvent, W::clipboard, W::systemActivity, W::downloads,
                      W::deviceBatteries, W::weather }));

    struct Insert {
        W widget;
        bool shown;
        List list, arrangement, expected;
    };
    // A widget being shown goes where the arrangement has it relative to the others, or to the end
    // if the arrangement does not know it. One that is shown already does not move, even if the
    // arrangement disagrees.
    const Insert inserts[] = {
        { W::weather, true, { W::nowPlaying, W::timer }, { W::nowPlaying, W::weather, W::timer }, { W::nowPlaying, W::weather, W::timer } },
        { W::weather, true, { W::nowPlaying, W::timer }, { W::weather, W::nowPlaying, W::timer }, { W::weather, W::nowPlaying, W::timer } },
        { W::weather, true, { W::nowPlaying }, {}, { W::nowPlaying, W::weather } },
        { W::timer, true, { W::timer, W::nowPlaying }, { W::nowPlaying, W::timer }, { W::timer, W::nowPlaying } },
        { W::timer, false, { W::timer, W::nowPlaying }, {}, { W::nowPlaying } },
    };
    for (const auto& c : inserts)
        EXPECT_EQ(insertDockWidget(c.widget, c.shown, c.list, c.arrangement), c.expected) << (&c - inserts);

    const List full { W::nowPlaying, W::clipboard, W::timer };
    // The given widgets trade places among the slots they hold, here the first and third, and
    // clipboard keeps the middle.
    EXPECT_EQ(reconcileDockWidgetOrder({ W::timer, W::nowPlaying }, full), (List { W::timer, W::clipboard, W::nowPlaying }));
    // An order naming a widget that is not listed, or one twice as below, is rejected whole and
    // leaves the list as it was.
    EXPECT_EQ(reconcileDockWidgetOrder({ W::timer, W::weather }, full), full);
    EXPECT_EQ(reconcileDockWidgetOrder({ W::timer, W::timer }, full), full);
}

TEST(EdgeDockWidgetModel, SavesKeepTheStoredEntriesOfKindsNotOffered) {
    auto defaults = widgetDefaults("save");
    defaults->set(dockWidgetsKey, namesValue({ "home", "timer", "bogus", "timer" }));
    saveDockWidgets({ W::timer, W::weather }, *defaults);
    // Home is a known kind that is not offered, so it keeps its place. The unknown name and the
    // repeated timer are not carried over.
    EXPECT_EQ(defaults->stringArray(dockWidgetsKey), (Names { "home", "timer", "weather" }));

    defaults->set(dockWidgetArrangementKey, namesValue({ "clipboard", "timer", "home", "weather" }));
    saveDockWidgetArrangement({ W::weather, W::timer, W::clipboard }, *defaults);
    // Home holds the third place while the others are rewritten around it.
    EXPECT_EQ(defaults->stringArray(dockWidgetArrangementKey), (Names { "weather", "timer", "home", "clipboard" }));

    defaults->set(pinnedDockWidgetsKey, namesValue({ "home", "clipboard" }));
    savePinnedDockWidgets({ W::timer }, *defaults);
    EXPECT_EQ(defaults->stringArray(pinnedDockWidgetsKey), (Names { "home", "timer" }));
    // With nothing stored to merge with, the pins come out in the order of the kinds and not in
    // the order given.
    defaults->removeObject(pinnedDockWidgetsKey);
    savePinnedDockWidgets({ W::timer, W::nowPlaying }, *defaults);
    EXPECT_EQ(defaults->stringArray(pinnedDockWidgetsKey), (Names { "nowPlaying", "timer" }));
}

TEST(EdgeDockWidgetModel, TheManagerKeepsUnreadableListsAsideBeforeWritingOverThem) {
    test::DockFixture f;
    // Three different ways to be unreadable: a plain string, an array holding a number, and a
    // dictionary.
    const PlistValue badWidgets(std::string("timer"));
    const PlistValue badPins(PlistValue::Array { PlistValue(3) });
    const PlistValue badArrangement(PlistValue::Dictionary { { "a", PlistValue(true) } });
    f.defaults.set(dockWidgetsKey, badWidgets);
    f.defaults.set(pinnedDockWidgetsKey, badPins);
    f.defaults.set(dockWidgetArrangementKey, badArrangement);
    auto& manager = f.start();
    EXPECT_EQ(manager.widgets.get(), (List { W::nowPlaying, W::clipboard, W::timer }));
    // The pinned list is written at every start, so its unreadable value went aside already.
    const auto pinsAside = asideKeys(f.defaults, pinnedDockWidgetsKey);
    ASSERT_EQ(pinsAside.size(), 1u);
    EXPECT_EQ(f.defaults.object(pinsAside[0]), badPins);
    EXPECT_EQ(f.defaults.stringArray(pinnedDockWidgetsKey), (Names { "nowPlaying", "clipboard" }));
    // The widget list has been read but not yet written, so its bad value is still in place and
    // needs no copy.
    EXPECT_EQ(f.defaults.object(dockWidgetsKey), badWidgets);
    EXPECT_TRUE(asideKeys(f.defaults, dockWidgetsKey).empty());

    // Showing a widget writes both the list and the arrangement, so both bad values have to be set
    // aside at this point.
    manager.setWidget(W::weather, true);
    const auto widgetsAside = asideKeys(f.defaults, dockWidgetsKey);
    const auto arrangementAside = asideKeys(f.defaults, dockWidgetArrangementKey);
    ASSERT_EQ(widgetsAside.size(), 1u);
    ASSERT_EQ(arrangementAside.size(), 1u);
    EXPECT_EQ(f.defaults.object(widgetsAside[0]), badWidgets);
    EXPECT_EQ(f.defaults.object(arrangementAside[0]), badArrangement);
    // Weather lands before timer and not at the end, so its place was taken from the arrangement.
    EXPECT_EQ(f.defaults.stringArray(dockWidgetsKey), (Names { "nowPlaying", "clipboard", "weather", "timer" }));
    // Later changes write over readable lists and keep nothing more aside.
    manager.setWidget(W::weather, false);
    EXPECT_EQ(asideKeys(f.defaults, dockWidgetsKey).size(), 1u);
    EXPECT_EQ(asideKeys(f.defaults, pinnedDockWidgetsKey).size(), 1u);

    // A new start reads back what was written.
    EdgeAppDockManager again(f.defaults);
    EXPECT_EQ(again.widgets.get(), manager.widgets.get());
    EXPECT_EQ(again.pinnedWidgets.get(), manager.pinnedWidgets.get());
    EXPECT_EQ(again.widgetArrangement.get(), manager.widgetArrangement.get());
}

TEST(EdgeDockWidgetModel, PinChangesAreWrittenAndUnchangedOnesAreNot) {
    test::DockFixture f;
    auto& manager = f.start();
    manager.setWidgetPinned(W::clipboard, false);
    EXPECT_EQ(f.defaults.stringArray(pinnedDockWidgetsKey), (Names { "nowPlaying" }));
    // The marker is put in behind the manager's back. Unpinning clipboard again changes nothing,
    // so a needless write would show by overwriting it.
    f.defaults.set(pinnedDockWidgetsKey, namesValue({ "marker" }));
    manager.setWidgetPinned(W::clipboard, false);
    EXPECT_EQ(f.defaults.stringArray(pinnedDockWidgetsKey), (Names { "marker" }));
}

TEST(EdgeDockWidgetModel, DerivesTheStripLengthsFromTheModeLayout) {
    struct Case {
        const char* name;
        EdgeDockWidgetModeLayout layout;
        double pinnedRail, apps, widgetRail;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // With the control, 62 of the length goes to neither part: 600 - 62 - 136 leaves 402 for apps.
    // Apps are served first up to 360, so at 462 the pins get 462 - 62 - 360 = 40, and at 400 they
    // get none. Without the control 16 is taken, and an apps view length of 500 gives 500 - 16 -
    // 360 = 124.
    const Case cases[] = {
        { "apps view", { .length = 600, .pinnedContent = 136, .showsControl = true }, 136, 402, 136 },
        { "widget view", { .length = 600, .pinnedContent = 136, .showsControl = true, .isExpanded = true }, 136, 0, 540 },
        { "widget view while editing",
          { .length = 600, .pinnedContent = 136, .showsControl = true, .isExpanded = true, .editingLength = 96 }, 136, 0, 436 },
        { "pinned rail shrinks", { .length = 462, .pinnedContent = 136, .showsControl = true }, 40, 360, 40 },
        { "no room for pins", { .length = 400, .pinnedContent = 136, .showsControl = true }, 0, 338, 0 },
        { "apps view length decides", { .length = 900, .pinnedContent = 136, .appsViewLength = 500 }, 124, 360, 124 },
        { "widgets only", { .length = 300, .isExpanded = true, .showsApps = false }, 0, 0, 272 },
        { "no apps part", { .length = 600, .showsControl = true, .showsApps = false }, 0, 0, 0 },
        { "tiny expanded", { .length = 10, .showsControl = true, .isExpanded = true }, 0, 0, 1 },
        { "not a number", { .length = nan, .pinnedContent = 100 }, 0, 1, 0 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.layout.pinnedRailLength(), c.pinnedRail) << c.name;
        EXPECT_EQ(c.layout.appsLength(), c.apps) << c.name;
        EXPECT_EQ(c.layout.widgetRailLength(), c.widgetRail) << c.name;
    }
    EXPECT_EQ(dockWidgetRailLength({ W::timer, W::clipboard }, true, {}), 136);
    EXPECT_EQ(dockWidgetRailLength({ W::timer, W::clipboard }, false, {}), 304);
    EXPECT_EQ(dockWidgetRailLength({ W::timer, W::clipboard }, true, { W::timer }), 116);
    // The apps length of 300 is raised to 360, the pins add 136 to make 496, and the control's 62
    // makes 558. A length that is not a number also becomes 360.
    EXPECT_EQ(dockLengthWithWidgets(true, 136, 300), std::pair(558.0, 496.0));
    EXPECT_EQ(dockLengthWithWidgets(false, 0, nan), std::pair(360.0, 360.0));
}

TEST(EdgeDockWidgetModel, SplitPreferencesReadTheOlderAndTheEdgeLengths) {
    auto defaults = widgetDefaults("split");
    // Stored lengths are held between 360 and 1440, so 200 is raised and 2000 is lowered.
    defaults->set("tarnwick.edgeAppDock.appWidth.v1", 200);
    defaults->set("tarnwick.edgeAppDock.appHeight.v1", 2000.0);
    EXPECT_EQ(EdgeDockSplitPreferences::load(*defaults, std::nullopt), (EdgeDockSplitPreferences { 360, 1440 }));
    defaults->set("tarnwick.edgeAppDock.bottom.appLength.v2", 500);
    // The bottom edge's own length replaces the width and leaves the height from the older key.
    EXPECT_EQ(EdgeDockSplitPreferences::load(*defaults, "bottom"), (EdgeDockSplitPreferences { 500, 1440 }));
    // A value that is not a number is passed over and the older height still applies. Infinity,
    // below, is a number and is taken, but ends at the minimum of 360. For the left edge it is the
    // height that changes.
    defaults->set("tarnwick.edgeAppDock.left.appLength.v2", std::string("wide"));
    EXPECT_EQ(EdgeDockSplitPreferences::load(*defaults, "left"), (EdgeDockSplitPreferences { 360, 1440 }));
    defaults->set("tarnwick.edgeAppDock.left.appLength.v2", std::numeric_limits<double>::infinity());
    EXPECT_EQ(EdgeDockSplitPreferences::load(*defaults, "left"), (EdgeDockSplitPreferences { 360, 360 }));
}

// Walks the list of all kinds, so a kind added there is covered at once, and one whose name is not
// recognised when read fails here.
TEST(EdgeDockWidgetModel, EveryKindReadsBackFromItsStoredName) {
    for (const auto widget : allDockWidgets()) EXPECT_EQ(dockWidgetFromRaw(rawValue(widget)), widget);
}

}
}
