/*
 * Tests brightness at two levels: the service that keeps levels and routes, and the system
 * controller that lists displays and owns the dimming panels. The service runs against a scripted
 * controller, so hardware readings, failing writes and the display list can be changed between
 * calls and every call counted. Time is virtual, which makes the one-second poll exact. A screen
 * change or a failed write makes the service list the displays again, and its state is then
 * compared with what the script holds. The controller tests use simulated screens instead and
 * inspect the panels that are really shown.
 */
#include <gtest/gtest.h>

#include "Platform/Panels.hpp"
#include "Tarnwick/Island/SystemActivity.hpp"
#include "Tarnwick/SystemServices/BrightnessService.hpp"
#include "Tarnwick/SystemServices/DisplayDimmingPanel.hpp"
#include "Tests/Support/Platform/SimFixture.hpp"

namespace tarnwick {
namespace brightnessservicetests {
namespace {

using Control = BrightnessDisplay::Control;
using platform::sim::DisplaySpec;

// What the platform shows, scripted: displays, hardware readings and which writes take.
struct ScriptedController final : DisplayBrightnessControlling {
    std::vector<BrightnessDisplay> listed;
    // An id missing here makes its reading fail, which is how the tests play a display that stops
    // answering.
    std::map<std::uint32_t, float> hardware;
    // When false, both setters report failure and leave the stored values as they are.
    bool writesTake { true };
    std::map<std::uint32_t, float> panels;  // display → alpha
    bool suspended { false };
    // Tests compare these counts before and after an action to prove that a poll or a refresh did
    // or did not happen.
    int reads { 0 }, listings { 0 };
    std::vector<std::pair<std::uint32_t, float>> hardwareWrites;

    std::vector<BrightnessDisplay> displays() override {
        ++listings;
        return listed;
    }
    std::optional<float> hardwareLevel(std::uint32_t id) override {
        // Counted before the lookup, so failed readings count too.
        ++reads;
        const auto it = hardware.find(id);
        return it == hardware.end() ? std::nullopt : std::optional(it->second);
    }
    bool setHardwareLevel(float level, std::uint32_t id) override {
        // Logged before the outcome is decided, so a refused write shows up as well.
        hardwareWrites.emplace_back(id, level);
        if (writesTake) hardware[id] = level;
        return writesTake;
    }
    bool setSoftwareLevel(float level, std::uint32_t id) override {
        if (!writesTake) return false;
        // Full level needs no panel, so the entry goes. Below that the alpha is the missing light:
        // level 0.3 gives 0.7, and level 0 is raised to 0.05 and gives 0.95, so the screen is not
        // blacked out.
        if (level >= 1) panels.erase(id);
        else panels[id] = 1 - std::max(level, 0.05f);
        return true;
    }
    void syncDimmingPanels(const std::set<std::uint32_t>& keeping) override {
        // Removes panels of displays not in the set and creates none.
        std::erase_if(panels, [&](const auto& p) { return !keeping.count(p.first); });
    }
    void setDimmingSuspended(bool s) override { suspended = s; }
};

const BrightnessDisplay builtIn { 1, "Built-in Display", true, Control::hardware };
const BrightnessDisplay studio { 2, "Studio Display", false, Control::software };
const BrightnessDisplay mirrored { 3, "Projector", false, Control::unavailable };

struct BrightnessServiceTest : platform::test::SimFixture {
    // Borrowed from the service, which owns the controller, so it is valid as long as the service
    // exists.
    ScriptedController* controller = nullptr;
    std::unique_ptr<BrightnessService> service;
    std::vector<std::pair<std::uint32_t, float>> changes;
    int stateChanges = 0;

    BrightnessServiceTest() {
        auto owned = std::make_unique<ScriptedController>();
        controller = owned.get();
        service = std::make_unique<BrightnessService>(std::move(owned));
        service->onBrightnessChange = [this](const BrightnessDisplay& d, float v) { changes.emplace_back(d.id, v); };
        service->onStateChange = [this](const DisplayBrightnessState&) { ++stateChanges; };
    }
    // Emits the signal and then drains the loop, so that whatever the signal queued has finished
    // before the caller checks anything.
    void screensChanged() {
        sim.screens.didChangeScreenParameters.emit();
        loop.runUntilIdle();
    }
};

TEST_F(BrightnessServiceTest, ThePollRunsOnlyWhileAHardwareDisplayIsListed) {
    // Neither display has a hardware control, so there is nothing to poll and the five seconds
    // below must pass without a reading.
    controller->listed = { studio, mirrored };
    service->start();
    EXPECT_FALSE(service->isPolling());
    loop.advance(5);
    EXPECT_EQ(controller->reads, 0);

    controller->listed = { builtIn, studio };
    controller->hardware[1] = 0.5f;
    screensChanged();
    EXPECT_TRUE(service->isPolling());
    // Taken after the refresh, which does its own reading. The 3.3 s that follow then hold exactly
    // three polls, one each second.
    const int reads = controller->reads;
    loop.advance(3.3);
    EXPECT_EQ(controller->reads, reads + 3);

    controller->listed = { studio };
    screensChanged();
    EXPECT_FALSE(service->isPolling());
}

TEST_F(BrightnessServiceTest, PollReadingsUnderAHundredthAreDropped) {
    controller->listed = { builtIn };
    controller->hardware[1] = 0.5f;
    service->start();
    // 0.004 away from the stored level, so below the hundredth that counts as a change.
    controller->hardware[1] = 0.504f;
    loop.advance(1.3);
    EXPECT_FLOAT_EQ(service->state.levels.at(1), 0.5f);
    EXPECT_TRUE(changes.empty());
    controller->hardware[1] = 0.52f;
    // The first of these polls stores and reports 0.52. The second finds the same value, so there
    // is still one change in the list.
    loop.advance(1);
    loop.advance(1);
    EXPECT_FLOAT_EQ(service->state.levels.at(1), 0.52f);
    EXPECT_EQ(changes, (std::vector<std::pair<std::uint32_t, float>> { { 1, 0.52f } }));
    controller->hardware.erase(1);
    loop.advance(1);
    EXPECT_FALSE(service->state.levels.count(1)) << "a failed reading removes the level";
}

TEST_F(BrightnessServiceTest, SoftwareLevelsHaveAFloorAndPanelsFollowThem) {
    controller->listed = { builtIn, studio };
    controller->hardware[1] = 0.5f;
    service->start();
    EXPECT_FLOAT_EQ(service->state.levels.at(2), 1.0f) << "software displays start undimmed";
    // Requests above 1 are clamped to 1 and those below the floor are raised to 0.05. A case
    // without an alpha expects no panel at all.
    const struct {
        float request, stored;
        std::optional<float> alpha;
    } cases[] = { { 0.3f, 0.3f, 0.7f }, { 0.0f, 0.05f, 0.95f }, { 1.0f, 1.0f, std::nullopt }, { 1.7f, 1.0f, std::nullopt } };
    for (const auto& c : cases) {
        EXPECT_TRUE(service->setLevel(c.request, 2));
        EXPECT_FLOAT_EQ(service->state.levels.at(2), c.stored);
        if (c.alpha) EXPECT_NEAR(controller->panels.at(2), *c.alpha, 1e-6);
        else EXPECT_FALSE(controller->panels.count(2));
    }
    // Clamping happens before the write, so the controller receives 1.0 and not 1.7.
    EXPECT_TRUE(service->setLevel(1.7f, 1));
    EXPECT_EQ(controller->hardwareWrites.back(), std::make_pair(1u, 1.0f));
    const auto writes = controller->hardwareWrites.size();
    // NaN has no place in the range and is refused before it can reach the controller, as the
    // unchanged write count shows.
    EXPECT_FALSE(service->setLevel(NAN, 1));
    EXPECT_FALSE(service->setLevel(0.5f, 3)) << "not listed";
    EXPECT_EQ(controller->hardwareWrites.size(), writes);
}

TEST_F(BrightnessServiceTest, TheSameLevelAgainReportsNothing) {
    controller->listed = { studio };
    service->start();
    service->setLevel(0.4f, 2);
    // Drops the report of the first call, so the list shows just what the repeated one does.
    changes.clear();
    const int before = stateChanges;
    EXPECT_TRUE(service->setLevel(0.4f, 2));
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(stateChanges, before);
}

TEST_F(BrightnessServiceTest, AFailedWriteRefreshesAndReturnsFalse) {
    controller->listed = { builtIn };
    controller->hardware[1] = 0.5f;
    service->start();
    controller->writesTake = false;
    controller->hardware[1] = 0.8f;  // what the system really has
    // One listing more after the failed write proves that it caused a full refresh, which is also
    // where the 0.8 comes from.
    const int listings = controller->listings;
    EXPECT_FALSE(service->setLevel(0.2f, 1));
    EXPECT_EQ(controller->listings, listings + 1);
    EXPECT_FLOAT_EQ(service->state.levels.at(1), 0.8f);
    EXPECT_TRUE(changes.empty()) << "a refresh never reports a brightness change";
}

TEST_F(BrightnessServiceTest, RefreshKeepsSoftwareLevelsAndDropsVanishedDisplaysAndRoutes) {
    BrightnessDisplay second { 4, "Second", false, Control::software };
    controller->listed = { builtIn, studio, second };
    controller->hardware[1] = 0.5f;
    service->start();
    service->setLevel(0.4f, 2);
    service->setLevel(0.6f, 4);
    // The first argument is the target and the second the display the route starts from. This
    // makes the routes 1 → 4 and 4 → 2.
    service->setControlTarget(4u, 1);
    service->setControlTarget(2u, 4);
    screensChanged();
    EXPECT_FLOAT_EQ(service->state.levels.at(2), 0.4f);
    EXPECT_EQ(controller->panels.size(), 2u);

    // The same id comes back with another control, as when a display joins a mirror set. Its level
    // and panel must go although it is still listed.
    BrightnessDisplay nowMirrored = studio;
    nowMirrored.control = Control::unavailable;
    controller->listed = { builtIn, nowMirrored };
    screensChanged();
    EXPECT_FALSE(service->state.levels.count(2)) << "a display that became mirrored has no level";
    EXPECT_FALSE(service->state.levels.count(4));
    EXPECT_TRUE(controller->panels.empty());
    // Display 4 has vanished and 2 is no longer adjustable, so 1 → 4 loses its end and 4 → 2 loses
    // both.
    EXPECT_TRUE(service->state.overrides.empty()) << "both routes pointed at or came from a display now out of reach";

    // The earlier 0.4 was dropped with the level, so it does not return with the display.
    controller->listed = { builtIn, studio };
    screensChanged();
    EXPECT_FLOAT_EQ(service->state.levels.at(2), 1.0f) << "back as software: starts again undimmed";
}

TEST_F(BrightnessServiceTest, ControlRoutesGoOnlyToAdjustableDisplays) {
    controller->listed = { builtIn, studio, mirrored };
    controller->hardware[1] = 0.5f;
    service->start();
    // Each of these three is ignored for its own reason: the target is unavailable, the target is
    // not listed, the starting display is not listed.
    service->setControlTarget(3u, 2);
    service->setControlTarget(9u, 2);
    service->setControlTarget(1u, 9);
    EXPECT_TRUE(service->state.overrides.empty());
    service->setControlTarget(1u, 2);
    EXPECT_EQ(service->state.overrides, (std::map<std::uint32_t, std::uint32_t> { { 2, 1 } }));
    EXPECT_EQ(service->state.resolveTarget(2u)->id, 1u);
    // Pointing a display at itself removes the stored route, so this is the way to reset one.
    service->setControlTarget(2u, 2);
    EXPECT_TRUE(service->state.overrides.empty()) << "a route to itself is no route";
}

TEST(DisplayBrightnessState, ResolvingAndThePreferredDisplay) {
    DisplayBrightnessState state;
    EXPECT_FALSE(state.preferredDisplay());
    // The second display is built in but unavailable, and being built in does not win it the
    // preference over the first listed.
    state.displays = { mirrored, { 5, "Dark", true, Control::unavailable } };
    EXPECT_EQ(state.preferredDisplay()->id, 3u) << "only unavailable displays: the first listed";
    state.displays = { studio, builtIn };
    EXPECT_EQ(state.preferredDisplay()->id, 1u);
    // Without a display to start from, the preferred one is used.
    EXPECT_EQ(state.resolveTarget(std::nullopt)->id, 1u);
    state.displays = { studio, mirrored };
    state.overrides = { { 2, 3 } };
    EXPECT_EQ(state.resolveTarget(2u)->id, 2u) << "a route to an unavailable display is ignored";
    // An unavailable display without a route resolves to itself, so the caller still has to look
    // at its control.
    EXPECT_EQ(state.resolveTarget(3u)->id, 3u);
    EXPECT_FALSE(state.resolveTarget(7u));
}

TEST_F(BrightnessServiceTest, DormancyHidesPanelsStopsThePollAndRefusesLevels) {
    controller->listed = { builtIn, studio };
    controller->hardware[1] = 0.5f;
    service->start();
    service->setLevel(0.5f, 2);
    // The activity object is shared, so the service learns of the lock without being told by the
    // test.
    SystemActivity::shared().update(&SystemActivity::isLocked, true);
    EXPECT_TRUE(controller->suspended);
    EXPECT_FALSE(service->isPolling());
    // While dormant even a valid level for a listed display is refused.
    EXPECT_FALSE(service->setLevel(0.3f, 2));
    const int reads = controller->reads;
    loop.advance(5);
    EXPECT_EQ(controller->reads, reads);

    // Changed while the poll is stopped, so the new value can come only from the reading on
    // waking.
    controller->hardware[1] = 0.7f;
    SystemActivity::shared().update(&SystemActivity::isLocked, false);
    EXPECT_FALSE(controller->suspended);
    EXPECT_TRUE(service->isPolling());
    EXPECT_FLOAT_EQ(service->state.levels.at(1), 0.7f) << "waking re-reads the hardware";
    EXPECT_FLOAT_EQ(service->state.levels.at(2), 0.5f);
    // The studio display's panel was hidden and not closed, so it and its level of 0.5 survive the
    // lock.
    EXPECT_EQ(controller->panels.size(), 1u);
}

TEST_F(BrightnessServiceTest, StartingTwiceRefreshesTwiceButObservesOnceAndStopClosesEverything) {
    controller->listed = { builtIn, studio };
    controller->hardware[1] = 0.5f;
    // The baseline lets the test see that a second start adds no second observer and that stop
    // removes the one there is.
    const auto observers = sim.screens.didChangeScreenParameters.slotCount();
    service->start();
    service->start();
    EXPECT_EQ(controller->listings, 2);
    EXPECT_EQ(sim.screens.didChangeScreenParameters.slotCount(), observers + 1);
    service->setLevel(0.3f, 2);
    const int before = stateChanges;
    service->stop();
    EXPECT_TRUE(controller->panels.empty());
    EXPECT_EQ(service->state, DisplayBrightnessState {});
    // Stop clears displays, levels and routes together and reports that as a single state change.
    EXPECT_EQ(stateChanges, before + 1);
    EXPECT_FALSE(service->isPolling());
    EXPECT_EQ(sim.screens.didChangeScreenParameters.slotCount(), observers);
    service->start();
    // Nothing is remembered across a stop: the 0.3 is gone and the display starts undimmed.
    EXPECT_FLOAT_EQ(service->state.levels.at(2), 1.0f);
}

// The platform's controller: screens listed by their controls, panels made, refit and closed.
struct SystemControllerTest : platform::test::SimFixture {
    std::uint32_t internal = 0, external = 0, projector = 0;
    // Sets up one display of each kind. The ids come back in the order of the specs, and the
    // mirrored one is an external display with its mirror flag set.
    SystemControllerTest() {
        DisplaySpec mirror = DisplaySpec::external();
        mirror.isInMirrorSet = true;
        const auto ids = sim.screens.setDisplays({ DisplaySpec::builtInWithNotch(), DisplaySpec::external(), mirror });
        internal = ids[0];
        external = ids[1];
        projector = ids[2];
        loop.runUntilIdle();
    }
    std::vector<std::shared_ptr<platform::Panel>> dimmingPanels() const {
        std::vector<std::shared_ptr<platform::Panel>> found;
        for (const auto& w : sim.panels.windows())
            if (DisplayDimmingPanel::of(*w) && w->isVisible()) found.push_back(w);
        return found;
    }
};

TEST_F(SystemControllerTest, DisplaysAreHardwareWhereTheyHaveAControlElseSoftwareOrUnavailable) {
    sim.displayBrightness.control(internal).level = 0.6f;
    sim.displayBrightness.control(projector).canChange = false;
    SystemDisplayBrightnessController controller;
    const auto displays = controller.displays();
    ASSERT_EQ(displays.size(), 3u);
    EXPECT_EQ(displays[0].control, Control::hardware);
    EXPECT_TRUE(displays[0].isBuiltIn);
    EXPECT_EQ(displays[1].control, Control::software);
    EXPECT_EQ(displays[2].control, Control::unavailable) << "mirrored, and its control cannot change";
    EXPECT_FLOAT_EQ(*controller.hardwareLevel(internal), 0.6f);
    // A status other than zero makes the reading fail, and without a reading the display loses its
    // hardware control.
    sim.displayBrightness.control(internal).readStatus = 5;
    EXPECT_FALSE(controller.hardwareLevel(internal));
    // A built-in display does not fall back to software dimming as an external one does.
    EXPECT_EQ(controller.displays()[0].control, Control::unavailable) << "a built-in display without a reading";
}

TEST_F(SystemControllerTest, ADimmingPanelCoversItsScreenTakesNoClicksAndGoesAtFullLevel) {
    SystemDisplayBrightnessController controller;
    // Software levels are refused for a display with a hardware control, for a mirrored one and
    // for a level that is not a number. None of these may create a panel.
    EXPECT_FALSE(controller.setSoftwareLevel(0.5f, internal));
    EXPECT_FALSE(controller.setSoftwareLevel(0.5f, projector));
    EXPECT_FALSE(controller.setSoftwareLevel(NAN, external));
    // 0.01 is raised to the floor of 0.05, hence the alpha of 0.95 below.
    ASSERT_TRUE(controller.setSoftwareLevel(0.01f, external));
    auto panels = dimmingPanels();
    ASSERT_EQ(panels.size(), 1u);
    auto& panel = *panels[0];
    EXPECT_EQ(panel.frame(), sim.screens.screen(external)->frame);
    EXPECT_NEAR(panel.alphaValue(), 0.95, 1e-6);
    // The panel covers the whole screen, so clicks have to fall through it and it must not take
    // the keyboard focus.
    EXPECT_TRUE(panel.ignoresMouseEvents());
    EXPECT_FALSE(panel.canBecomeKeyWindow());
    EXPECT_EQ(panel.level(), 1000);

    controller.setDimmingSuspended(true);
    EXPECT_TRUE(dimmingPanels().empty());
    // The new level is accepted while suspended and shows on resuming, as alpha 1 - 0.4 = 0.6.
    ASSERT_TRUE(controller.setSoftwareLevel(0.4f, external));
    EXPECT_TRUE(dimmingPanels().empty()) << "suspended: changed but not shown";
    controller.setDimmingSuspended(false);
    ASSERT_EQ(dimmingPanels().size(), 1u);
    EXPECT_NEAR(dimmingPanels()[0]->alphaValue(), 0.6, 1e-6);

    EXPECT_TRUE(controller.setSoftwareLevel(1.0f, external));
    EXPECT_TRUE(dimmingPanels().empty());
    // At full level the panel is given up and not merely hidden.
    EXPECT_TRUE(controller.shades().empty());

    controller.setSoftwareLevel(0.5f, external);
    // An empty set keeps no display, so every panel is closed.
    controller.syncDimmingPanels({});
    EXPECT_TRUE(dimmingPanels().empty());
}

TEST_F(SystemControllerTest, WhereNoTranslucentPanelCanShowAnExternalDisplayIsNotAdjustable) {
    // Makes the simulated screen unable to show a translucent panel. An opaque one would hide the
    // screen completely, so the display has to be listed as unavailable.
    sim.displayBrightness.cannotDim.insert(external);
    SystemDisplayBrightnessController controller;
    EXPECT_EQ(controller.displays()[1].control, Control::unavailable);
    EXPECT_FALSE(controller.setSoftwareLevel(0.5f, external));
    EXPECT_TRUE(dimmingPanels().empty()) << "never an opaque panel";
}

}
}  // namespace brightnessservicetests
}
