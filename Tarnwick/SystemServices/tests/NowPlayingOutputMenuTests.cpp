/*
 * Checks the menu of audio outputs at two levels. The first tests build menus with makeMenu and
 * read their items directly, including the symbol chosen for each kind of device. The last one
 * shows menus through the simulated platform, where an answer queued beforehand picks an item, and
 * watches the panel levels during tracking and the lifetime of the action targets.
 */
#include <gtest/gtest.h>

#include "Platform/Menus.hpp"
#include "Tarnwick/Island/IslandPanel.hpp"
#include "Tarnwick/SystemServicesViews/NowPlayingOutputMenu.hpp"
#include "Tests/Support/Platform/SimFixture.hpp"

namespace tarnwick {
namespace {

using Device = NowPlayingService::AirPlayDevice;
using State = platform::MenuItem::State;

// The whole kind has to match once case is ignored: "TV" gives tv, while "smart tv box" merely
// contains it and falls back to airplayaudio, as does the empty kind.
TEST(NowPlayingOutputMenuSymbols, KindsMapWithoutRegardToCaseAndOnlyOnAnExactMatch) {
    for (auto [kind, symbol] : std::initializer_list<std::pair<const char*, const char*>> {
             { "computer", "laptopcomputer" }, { "HomePod", "homepod.fill" }, { "Apple TV", "appletv.fill" },
             { "TV", "tv" }, { "Bluetooth device", "hifispeaker.fill" }, { "", "airplayaudio" },
             { "smart tv box", "airplayaudio" }, { "AirPlay device", "airplayaudio" } })
        EXPECT_EQ(NowPlayingOutputMenu::symbolName(kind), symbol) << kind;
}

TEST(NowPlayingOutputMenuItems, ListDevicesUnderAHeaderOrSayThereAreNone) {
    std::vector<std::string> picked;
    int settings = 0;
    auto menu = NowPlayingOutputMenu::makeMenu({ { "Kitchen", "HomePod", true }, { "Den", "computer", true }, { "TV", "tv", false } },
                                               [&](const Device& d) { picked.push_back(d.name); }, [&] { ++settings; });
    const auto& items = menu->items();
    // One header, three devices, a separator and the settings entry make six.
    ASSERT_EQ(items.size(), 6u);
    EXPECT_TRUE(items[0].isSectionHeader);
    EXPECT_EQ(items[0].title, "Play Music On");
    struct Row { const char* title; State state; const char* symbol; };
    const Row rows[] = { { "Kitchen", State::on, "homepod.fill" }, { "Den", State::on, "laptopcomputer" }, { "TV", State::off, "tv" } };
    // Row i sits at index i + 1, because the header takes index 0.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(items[i + 1].title, rows[i].title);
        EXPECT_EQ(items[i + 1].state, rows[i].state);
        EXPECT_EQ(items[i + 1].symbolName, rows[i].symbol);
        EXPECT_TRUE(items[i + 1].isEnabled);
    }
    EXPECT_TRUE(items[4].isSeparator);
    EXPECT_EQ(items[5].title, "Sound settings…");
    // Index 3 is the third device, so its action must hand over that device and not the first or
    // the last one clicked.
    items[3].action();
    items[5].action();
    EXPECT_EQ(picked, std::vector<std::string> { "TV" });
    EXPECT_EQ(settings, 1);

    // Missing callbacks are fine while the menu is only built, as no action is run here. One
    // device gives 1 + 3 = 4 items.
    const auto one = NowPlayingOutputMenu::makeMenu({ { "Only", "speaker", false } }, nullptr, nullptr);
    EXPECT_EQ(one->items().size(), 4u);
    EXPECT_EQ(one->items()[1].state, State::off);

    const auto none = NowPlayingOutputMenu::makeMenu({}, nullptr, nullptr);
    ASSERT_EQ(none->items().size(), 3u);
    // The header gives way to a disabled line without an action, so it cannot be chosen; the
    // settings entry stays reachable.
    EXPECT_EQ(none->items()[0].title, "No audio outputs");
    EXPECT_FALSE(none->items()[0].isEnabled);
    EXPECT_FALSE(none->items()[0].action);
    EXPECT_FALSE(none->items()[0].isSectionHeader);
    EXPECT_TRUE(none->items()[1].isSeparator);
    EXPECT_EQ(none->items()[2].title, "Sound settings…");
}

using NowPlayingOutputMenuOnScreen = platform::test::SimFixture;

TEST_F(NowPlayingOutputMenuOnScreen, IslandPanelsSitBelowTheMenuWhileItTracksAndTheNextMenuReleasesTheTargets) {
    IslandPanel first(sim.panels), second(sim.panels);
    // One panel gets a level of its own and the other keeps its default, so restoring both to a
    // common value would be noticed.
    first.window().setLevel(30);
    auto other = sim.panels.makePanel({});
    other->setLevel(5);
    std::vector<int> during;
    auto watch = sim.menus.didBeginTracking.connect([&](const auto&) {
        // Levels are read at the start of tracking, because they are already restored when show()
        // returns.
        during = { first.window().level(), second.window().level(), other->level() };
    });
    std::vector<std::string> picked;
    // Has to be queued before show(), which tracks the menu and runs the chosen action before it
    // returns.
    sim.menus.answerNextPopUp({ { "Den" } });
    NowPlayingOutputMenu::show({ { "Kitchen", "HomePod", true }, { "Den", "computer", false } },
                               [&](const Device& d) { picked.push_back(d.name); }, [] {});
    // Both island panels are lowered to 100 whatever they had before, and the ordinary panel keeps
    // its 5.
    EXPECT_EQ(during, (std::vector<int> { 100, 100, 5 }));
    EXPECT_EQ(first.window().level(), 30);
    EXPECT_EQ(second.window().level(), IslandPanel::shieldingLevel());
    EXPECT_EQ(picked, std::vector<std::string> { "Den" });
    ASSERT_EQ(sim.menus.popUps().size(), 1u);
    EXPECT_EQ(sim.menus.popUps()[0].location, sim.events.mouseLocation());

    const auto kept = NowPlayingOutputMenu::targets();
    // Two devices and the settings entry make three targets. They are held here as weak
    // references, so checking them does not keep them alive.
    EXPECT_EQ(kept.size(), 3u);
    for (const auto& t : kept) EXPECT_FALSE(t.expired()) << "the last menu's targets stay until the next";
    NowPlayingOutputMenu::show({}, nullptr, nullptr);
    for (const auto& t : kept) EXPECT_TRUE(t.expired());
    // With no devices, only the settings entry needs a target.
    EXPECT_EQ(NowPlayingOutputMenu::targets().size(), 1u);
}

}
}
