/*
 * Builds an island controller on a simulated machine with virtual time and gives tests short ways
 * to its panels, model and windows. Construction creates the controller without starting it, so a
 * test can still change settings before it calls `start()`.
 */
#pragma once
#include <memory>

#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Platform/Sim/SimPanels.hpp"
#include "Tarnwick/LockScreen/FaceUnlockService.hpp"
#include "Tarnwick/Passwords/PasswordVault.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/SettingsCore/IslandSetupStep.hpp"
#include "Tarnwick/Shell/IslandController.hpp"
#include "Tarnwick/Island/IslandPanel.hpp"
#include "Tarnwick/Island/SystemActivity.hpp"
#include "Tarnwick/Island/SystemPromptYield.hpp"
#include "Tarnwick/SystemServices/DisplaySettings.hpp"

namespace tarnwick::test {

// The island controller on a simulated machine with a built-in display (the main one) and an external one.
struct ControllerFixture : ::testing::Test {
    // Declared first because the machine is built on it, and therefore destroyed last.
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    UserDefaults& defaults = UserDefaults::standard();
    // Present for its initialiser: it writes the setup key before the settings and the controller
    // below are created from the same defaults.
    bool setupDone = markSetupDone(defaults);
    DisplaySettings settings { defaults };
    std::shared_ptr<IslandController> controller = IslandController::create(settings, defaults);
    std::uint32_t builtIn = 0, external = 0;

    ControllerFixture() {
        // The ids come back in the order of the specs.
        const auto ids = sim.screens.setDisplays({ platform::sim::DisplaySpec::builtInWithNotch(),
                                                   platform::sim::DisplaySpec::external() });
        builtIn = ids[0];
        external = ids[1];
        loop.runUntilIdle();
    }
    // The shared services outlive each test: leave them as they were found.
    ~ControllerFixture() override {
        // Released before the resets, so nothing the controller does while going away can undo
        // them. A test that keeps its own shared pointer would break this order.
        controller.reset();
        SystemActivity::shared().isDormant = false;
        PasswordVault::shared().isAuthenticating = false;
        FaceUnlockService::shared().authenticationRequestCount = 0;
    }
    // Returns a value only so that it can serve as a member initialiser.
    static bool markSetupDone(UserDefaults& d) {
        d.set(setupKeys::completed, true);
        return true;
    }

    void start() {
        controller->start();
        loop.runUntilIdle();
    }
    IslandViewModel& model() const { return controller->model(); }
    IslandPresentation& island(std::size_t i) const { return *controller->screenPanels().at(i).presentation; }
    platform::sim::SimPanel& window(std::size_t i) const {
        // The cast is unchecked and relies on the simulated machine supplying the panel's window.
        return static_cast<platform::sim::SimPanel&>(controller->screenPanels().at(i).panel->window());
    }
    IslandPanel& panel(std::size_t i) const { return *controller->screenPanels().at(i).panel; }
    // A running total: compare two readings to count the layouts of one step.
    std::uint64_t layouts() const { return controller->animatedPanelLayouts(); }
    // Opens the island as the pointer does.
    static void expand(IslandPresentation& p) {
        // Set before the sync, which then finds the pointer already active.
        p.pointerIsActive = true;
        p.syncPresentationStyle();
    }
};

}
