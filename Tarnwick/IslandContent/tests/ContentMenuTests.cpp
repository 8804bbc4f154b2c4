// The compact ear's content menu against the Sim menus and panels.
#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/IslandContent/CompactDisplayContentMenu.hpp"
#include "Tarnwick/Island/IslandPanel.hpp"

namespace tarnwick {
namespace {

using platform::MenuItem;

// The Sim machine is built on the loop, so the loop is declared first and outlives it. Layouts
// handed to choose are kept in chosen, in the order they arrive.
struct ContentMenu : ::testing::Test {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    std::vector<CompactDisplayLayout> chosen;
    std::function<void(CompactDisplayLayout)> choose = [this](CompactDisplayLayout layout) { chosen.push_back(layout); };
};

TEST_F(ContentMenu, ListsTheCompactKindsWithTheClickedSidesSlotChecked) {
    // The right slot is none, so "Empty" carries the check mark although the left side shows the
    // clock.
    const auto session = CompactDisplayContentMenu::makeSession({ EarSlot::time, EarSlot::none }, EarPosition::right, choose);
    std::vector<std::string> titles;
    std::vector<std::string> checked;
    for (const MenuItem& item : session.menu->items()) {
        titles.push_back(item.isSeparator ? "—" : item.title);
        if (item.state == MenuItem::State::on) checked.push_back(item.title);
    }
    EXPECT_EQ(titles, (std::vector<std::string> { "Clock", "Date", "Battery", "Weather", "Timer", "Notifications", "—", "Empty" }));
    EXPECT_EQ(checked, (std::vector<std::string> { "Empty" }));
    EXPECT_EQ(session.menu->items().front().symbolName, "clock.fill");
    // Eight rows less the separator leave seven that can be chosen, with one target apiece.
    EXPECT_EQ(session.targets.size(), 7u);
}

TEST_F(ContentMenu, AChoiceHandsBackTheChangedLayoutEvenTheCheckedOne) {
    sim.events.moveTo({ 300, 900 });
    // The answer is queued before show because the next pop-up consumes it. The choice is then
    // delivered without running the loop.
    sim.menus.answerNextPopUp({ { "Weather" } });
    CompactDisplayContentMenu::show({ EarSlot::time, EarSlot::battery }, EarPosition::left, choose);
    sim.menus.answerNextPopUp({ { "Battery" } });
    CompactDisplayContentMenu::show({ EarSlot::time, EarSlot::battery }, EarPosition::right, choose);
    // The first call changes only the left slot. The second picks what the right slot already
    // holds and still reports a layout, equal to the one passed in.
    EXPECT_EQ(chosen, (std::vector<CompactDisplayLayout> { { EarSlot::weather, EarSlot::battery }, { EarSlot::time, EarSlot::battery } }));
    ASSERT_EQ(sim.menus.popUps().size(), 2u);
    EXPECT_EQ(sim.menus.popUps()[0].location, (Point { 300, 900 }));

    // With no answer queued the menu closes without a choice, so choose is not called.
    CompactDisplayContentMenu::show({}, EarPosition::left, choose);  // dismissed
    EXPECT_EQ(chosen.size(), 2u);
}

TEST_F(ContentMenu, IslandPanelsStayAtLevelOneHundredWhileItIsOpenAndComeBackAfter) {
    IslandPanel high(sim.panels), low(sim.panels);
    high.window().setLevel(1000);
    low.window().setLevel(20);
    platform::PanelConfiguration config;
    // This panel comes straight from the panel system and is no IslandPanel, so the menu must
    // leave its level alone.
    auto other = sim.panels.makePanel(config);
    other->setLevel(500);
    std::vector<int> whileOpen;
    // The levels are read inside the choice callback, the one moment the test gets while they are
    // still lowered.
    const auto record = [&](CompactDisplayLayout) { whileOpen = { high.window().level(), low.window().level(), other->level() }; };
    sim.menus.answerNextPopUp({ { "Date" } });
    CompactDisplayContentMenu::show({}, EarPosition::left, record);
    // One hundred is a ceiling and not a fixed level: 1000 comes down to 100, 20 stays where it
    // is, and the foreign 500 is untouched.
    EXPECT_EQ(whileOpen, (std::vector<int> { 100, 20, 500 }));
    EXPECT_EQ(high.window().level(), 1000);
    EXPECT_EQ(low.window().level(), 20);

    // Dismissed: nothing chosen, the levels restored all the same.
    whileOpen.clear();
    CompactDisplayContentMenu::show({}, EarPosition::left, record);
    EXPECT_TRUE(whileOpen.empty());
    EXPECT_EQ(high.window().level(), 1000);
}

}
}
