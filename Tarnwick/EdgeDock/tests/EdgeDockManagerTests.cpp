/*
 * Checks what the dock manager loads from defaults, stores there and hands on to its left, right
 * and bottom controllers. Most tests build a DockFixture, put stored values in place if they need
 * them, then call start(), which creates the manager, and compare its signals with the defaults
 * and the docks. Timed behaviour runs on the fixture's virtual loop, where runUntilIdle() handles
 * what is due and advance() moves the clock, so nothing waits in real time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Platform/Panels.hpp"
#include "Tarnwick/EdgeDock/tests/EdgeDockTestSupport.hpp"

namespace tarnwick {
namespace {

using test::DockFixture;
using Widget = EdgeDockWidget;
using test::L;
using test::R;
using test::B;

TEST(EdgeDockManager, FirstStartTurnsOnTheLeftDockAndWritesThePositionsBack) {
    DockFixture f;
    auto& manager = f.start();
    EXPECT_TRUE(manager.isEnabled.get());
    EXPECT_EQ(manager.scale.get(), 1.0);
    EXPECT_EQ(manager.configuration->enabledEdges(), std::vector { L });
    // The positions are stored by the start itself; no setting has been changed yet.
    EXPECT_TRUE(f.defaults.data(EdgeAppDockConfiguration::positionsKey));
    EXPECT_TRUE(f.dock(L).panel());
    EXPECT_FALSE(f.dock(R).panel());
    EXPECT_FALSE(f.dock(B).panel());
    EXPECT_TRUE(f.dock(L).hasPointerMonitors());
}

TEST(EdgeDockManager, KeepsAnUnreadablePositionsDocumentAsideBeforeWritingTheFallback) {
    DockFixture f;
    // Well-formed JSON, but "left" holds a number where "right" holds an object. The whole
    // document is given up: the right entry is not salvaged, and the enabled edge comes from the
    // legacy key, bottom.
    const Bytes unreadable = bytesOf(R"({"left":1,"right":{"isEnabled":true}})");
    f.defaults.set(EdgeAppDockConfiguration::positionsKey, unreadable);
    f.defaults.set(EdgeAppDockConfiguration::legacyEdgeKey, std::string("bottom"));
    EdgeAppDockManager manager(f.defaults);
    EXPECT_EQ(manager.configuration->enabledEdges(), std::vector { B });
    std::vector<std::string> aside;
    // The text after ".unreadable-" is not fixed here, so the copy is found by its prefix.
    for (const auto& [key, value] : f.defaults.dictionaryRepresentation())
        if (key.starts_with(std::string(EdgeAppDockConfiguration::positionsKey) + ".unreadable-")) {
            aside.push_back(key);
            // A value that holds no data compares as empty bytes and fails the check, instead of
            // being dereferenced.
            EXPECT_EQ(value.data() ? *value.data() : Bytes {}, unreadable);
        }
    EXPECT_EQ(aside.size(), 1u);
    // The next start reads the written fallback and keeps nothing more aside.
    EdgeAppDockManager again(f.defaults);
    std::size_t kept = 0;
    // Each comparison adds 0 or 1, so this counts the keys set aside over both starts.
    for (const auto& [key, value] : f.defaults.dictionaryRepresentation()) kept += key.find(".unreadable-") != std::string::npos;
    EXPECT_EQ(kept, 1u);
}

TEST(EdgeDockManager, NormalisesTheScaleToTwentiethsWithinItsRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Rounding goes to the nearest 0.05 and the result is held within 0.75 to 1.25: 0.8333 * 20 is
    // 16.67, which rounds to 17 and gives 0.85, while 0.76 * 20 is 15.2 and gives 0.75. Zero,
    // negative and NaN inputs have no nearest step worth keeping and become 1, not the lower
    // bound.
    const std::pair<double, double> cases[] = { { 0.8333, 0.85 }, { 2.0, 1.25 }, { 0.7, 0.75 }, { 0, 1 }, { -3, 1 },
                                                { nan, 1 }, { 1.03, 1.05 }, { 0.76, 0.75 }, { 1.1, 1.1 } };
    for (const auto& [value, expected] : cases) EXPECT_DOUBLE_EQ(EdgeAppDockManager::normalizedScale(value), expected) << value;

    DockFixture f;
    auto& manager = f.start();
    // One call has to reach three places: the manager's signal, the stored value and the running
    // dock.
    manager.setScale(0.8333);
    EXPECT_DOUBLE_EQ(manager.scale.get(), 0.85);
    EXPECT_DOUBLE_EQ(f.defaults.doubleForKey(EdgeAppDockManager::scaleKey), 0.85);
    EXPECT_DOUBLE_EQ(f.dock(L).scale.get(), 0.85);
    // Loading normalises as well, so a bad stored number comes out as 1 in a new manager.
    f.defaults.set(EdgeAppDockManager::scaleKey, -2.0);
    EXPECT_EQ(EdgeAppDockManager(f.defaults).scale.get(), 1.0);
}

TEST(EdgeDockManager, MasterSwitchOffKeepsEveryDockDownUntilItIsTurnedOn) {
    DockFixture f;
    // Has to come before start(), because the manager is created there on these defaults.
    f.defaults.set(EdgeAppDockManager::enabledKey, false);
    auto& manager = f.start();
    for (const auto edge : allAppDockEdges) {
        // The controllers exist even while the switch is off. This is an ASSERT because f.dock()
        // dereferences the same pointer on the next line.
        ASSERT_TRUE(manager.controller(edge));
        EXPECT_FALSE(f.dock(edge).panel());
    }
    manager.setDocksEnabled(true);
    EXPECT_TRUE(f.dock(L).panel());
    EXPECT_TRUE(f.defaults.boolForKey(EdgeAppDockManager::enabledKey));
}

TEST(EdgeDockManager, AnUnchangedEdgeSettingDoesNotRestartTheDock) {
    DockFixture f;
    auto& manager = f.start();
    // The panel's identity tells whether the dock was restarted: a restart makes a new panel, an
    // ignored setting leaves this one.
    const auto panel = f.dock(L).panel();
    manager.setContents(EdgeDockContents::both, L);
    EXPECT_EQ(f.dock(L).panel(), panel);
    manager.setContents(EdgeDockContents::widgets, L);
    EXPECT_NE(f.dock(L).panel(), panel);
    EXPECT_EQ(loadDockConfiguration(f.defaults).position(L).contents, EdgeDockContents::widgets);
    manager.setEnabled(true, R);
    EXPECT_TRUE(f.dock(R).panel());
}

TEST(EdgeDockManager, PracticeShowsOnlyThePrimaryEdgeWithApps) {
    DockFixture f;
    auto& manager = f.start();
    // Left now has no apps, so practice has to pass over it and take the bottom dock, which still
    // shows both.
    manager.setContents(EdgeDockContents::widgets, L);
    manager.setEnabled(true, B);
    manager.startPractice(true);
    EXPECT_FALSE(f.dock(L).isEnabled.get());
    EXPECT_TRUE(f.dock(B).isEnabled.get());
    EXPECT_EQ(f.dock(B).contents.get(), EdgeDockContents::recentApps);
    EXPECT_TRUE(f.dock(B).isPracticeSampling);
    // Practice has overridden the live docks but not the configured choices, so ending it brings
    // the left dock back and returns the bottom one to both.
    manager.endPractice();
    EXPECT_TRUE(f.dock(L).isEnabled.get());
    EXPECT_EQ(f.dock(B).contents.get(), EdgeDockContents::both);
    EXPECT_FALSE(f.dock(B).isPracticeSampling);
}

TEST(EdgeDockManager, PinsOnlyListedWidgetsAndDropsThePinOfARemovedOne) {
    DockFixture f;
    auto& manager = f.start();
    // Weather is not among the listed widgets, so the pin is ignored.
    manager.setWidgetPinned(Widget::weather, true);
    EXPECT_FALSE(manager.pinnedWidgets->contains(Widget::weather));
    manager.setWidget(Widget::clipboard, false);
    EXPECT_EQ(manager.widgets.get(), (std::vector { Widget::nowPlaying, Widget::timer }));
    EXPECT_EQ(manager.pinnedWidgets.get(), std::set { Widget::nowPlaying });
    EXPECT_EQ(f.dock(L).pinnedWidgets.get(), std::set { Widget::nowPlaying });
    // A widget that returns takes its place in a fixed order, between now playing and the timer,
    // and is not appended.
    manager.setWidget(Widget::clipboard, true);
    EXPECT_EQ(manager.widgets.get(), (std::vector { Widget::nowPlaying, Widget::clipboard, Widget::timer }));
}

TEST(EdgeDockManager, MergesTheDocksDemandsAndSwitchesTheWatcherAndBatteriesWithIt) {
    DockFixture f;
    auto& manager = f.start();
    manager.updateServiceDemand({ Widget::nowPlaying, Widget::downloads }, true, L);
    // The right dock is not revealed, yet the merge is the union of the widgets with visibility
    // true if a contributing dock is revealed. That is why its batteries run while the left dock
    // is the one in view.
    manager.updateServiceDemand({ Widget::weather, Widget::deviceBatteries }, false, R);
    const std::set expected { Widget::nowPlaying, Widget::downloads, Widget::weather, Widget::deviceBatteries };
    EXPECT_EQ(f.model->demand, (EdgeDockServiceDemand { expected, true }));
    EXPECT_TRUE(manager.downloads.isActive());
    EXPECT_TRUE(manager.accessoryBatteriesActive());

    // The same merge again asks the view model for nothing.
    const int resyncs = f.model->resyncs;
    manager.updateServiceDemand({ Widget::nowPlaying, Widget::downloads }, true, L);
    EXPECT_EQ(f.model->resyncs, resyncs);

    // Visible only while a revealed dock shows a widget.
    manager.updateServiceDemand({}, true, L);
    // The left dock is revealed but asks for nothing, and the right one asks for widgets but is
    // hidden, so neither makes the merge visible. The batteries stop although the right dock still
    // lists them.
    EXPECT_FALSE(f.model->demand.isVisible);
    EXPECT_FALSE(manager.downloads.isActive());
    EXPECT_FALSE(manager.accessoryBatteriesActive());

    // Set directly, without the signal that setDormant() sends: the next update has to ask
    // isDormant() itself. The demand still passes through as visible, but the downloads watcher
    // stays off.
    f.model->dormant = true;
    manager.updateServiceDemand({ Widget::downloads }, true, L);
    EXPECT_TRUE(f.model->demand.isVisible);
    EXPECT_FALSE(manager.downloads.isActive());
}

// Makes a connected accessory for the battery tests; battery parts left out of the initialiser
// keep their defaults.
AccessoryConnectionService::LiveAccessory accessory(std::string address, std::string name, AccessoryBattery battery) {
    AccessoryConnectionService::LiveAccessory a;
    a.device.address = std::move(address);
    a.identity.name = std::move(name);
    a.identity.heroSymbol = "airpods";
    a.battery = battery;
    return a;
}

TEST(EdgeDockManager, BuildsBatteryEntriesFromTheLowestPairedLevel) {
    const auto entries = EdgeDockBatteryEntry::fromAccessories({
        accessory("aa", "Buds", { .left = 40, .right = 60, .enclosure = 90 }),
        accessory("", "Case only", { .enclosure = 70 }),
        accessory("bb", "Left only", { .left = 30 }),
        accessory("cc", "Single", { .left = 20, .single = 80 }),
        accessory("dd", "Nothing", {}),
    });
    // Five accessories give four entries, since one without a battery level is dropped. The buds
    // take the lower side, min(40, 60) = 40, and ignore the enclosure's 90; the enclosure counts
    // when it is alone (70), and a single level wins over a side (80, not 20).
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].percent, 40);
    EXPECT_EQ(entries[0].value, "40%");
    // With an empty address the name serves as the id.
    EXPECT_EQ(entries[1].id, "Case only");
    EXPECT_EQ(entries[1].percent, 70);
    EXPECT_EQ(entries[2].percent, 30);
    EXPECT_EQ(entries[3].percent, 80);
    EXPECT_FALSE(entries[0].isCharging);
}

TEST(EdgeDockManager, RefreshesTheBatteriesEveryThirtySecondsWhileShown) {
    DockFixture f;
    auto& manager = f.start();
    int reads = 0;
    int level = 50;
    // Captures by reference, so a later change to level shows up at the next read and not before.
    manager.batteryAccessories = [&] {
        ++reads;
        return std::vector { accessory("aa", "Buds", { .single = level }) };
    };
    manager.updateServiceDemand({ Widget::deviceBatteries }, true, L);
    f.loop.runUntilIdle();
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(f.dock(L).accessoryBatteries->size(), 1u);
    level = 45;
    f.loop.advance(29.9);
    EXPECT_EQ(reads, 1);
    // The clock now stands at 30.1 s, just past the period.
    f.loop.advance(0.2);
    EXPECT_EQ(reads, 2);
    // The entries go to all docks, including the right one, which asked for nothing.
    EXPECT_EQ(f.dock(R).accessoryBatteries->front().percent, 45);
    manager.updateServiceDemand({}, false, L);
    // Three full periods pass without a read, so the timer has stopped with the demand.
    f.loop.advance(90);
    EXPECT_EQ(reads, 2);
}

TEST(EdgeDockManager, ScalePreviewRevealsTheDocksAndEndsTwoSecondsAfterTheSlider) {
    DockFixture f;
    auto& manager = f.start();
    manager.setScalePreviewEditing(true);
    EXPECT_TRUE(f.dock(L).isRevealed.get());
    EXPECT_TRUE(f.dock(L).isScalePreviewActive);
    manager.setScalePreviewEditing(false);
    f.loop.advance(1.9);
    EXPECT_TRUE(f.dock(L).isRevealed.get());
    // At 2.1 s the preview has ended, at 2.0, but the hide is not due until 2.18; the last advance
    // takes the clock to 2.3.
    f.loop.advance(0.2);
    EXPECT_FALSE(f.dock(L).isScalePreviewActive);
    // The pointer is far from the edge, so the dock hides 0.18 s later.
    f.loop.advance(0.2);
    EXPECT_FALSE(f.dock(L).isRevealed.get());
}

}
}
