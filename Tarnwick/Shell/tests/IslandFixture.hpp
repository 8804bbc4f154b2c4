#pragma once
#include <memory>

#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Apps/RecentAppsDock.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Files/FilesHooks.hpp"
#include "Tarnwick/Model/NotchGeometry.hpp"

namespace tarnwick::test {

// A simulated machine with one plain 1920 × 1080 display, the view model and one island on that display.
struct IslandFixture : ::testing::Test {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    // Both docks on the home page, as the model reads them when it is built.
    bool docksAtHome = storeDocksAtHome();
    IslandViewModel model;
    IslandPresentation presentation { model };

    IslandFixture() {
        // A 24-hour clock: the plain readout widths these tests measure.
        model.clockLocale = "de_DE";
        useDisplay(sim.screens.screens().front());
    }
    ~IslandFixture() { FilesHooks::shownTrayEntryCount = nullptr; FilesHooks::sessionLayout = nullptr; }

    static bool storeDocksAtHome() {
        UserDefaults::standard().set("tarnwick.actionsDockPlacement.v1", "home");
        UserDefaults::standard().set("tarnwick.recentAppsPlacement.v1", "home");
        return true;
    }
    void useDisplay(const platform::Screen& screen) {
        presentation.geometry = NotchGeometry(&screen, sim.screens.screens());
    }
    // Opens the island as the pointer does, so the panes these tests open keep it open.
    void expand() {
        presentation.pointerIsActive = true;
        presentation.syncPresentationStyle();
    }
    static Tile app(const char* bundleID) {
        Tile t;
        t.id = Uuid::random();
        t.label = bundleID;
        t.action = TileAction::openApp(bundleID);
        return t;
    }
};

}
