#pragma once
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Session.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Apps/RecentAppsService.hpp"
#include "Tarnwick/Communication/NotificationHistoryStore.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Island/SystemActivity.hpp"
#include "Tarnwick/SystemServices/PhoneBatteryMonitor.hpp"

namespace tarnwick::test {

// An internal battery at `capacity` percent, running on `state` ("Battery Power" or "AC Power").
inline platform::PowerSource internalBattery(int capacity, bool charging = false, const char* state = "Battery Power",
                                             std::optional<int> timeToEmpty = std::nullopt) {
    platform::PowerSource s;
    s.name = "BAT0";
    s.currentCapacity = capacity;
    s.isCharging = charging;
    s.powerSourceState = state;
    s.timeToEmpty = timeToEmpty;
    return s;
}

// A simulated machine and a view model on the virtual clock, with the islands the test adds. The shared
// services the model reaches are put back after each test.
struct StartedModelFixture : ::testing::Test {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    std::unique_ptr<IslandViewModel> model = std::make_unique<IslandViewModel>();
    std::vector<std::shared_ptr<IslandPresentation>> islands;

    StartedModelFixture() {
        model->islandPresentations = [this] { return islands; };
    }
    ~StartedModelFixture() override {
        model.reset();
        islands.clear();
        SystemActivity::shared().isDormant = false;
        PhoneBatteryMonitor::shared().onReading = nullptr;
        RecentAppsService::shared().recentBundleIDs = std::vector<std::string> {};
        NotificationHistoryStore::shared().reset();
    }

    IslandPresentation& addIsland() {
        islands.push_back(std::make_shared<IslandPresentation>(*model));
        return *islands.back();
    }
    // Counts what the model and its clock announce from now on.
    struct Announcements {
        int model { 0 };
        int clock { 0 };
        Cancellable a, b;
    };
    // Counts what the test's own steps announce: the notification capture, whose reports come back from its
    // worker at any time, is switched off first.
    std::unique_ptr<Announcements> countAnnouncements() {
        if (model->notificationIntegrationEnabled.get()) {
            model->notificationIntegrationEnabled = false;
            loop.runUntilIdle();
        }
        auto counts = std::make_unique<Announcements>();
        counts->a = model->objectWillChange.connect([c = counts.get()] { ++c->model; });
        counts->b = model->clock.objectWillChange.connect([c = counts.get()] { ++c->clock; });
        return counts;
    }
};

}
