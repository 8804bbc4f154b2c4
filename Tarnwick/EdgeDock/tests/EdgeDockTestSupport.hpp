/*
 * Supplies the rig shared by the dock tests: a simulated machine on a virtual run loop, a
 * recording view model and the manager under test. A test builds DockFixture, adjusts defaults or
 * model, calls start(), and then reaches the docks through dock() and the pointer through
 * moveTo(). Time stands still until a test advances the loop.
 */
#pragma once
#include <memory>

#include "Foundation/Signal.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockController.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockManager.hpp"
#include "Tarnwick/EdgeDock/EdgeDockModelLink.hpp"

namespace tarnwick::test {

constexpr auto L = AppDockEdge::left;
constexpr auto R = AppDockEdge::right;
constexpr auto B = AppDockEdge::bottom;

// A view model that records the demand it is handed and counts the presence it is asked for.
class RecordingDockModel : public EdgeDockModelLink {
public:
    EdgeDockServiceDemand demand;
    // Counts calls, including those with an unchanged demand, which shows whether the manager
    // skipped a repeated merge.
    int resyncs { 0 };
    // Writing this directly changes the answer of isDormant() without telling observers;
    // setDormant() does both.
    bool dormant { false };
    // Mutable because presence() is const.
    mutable int presenceReads { 0 };
    Signal<> changed;
    Signal<bool> dormancy;

    EdgeDockServiceDemand edgeDockDemand() const override { return demand; }
    void setEdgeDockDemand(const EdgeDockServiceDemand& d) override {
        demand = d;
        ++resyncs;
    }
    bool isDormant() const override { return dormant; }
    Cancellable observeDormancy(std::function<void(bool)> fn) override { return dormancy.connect(std::move(fn)); }
    Cancellable observePresenceSources(std::function<void()> fn) override { return changed.connect(std::move(fn)); }
    // Answers steady for any widget, whatever batteries or downloads it is given.
    EdgeDockWidgetPresence presence(EdgeDockWidget, const std::vector<EdgeDockBatteryEntry>&, const DockDownloadsService*) const override {
        ++presenceReads;
        return EdgeDockWidgetPresence::steady;
    }
    // The surface settings and the practice, as the adaptive opacity and the practice read them.
    bool samplesAdaptiveOpacity { false };
    double backgroundOpacity { 1 };
    bool practicing { false };
    int practiceAppsOpened { 0 };
    int practiceActionsShown { 0 };
    Signal<> appearance;
    std::optional<IslandSurfaceSettings> settings;
    bool surfaceSamplesAdaptiveOpacity() const override { return samplesAdaptiveOpacity; }
    std::optional<IslandSurfaceSettings> surfaceSettings() const override { return settings; }
    double islandBackgroundOpacity() const override { return backgroundOpacity; }
    Cancellable observeSurfaceAppearance(std::function<void()> fn) override { return appearance.connect(std::move(fn)); }
    bool isPracticing() const override { return practicing; }
    void recordPracticeAppOpened() override { ++practiceAppsOpened; }
    void recordPracticeAppActionsShown() override { ++practiceActionsShown; }
    // The field is set before the signal, so an observer that asks isDormant() sees the new value.
    void setDormant(bool value) {
        dormant = value;
        dormancy.emit(value);
    }
};

// One 1440 × 900 display at (0, 0), a second 1920 × 1080 one to its right, the pointer in the middle of the
// first, and a manager on the test's own defaults, not yet started.
struct DockFixture {
    // Comes first because the machine is built on it; members are destroyed in reverse, so the
    // manager goes before the model, the machine and the loop.
    VirtualRunLoop loop;
    platform::sim::SimMachine machine { loop };
    // A reference to the standard store, so stored keys are shared by fixtures that are alive
    // together.
    UserDefaults& defaults { UserDefaults::standard() };
    std::shared_ptr<RecordingDockModel> model { std::make_shared<RecordingDockModel>() };
    // Null until start().
    std::unique_ptr<EdgeAppDockManager> manager;

    explicit DockFixture(bool twoScreens = false) {
        std::vector<platform::sim::DisplaySpec> displays { { .displayID = 1, .size = { 1440, 900 } } };
        if (twoScreens) displays.push_back({ .displayID = 2, .size = { 1920, 1080 } });
        machine.screens.setDisplays(displays);
        // Lets the display change settle before the pointer is placed.
        loop.runUntilIdle();
        machine.events.warpTo({ 720, 450 });
    }
    // Values the manager should load must be stored before the first call. A further call keeps
    // the same manager and starts its docks again.
    EdgeAppDockManager& start() {
        if (!manager) manager = std::make_unique<EdgeAppDockManager>(defaults);
        manager->startEdgeDocks(model);
        loop.runUntilIdle();
        return *manager;
    }
    // Requires start() first, since neither pointer is checked.
    EdgeAppDockController& dock(AppDockEdge edge) { return *manager->controller(edge); }
    // Handles what the move makes due at once; delayed reactions need loop.advance().
    void moveTo(Point p) {
        machine.events.moveTo(p);
        loop.runUntilIdle();
    }
};

}
