// The edge docks' views through what the shell fills in above them: the widgets' wobble while a dock is
// edited, and the surfaces that follow a dock's background sampler.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Bitmap.hpp"
#include "Platform/Panels.hpp"
#include "Platform/PanelContent.hpp"
#include "Platform/Sim/RecordingCanvas.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Platform/Sim/SimPanels.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockController.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockManager.hpp"
#include "Tarnwick/EdgeDock/EdgeDockOuterHooks.hpp"
#include "Tarnwick/EdgeDock/EdgeDockViewModelLink.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Shell/EdgeDockShellHooks.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"

namespace tarnwick {
namespace {

// The left dock of a 1440 × 900 display on the island's own view model, with the shell's view hooks in.
struct ShellHookedDock {
    VirtualRunLoop loop;
    platform::sim::SimMachine machine { loop };
    std::unique_ptr<IslandViewModel> model = std::make_unique<IslandViewModel>();
    std::unique_ptr<EdgeAppDockManager> manager;

    ShellHookedDock() {
        installEdgeDockViewHooks();
        machine.screens.setDisplays({ { .displayID = 1, .size = { 1440, 900 } } });
        loop.runUntilIdle();
        machine.events.warpTo({ 720, 450 });
        manager = std::make_unique<EdgeAppDockManager>(UserDefaults::standard());
        manager->startEdgeDocks(makeEdgeDockViewModelLink(*model));
        loop.runUntilIdle();
    }
    ~ShellHookedDock() {
        manager.reset();
        edgeDockOuterHooks() = {};
    }
    EdgeAppDockController& dock() { return *manager->controller(AppDockEdge::left); }
    platform::sim::SimPanel& panel() { return static_cast<platform::sim::SimPanel&>(*dock().panel()); }
    void moveTo(Point p) {
        machine.events.moveTo(p);
        loop.runUntilIdle();
    }
    // How many drawn shapes lean by a jiggle's few degrees; the dock's upright and quarter-turned ones do not.
    int leaningShapes() {
        platform::sim::RecordingCanvas canvas;
        panel().content()->layout(panel().frame().size);
        panel().content()->draw(canvas);
        int leaning = 0;
        for (const auto* fill : canvas.commands(platform::sim::RecordingCanvas::Kind::fill)) {
            const double degrees = std::abs(std::atan2(fill->transform.b, fill->transform.a) * 180 / M_PI);
            if (degrees > 0.05 && degrees < 3) ++leaning;
        }
        // The layout's own redraw is not counted as a frame.
        loop.runUntilIdle();
        return leaning;
    }
    // Frames the dock's panel was asked to draw over `seconds`: a swing asks each frame, a dock at rest never.
    int framesOver(double seconds) {
        const int before = panel().displayRequests();
        loop.advance(seconds);
        return panel().displayRequests() - before;
    }
};

TEST(EdgeDockShellHooks, TheWidgetFacesJiggleOnlyWhileTheRevealedDockIsEditedAndNoWidgetIsDragged) {
    ShellHookedDock f;
    f.moveTo({ 1, 400 });
    auto& dock = f.dock();
    ASSERT_TRUE(dock.isRevealed.get());
    dock.switchWidgetView(true);
    f.loop.advance(1);
    EXPECT_EQ(f.leaningShapes(), 0);
    EXPECT_EQ(f.framesOver(5), 0) << "a revealed dock at rest draws nothing";

    dock.beginWidgetEditing();
    ASSERT_TRUE(dock.isEditingWidgets.get());
    f.loop.advance(1);
    EXPECT_GT(f.leaningShapes(), 0);

    dock.setReorderingWidgets(true);
    f.loop.advance(1);
    EXPECT_EQ(f.leaningShapes(), 0) << "they hold still while a widget is dragged";
    EXPECT_EQ(f.framesOver(5), 0);
    dock.setReorderingWidgets(false);
    f.loop.advance(1);
    EXPECT_GT(f.leaningShapes(), 0);
    EXPECT_GT(f.framesOver(1), 10) << "the faces swing frame by frame";

    dock.endWidgetEditing();
    f.loop.advance(1);
    EXPECT_EQ(f.leaningShapes(), 0);
    EXPECT_EQ(f.framesOver(5), 0) << "nothing is left swinging after editing";
}

TEST(EdgeDockShellHooks, ASurfaceDrawnThroughTheDocksSamplerFollowsTheSampledOpacity) {
    ShellHookedDock f;
    f.machine.permissions.setScreenCapture(true);
    const auto self = f.machine.workspace.currentApplication();
    f.machine.screenCapture.setContent(platform::ShareableContent {
        { { 1, { 0, 0, 1440, 900 } } }, { { self->processIdentifier(), *self->bundleIdentifier() } } });
    // A white, busy background asks for more opacity than the user's.
    f.machine.screenCapture.setEveryCapture(platform::Bitmap::filled(128, 96, platform::Color { 1, 1, 1, 1 }));
    auto sampler = edgeDockOuterHooks().makeOpacitySampler();
    const auto surfaces = sampler->surfaces();
    ASSERT_TRUE(surfaces);
    std::vector<double> drawnAt;
    ui::testing::LaidOutView view(surfaces(0.4, true, [&drawnAt](double progress) {
                                      drawnAt.push_back(progress);
                                      return ui::View(ui::Color::black).frame(ui::size(40, 20));
                                  }),
                                  {}, {}, nullptr, &f.loop.main());
    ASSERT_FALSE(drawnAt.empty());
    EXPECT_EQ(drawnAt.back(), 0.4) << "the user's opacity before anything is sampled";

    sampler->sample(EdgeDockOpacitySampler::Target { 1, { 0, 0, 96, 400 }, { 0, 0, 1440, 900 }, 0.4, true });
    ASSERT_TRUE(f.loop.runUntil([&] { return sampler->progress() > 0.4; }));
    f.loop.runUntilIdle();
    view.root().update();
    EXPECT_EQ(drawnAt.back(), sampler->progress()) << "drawn again at the sampled opacity";
}

}
}
