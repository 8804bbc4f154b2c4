// The island root's cost on the simulated machine, drawn as a panel draws it: a 1512 × 982 notched display,
// the QPainter canvas at 2× into one reused backing image. Best and median of 41 rounds, in milliseconds;
// the expanded island with its header at rest, with the readout editor lanes, the Files pane and the quick
// actions shown, each drawn whole again; twelve tiles alone, with their quick actions and on the full home
// page; frames after one small change (the pointer moving onto another view, the clock's minute on the Home
// page as the app opens it, a scroll step), drawn where they changed as a panel draws them and drawn whole;
// adaptive opacity's changes and the island's opening and closing, frame by frame (on the empty page a first run
// opens on, and on the Home page as the app opens it, then again with its tiles landed at once); then what the
// root asks for over 120 s of the virtual clock at rest. Given a word, only the rows whose name holds it. With
// TARNWICK_BENCH_FRAMES naming a folder, each row's frames are written there as PNGs, to compare two builds pixel
// for pixel. Built on request (scripts/bench-island), not part of CI.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <QImage>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Desktop/DesktopApplication.hpp"
#include "Platform/Desktop/FrameLog.hpp"
#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "Platform/Event.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Platform/Sim/SimScreens.hpp"
#include "Tarnwick/Island/EqualizerBars.hpp"
#include "Tarnwick/IslandContent/ContentView.hpp"
#include "Tarnwick/IslandContent/TileSwoopIn.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/PagesCore/IslandPageLibrary.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Model/NotchGeometry.hpp"
#include "Tarnwick/Shell/PanelLayout.hpp"
#include "UI/Root.hpp"

using namespace tarnwick;

namespace {

constexpr int rounds = 41;
constexpr double pixelsPerPoint = 2;
// Only the rows whose name holds this, when the bench is given it (to profile one row).
const char* only = nullptr;

bool chosen(const char* name) { return !only || std::strstr(name, only); }

struct Figures {
    double best { 0 };
    double median { 0 };
};

Figures figures(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return { v.front(), v[v.size() / 2] };
}

double milliseconds(const std::function<void()>& work) {
    const auto begin = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
}

// Pages the process touched for the first time so far: a first frame's new images cost about as much in them as
// in drawing.
long pageFaults() {
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// A track ten minutes long, a minute in, playing.
NowPlayingState playingTrack() {
    NowPlayingState track;
    track.title = "Blue Train";
    track.artist = "Quintet";
    track.duration = 643;
    track.elapsed = 61;
    track.isPlaying = true;
    return track;
}

NotchGeometry notched(double scale) {
    const auto screen = platform::sim::SimScreens::makeScreen(platform::sim::DisplaySpec::builtInWithNotch({ 1512, 982 }, { 200, 38 }), 1, { 0, 0 });
    NotchGeometry g(&screen);
    g.expandedScale = scale;
    return g;
}

// One island and its root in a panel of the island's size with room for its shadow.
struct Island {
    VirtualRunLoop& loop;
    std::shared_ptr<IslandViewModel> model = std::make_shared<IslandViewModel>();
    std::shared_ptr<IslandPresentation> presentation;
    platform::desktop::QtTextShaper shaper;
    std::unique_ptr<ui::Root> root;
    QImage store;
    // Kept begun on the store from frame to frame, as a panel keeps it.
    platform::desktop::KeptPainter painter;
    Size panel;
    double pixels { pixelsPerPoint };  // a display's pixels a point
    bool fixedPanel { false };          // the panel keeps the size it was given, as the app's does
    bool landsTiles { false };          // every tile's entrance lands at once: what the island costs without them

    Island(VirtualRunLoop& l, double scale, bool dockGlass) : loop(l) {
        presentation = std::make_shared<IslandPresentation>(*model, notched(scale));
        auto prefs = model->surfacePreferences.get();
        for (bool dark : { false, true }) {
            auto s = prefs.settingsForMode(dark);
            s.usesNativeGlass = dockGlass;
            s.backgroundOpacity = 0.55;
            prefs.updateSettings(s, dark);
        }
        model->surfacePreferences = prefs;
    }
    void show() {
        const Size island = presentation->geometry->expandedSize;
        if (!fixedPanel) panel = { island.width * presentation->geometry->expandedScale + 120, island.height * presentation->geometry->expandedScale + 60 };
        const ui::View content = ContentView(model, presentation);
        root = std::make_unique<ui::Root>(landsTiles ? skipsTileEntrance(content) : content, shaper, &loop.main());
        root->layout(panel);
        painter.end();
        store = QImage(int(panel.width * pixels), int(panel.height * pixels), QImage::Format_ARGB32_Premultiplied);
        store.fill(Qt::transparent);
    }
    // Draws what changed, as a panel does; `all` draws the whole panel again.
    bool draw(bool all) {
        const Rect bounds { {}, panel };
        const Rect damage = root->damage(bounds);
        const Rect region = all ? bounds : damage;
        if (region.isEmpty()) return false;
        platform::desktop::QPainterCanvas canvas(store, pixels, region, {}, &painter);
        root->draw(canvas);
        canvas.finish();
        return true;
    }
};

void frame(const char* name, double scale, bool dockGlass, const std::function<void(Island&)>& setUp) {
    if (!chosen(name)) return;
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    Island island(loop, scale, dockGlass);
    setUp(island);
    loop.runUntilIdle();
    island.show();
    loop.runUntilIdle();
    const auto before = platform::desktop::QPainterCanvas::counts();
    const long faultsBefore = pageFaults();
    const double first = milliseconds([&] { island.draw(true); });
    const long faults = pageFaults() - faultsBefore;
    const auto c = platform::desktop::QPainterCanvas::counts();
    std::vector<double> steady;
    for (int i = 0; i < rounds; ++i) steady.push_back(milliseconds([&] { island.draw(true); }));
    if (const char* dir = std::getenv("TARNWICK_BENCH_FRAMES")) {
        char file[512];
        std::snprintf(file, sizeof file, "%s/%s.png", dir, name);
        island.store.save(file);
    }
    const auto f = figures(steady);
    std::printf("%-44s best %6.2f ms, median %6.2f ms a frame; first frame %6.2f ms (text %.1f, images %.1f, new layer images %.1f, their pages "
                "mapped %.1f, blurs %.1f, shadows %.1f, masks %.1f, blending back %.1f; %ld page faults)\n",
                name, f.best, f.median, first, c.textMs - before.textMs, c.imageMs - before.imageMs, c.freshMs - before.freshMs, c.mapMs - before.mapMs,
                c.blurMs - before.blurMs, c.shadowMs - before.shadowMs, c.maskMs - before.maskMs, c.composeMs - before.composeMs, faults);
}

// The pointer at `p` (panel points), moved or scrolled.
platform::Event pointer(const Island& island, Point p, double scroll = 0) {
    auto e = scroll ? platform::Event::scroll(p, 0, scroll) : platform::Event::mouse(platform::EventType::mouseMoved, p);
    e.locationInWindow = { p.x, island.panel.height - p.y };
    return e;
}

// A frame after a change, kept out of line so a profiler can count it alone.
[[gnu::noinline]] void drawChanged(Island& island, bool whole) { island.draw(whole); }

// Frames after one small change each, drawn as a panel draws them (only where they changed) and drawn whole.
// `change` makes the i-th change and says whether there was one to make. With `settles`, what the set-up started
// (the opening, the cards' entrance) runs out and is drawn first, so the first frame measured is the change alone.
void changes(const char* name, double scale, const std::function<void(Island&)>& setUp, const std::function<bool(Island&, int)>& change,
             bool settles = false) {
    const auto label = [name](bool whole) { return std::string(name) + (whole ? ", drawn whole" : ", where it changed"); };
    if (!chosen(label(false).c_str()) && !chosen(label(true).c_str())) return;
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    Island island(loop, scale, false);
    setUp(island);
    loop.runUntilIdle();
    island.show();
    loop.runUntilIdle();
    island.draw(true);
    if (settles) {
        loop.advance(2);
        loop.runUntilIdle();
        island.draw(false);
    }
    for (bool whole : { false, true }) {
        if (!chosen(label(whole).c_str())) continue;
        std::vector<double> times;
        for (int i = 0; i < rounds; ++i) {
            if (!change(island, i)) break;
            loop.runUntilIdle();
            // Animations the change starts run out first: the frame measured is the settled one.
            loop.advance(2);
            loop.runUntilIdle();
            if (!whole && island.root->damage({ {}, island.panel }).isEmpty()) continue;
            times.push_back(milliseconds([&] { drawChanged(island, whole); }));
            if (const char* dir = std::getenv("TARNWICK_BENCH_FRAMES")) {
                char file[512];
                std::snprintf(file, sizeof file, "%s/%s-%d-%02d.png", dir, name, int(whole), i);
                island.store.save(file);
            }
        }
        if (times.empty()) {
            std::printf("%-44s nothing changed\n", name);
            return;
        }
        const auto f = figures(times);
        std::printf("%-44s best %6.2f ms, median %6.2f ms a frame, %s (%zu frames)\n", name, f.best, f.median, whole ? "drawn whole" : "where it changed",
                    times.size());
    }
}

// As the app opens on its Home page on a display without a notch or scaling (a panel of the app's size, one pixel
// a point, the island sized for the page as the app's shell lays it out).
void onHome(Island& i) {
    const auto screen = platform::sim::SimScreens::makeScreen(platform::sim::DisplaySpec::external({ 1512, 982 }), 1, { 0, 0 });
    i.presentation = std::make_shared<IslandPresentation>(*i.model, NotchGeometry(&screen));
    i.pixels = 1;
    i.panel = { 1174, 734 };
    i.fixedPanel = true;
    i.model->start();
    i.presentation->expandedPage = IslandExpandedPage(2);
    i.presentation->geometry = layoutGeometry(*i.presentation, &screen, { screen });
}

// Two places in the open island where the pointer changes what is drawn (a tile's hover), found by moving it
// along a grid.
std::vector<Point> hoverSpots(Island& island) {
    std::vector<Point> spots;
    const Size size = island.panel;
    for (double y = 40; y < size.height - 40 && spots.size() < 2; y += 12)
        for (double x = 70; x < size.width - 70 && spots.size() < 2; x += 12) {
            island.root->handle(pointer(island, { x, y }));
            island.loop.runUntilIdle();
            island.loop.advance(2);
            island.loop.runUntilIdle();
            if (!island.root->damage({ {}, size }).isEmpty() && (spots.empty() || std::abs(spots[0].x - x) > 60)) spots.push_back({ x, y });
            island.draw(false);
        }
    return spots;
}

// Twelve tiles of the built-in kinds on a page of its own: alone, with the first tile's quick actions
// open, and on the full home page (now playing with a track, the controls beside the apps, widgets).
void tilesAndHomePage() {
    const auto twelve = [] {
        std::vector<Tile> tiles;
        const auto& kinds = TileAction::systemKinds();
        for (std::size_t n = 0; n < 12; ++n) {
            const auto kind = kinds[n % kinds.size()];
            Tile t;
            t.id = Uuid::random();
            t.label = std::string(TileAction::shortLabel(kind));
            t.systemImage = std::string(TileAction::defaultSystemImage(kind));
            t.tintHex = "#0A84FF";
            t.action = TileAction::make(kind, "");
            tiles.push_back(t);
        }
        return tiles;
    };
    const auto onPage = [twelve](Island& i, std::vector<IslandPageSection> sections) {
        IslandPageLibrary library;
        library.pages = { IslandPage { .id = 0, .name = "Home", .symbol = "house", .sections = std::move(sections) } };
        i.model->pageLibrary = library;
        i.model->tiles = twelve();
        i.presentation->togglePin();
        i.presentation->expandedPage = IslandExpandedPage(0);
    };
    using S = IslandPageSection;
    for (double scale : { 1.0, 1.25 }) {
        char name[64];
        std::snprintf(name, sizeof name, "expanded at %.2f, twelve tiles", scale);
        frame(name, scale, false, [onPage](Island& i) { onPage(i, { S::actions }); });
        std::snprintf(name, sizeof name, "expanded at %.2f, twelve tiles, quick actions", scale);
        frame(name, scale, false, [onPage](Island& i) {
            onPage(i, { S::actions });
            i.presentation->showQuickActions(i.model->tiles->front());
        });
        std::snprintf(name, sizeof name, "expanded at %.2f, the full home page", scale);
        frame(name, scale, false, [onPage](Island& i) {
            onPage(i, { S::nowPlaying, S::actions, S::recents, S::widgets });
            i.model->nowPlaying = playingTrack();
        });
    }
}

// The median, worst and total of frame times.
struct Spread {
    double median { 0 };
    double worst { 0 };
    double total { 0 };
};

Spread spread(const std::vector<double>& times) {
    if (times.empty()) return {};
    Spread s { figures(times).median, *std::max_element(times.begin(), times.end()), 0 };
    for (double t : times) s.total += t;
    return s;
}

// The open island while adaptive opacity moves between a calm and a busy background: each change animates
// for 0.8 s; every frame of 1/60 s is drawn where it changed. Per change: frames drawn, the whole tree recorded,
// bodies evaluated and the time of the change's update, and the frames' median, worst and total time.
void adaptiveOpacity(double scale) {
    char name[64];
    std::snprintf(name, sizeof name, "adaptive opacity changes, expanded at %.2f", scale);
    if (!chosen(name)) return;
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    Island island(loop, scale, false);
    auto prefs = island.model->surfacePreferences.get();
    for (bool dark : { false, true }) {
        auto s = prefs.settingsForMode(dark);
        s.adaptiveOpacityEnabled = true;
        prefs.updateSettings(s, dark);
    }
    island.model->surfacePreferences = prefs;
    island.presentation->togglePin();
    loop.runUntilIdle();
    island.show();
    loop.runUntilIdle();
    island.draw(true);
    // The opening's animation runs out first: only the opacity's frames are counted.
    loop.advance(2);
    loop.runUntilIdle();
    island.draw(false);
    constexpr int changes = 6;
    std::vector<double> times;
    int frames = 0;
    double updates = 0;  // what the changes' updates took before their first frames
    const int recordings = island.root->recordings(), bodies = island.root->bodyEvaluations();
    const auto counts = platform::desktop::QPainterCanvas::counts();
    for (int n = 0; n < changes; ++n) {
        island.presentation->adaptiveOpacity.progress = n % 2 ? 0.2 : 0.85;
        updates += milliseconds([&] { loop.runUntilIdle(); });
        for (int step = 0; step < 60; ++step) {
            loop.advance(1.0 / 60);
            if (island.root->damage({ {}, island.panel }).isEmpty()) continue;
            times.push_back(milliseconds([&] { drawChanged(island, false); }));
            ++frames;
            // Halfway through the fade, to compare two builds.
            if (const char* dir = std::getenv("TARNWICK_BENCH_FRAMES"); dir && step == 23) {
                char file[512];
                std::snprintf(file, sizeof file, "%s/adaptive-%.2f-%d-half.png", dir, scale, n);
                island.store.save(file);
            }
        }
        // And where it ended.
        if (const char* dir = std::getenv("TARNWICK_BENCH_FRAMES")) {
            char file[512];
            std::snprintf(file, sizeof file, "%s/adaptive-%.2f-%d-end.png", dir, scale, n);
            island.store.save(file);
        }
    }
    const Spread f = spread(times);
    std::printf("%-44s %.1f frames, %.1f recordings, %.1f bodies a change (its update %.2f ms); median %6.2f ms, worst %6.2f ms, %6.1f ms a change\n",
                name, double(frames) / changes, double(island.root->recordings() - recordings) / changes,
                double(island.root->bodyEvaluations() - bodies) / changes, updates / changes, f.median, f.worst, f.total / changes);
    const auto now = platform::desktop::QPainterCanvas::counts();
    const double n = std::max(1, frames);
    std::printf("%-44s a frame: %.1f layers drawn, %.1f put back, %.0f k pixels composited, %.1f images made\n", "", (now.layersDrawn - counts.layersDrawn) / n,
                (now.layersPutBack - counts.layersPutBack) / n, (now.pixelsComposited - counts.pixelsComposited) / n / 1000,
                (now.imagesAllocated - counts.imagesAllocated) / n);
}

// With TARNWICK_BENCH_FRAMES naming a folder, the frame drawn last, to compare two builds.
void saveFrame(const Island& island, const char* what, const char* page, double scale, const char* when) {
    const char* dir = std::getenv("TARNWICK_BENCH_FRAMES");
    if (!dir) return;
    char file[512];
    std::snprintf(file, sizeof file, "%s/%s%s%s-%.2f-%s.png", dir, what, page ? "-" : "", page ? page : "", scale, when);
    island.store.save(file);
}

// The island opening on a pin and closing on the next, from rest: 40 frames of 1/60 s of the virtual clock after
// each, drawn where they changed, with merged glass or the app's default dock-style glass. Per animation: frames
// drawn, bodies evaluated, recordings, layers drawn, and the frames' median, worst and total time. `setUp`, for a
// `page` named in the row, readies the island before it is shown.
void openingAndClosing(double scale, bool dockGlass, const char* page = nullptr, const std::function<void(Island&)>& setUp = {}) {
    char name[96];
    std::snprintf(name, sizeof name, "opening and closing%s%s, expanded at %.2f%s", page ? " on " : "", page ? page : "", scale,
                  dockGlass ? ", dock-style glass" : "");
    if (!chosen(name)) return;
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    Island island(loop, scale, dockGlass);
    if (setUp) setUp(island);
    loop.runUntilIdle();
    island.show();
    loop.runUntilIdle();
    island.draw(true);
    for (bool opening : { true, false }) {
        const int bodies = island.root->bodyEvaluations(), recordings = island.root->recordings();
        const int recorded = island.root->elementsRecorded(), replayed = island.root->elementsReplayed(), called = island.root->elementsCalledAgain();
        const int blurs = island.root->backdropBlurs();
        const auto counts = platform::desktop::QPainterCanvas::counts();
        island.presentation->togglePin();
        loop.runUntilIdle();
        std::vector<double> times;
        double recording = 0;
        for (int step = 0; step < 40; ++step) {
            loop.advance(1.0 / 60);
            bool changed = false;
            recording += milliseconds([&] { changed = !island.root->damage({ {}, island.panel }).isEmpty(); });
            if (!changed) continue;
            times.push_back(milliseconds([&] { drawChanged(island, false); }));
            if (step == 10) saveFrame(island, opening ? "opening" : "closing", page, scale, "half");
        }
        saveFrame(island, opening ? "opening" : "closing", page, scale, "end");
        const Spread f = spread(times);
        const auto now = platform::desktop::QPainterCanvas::counts();
        std::printf("%-44s %s: %zu frames, %d bodies, %d recordings, %ld layers drawn; median %6.2f ms, worst %6.2f ms, total %6.1f ms\n", name,
                    opening ? "opening" : "closing", times.size(), island.root->bodyEvaluations() - bodies, island.root->recordings() - recordings,
                    now.layersDrawn - counts.layersDrawn, f.median, f.worst, f.total);
        const double n = double(std::max<std::size_t>(1, times.size()));
        std::printf("%-44s a frame: %.1f elements recorded, %.1f replayed, %.1f called again, %.1f layers put back, %.0f k pixels composited, "
                    "%.1f images made, %.1f blurs, %.1f backdrop blurs\n",
                    "", (island.root->elementsRecorded() - recorded) / n, (island.root->elementsReplayed() - replayed) / n,
                    (island.root->elementsCalledAgain() - called) / n, (now.layersPutBack - counts.layersPutBack) / n,
                    (now.pixelsComposited - counts.pixelsComposited) / n / 1000, (now.imagesAllocated - counts.imagesAllocated) / n,
                    (now.blurs - counts.blurs) / n, (island.root->backdropBlurs() - blurs) / n);
        // Where a frame's time goes: recording (before the frame is drawn), then the layers' stages within it.
        const double stages = (now.freshMs - counts.freshMs) + (now.blurMs - counts.blurMs) + (now.shadowMs - counts.shadowMs)
                            + (now.maskMs - counts.maskMs) + (now.composeMs - counts.composeMs);
        std::printf("%-44s a frame, ms: recording %.2f; new layer images %.2f, layer blurs %.2f, shadows %.2f, masks %.2f, composing %.2f, "
                    "the rest of drawing %.2f\n",
                    "", recording / n, (now.freshMs - counts.freshMs) / n, (now.blurMs - counts.blurMs) / n, (now.shadowMs - counts.shadowMs) / n,
                    (now.maskMs - counts.maskMs) / n, (now.composeMs - counts.composeMs) / n, (f.total - stages) / n);
        // Timed only under the frame log's variable, as the app times them.
        if (platform::desktop::logsFrames())
            std::printf("%-44s of the rest, ms: fills %.2f, strokes %.2f, clips %.2f\n", "", (now.fillMs - counts.fillMs) / n,
                        (now.strokeMs - counts.strokeMs) / n, (now.clipMs - counts.clipMs) / n);
        loop.advance(2);
        loop.runUntilIdle();
        island.draw(false);
    }
}

// One step of the clock and the frame drawn after it, kept out of line so callgrind counts the frames alone
// (`--toggle-collect='*playingFrame*'`); the draw's time is added to `ms`.
[[gnu::noinline]] bool playingFrame(VirtualRunLoop& loop, Island& island, double& ms) {
    loop.advance(0.05);
    // Timed here rather than through a lambda, whose name would toggle callgrind's counting off again.
    const auto begin = std::chrono::steady_clock::now();
    const bool drawn = island.draw(false);
    ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    return drawn;
}

// What a playing track costs, compact (at two pixels a point and at one, as a desktop without scaling draws it)
// and open, over 10 s of the virtual clock drawn at 20 frames a second where it changed: updates, bodies
// evaluated, recordings, frames drawn, the Qt canvas's layers and pixels, and the elements the recordings drew.
void playing() {
    struct Row {
        const char* name;
        bool open;
        double pixels;
        // The surface a new user has (glass, nearly opaque), as the app on a desktop without scaling draws it.
        bool defaultSurface { false };
    };
    for (const Row& row : { Row { "a track playing, compact", false, pixelsPerPoint }, Row { "a track playing, compact at 1 px/pt", false, 1 },
                            Row { "a track playing, compact, default surface at 1 px/pt", false, 1, true },
                            Row { "a track playing, expanded at 1.00", true, pixelsPerPoint } }) {
        const char* name = row.name;
        const bool open = row.open;
        if (!chosen(name)) continue;
        VirtualRunLoop loop;
        platform::sim::SimMachine sim { loop };
        Island island(loop, 1, false);
        if (row.defaultSurface) island.model->surfacePreferences = IslandSurfacePreferences {};
        island.pixels = row.pixels;
        const NowPlayingState track = playingTrack();
        // The same heights on every run, from the first the bars draw, so two builds' frames compare.
        EqualizerBars::generator().seed(7);
        if (open) island.presentation->togglePin();
        loop.runUntilIdle();
        island.show();
        island.model->start();
        loop.runUntilIdle();
        island.model->nowPlaying = track;
        loop.runUntilIdle();
        loop.advance(2);
        island.draw(true);
        const int updates = island.root->updateCount(), bodies = island.root->bodyEvaluations(), recordings = island.root->recordings();
        const int recorded = island.root->elementsRecorded(), replayed = island.root->elementsReplayed();
        const auto counts = platform::desktop::QPainterCanvas::counts();
        int draws = 0;
        double ms = 0;
        for (int step = 0; step < 10 * 20; ++step) {
            draws += playingFrame(loop, island, ms);
            if (const char* dir = std::getenv("TARNWICK_BENCH_FRAMES"); dir && step % 10 == 0) {
                char file[512];
                // A row's name may hold a slash ("1 px/pt").
                std::string label = name;
                std::replace(label.begin(), label.end(), '/', '-');
                std::snprintf(file, sizeof file, "%s/%s-%03d.png", dir, label.c_str(), step);
                island.store.save(file);
            }
        }
        const auto now = platform::desktop::QPainterCanvas::counts();
        std::printf("%-44s over 10 s: %d updates, %d bodies, %d recordings, %d frames drawn (%.1f ms), %ld layers drawn, %ld k pixels composited\n",
                    name, island.root->updateCount() - updates, island.root->bodyEvaluations() - bodies, island.root->recordings() - recordings, draws, ms,
                    now.layersDrawn - counts.layersDrawn, (now.pixelsComposited - counts.pixelsComposited) / 1000);
        std::printf("%-44s %d elements recorded by drawing them, %d subtrees from what the last recording noted\n", "",
                    island.root->elementsRecorded() - recorded, island.root->elementsReplayed() - replayed);
    }
}

// An announcement of the model, or of the presentation, that changes nothing, compact and open: the update it
// makes (median and worst of 41), the bodies it evaluates, and whether a frame is recorded or drawn after it.
void unchangedAnnouncements() {
    for (bool open : { false, true }) {
        const char* name = open ? "an announcement changing nothing, expanded" : "an announcement changing nothing, compact";
        if (!chosen(name)) continue;
        VirtualRunLoop loop;
        platform::sim::SimMachine sim { loop };
        Island island(loop, 1, false);
        if (open) island.presentation->togglePin();
        loop.runUntilIdle();
        island.show();
        island.model->start();
        loop.runUntilIdle();
        island.draw(true);
        const int bodies = island.root->bodyEvaluations(), recordings = island.root->recordings();
        std::vector<double> updates;
        int draws = 0;
        for (int i = 0; i < rounds; ++i) {
            if (i % 2) island.model->nowPlaying = island.model->nowPlaying.get();
            else island.presentation->adaptiveOpacity.progress = island.presentation->adaptiveOpacity.progress.get();
            updates.push_back(milliseconds([&] { loop.runUntilIdle(); }));
            draws += island.draw(false);
        }
        const Figures f = figures(updates);
        std::printf("%-44s update median %6.3f ms, worst %6.3f ms; %.1f bodies, %.2f recordings, %d frames drawn in %d\n", name, f.median, *std::max_element(updates.begin(), updates.end()),
                    double(island.root->bodyEvaluations() - bodies) / rounds, double(island.root->recordings() - recordings) / rounds, draws, rounds);
    }
}

void rest() {
    if (!chosen("at rest")) return;
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    Island island(loop, 1, false);
    island.show();
    island.model->start();
    loop.runUntilIdle();
    island.draw(true);
    const int updates = island.root->updateCount();
    int draws = 0;
    for (int s = 0; s < 120 * 20; ++s) {
        loop.advance(0.05);
        draws += island.draw(false);
    }
    std::printf("at rest over 120 s of the virtual clock: %d rebuilds, %d draws\n", island.root->updateCount() - updates, draws);
}

}

int main(int argc, char** argv) {
    if (argc > 1) only = argv[1];
    // The app's allocator: a new panel-sized image is a mapping of its own, its pages mapped only where drawn.
    platform::desktop::DesktopApplication::fixAllocatorThresholds();
    // Settings of its own, from their defaults: rows store tiles and pages, which would change the next run's rows
    // and the user's own island.
    char home[] = "/tmp/tarnwick-island-bench-XXXXXX";
    if (!mkdtemp(home)) {
        std::perror("tarnwick-island-bench: a settings folder of its own");
        return 1;
    }
    setenv("HOME", home, 1);
    for (const char* variable : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME" }) unsetenv(variable);
    struct Removed {
        std::string path;
        ~Removed() {
            // A save may still be under way off the main thread: wait for it, and rather leave the folder than abort.
            UserDefaults::standard().synchronize();
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } removed { home };
    platform::desktop::QtTextShaper::ensureApplication();
    UserDefaults::standard();
    frame("compact: time and battery", 1, false, [](Island&) {});
    frame("compact: now playing", 1, false, [](Island& i) {
        NowPlayingState track;
        track.title = "Song";
        track.isPlaying = true;
        i.model->nowPlaying = track;
    });
    for (bool dock : { false, true })
        for (double scale : { 1.0, 1.25 }) {
            char name[64];
            std::snprintf(name, sizeof name, "expanded at %.2f, %s glass", scale, dock ? "dock-style" : "merged");
            frame(name, scale, dock, [](Island& i) { i.presentation->togglePin(); });
        }
    frame("expanded at 1.25 with the editor lanes", 1.25, false, [](Island& i) {
        i.presentation->togglePin();
        i.presentation->openCrownEditorLane(EarPosition::left);
    });
    frame("expanded at 1.25 with the Files pane", 1.25, false, [](Island& i) {
        i.presentation->togglePin();
        i.presentation->openFiles();
    });
    frame("expanded at 1.25 with quick actions", 1.25, false, [](Island& i) {
        i.presentation->togglePin();
        i.model->xcodeWorkspaces = { "Tarnwick.xcodeproj", "Tools.xcworkspace" };
        i.model->xcodeSchemes = { "Tarnwick" };
        i.model->activeXcodeScheme = "Tarnwick";
        Tile xcode;
        xcode.id = Uuid::random();
        xcode.label = "Xcode";
        xcode.action = TileAction::openApp(ContentView::xcodeBundleIdentifier);
        i.presentation->showQuickActions(xcode);
    });
    const auto open = [](Island& i) { i.presentation->togglePin(); };
    std::vector<Point> spots;
    changes("after a hover, expanded at 1.25", 1.25, open, [&](Island& i, int n) {
        if (n == 0) spots = hoverSpots(i);
        if (spots.size() < 2) return false;
        i.root->handle(pointer(i, spots[std::size_t(n % 2)]));
        return true;
    });
    // Pinned open on Home with the surface a new user has, where the header shows the time: each minute changes its
    // readout. The panel lets its layers go once drawing has paused for 2 s, so the minute's frame is drawn without
    // them, as the app draws it.
    changes("after the clock's minute, on Home", 1,
            [](Island& i) {
                i.model->surfacePreferences = IslandSurfacePreferences {};
                onHome(i);
                i.presentation->togglePin();
            },
            [](Island& i, int) {
                i.loop.advance(60);
                platform::desktop::QPainterCanvas::releaseLayerBuffers();
                return true;
            },
            true);
    changes("after a scroll step, the Files pane at 1.25", 1.25,
            [](Island& i) {
                i.presentation->togglePin();
                i.presentation->openFiles();
            },
            [](Island& i, int n) {
                const Size s = i.panel;
                i.root->handle(pointer(i, { s.width / 2, s.height / 2 }, n % 2 ? 4 : -4));
                return true;
            });
    tilesAndHomePage();
    for (double scale : { 1.0, 1.25 }) adaptiveOpacity(scale);
    for (bool dock : { false, true })
        for (double scale : { 1.0, 1.25 }) openingAndClosing(scale, dock);
    // As the app opens on its Home page on a display without a notch or scaling: the widgets' cards dropping in (a
    // track shown there would take their place). On the pages a new user has, in a home of its own: the rows
    // before stored pages of their own, which the rows after still read.
    const std::string ownHome = std::string(home) + "/home-page";
    std::filesystem::create_directory(ownHome);
    setenv("HOME", ownHome.c_str(), 1);
    openingAndClosing(1.0, true, "Home", onHome);
    // The same with the cards landed from the first frame: what the opening costs besides their entrance.
    openingAndClosing(1.0, true, "the home page with its tiles landed", [&](Island& i) {
        onHome(i);
        i.landsTiles = true;
    });
    setenv("HOME", home, 1);
    playing();
    unchangedAnnouncements();
    rest();
    return 0;
}
