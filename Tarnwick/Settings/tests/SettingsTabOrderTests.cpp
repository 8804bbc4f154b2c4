/*
 * Checks the order of the settings tabs, from stored names to what is offered, and the dock's
 * widening and narrowing on a virtual clock. Stored strings are decoded into a full list of
 * sections, that list is filtered by the number of screens, and a move is given as a place in the
 * filtered list and written back into the full one. The view model adds loading and saving. The
 * dock state is driven by repeated hover ticks, and its delay and animation run as tasks that a
 * test advances by hand.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/SettingsCore/SettingsTabOrder.hpp"

namespace tarnwick {
namespace {

using S = SettingsSection;
// Written out by hand, so the expectations do not come from the code under test. Layout is a
// section but not a tab, and is therefore not in it.
const std::vector<S> defaultOrder { S::behavior, S::general, S::shortcuts, S::communications, S::displays, S::companion };

// The raw name and the title are separate: general is stored under that name but shown as
// Appearance. Zero and one screen offer the same four tabs, a second screen adds displays, and
// companion is in the order without being offered.
TEST(SettingsSections, RawValuesTitlesAndOfferedTabs) {
    EXPECT_EQ(allCases<S>(), (std::vector { S::layout, S::general, S::behavior, S::shortcuts, S::communications,
                                            S::displays, S::companion }));
    EXPECT_EQ(fromRaw<S>("communications"), S::communications);
    EXPECT_EQ(fromRaw<S>("Layout"), std::nullopt) << "case-sensitive";
    EXPECT_STREQ(settingsSectionTitle(S::general), "Appearance");
    EXPECT_STREQ(settingsSectionTitle(S::communications), "Integrations");
    EXPECT_STREQ(settingsSectionSymbol(S::companion), "iphone");
    EXPECT_EQ(visibleSettingsSections(0), (std::vector { S::behavior, S::general, S::shortcuts, S::communications }));
    EXPECT_EQ(visibleSettingsSections(1), visibleSettingsSections(0));
    EXPECT_EQ(visibleSettingsSections(2),
              (std::vector { S::behavior, S::general, S::shortcuts, S::communications, S::displays }));
}

// Decoding keeps the first appearance of a known tab name and then appends the missing tabs in
// default order. In the third row displays and general are kept, the second displays, bogus and
// layout are dropped, and behavior, shortcuts, communications and companion follow, so the result
// has all six tabs.
TEST(SettingsTabOrder, DecodesKnownNamesOnceThenTheRestOfTheDefaultOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> stored;
        std::vector<S> expected;
    };
    const Case cases[] = {
        { "empty", {}, defaultOrder },
        { "only unknown", { "bogus", "General", "" }, defaultOrder },
        { "repeated, unknown and layout", { "displays", "general", "displays", "bogus", "layout" },
          { S::displays, S::general, S::behavior, S::shortcuts, S::communications, S::companion } },
        { "companion kept where stored", { "companion", "shortcuts" },
          { S::companion, S::shortcuts, S::behavior, S::general, S::communications, S::displays } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SettingsTabOrder::decode(c.stored).sections, c.expected);
    }
}

TEST(SettingsTabOrder, ResolvesOnlyOfferedSectionsInStoredOrder) {
    const auto order = SettingsTabOrder::decode({ "displays", "communications", "companion", "general" });
    EXPECT_EQ(order.resolved(1), (std::vector { S::communications, S::general, S::behavior, S::shortcuts }));
    EXPECT_EQ(loadSettingsTabOrder(2, order.sections),
              (std::vector { S::displays, S::communications, S::general, S::behavior, S::shortcuts }));
    // An empty list stays empty here: filling in missing tabs is the work of decode(), not of this
    // filter.
    EXPECT_TRUE(loadSettingsTabOrder(2, {}).empty());
}

// The index is the tab's final place among the offered tabs, clamped to their range. In the row
// with hidden sections in the middle, the offered tabs fill slots 1, 3, 4 and 5; communications
// goes to the front of those four, they are put back into the same slots, and displays and
// companion remain at 0 and 2.
TEST(SettingsTabOrder, MovesWithinTheOfferedTabsWhileHiddenOnesKeepTheirSlots) {
    struct Case {
        const char* name;
        std::vector<S> start;
        S section;
        int index;
        int screens;
        std::vector<S> expected;
    };
    const Case cases[] = {
        { "general to the front, one screen", defaultOrder, S::general, 0, 1,
          { S::general, S::behavior, S::shortcuts, S::communications, S::displays, S::companion } },
        { "a negative target clamps to the front", defaultOrder, S::communications, -3, 1,
          { S::communications, S::behavior, S::general, S::shortcuts, S::displays, S::companion } },
        { "a target past the end: last offered tab, displays keeps its slot", defaultOrder, S::behavior, 99, 1,
          { S::general, S::shortcuts, S::communications, S::behavior, S::displays, S::companion } },
        { "two screens: past the end lands after displays", defaultOrder, S::behavior, 99, 2,
          { S::general, S::shortcuts, S::communications, S::displays, S::behavior, S::companion } },
        { "hidden sections in the middle stay put",
          { S::displays, S::behavior, S::companion, S::general, S::shortcuts, S::communications }, S::communications, 0, 1,
          { S::displays, S::communications, S::companion, S::behavior, S::general, S::shortcuts } },
        { "displays on one screen is not offered", defaultOrder, S::displays, 0, 1, defaultOrder },
        { "companion is never offered", defaultOrder, S::companion, 0, 2, defaultOrder },
        { "first tab up", defaultOrder, S::behavior, -1, 1, defaultOrder },
        { "last tab down", defaultOrder, S::communications, 4, 1, defaultOrder },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsTabOrder order { c.start };
        order.move(c.section, c.index, c.screens);
        EXPECT_EQ(order.sections, c.expected);
    }
}

struct SettingsTabOrderSaving : ::testing::Test {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    UserDefaults& defaults = UserDefaults::standard();
    void SetUp() override {
        for (const auto& [key, value] : defaults.dictionaryRepresentation()) defaults.removeObject(key);
    }
};

TEST_F(SettingsTabOrderSaving, TheViewModelSavesOnlyAnOrderThatChanged) {
    // Stored before the model is constructed, because that is when the order is loaded.
    defaults.set(settingsTabOrderDefaultsKey, PlistValue::Array { "general" });
    IslandViewModel model;
    EXPECT_EQ(model.settingsTabOrder->sections,
              (std::vector { S::general, S::behavior, S::shortcuts, S::communications, S::displays, S::companion }));
    // With the key gone, any write by the next three calls would show. They are a move clamped to
    // where general already is, a move of a tab not offered on one screen, and the same order set
    // again.
    defaults.removeObject(settingsTabOrderDefaultsKey);
    model.reorderSettingsTabs(S::general, -1, 1);
    model.reorderSettingsTabs(S::displays, 0, 1);
    model.setSettingsTabOrder(model.settingsTabOrder.get());
    EXPECT_FALSE(defaults.object(settingsTabOrderDefaultsKey)) << "no change, nothing written";
    // Index 1 is the place after the move, so general swaps with behavior. The whole order is
    // saved, including displays and companion, which one screen does not offer.
    model.reorderSettingsTabs(S::general, 1, 1);
    EXPECT_EQ(defaults.stringArray(settingsTabOrderDefaultsKey),
              (std::vector<std::string> { "behavior", "general", "shortcuts", "communications", "displays", "companion" }));
}

// The dock state on the virtual clock.
struct DockState : ::testing::Test {
    VirtualRunLoop loop;
    SettingsNavigationDockState state;
    // The expected curve, a cubic ease-out over 0.18 s. Time is capped at the end of the curve, so
    // later moments give exactly the target width.
    static double easedWidth(double from, double to, double elapsed) {
        const double t = std::min(elapsed / 0.18, 1.0);
        return from + (to - from) * (1 - std::pow(1 - t, 3));
    }
};

// Leaving starts a wait of 0.14 s before the dock collapses. The pointer's return after 0.1 s
// cancels it, so nothing happens in the next 0.2 s. The second time, two leaving ticks 0.1 s apart
// are followed by 0.05 s: 0.15 s since the first is enough, while a restarted wait would have run
// for only 0.05 s.
TEST_F(DockState, HoverExpandsAndLeavingCollapsesAfterTheDelayUnlessThePointerReturns) {
    state.updateHover(true, true, false);
    EXPECT_TRUE(state.isExpanded.get());
    EXPECT_EQ(state.width.get(), 164);

    state.updateHover(false, true, false);
    loop.advance(0.1);
    state.updateHover(true, true, false);  // back within 0.14 s
    loop.advance(0.2);
    EXPECT_EQ(state.width.get(), 164);
    EXPECT_FALSE(state.exitTask);

    state.updateHover(false, true, false);
    loop.advance(0.1);
    state.updateHover(false, true, false);  // a later tick does not restart the wait
    loop.advance(0.05);
    EXPECT_FALSE(state.isExpanded.get());
    EXPECT_EQ(state.width.get(), 58);
    EXPECT_FALSE(state.exitTask);
}

TEST_F(DockState, ReorderingKeepsTheDockWideUntilTheDragEnds) {
    state.beginReordering();
    EXPECT_EQ(state.width.get(), 164);
    state.updateHover(false, true, false);
    loop.advance(1);
    EXPECT_TRUE(state.isExpanded.get());
    // Ending the drag does not collapse the dock by itself; the next tick with the pointer outside
    // starts the usual wait.
    state.isReordering = false;
    state.updateHover(false, true, false);
    loop.advance(0.15);
    EXPECT_FALSE(state.isExpanded.get());
}

// Half-way through the 0.18 s, t is 0.5 and the curve is at 1 - 0.125 = 0.875, so the width is 58
// + 106 x 0.875 = 150.75. The lower bound allows for one 16 ms step of lag plus a small margin.
TEST_F(DockState, AnimatedWidthFollowsTheEaseOutInSteps) {
    state.updateHover(true, true, true);
    EXPECT_TRUE(state.isExpanded.get());
    loop.advance(0.09);
    // Sampled every 16 ms: the value of the curve at a step within the last 16 ms (linear would be 111).
    EXPECT_GE(state.width.get(), easedWidth(58, 164, 0.09 - 0.0161));
    EXPECT_LE(state.width.get(), easedWidth(58, 164, 0.09));
    EXPECT_NEAR(easedWidth(58, 164, 0.09), 150.75, 0.01);
    state.updateHover(true, true, true);  // a tick while animating leaves the animation alone
    loop.advance(0.11);  // the step at or after 0.18 s sets the exact target
    EXPECT_EQ(state.width.get(), 164);
    EXPECT_FALSE(state.animationTask);

    state.updateHover(false, true, true);
    // Just past the 0.14 s wait: the flag has flipped, while the width still has its own 0.18 s to
    // run.
    loop.advance(0.141);
    EXPECT_FALSE(state.isExpanded.get());
    const double before = state.width.get();
    loop.advance(0.05);
    EXPECT_LT(state.width.get(), before);
    EXPECT_GT(state.width.get(), 58);
    loop.advance(0.2);
    EXPECT_EQ(state.width.get(), 58);
}

// Hiding overrides everything else, even with the pointer still inside and a drag marked as under
// way.
TEST_F(DockState, HidingResetsAtOnceEvenMidAnimation) {
    state.updateHover(true, true, true);
    loop.advance(0.05);
    state.isReordering = true;
    state.updateHover(true, false, true);
    EXPECT_FALSE(state.isExpanded.get());
    EXPECT_EQ(state.width.get(), 58);
    EXPECT_FALSE(state.isReordering);
    EXPECT_FALSE(state.animationTask);
    loop.advance(0.5);
    EXPECT_EQ(state.width.get(), 58) << "the cancelled animation never writes again";
}

// The flag already says collapsed here, so a tick that compared only the flag would leave the
// width stuck part way.
TEST_F(DockState, AnUnanimatedTickSnapsALeftoverWidthBack) {
    state.updateHover(true, true, false);
    state.updateHover(false, true, true);
    loop.advance(0.14 + 0.05);  // collapsing, part way
    ASSERT_GT(state.width.get(), 58);
    state.updateHover(false, true, false);
    EXPECT_EQ(state.width.get(), 58);
}

TEST_F(DockState, ReleasedStateEndsItsTasks) {
    auto owned = std::make_unique<SettingsNavigationDockState>();
    owned->updateHover(true, true, true);
    // Leaves the state with a widening under way and a collapse wait started, so both kinds of
    // task are in play when it is destroyed.
    owned->updateHover(false, true, true);
    owned.reset();
    loop.advance(1);  // nothing may touch the released state (the sanitizer would tell)
}

}
}
