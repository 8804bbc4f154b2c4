// The header editor's drag and the statistics overview in the open island, drawn through the Qt canvas where they
// changed, as a panel draws them, at two pixels a point on the virtual clock: what a pointer move and a sample cost
// in bodies, elements recorded and layers.
#include <cstdint>
#include <cstdio>
#include <string>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Tarnwick/IslandContent/CrownEarDrag.hpp"
#include "Tarnwick/IslandContent/Desktop/tests/IslandPanelFrames.hpp"
#include "Tarnwick/Shell/IslandLayout.hpp"
#include "Tarnwick/SystemServices/SystemStatsService.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"

// Qt last: its keyword macros clash with our Signal.
#include <QImage>

namespace tarnwick {
namespace {

using platform::desktop::QPainterCanvas;
using S = EarSlot;

class EditorDragFrameWork : public test::IslandPanelFrames {
protected:
    ContentView content { model, presentation };

    // The open island at the size its controller gives it, after `open`, in a panel with room for its shadow,
    // drawn whole once.
    void show(const std::function<void()>& open) {
        presentation->togglePin();
        open();
        loop.runUntilIdle();
        const NotchGeometry base = presentation->geometry.get();
        presentation->geometry = expandedIslandSize(*presentation, base, base.screenFrame);
        loop.runUntilIdle();
        const double f = presentation->effectiveScale();
        const Size island = presentation->islandSize();
        panel = { island.width * f + 120, island.height * f + 60 };
        laid = std::make_unique<ui::testing::LaidOutView>(ui::View(content), ui::ProposedSize { panel.width, panel.height }, ui::Environment {},
                                                          &shaper, &loop.main());
        settle();
        store = QImage(int(panel.width * 2), int(panel.height * 2), QImage::Format_ARGB32_Premultiplied);
        store.fill(Qt::transparent);
        drawFrame(true);
    }
    void settle() {
        loop.runUntilIdle();
        laid->root().update();
        loop.advance(1);
        laid->root().update();
    }
    // The editor lanes with six chips, the cpu chip picked up and held over the right lane; where a point of the
    // lanes (unscaled, in the drag's space) lies in the root.
    std::function<Point(Point)> holdTheCpuChip(Rect& right) {
        model->clockLocale = std::string("en_US");
        model->crownLayout = CrownLayout { { S::time, S::battery, S::cpu }, { S::date, S::wifi, S::volume } };
        show([&] { presentation->openCrownEditorLane(EarPosition::left); });
        const auto& g = content.crownEarDragState.get()->geometry;
        EXPECT_TRUE(g.chips.count(S::cpu) && g.lanes.count(EarPosition::right));
        const double f = presentation->effectiveScale();
        const Rect chip = g.chips.at(S::cpu).frame;
        const Rect left = g.lanes.at(EarPosition::left);
        right = g.lanes.at(EarPosition::right);
        const Point origin = laid->frameOf(ui::testing::label("Left Lane, 3 of 3 modules")).origin;
        const auto toRoot = [origin, left, f](Point p) { return Point { origin.x + (p.x - left.minX()) * f, origin.y + (p.y - left.minY()) * f }; };
        laid->down(toRoot({ chip.midX(), chip.midY() }));
        laid->drag(toRoot({ chip.midX() + 10, chip.midY() }));
        laid->drag(toRoot({ right.minX() + 20, right.midY() }));
        settle();
        drawFrame(true);
        return toRoot;
    }
};

// Back and forth over the empty end of the right lane: only the ghost moves. A move evaluates the body that places
// the ghost, and none of the ghost's plate, the lanes, their chips or the pane, which keep their elements.
TEST_F(EditorDragFrameWork, APointerMoveEvaluatesTheGhostsPlaceAlone) {
    Rect right;
    const auto toRoot = holdTheCpuChip(right);
    ASSERT_TRUE(laid->find(ui::testing::label("Right Lane, 3 of 3 modules")));
    const auto move = [&](int k) {
        laid->drag(toRoot({ right.maxX() - 30 - double(k % 2) * 4, right.midY() }));
        laid->root().update();
        return drawFrame();
    };
    // Both places drawn once.
    move(0), move(1);
    const int bodies = laid->root().bodyEvaluations(), recorded = laid->root().elementsRecorded();
    const auto before = QPainterCanvas::counts();
    constexpr int moves = 8;
    int drawn = 0;
    for (int k = 0; k < moves; ++k) drawn += move(k);
    const auto after = QPainterCanvas::counts();
    EXPECT_EQ(drawn, moves) << "each move draws";
    std::printf("a move: %.1f bodies, %.1f elements recorded, %.1f layers drawn, %.1f put back, %.1f blurs, %.0f px blurred, %.0f px composited\n",
                double(laid->root().bodyEvaluations() - bodies) / moves, double(laid->root().elementsRecorded() - recorded) / moves,
                double(after.layersDrawn - before.layersDrawn) / moves,
                double(after.layersPutBack - before.layersPutBack) / moves, double(after.blurs - before.blurs) / moves,
                double(after.pixelsBlurred - before.pixelsBlurred) / moves, double(after.pixelsComposited - before.pixelsComposited) / moves);
    // Each move is two updates here (the pointer's, and the one asked for after it): the ghost's place, and the
    // few views around the header without equality, not the lanes, their chips, the pane or the ghost's plate.
    EXPECT_LE(laid->root().bodyEvaluations() - bodies, 48 * moves);
    EXPECT_LE(laid->root().elementsRecorded() - recorded, 450 * moves) << "the lanes and the pane are recorded from their tapes";
    // The lanes keep their chips' readouts (38 bodies and 371 elements a move when they were built again).
    EXPECT_LE(laid->root().bodyEvaluations() - bodies, 30 * moves) << "the lanes' readouts are not evaluated";
    EXPECT_LE(laid->root().elementsRecorded() - recorded, 320 * moves);
    // The island's kept layer goes back (its whole image counted) and the ghost's layers are drawn; what lies behind
    // the ghost's glass is drawn again only as far as it reaches the glass (about 2.1 million pixels a move when
    // the island's layers behind it were made whole).
    EXPECT_LT(after.pixelsComposited - before.pixelsComposited, 1'400'000L * moves);
}

class StatisticsOverviewFrameWork : public EditorDragFrameWork {};

// A sample moves the CPU, GPU and RAM gauges and changes their headlines: the gauges' tracks, which did not change,
// are put back from the layers they were drawn in, not stroked again. The network graph is a layer of its own,
// drawn again when it gains a point.
TEST_F(StatisticsOverviewFrameWork, ASamplePutsBackWhatItDidNotChange) {
    model->crownLayout = CrownLayout { { S::time, S::systemStats }, {} };
    show([&] { presentation->toggleCrownSlot(S::systemStats); });
    auto& stats = *model->systemStats;
    constexpr std::uint64_t gigabyte = 1ull << 30;
    stats.memoryTotal = 16 * gigabyte;
    stats.networkSamples = std::vector<NetworkSample> { { 2000, 500 }, { 4000, 800 }, { 3000, 900 } };
    const auto sample = [&](int k) {
        const double t = double(k % 10) / 10;
        stats.cpuUsage = 0.2 + 0.6 * t;
        stats.gpuUsage = 0.7 - 0.5 * t;
        stats.memoryUsed = std::uint64_t((6 + 4 * t) * double(gigabyte));
        loop.runUntilIdle();
        laid->root().update();
        return drawFrame();
    };
    sample(0), sample(1);
    constexpr int samples = 6;
    const auto before = QPainterCanvas::counts();
    int drawn = 0;
    for (int k = 2; k < 2 + samples; ++k) drawn += sample(k);
    const auto after = QPainterCanvas::counts();
    EXPECT_EQ(drawn, samples) << "each sample draws";
    // The three tracks, besides the island's own layer (that one alone when the tracks were stroked again).
    EXPECT_GE(after.layersPutBack - before.layersPutBack, 4L * samples);

    const auto graphBefore = QPainterCanvas::counts();
    stats.networkSamples.modify([](std::vector<NetworkSample>& v) { v.push_back({ 6000, 1200 }); });
    loop.runUntilIdle();
    laid->root().update();
    ASSERT_TRUE(drawFrame());
    const auto graphAfter = QPainterCanvas::counts();
    EXPECT_GT(graphAfter.layersDrawn - graphBefore.layersDrawn, 1L) << "the graph's layer is drawn again";
}

}
}
