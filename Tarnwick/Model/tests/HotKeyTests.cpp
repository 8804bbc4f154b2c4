/*
 * Follows keyboard shortcuts from the combo value, through the saved table, to registration with a
 * simulated system. The store maps action ids to combos, lets a combo belong to one action at a
 * time and saves the table as JSON under one defaults key. The centre is handed a whole table by
 * apply, compares it with what it holds and registers the difference; a press comes back as a
 * number that it turns into an action id for onPress. The two are tested apart, so the centre's
 * tables are written out by hand.
 */
#include <gtest/gtest.h>

#include "Foundation/Logger.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Model/GlobalHotKeyCenter.hpp"
#include "Tarnwick/Model/IslandShortcutAction.hpp"
#include "Tarnwick/Model/IslandShortcutStore.hpp"

namespace tarnwick {
namespace {

using Combo = IslandKeyCombo;
constexpr auto cmd = Combo::commandFlag, shift = Combo::shiftFlag, ctrl = Combo::controlFlag, opt = Combo::optionFlag;
constexpr const char* key = IslandShortcutStore::defaultsKey;

// `defaults` refers to the shared standard store, not to a copy, so what a test writes stays there
// until it is removed. The test that searches and counts keys clears them itself.
struct HotKeys : ::testing::Test {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    UserDefaults& defaults = UserDefaults::standard();
};

TEST_F(HotKeys, KeyNamesComeFromTheTablesThenTheLayoutThenTheCode) {
    // Only code 0 gets a layout character. Code 12 has neither a table entry nor a character, so
    // it falls through to "Key 12".
    sim.hotKeys.setLayoutCharacter(0, "A");
    struct Case {
        std::uint16_t code;
        const char* name;
    } cases[] = {
        { 122, "F1" }, { 96, "F5" }, { 90, "F20" }, { 49, "Space" }, { 36, "\u21A9" }, { 114, "?\u20DD" },
        { 71, "\u2327" }, { 0, "A" }, { 12, "Key 12" },
    };
    for (const auto& c : cases) EXPECT_EQ((Combo { c.code, 0 }).keyName(), c.name) << c.code;
    // The same combo names itself after the layout of the moment.
    sim.hotKeys.setLayoutCharacter(0, "Q");
    EXPECT_EQ((Combo { 0, cmd }).keyName(), "Q");
}

TEST_F(HotKeys, DisplaySpokenAndCarbonFormsFollowTheFixedOrders) {
    // The flags are combined in another order than the one expected below: symbols and words run
    // control, option, shift, command however the combo was built.
    const Combo all { 120, cmd | shift | ctrl | opt };
    EXPECT_EQ(all.modifierSymbols(), "\u2303\u2325\u21E7\u2318");
    EXPECT_EQ(all.carbonModifiers(), 0x0100u | 0x0200u | 0x0800u | 0x1000u);
    const Combo f2 { 120, ctrl | opt | shift };
    EXPECT_EQ(f2.spokenDescription(), "Control Option Shift F2");
    EXPECT_EQ(f2.displayText(), "\u2303\u2325\u21E7F2");
    EXPECT_EQ((Combo { 96, cmd }).carbonModifiers(), 0x0100u);
    EXPECT_EQ((Combo { 96, 0 }).modifierSymbols(), "");
    EXPECT_EQ(Combo::clearingKeyCodes(), (std::set<std::uint16_t> { 51, 117 }));
}

TEST_F(HotKeys, IdsParseBothWays) {
    using C = IslandShortcutAction::Kind::Case;
    using K = IslandShortcutAction::Kind;
    for (const auto c : { C::toggleIsland, C::togglePin, C::openSettings, C::openNotifications, C::openWindows,
                          C::openFiles, C::openPasswords })
        EXPECT_EQ(K::fromID(K::of(c).id()), K::of(c));
    // Zero, a negative number and the largest 64-bit value must all survive the trip through text.
    for (const std::int64_t page : { std::int64_t(0), std::int64_t(-7), std::numeric_limits<std::int64_t>::max() })
        EXPECT_EQ(K::fromID(K::openPage(page).id()), K::openPage(page));
    EXPECT_EQ(K::fromID("island.toggle"), K::of(C::toggleIsland));
    EXPECT_EQ(K::fromID("activity.passwords"), K::of(C::openPasswords));
    EXPECT_EQ(K::fromID("page.12"), K::openPage(12));
    // Two texts can mean the same page, so compare parsed kinds rather than id strings.
    EXPECT_EQ(K::fromID("page.+12"), K::openPage(12));
    // All the text after the dot must be a single integer that fits 64 bits: nothing empty, no
    // space, no trailing characters, no second sign. Names match by exact case and length.
    for (const char* bad : { "page.", "page.1x", "page. 1", "page.1.5", "page.+-1", "page.99999999999999999999",
                             "Island.toggle", "island.toggle ", "" })
        EXPECT_EQ(K::fromID(bad), std::nullopt) << bad;
    // Equal actions need equal texts; the id follows the kind alone.
    auto renamed = IslandShortcutAction::islandActions()[1];
    renamed.title = "Pin";
    EXPECT_NE(renamed, IslandShortcutAction::islandActions()[1]);
    EXPECT_EQ(renamed.id(), "island.pin");
    EXPECT_EQ(IslandShortcutAction::activityActions().size(), 3u);
}

TEST_F(HotKeys, SettingClearingAndStealingEachPublishAndSaveOnce) {
    IslandShortcutStore store(defaults);
    int publishes = 0;
    auto watch = store.combos.publisher().dropFirst().sink([&](const auto&) { ++publishes; });
    const Combo combo { 0, cmd | opt };

    store.setCombo(combo, "island.pin");
    // The combo moves from one action to the other in a single publish: two calls give a count of
    // 2, not 3. Publishing the removal on its own would show observers a table in which neither
    // action has the combo.
    store.setCombo(combo, "island.toggle");
    EXPECT_EQ(publishes, 2);
    EXPECT_EQ(store.combo("island.pin"), std::nullopt);
    EXPECT_EQ(store.action(combo), "island.toggle");

    // Its own combo again: nothing is displaced, and it still publishes and saves.
    defaults.removeObject(key);
    store.setCombo(combo, "island.toggle");
    EXPECT_EQ(publishes, 3);
    ASSERT_TRUE(defaults.data(key));
    // The modifiers are saved as the raw flag sum: command 1048576 + option 524288 = 1572864.
    EXPECT_EQ(stringOf(*defaults.data(key)), R"({"island.toggle":{"keyCode":0,"modifierRawValue":1572864}})");

    store.setCombo(std::nullopt, "island.toggle");
    EXPECT_EQ(publishes, 4);
    EXPECT_TRUE(store.combos->empty());
    // Clearing the last combo saves an empty table; the key itself stays.
    EXPECT_EQ(stringOf(*defaults.data(key)), "{}");
    EXPECT_EQ(IslandShortcutStore(defaults).combos.get(), store.combos.get());
}

TEST_F(HotKeys, AStoredTableThatDoesNotDecodeStartsEmptyAndIsKeptAside) {
    const std::string damaged[] = {
        "not json",
        R"({"island.pin":{"keyCode":0}})",  // one combo lacks a member: the whole table goes
        R"({"island.pin":{"keyCode":0,"modifierRawValue":1048576},"island.toggle":{"modifierRawValue":1}})",
    };
    for (const auto& stored : damaged) {
        // Each round starts without keys, or the copy set aside in an earlier round could be
        // mistaken for this one's.
        for (const auto& k : defaults.dictionaryRepresentation()) defaults.removeObject(k.first);
        defaults.set(key, bytesOf(stored));
        IslandShortcutStore store(defaults);
        EXPECT_TRUE(store.combos->empty()) << stored;
        std::optional<std::string> aside;
        // The end of the copy's name is not fixed, so it is looked up by its prefix.
        for (const auto& [k, v] : defaults.dictionaryRepresentation())
            if (k.starts_with(std::string(key) + ".unreadable-")) aside = k;
        ASSERT_TRUE(aside) << stored;
        EXPECT_EQ(stringOf(*defaults.data(*aside)), stored);
        // The first save replaces the stored table; the copy stays.
        store.setCombo(Combo { 1, cmd }, "island.pin");
        EXPECT_EQ(stringOf(*defaults.data(*aside)), stored);
    }
    // Empty and missing tables are simply empty; nothing is kept aside.
    for (const auto& k : defaults.dictionaryRepresentation()) defaults.removeObject(k.first);
    defaults.set(key, bytesOf("{}"));
    EXPECT_TRUE(IslandShortcutStore(defaults).combos->empty());
    defaults.removeObject(key);
    EXPECT_TRUE(IslandShortcutStore(defaults).combos->empty());
    // A copy set aside by either of the two loads would be counted here.
    EXPECT_EQ(defaults.dictionaryRepresentation().size(), 0u);
}

// The centre gets the hot key service from a function, which here hands it the simulated one. Each
// press that reaches onPress is recorded by action id, so a test sees both which action fired and
// how often.
struct Centre : HotKeys {
    GlobalHotKeyCenter centre { [this] { return &sim.hotKeys; } };
    std::vector<std::string> presses;
    Centre() {
        centre.onPress = [this](const std::string& id) { presses.push_back(id); };
    }
    // at() throws for an action without a registration, so a wrong assumption stops the test
    // instead of yielding a made-up id.
    std::uint32_t idOf(const std::string& action) const { return centre.idsByAction().at(action); }
};

TEST_F(Centre, ApplyRegistersChangesAndDropsOnlyWhatDiffers) {
    const Combo a { 0, cmd }, b { 11, cmd | shift };
    centre.apply({ { "island.pin", a }, { "island.toggle", b } });
    EXPECT_EQ(sim.hotKeys.registered().size(), 2u);
    // One handler serves all the combos; the registration's id tells them apart.
    EXPECT_EQ(sim.hotKeys.installCalls(), 1);
    const auto pinID = idOf("island.pin");

    // The same table again touches nothing.
    const int calls = sim.hotKeys.registerCalls();
    centre.apply({ { "island.pin", a }, { "island.toggle", b } });
    EXPECT_EQ(sim.hotKeys.registerCalls(), calls);
    EXPECT_EQ(sim.hotKeys.unregisterCalls(), 0);

    // Only the modifiers change: a new registration with the next id; the cleared action goes.
    centre.apply({ { "island.pin", Combo { 0, cmd | opt } } });
    EXPECT_GT(idOf("island.pin"), pinID);
    EXPECT_FALSE(centre.idsByAction().contains("island.toggle"));
    EXPECT_EQ(sim.hotKeys.registered().size(), 1u);
    // One release is for the pin's old combo, one for the cleared action.
    EXPECT_EQ(sim.hotKeys.unregisterCalls(), 2);

    // The new combo in Carbon form, command plus option. Command alone, the old combo, must no
    // longer be handled.
    ASSERT_TRUE(sim.hotKeys.press(0, 0x0100 | 0x0800));
    EXPECT_EQ(presses, (std::vector<std::string> { "island.pin" }));
    EXPECT_FALSE(sim.hotKeys.press(0, 0x0100));
}

TEST_F(Centre, AKeyAloneIsTakenOnlyForFunctionKeys) {
    // Code 96 is F5. Code 0 is an ordinary key, and registering it without modifiers would take it
    // away from typing everywhere.
    centre.apply({ { "island.pin", Combo { 96, 0 } }, { "island.toggle", Combo { 0, 0 } } });
    EXPECT_TRUE(centre.idsByAction().contains("island.pin"));
    EXPECT_FALSE(centre.idsByAction().contains("island.toggle"));
    EXPECT_EQ(centre.registrations().size(), 1u);
    sim.hotKeys.press(96, 0);
    EXPECT_EQ(presses, (std::vector<std::string> { "island.pin" }));
}

TEST_F(Centre, SuspensionReleasesEveryKeyAndItsEndRetriesRefusedOnes) {
    LogCapture log;
    sim.hotKeys.setLayoutCharacter(0, "A");
    sim.hotKeys.refuse(0, 0x0100);
    centre.apply({ { "island.pin", Combo { 0, cmd } }, { "island.toggle", Combo { 1, cmd } } });
    EXPECT_TRUE(log.contains("could not register \u2318A for island.pin: -9878"));
    // The refused combo keeps its entry and its id but has no system reference. That entry is what
    // lets the end of the suspension try again.
    EXPECT_FALSE(centre.registrations().at(idOf("island.pin")).ref);
    EXPECT_EQ(sim.hotKeys.registered().size(), 1u);

    centre.setSuspended(true);
    EXPECT_TRUE(sim.hotKeys.registered().empty());
    // While suspended a new combo is recorded, not registered.
    centre.apply({ { "island.pin", Combo { 0, cmd } }, { "island.toggle", Combo { 1, cmd } },
                  { "island.settings", Combo { 2, cmd } } });
    EXPECT_TRUE(sim.hotKeys.registered().empty());
    EXPECT_TRUE(centre.idsByAction().contains("island.settings"));

    sim.hotKeys.accept(0, 0x0100);
    // Read before the retry: it reuses the same id, whereas a changed combo gets a new one.
    const auto pinID = idOf("island.pin");
    centre.setSuspended(false);
    // The three are the toggle registered again, the settings combo recorded during the suspension
    // and the pin refused at first.
    EXPECT_EQ(sim.hotKeys.registered().size(), 3u);
    EXPECT_EQ(idOf("island.pin"), pinID);
    sim.hotKeys.press(0, 0x0100);
    EXPECT_EQ(presses, (std::vector<std::string> { "island.pin" }));
}

TEST_F(Centre, AHandlerTheSystemRefusedIsInstalledAtTheNextApply) {
    LogCapture log;
    sim.hotKeys.setHandlerStatus(-50);
    centre.apply({ { "island.pin", Combo { 0, cmd } } });
    EXPECT_TRUE(log.contains("could not install the hot key handler: -50"));
    EXPECT_FALSE(sim.hotKeys.press(0, 0x0100));
    sim.hotKeys.setHandlerStatus(0);
    // The table has not changed since the last call, yet apply must still try the missing handler
    // again. Returning early on an equal table would leave the keys dead.
    centre.apply({ { "island.pin", Combo { 0, cmd } } });
    EXPECT_TRUE(sim.hotKeys.press(0, 0x0100));
    EXPECT_EQ(presses.size(), 1u);
    // Someone else's signature passes by; an unknown id is not handled.
    sim.hotKeys.pressed.emit({ 0x4C504144, idOf("island.pin") });
    EXPECT_EQ(presses.size(), 1u);
    EXPECT_FALSE(centre.handlePressed(999));
}

}
}
