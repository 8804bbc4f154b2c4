/*
 * Runs the widgets on a virtual loop that also drives the simulated machine, so tests control when
 * asynchronous work happens. Showing a view lays it out at the scaled size, lets the loop go idle
 * and then updates the tree, so results that arrived meanwhile are visible. After changing the
 * model, a test calls refresh to repeat those last two steps.
 */
#pragma once
// The live content widgets' tests: a real view model on the Sim machine, its widgets laid out as the
// dispatcher makes them.
#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Platform/Sim/SimScriptRunner.hpp"
#include "Platform/Sim/SimWorkspace.hpp"
#include "Tarnwick/Glances/GlanceWidgetView.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/SystemServices/NowPlayingService.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"

namespace tarnwick::test {

using namespace ui::testing;

struct ContentWidgets : ::testing::Test {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    std::shared_ptr<IslandViewModel> model = std::make_shared<IslandViewModel>();

    // The body runs before the members are destroyed, so the defaults are written while the
    // simulated machine still exists.
    ~ContentWidgets() override { (void)UserDefaults::standard().synchronize(); }

    std::unique_ptr<LaidOutView> show(ui::View view, double width, double height, double f = 1) {
        auto out = std::make_unique<LaidOutView>(view.frame(ui::size(width * f, height * f)), ui::ProposedSize { width * f, height * f },
                                                 ui::Environment {}.with<IslandLayoutScaleKey>({ f, 2 }), nullptr, &loop.main());
        loop.runUntilIdle();
        out->root().update();
        return out;
    }
    std::unique_ptr<LaidOutView> widget(GlanceModule module, int span, double f = 1) {
        // A span of 1 is 140 points wide, and any other span gets 292, which is two such widths
        // and 12 more.
        return show(GlanceWidgetView { module, span, model }, span == 1 ? 140 : 292, 140, f);
    }
    void refresh(LaidOutView& view) {
        loop.runUntilIdle();
        view.root().update();
    }
    // The scripts run since the last call.
    std::vector<std::string> newScripts() {
        // The script queue is drained before the loop runs, so what the scripts posted back is
        // handled too.
        EXPECT_TRUE(NowPlayingService::scriptQueue().drain());
        loop.runUntilIdle();
        const auto all = sim.scriptRunner.executed();
        // The minimum keeps the start inside the list if it has become shorter than the count seen
        // before; the result is then empty.
        std::vector<std::string> fresh(all.begin() + std::ptrdiff_t(std::min(m_seen, all.size())), all.end());
        m_seen = all.size();
        return fresh;
    }
    NowPlayingState track(bool playing, double elapsed, double duration) const {
        NowPlayingState s;
        s.title = "Blue Train";
        s.artist = "John Coltrane";
        s.isPlaying = playing;
        s.elapsed = elapsed;
        s.duration = duration;
        s.elapsedTimestamp = model->clock.now.get();
        return s;
    }

private:
    std::size_t m_seen { 0 };
};

}
