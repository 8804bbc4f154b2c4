/*
 * Tests which displays show the island and how the settings page reflects it. Row states come from
 * a function of the stored switch-offs, the connected displays and the main display, checked by
 * table. The page tests then run the panel on simulated screens: a click writes to the settings,
 * while a change of screens reaches the rows through the loop and also calls a refresh hook, which
 * the fixture replaces with a counter.
 */
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Presentation/IslandControllerHooks.hpp"
#include "Tarnwick/Settings/DisplaySettingsPanel.hpp"
#include "Tarnwick/SettingsCore/SettingsSection.hpp"
#include "Tarnwick/SystemServices/DisplaySettings.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/Accessibility.hpp"

namespace tarnwick {
namespace {

using ui::testing::LaidOutView;
using ui::testing::text;
using platform::sim::DisplaySpec;

struct DisplaysPage : ::testing::Test {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    UserDefaults& defaults = UserDefaults::standard();
    std::unique_ptr<DisplaySettings> settings;
    int refreshRequests { 0 };
    void SetUp() override {
        for (const auto& [key, value] : defaults.dictionaryRepresentation()) defaults.removeObject(key);
        settings = std::make_unique<DisplaySettings>(defaults);
        IslandControllerHooks::scheduleRefreshPanels = [this] { ++refreshRequests; };
    }
    void TearDown() override {
        // The hook is static and its closure holds this fixture's address, so it must be cleared
        // before the fixture is destroyed, or a later screen change would call into a dead object.
        IslandControllerHooks::scheduleRefreshPanels = nullptr;
        SettingsSectionDisclosure::shared().collapseAll();
        (void)defaults.synchronize();
    }
};

TEST_F(DisplaysPage, LocksAndTheFallbackAfterAnUnplug) {
    using Connected = std::vector<std::pair<std::uint32_t, std::string>>;
    struct Row {
        bool on, locked;
    };
    struct Case {
        const char* name;
        Connected connected;
        std::set<std::uint32_t> disabled;
        std::uint32_t main;
        std::vector<Row> rows;
    };
    // A row is locked when it is the only one shown, so the island cannot be switched off
    // everywhere. If every connected display is off, the main one is shown regardless, or the
    // first when the main id is not connected, as with main 9 and displays 3 and 4. Ids 7 and 8
    // are stored but not connected and leave display 1 as it is.
    const Case cases[] = {
        { "one display: locked", { { 1, "Built-in" } }, {}, 1, { { true, true } } },
        { "two, one off: the other is locked", { { 1, "A" }, { 2, "B" } }, { 2 }, 1, { { true, true }, { false, false } } },
        { "two on: neither locked", { { 1, "A" }, { 2, "B" } }, {}, 1, { { true, false }, { true, false } } },
        { "every connected one off: the main shows and stays locked", { { 1, "A" }, { 2, "B" } }, { 1, 2 }, 2,
          { { false, false }, { true, true } } },
        { "every one off, the main gone: the first", { { 3, "A" }, { 4, "B" } }, { 3, 4 }, 9, { { true, true }, { false, false } } },
        { "a disconnected display's switch-off does not count", { { 1, "A" } }, { 7, 8 }, 1, { { true, true } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings->disabledDisplayIDs = c.disabled;
        const auto rows = DisplaySettingsPanel::displayRows(*settings, c.connected, c.main);
        ASSERT_EQ(rows.size(), c.rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].isOn, c.rows[i].on) << i;
            EXPECT_EQ(rows[i].locked, c.rows[i].locked) << i;
        }
    }
    settings->disabledDisplayIDs = std::set<std::uint32_t> {};
    const auto one = DisplaySettingsPanel::displayRows(*settings, { { 1, "" } }, 1);
    EXPECT_EQ(one[0].title, "Display");
    // The info joins the display's role with the reason for its lock; with two displays shown
    // there is no lock and the role stands alone.
    EXPECT_EQ(one[0].info, "Main display. At least one display must show the island, so this display stays enabled.");
    EXPECT_EQ(DisplaySettingsPanel::displayRows(*settings, { { 1, "A" }, { 2, "B" } }, 1)[1].info, "Connected display.");
}

TEST_F(DisplaysPage, TheListFollowsTheScreensAndMirrorDisablesRouting) {
    const auto ids = sim.screens.setDisplays({ DisplaySpec::builtInWithNotch(), DisplaySpec::external() });
    loop.runUntilIdle();
    SettingsSectionDisclosure::shared().expand("Show island on");
    loop.runUntilIdle();
    LaidOutView view(DisplaySettingsPanel { nullptr, settings.get() }, ui::ProposedSize(640, 1200), ui::Environment {}, nullptr, &loop.main());
    // Reads the simulated screens on each call, so the same helper also yields the third name
    // after a display is added.
    const auto names = [&] {
        std::vector<std::string> n;
        for (const auto& s : sim.screens.screens()) n.push_back(s.localizedName);
        return n;
    };
    ASSERT_EQ(names().size(), 2u);
    const auto tree = ui::accessibilityTree(view.root());
    const auto* first = tree.find("Show island on " + names()[0]);
    ASSERT_TRUE(first) << tree.description();
    EXPECT_FALSE(view.find(ui::testing::symbol("lock.fill"))) << "two shown: neither locked";

    // Switch the external one off: the built-in one locks.
    const auto* second = tree.find("Show island on " + names()[1]);
    ASSERT_TRUE(second);
    // The tree was read before the click, and its frames are still good because nothing has
    // changed since.
    view.click({ second->frame.midX(), second->frame.midY() });
    loop.runUntilIdle();
    view.root().update();
    EXPECT_TRUE(settings->disabledDisplayIDs->contains(ids[1]));
    ASSERT_EQ(view.findAll(ui::testing::symbol("lock.fill")).size(), 1u);
    EXPECT_EQ(ui::accessibilityTree(view.root()).find("Show island on " + names()[0])->hint,
              "Locked. At least one display must show the island.");
    EXPECT_LT(view.frameOf(ui::testing::symbol("lock.fill")).midY(), view.frameOf(text(names()[1])).minY()) << "on the first row";

    // Two changes in one turn: one rebuild with the new row; each asks the controller, which coalesces.
    const int before = refreshRequests;
    sim.screens.add(DisplaySpec::external());
    loop.runUntilIdle();
    view.root().update();
    // Compared as greater and not as one more, so the test does not fix how many requests one new
    // screen causes.
    EXPECT_GT(refreshRequests, before);
    EXPECT_EQ(names().size(), 3u);
    EXPECT_TRUE(view.find(text(names()[2])));

    EXPECT_EQ(DisplaySettingsPanel::popupInfo(false), "Choose where volume, brightness, media, timer, and build banners appear.");
    EXPECT_EQ(DisplaySettingsPanel::popupInfo(true),
              "Choose where volume, brightness, media, timer, and build banners appear.\n\nMirror sends pop-ups to every island.");
}

TEST_F(DisplaysPage, LeavingThePageEndsTheScreenSubscription) {
    SettingsSectionDisclosure::shared().expand("Show island on");
    auto view = std::make_unique<LaidOutView>(DisplaySettingsPanel { nullptr, settings.get() }, ui::ProposedSize(640, 1200),
                                              ui::Environment {}, nullptr, &loop.main());
    loop.runUntilIdle();
    // Destroying the root ends the subscription while the settings and the hook stay in place, so
    // the count would rise if a callback were still connected.
    view->destroyRoot();
    const int before = refreshRequests;
    sim.screens.add(DisplaySpec::external());
    // Without running the loop a late callback would stay undelivered, and the equality would hold
    // for the wrong reason.
    loop.runUntilIdle();
    EXPECT_EQ(refreshRequests, before);
}

}
}
