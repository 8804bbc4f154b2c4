/*
 * Gives each page test a simulated machine, the shared model and presentation, and helpers to lay
 * out a view and drive it. Views are laid out on the same virtual loop that the tests advance by
 * hand, so time moves only when a test says so.
 */
#pragma once
#include <memory>

#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Services.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Platform/Sim/SimScreens.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Pages/tests/SystemTile.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Model/NotchGeometry.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"

namespace tarnwick::test {

// The Sim machine, a view model with the starter pages and one open island on a 1512 × 982 notched display.
struct PagesViewFixture : ::testing::Test {
    VirtualRunLoop loop;
    // Members are built from top to bottom: the Sim needs the loop, and the presentation needs the
    // model, so their order must stay.
    platform::sim::SimMachine sim { loop };
    std::shared_ptr<IslandViewModel> model = std::make_shared<IslandViewModel>();
    std::shared_ptr<IslandPresentation> presentation = std::make_shared<IslandPresentation>(*model, geometry());

    // Runs after the members exist and gives every test the same pages to start from.
    PagesViewFixture() { model->pageLibrary = IslandViewModel::starterPageLibrary(model->glanceLayout.get(), false); }
    // The body runs before the members are destroyed, so the defaults are written while the Sim
    // still exists.
    ~PagesViewFixture() override { (void)UserDefaults::standard().synchronize(); }

    // Static, because it is called while the members are still being initialised.
    static NotchGeometry geometry() {
        const auto screen = platform::sim::SimScreens::makeScreen(platform::sim::DisplaySpec::builtInWithNotch({ 1512, 982 }, { 200, 38 }), 1, { 0, 0 });
        return NotchGeometry(&screen);
    }
    void expand() {
        presentation->togglePin();
        loop.runUntilIdle();
        // A failed assertion leaves only this helper; the calling test goes on.
        ASSERT_TRUE(presentation->isExpanded());
    }
    // The scale travels in the environment, and the menu service is the one whose pop-ups the
    // tests read back.
    ui::Environment island(double factor = 1) const {
        return ui::Environment {}
            .with<IslandLayoutScaleKey>({ factor, 2 })
            .with<ui::ColorSchemeKey>(ui::ColorScheme::dark)
            .with<ui::MenusKey>(platform::Services::current().menus);
    }
    // The proposal is used as given, so callers scale it themselves. The view uses the fixture's
    // loop and must not outlive it.
    std::unique_ptr<ui::testing::LaidOutView> show(ui::View view, double factor = 1, ui::ProposedSize proposal = {}) {
        return std::make_unique<ui::testing::LaidOutView>(std::move(view), proposal, island(factor), nullptr, &loop.main());
    }
    // A key pressed and let go.
    static void press(ui::testing::LaidOutView& view, std::uint16_t code) {
        view.key(code);
        // The last argument, false, marks the key being let go.
        view.key(code, {}, 0, false);
    }
    // The entries of the last menu the Sim showed, as "title" with "-" for disabled and "!" for destructive.
    std::vector<std::string> lastMenu() const {
        std::vector<std::string> out;
        if (sim.menus.popUps().empty()) return out;
        for (const auto& item : sim.menus.popUps().back().menu->items()) {
            if (item.isSeparator) {
                out.push_back("|");
                continue;
            }
            // The disabled mark comes first, so a disabled destructive entry starts with "-!".
            out.push_back((item.isEnabled ? "" : "-") + std::string(item.isDestructive ? "!" : "") + item.title);
        }
        return out;
    }
    static Tile tileOf(TileAction::Kind kind) { return systemTile(kind); }
};

}
