#pragma once
#include <memory>

#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Platform/Sim/SimScreens.hpp"
#include "Tarnwick/Files/tests/FinishFilesWork.hpp"
#include "Tarnwick/IslandContent/ContentView.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"

namespace tarnwick::test {

// A view model of the test's own and one island on a 1512 × 982 display with a 200 × 38 notch (ears of
// 83 pt), or on a plain 1920 × 1080 one.
struct IslandContentFixture : ::testing::Test {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    std::shared_ptr<IslandViewModel> model = std::make_shared<IslandViewModel>();
    std::shared_ptr<IslandPresentation> presentation = std::make_shared<IslandPresentation>(*model, notchedGeometry());
    ContentView view { model, presentation };

    ~IslandContentFixture() override {
        (void)UserDefaults::standard().synchronize();
        finishFilesWork(loop);
    }

    static NotchGeometry notchedGeometry() {
        const auto screen = platform::sim::SimScreens::makeScreen(platform::sim::DisplaySpec::builtInWithNotch({ 1512, 982 }, { 200, 38 }), 1, { 0, 0 });
        return NotchGeometry(&screen, { screen });
    }
    static NotchGeometry plainGeometry() {
        const auto screen = platform::sim::SimScreens::makeScreen(platform::sim::DisplaySpec::external({ 1920, 1080 }), 2, { 0, 0 });
        return NotchGeometry(&screen, { screen });
    }
    // The environment the root gives its content: the island's factor on a two-pixel display.
    ui::Environment island() const {
        return ui::Environment {}.with<IslandLayoutScaleKey>({ presentation->effectiveScale(), 2 }).with<ui::ColorSchemeKey>(ui::ColorScheme::dark);
    }
    // Lays out `content` in a frame of the compact island's size, as the root does.
    std::unique_ptr<ui::testing::LaidOutView> compact(ui::View content) {
        const double f = presentation->effectiveScale();
        const Size size = presentation->geometry->compactSize;
        return std::make_unique<ui::testing::LaidOutView>(content.frame(ui::size(size.width * f, size.height * f)), ui::ProposedSize {},
                                                          island(), nullptr, &loop.main());
    }
};

}
