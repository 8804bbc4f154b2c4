// The pages views' frame cost on the simulated machine, drawn as a panel draws it: the QPainter canvas at 2×
// into one reused backing image. One animation frame of the rearranging action dock with six rows, one of
// the editing actions pane with six tiles, and one frame of the pane after a clock tick with a running timer
// tile: the median, worst and best of 61 frames in microseconds, and their total. Built on request
// (scripts/bench-pages, scripts/bench-island), not part of CI.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QImage>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Platform/Sim/SimScreens.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Pages/ActionNavigationDock.hpp"
#include "Tarnwick/Pages/ActionsPaneView.hpp"
#include "Tarnwick/PagesCore/IslandPageLibrary.hpp"
#include "Tarnwick/Pages/tests/SystemTile.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Model/NotchGeometry.hpp"
#include "Tests/Support/BenchFrames.hpp"
#include "UI/Root.hpp"

using namespace tarnwick;

namespace {

constexpr int rounds = 61;
constexpr double pixelsPerPoint = 2;
using Kind = TileAction::Kind;

double microseconds(const std::function<void()>& work) {
    const auto begin = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count();
}

NotchGeometry notched() {
    const auto screen = platform::sim::SimScreens::makeScreen(platform::sim::DisplaySpec::builtInWithNotch({ 1512, 982 }, { 200, 38 }), 1, { 0, 0 });
    return NotchGeometry(&screen);
}

Tile tileOf(Kind kind) { return test::systemTile(kind, "#0A84FF"); }

const std::vector<Kind> six { Kind::lockScreen, Kind::openFiles, Kind::togglePin, Kind::startTimer, Kind::toggleMute, Kind::startScreenSaver };

struct Scene {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    std::shared_ptr<IslandViewModel> model = std::make_shared<IslandViewModel>();
    std::shared_ptr<IslandPresentation> presentation = std::make_shared<IslandPresentation>(*model, notched());
    platform::desktop::QtTextShaper shaper;
    std::unique_ptr<ui::Root> root;
    QImage store;
    Size panel;

    void show(ui::View view, Size size) {
        panel = size;
        const ui::Environment env = ui::Environment {}.with<IslandLayoutScaleKey>({ 1, pixelsPerPoint }).with<ui::ColorSchemeKey>(ui::ColorScheme::dark);
        root = std::make_unique<ui::Root>(std::move(view), shaper, &loop.main(), env);
        root->layout(panel);
        store = QImage(int(panel.width * pixelsPerPoint), int(panel.height * pixelsPerPoint), QImage::Format_ARGB32_Premultiplied);
        store.fill(Qt::transparent);
        draw();
    }
    // Draws what changed, as a panel does.
    void draw() {
        const Rect damage = root->damage({ {}, panel });
        if (damage.isEmpty()) return;
        platform::desktop::QPainterCanvas canvas(store, pixelsPerPoint, damage);
        root->draw(canvas);
        canvas.finish();
    }
};

void report(const char* name, std::vector<double> v) { test::reportFrames(name, 58, std::move(v)); }

// Frames of a running animation: the clock steps one display frame, then what changed is drawn.
std::vector<double> animationFrames(Scene& s) {
    std::vector<double> v;
    s.loop.advance(0.5);
    s.draw();
    for (int i = 0; i < rounds; ++i)
        v.push_back(microseconds([&] {
            s.loop.advance(1.0 / 60);
            s.draw();
        }));
    return v;
}

void rearrangingDock() {
    Scene s;
    std::vector<Tile> tiles;
    for (const auto k : six) tiles.push_back(tileOf(k));
    s.model->actionDockTiles = tiles;
    s.presentation->beginActionDockEditing();
    s.loop.runUntilIdle();
    const double height = ActionNavigationDock::hostHeight(6 + 2);
    ActionNavigationDock dock { .model = s.model,
                                .presentation = s.presentation,
                                .dockState = &s.presentation->actionNavigationDock,
                                .activityState = &s.presentation->actionDockActivity,
                                .height = height,
                                .status = [](const Tile&) { return TileStatus::idle(); },
                                .onRun = [](const Tile&) {} };
    s.show(ui::View(dock), { 164, height });
    report("rearranging action dock, six rows: one animation frame", animationFrames(s));
}

ActionsPaneView pane(Scene& s, bool running) {
    ActionsPaneView p(s.model, s.presentation);
    p.status = [running](const Tile& t) {
        return running && t.action.kind == Kind::startTimer ? TileStatus::progress(0.35, false) : TileStatus::idle();
    };
    return p;
}

void prepare(Scene& s) {
    std::vector<Tile> tiles;
    for (const auto k : six) tiles.push_back(tileOf(k));
    s.model->pageLibrary = IslandPageLibrary::empty();
    s.model->tiles = tiles;
    s.presentation->togglePin();
    s.loop.runUntilIdle();
    s.presentation->expandedPage = IslandExpandedPage(0);
}

void editingPane() {
    Scene s;
    prepare(s);
    s.presentation->isEditingHomeActions = true;
    s.loop.runUntilIdle();
    s.show(ui::View(pane(s, false)).frame(ui::size(640, 130)), { 640, 130 });
    report("editing actions pane, six tiles: one animation frame", animationFrames(s));
}

void paneAfterATick() {
    Scene s;
    prepare(s);
    s.show(ui::View(pane(s, true)).frame(ui::size(640, 130)), { 640, 130 });
    s.loop.advance(2);
    s.draw();
    std::vector<double> v;
    for (int i = 0; i < rounds; ++i) {
        v.push_back(microseconds([&] {
            s.model->clock.now = Date { s.model->clock.now.get().secondsSince1970 + 1 };
            s.loop.runUntilIdle();
            s.draw();
        }));
    }
    report("actions pane with a running timer tile: frame after a tick", v);
}

}

int main() {
    platform::desktop::QtTextShaper::ensureApplication();
    UserDefaults::standard();
    rearrangingDock();
    editingPane();
    paneAfterATick();
    (void)UserDefaults::standard().synchronize();
    return 0;
}
