// The header editor's and two readout panels' frames on the simulated machine, drawn as a panel draws them: a
// 1512 × 982 notched display, the QPainter canvas at 2× into one reused backing image, the virtual clock.
// Each row gives the median, worst and best of 61 frames in microseconds, and their total:
// - the open island with the editor lanes (six chips), the pane and the drag's ghost: one frame after a
//   pointer move (what the move redraws), and one full frame;
// - the open clock panel: one second's rebuild and draw;
// - the statistics overview: one sample's rebuild and draw.
// Built on request (scripts/bench-island), not part of CI.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include <QImage>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Platform/Sim/SimScreens.hpp"
#include "Tarnwick/IslandContent/ContentView.hpp"
#include "Tarnwick/IslandContent/CrownEarDrag.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Shell/IslandLayout.hpp"
#include "Tarnwick/Model/NotchGeometry.hpp"
#include "Tarnwick/SystemServices/SystemStatsService.hpp"
#include "Tests/Support/BenchFrames.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/Root.hpp"

using namespace tarnwick;

namespace {

// 61, or what TARNWICK_BENCH_ROUNDS says (more, for a profile).
const int rounds = [] {
    const char* v = std::getenv("TARNWICK_BENCH_ROUNDS");
    return v && std::atoi(v) > 0 ? std::atoi(v) : 61;
}();
constexpr double pixelsPerPoint = 2;

double microseconds(const std::function<void()>& work) {
    const auto begin = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count();
}

void report(const char* name, std::vector<double> v) { test::reportFrames(name, 52, std::move(v)); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Where a round's time went: the event or sample with the update it runs, the update a frame asks for, finding
// the damage (recording what changed) and drawing it.
struct Stages {
    std::vector<double> input, update, damage, draw;
    void report() const {
        std::printf("    stages (median µs): input %.1f, update %.1f, damage %.1f, draw %.1f\n", median(input), median(update),
                    median(damage), median(draw));
    }
};

// What the rounds since `before` did on average: bodies evaluated, elements recorded, layers drawn and put back,
// pixels composited, blurs made and the pixels their shadows blurred.
struct Work {
    const ui::Root& root;
    int bodies = root.bodyEvaluations(), recorded = root.elementsRecorded();
    platform::desktop::QPainterCanvas::Counts before = platform::desktop::QPainterCanvas::counts();
    void report(int rounds) const {
        const auto after = platform::desktop::QPainterCanvas::counts();
        const auto per = [&](double d) { return d / rounds; };
        std::printf("    a round: %.1f bodies, %.1f elements recorded, %.1f layers drawn, %.1f put back, %.0f px composited, %.1f blurs, %.0f px blurred\n",
                    per(root.bodyEvaluations() - bodies), per(root.elementsRecorded() - recorded), per(double(after.layersDrawn - before.layersDrawn)),
                    per(double(after.layersPutBack - before.layersPutBack)), per(double(after.pixelsComposited - before.pixelsComposited)),
                    per(double(after.blurs - before.blurs)), per(double(after.pixelsBlurred - before.pixelsBlurred)));
    }
};

NotchGeometry notched() {
    const auto screen = platform::sim::SimScreens::makeScreen(platform::sim::DisplaySpec::builtInWithNotch({ 1512, 982 }, { 200, 38 }), 1, { 0, 0 });
    return NotchGeometry(&screen);
}

// One expanded island at the size its controller gives it, laid out in a panel with room for its shadow.
struct Island {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    std::shared_ptr<IslandViewModel> model = std::make_shared<IslandViewModel>();
    std::shared_ptr<IslandPresentation> presentation = std::make_shared<IslandPresentation>(*model, notched());
    ContentView view { model, presentation };
    platform::desktop::QtTextShaper shaper;
    std::unique_ptr<ui::testing::LaidOutView> laid;
    QImage store;
    Size panel;

    // `open` sets what shows; the geometry then follows it, as the controller's does.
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
        laid = std::make_unique<ui::testing::LaidOutView>(ui::View(view), ui::ProposedSize { panel.width, panel.height }, ui::Environment {},
                                                          &shaper, &loop.main());
        settle();
        store = QImage(int(panel.width * pixelsPerPoint), int(panel.height * pixelsPerPoint), QImage::Format_ARGB32_Premultiplied);
        store.fill(Qt::transparent);
        draw(true);
    }
    void settle() {
        loop.runUntilIdle();
        laid->root().update();
        loop.advance(1);
        laid->root().update();
    }
    // Draws what changed, as a panel does; `all` draws the whole panel again. `stages` notes the damage's
    // time and the drawing's.
    void draw(bool all, Stages* stages = nullptr) {
        const Rect bounds { {}, panel };
        Rect damage;
        const double found = microseconds([&] { damage = laid->root().damage(bounds); });
        const Rect region = all ? bounds : damage;
        const double drawn = region.isEmpty() ? 0 : microseconds([&] {
            platform::desktop::QPainterCanvas canvas(store, pixelsPerPoint, region);
            laid->root().draw(canvas);
            canvas.finish();
        });
        if (stages) {
            stages->damage.push_back(found);
            stages->draw.push_back(drawn);
        }
    }
    // A round: `input`, the update a frame asks for and the frame, each stage noted.
    double round(const std::function<void()>& input, Stages& stages) {
        return microseconds([&] {
            stages.input.push_back(microseconds(input));
            stages.update.push_back(microseconds([&] { laid->root().update(); }));
            draw(false, &stages);
        });
    }
};

void editor() {
    Island i;
    i.model->clockLocale = std::string("en_US");
    i.model->crownLayout = CrownLayout { { EarSlot::time, EarSlot::battery, EarSlot::cpu }, { EarSlot::date, EarSlot::wifi, EarSlot::volume } };
    i.show([&] { i.presentation->openCrownEditorLane(EarPosition::left); });
    // Picks the cpu chip up and holds it over the right lane, as the editor pictures do.
    const auto& drag = i.view.crownEarDragState.get();
    const auto& g = drag->geometry;
    if (!g.chips.count(EarSlot::cpu) || !g.lanes.count(EarPosition::right)) {
        std::printf("the editor lanes were not measured\n");
        return;
    }
    const double f = i.presentation->effectiveScale();
    const Rect chip = g.chips.at(EarSlot::cpu).frame;
    const Rect right = g.lanes.at(EarPosition::right);
    const Rect left = g.lanes.at(EarPosition::left);
    const Point origin = i.laid->frameOf(ui::testing::label("Left Lane, 3 of 3 modules")).origin;
    const auto toRoot = [&](Point p) { return Point { origin.x + (p.x - left.minX()) * f, origin.y + (p.y - left.minY()) * f }; };
    i.laid->down(toRoot({ chip.midX(), chip.midY() }));
    i.laid->drag(toRoot({ chip.midX() + 10, chip.midY() }));
    i.laid->drag(toRoot({ right.minX() + 20, right.midY() }));
    i.settle();
    i.draw(true);
    std::vector<double> moves, full;
    Stages stages;
    const Work work { i.laid->root() };
    for (int k = 0; k < rounds; ++k) {
        // Back and forth inside the empty part of the right lane: the ghost moves, the target stays.
        const Point at = toRoot({ right.maxX() - 30 - double(k % 2) * 4, right.midY() });
        moves.push_back(i.round([&] { i.laid->drag(at); }, stages));
    }
    report("editor with the ghost: a frame after a pointer move", moves);
    work.report(rounds);
    stages.report();
    for (int k = 0; k < rounds; ++k) full.push_back(microseconds([&] { i.draw(true); }));
    report("editor with the ghost: a full frame", full);
}

void clockPanel() {
    Island i;
    i.show([&] { i.presentation->toggleCrownSlot(EarSlot::time); });
    std::vector<double> seconds;
    for (int k = 0; k < rounds; ++k)
        seconds.push_back(microseconds([&] {
            i.loop.advance(1);
            i.laid->root().update();
            i.draw(false);
        }));
    report("clock panel: one second's rebuild and draw", seconds);
}

void statisticsOverview() {
    Island i;
    i.model->crownLayout = CrownLayout { { EarSlot::time, EarSlot::systemStats }, {} };
    i.show([&] { i.presentation->toggleCrownSlot(EarSlot::systemStats); });
    auto& stats = *i.model->systemStats;
    constexpr std::uint64_t gigabyte = 1ull << 30;
    stats.memoryTotal = 16 * gigabyte;
    std::vector<double> samples;
    Stages stages;
    const Work work { i.laid->root() };
    for (int k = 0; k < rounds; ++k) {
        const double t = double(k % 10) / 10;
        samples.push_back(i.round([&] {
            stats.cpuUsage = 0.2 + 0.6 * t;
            stats.gpuUsage = 0.7 - 0.5 * t;
            stats.memoryUsed = std::uint64_t((6 + 4 * t) * double(gigabyte));
            stats.networkDownBytesPerSec = 1'000'000 * (1 + t);
            stats.networkUpBytesPerSec = 200'000 * (1 + t);
            i.loop.runUntilIdle();
        }, stages));
    }
    report("statistics overview: one sample's rebuild and draw", samples);
    work.report(rounds);
    stages.report();
}

}

// Runs every part, or those named: editor, clock, statistics.
int main(int argc, char** argv) {
    platform::desktop::QtTextShaper::ensureApplication();
    UserDefaults::standard();
    const auto runs = [&](std::string_view part) {
        if (argc < 2) return true;
        for (int i = 1; i < argc; ++i)
            if (part == argv[i]) return true;
        return false;
    };
    if (runs("editor")) editor();
    if (runs("clock")) clockPanel();
    if (runs("statistics")) statisticsOverview();
    return 0;
}
