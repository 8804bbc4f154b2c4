#pragma once
#include <gtest/gtest.h>

#include "Foundation/RunLoop.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Files/tests/FinishFilesWork.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"

namespace tarnwick::test {

// The Sim machine, a view model of the test's own and one island, driven as the controller's pointer tick
// drives it: every 0.05 s the hover update, the dock dismissals, then the synchronisation.
struct PresentationFixture : ::testing::Test {
    static constexpr double tickInterval = 0.05;
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    IslandViewModel model;
    IslandPresentation presentation { model };

    // Settings written by a test are saved before its home folder goes.
    // Files work a test started (opening Files makes the shared coordinator, which scans) ends on this loop.
    ~PresentationFixture() override {
        (void)UserDefaults::standard().synchronize();
        finishFilesWork(loop);
    }

    void tick(bool inside, bool overDock = false) {
        const double now = Clock::uptime();
        presentation.updatePointerHover(inside);
        presentation.closePrimaryDockIfNotAllowed();
        presentation.closeRecentAppsDockMenuIfUnavailable();
        presentation.updateRecentAppsDockMenuHoverDismissal(false, presentation.recentAppsDockActivity.isHoldingPress, now);
        presentation.updatePrimaryDockHoverDismissal(inside || overDock, presentation.pageDockActivity.isHoldingPress, now);
        presentation.syncPresentationStyle();
        loop.advance(tickInterval);
    }
    // Ticks for `seconds` with the pointer inside or outside.
    void hover(bool inside, double seconds) {
        for (int i = 0; i < int(seconds / tickInterval + 0.5); ++i) tick(inside);
    }
    // Opens the island under the pointer, as a user would.
    void open() {
        hover(true, 0.3);
        ASSERT_TRUE(presentation.isExpanded());
    }
    bool expanded() const { return presentation.isExpanded(); }
    static Tile app(const char* bundleID) {
        Tile t;
        t.id = Uuid::random();
        t.label = bundleID;
        t.action = TileAction::openApp(bundleID);
        return t;
    }
};

}
