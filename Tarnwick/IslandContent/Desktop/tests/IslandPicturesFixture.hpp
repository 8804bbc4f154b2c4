#pragma once
#include <string>

#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "Tarnwick/IslandContent/ContentView.hpp"
#include "Tarnwick/Island/EqualizerBars.hpp"
#include "Tarnwick/IslandContent/tests/ContentViewFixture.hpp"
#include "Tarnwick/Shell/IslandLayout.hpp"
#include "Tests/Support/BuildFolder.hpp"
#include "Tests/Support/Desktop/ReferencePictures.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"

namespace tarnwick::test {

// The root view drawn through the Qt canvas, on the notched display at a chosen island scale.
class IslandPicturesFixture : public ContentViewFixture {
protected:
    IslandPicturesFixture() {
        platform::desktop::QtTextShaper::ensureApplication();
        // The playing meter's heights are drawn at random: the same in every run.
        EqualizerBars::generator().seed(1);
    }
    platform::desktop::QtTextShaper shaper;
    ContentView v = view();
    NotchGeometry base = notchedGeometry();

    void setScale(double scale) {
        base = notchedGeometry();
        base.expandedScale = scale;
        presentation->geometry = base;
    }
    // The Files pane reads its tray and lists a folder on a queue of its own thread: a picture waits for them, or a
    // busy machine draws the pane still loading.
    void filesReadOrListed() {
        if (!presentation->isFilesOpen.get()) return;
        const auto store = presentation->filesStore();
        loop.runUntil([&] { return !store->isLoading.get() && !store->isBrowsing.get(); });
    }
    // The root in a panel around the open island, sized for what it shows as the controller sizes it, drawn
    // at 2 pixels a point once `settle` seconds have taken it past its entrance.
    ::testing::AssertionResult drawRoot(const std::string& file, Size margin, double settle) {
        loop.runUntilIdle();
        presentation->geometry = expandedIslandSize(*presentation, base, base.screenFrame);
        loop.runUntilIdle();
        const double f = presentation->effectiveScale();
        const Size island = presentation->islandSize();
        const Size panel { island.width * f + margin.width, island.height * f + margin.height };
        ui::testing::LaidOutView laid(ui::View(v), ui::ProposedSize { panel.width, panel.height }, {}, &shaper, &loop.main());
        loop.runUntilIdle();
        filesReadOrListed();
        laid.root().update();
        loop.advance(settle);
        filesReadOrListed();
        laid.root().update();
        platform::desktop::QPainterCanvas canvas(panel, 2, { 0.16, 0.17, 0.2, 1 });
        laid.draw(canvas);
        return matchesReference(canvas, file);
    }
};

} // namespace tarnwick::test
