// The Files pane over a tray of 1,000 real files drawn as a panel draws it: the Qt canvas at 2× into one
// reused backing image, the desktop's thumbnailer and image codec, the rest of the machine simulated. Prints
// the time from opening the pane to its first frame, then the median and 95th-percentile frame times of a
// wheel scroll from the top to the bottom, once while thumbnails arrive and once after they have. The second
// scroll is bracketed by two probes of made-up paths, so a trace of file calls can pick out what the main
// thread did during it (scripts/bench-files-pane). Built on request, not part of CI.
//   tarnwick-files-pane-bench DIR [FRAMES]   the files go in DIR/files, made on the first run; FRAMES, when
//                                            given, stops each scroll after that many frames (a quicker run);
//                                            the last frame is written to DIR/scrolled.png
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include <QImage>
#include <QPainter>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Desktop/DesktopImageCodec.hpp"
#include "Platform/Desktop/DesktopThumbnails.hpp"
#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "Platform/Event.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Files/FileOperationCoordinator.hpp"
#include "Tarnwick/Files/FilesActivitySession.hpp"
#include "Tarnwick/Files/FilesActivityView.hpp"
#include "Tarnwick/Files/FilesCatalogPersistence.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/Root.hpp"

using namespace tarnwick;
namespace fs = std::filesystem;

namespace {

constexpr int fileCount = 1000;
constexpr double pixelsPerPoint = 2;
constexpr Size pane { 680, 360 };
// One wheel notch of a trackpad: points a frame.
constexpr double step = 60;

double milliseconds(const std::function<void()>& work) {
    const auto begin = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
}

// Pictures, documents and notes: a quarter each PNG and JPEG (thumbnailed), half plain text and Markdown.
std::vector<fs::path> makeFiles(const fs::path& folder) {
    fs::create_directories(folder);
    std::vector<fs::path> out;
    for (int i = 0; i < fileCount; ++i) {
        const char* ext = i % 4 == 0 ? "png" : i % 4 == 1 ? "jpg" : i % 4 == 2 ? "txt" : "md";
        char name[64];
        std::snprintf(name, sizeof name, "Item %04d.%s", i, ext);
        const fs::path p = folder / name;
        out.push_back(p);
        if (fs::exists(p)) continue;
        if (i % 4 < 2) {
            QImage image(640, 480, QImage::Format_RGB32);
            QPainter painter(&image);
            painter.fillRect(image.rect(), QColor::fromHsv((i * 37) % 360, 150, 200));
            painter.setBrush(QColor::fromHsv((i * 91) % 360, 200, 120));
            painter.drawEllipse(QPoint(320, 240), 60 + i % 160, 40 + i % 120);
            painter.end();
            image.save(QString::fromStdString(p.string()), i % 4 == 0 ? "PNG" : "JPEG", 85);
        } else {
            std::ofstream(p) << "Note " << i << "\n";
        }
    }
    return out;
}

struct Frames {
    double median { 0 };
    double p95 { 0 };
    int count { 0 };
};

Frames percentiles(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    if (v.empty()) return {};
    return { v[v.size() / 2], v[std::min(v.size() - 1, std::size_t(v.size() * 0.95))], int(v.size()) };
}

// A made-up path probed with access(2): a mark in a trace of file calls, and nothing else.
void mark(const char* what) { (void)::access(what, F_OK); }

struct Pane {
    VirtualRunLoop& loop;
    std::shared_ptr<FilesTrayStore> store;
    std::shared_ptr<FilesActivitySession> session = std::make_shared<FilesActivitySession>();
    std::shared_ptr<FileOperationCoordinator> coordinator;
    platform::desktop::QtTextShaper shaper;
    std::unique_ptr<ui::Root> root;
    QImage backing { int(pane.width * pixelsPerPoint), int(pane.height * pixelsPerPoint), QImage::Format_ARGB32_Premultiplied };

    Pane(VirtualRunLoop& l, const fs::path& work) : loop(l) {
        store = std::make_shared<FilesTrayStore>(FilesTrayStore::Configuration {},
                                                 std::make_shared<FilesCatalogPersistence>(work / "Catalog", false));
        coordinator = FileOperationCoordinator::create(work / "Operations");
        session->observeOperations(*coordinator);
        backing.fill(Qt::transparent);
    }
    void open() {
        ui::Environment env;
        env.set<IslandLayoutScaleKey>({ 1, pixelsPerPoint });
        root = std::make_unique<ui::Root>(ui::View(FilesActivityView { session, store, coordinator.get(), [] {} }), shaper,
                                          &loop.main(), env);
        root->layout(pane);
    }
    // What changed since the last frame, drawn as a panel does.
    void draw() {
        const Rect bounds { {}, pane };
        const Rect damage = root->damage(bounds);
        if (damage.isEmpty()) return;
        platform::desktop::QPainterCanvas canvas(backing, pixelsPerPoint, damage);
        root->draw(canvas);
        canvas.finish();
    }
    void turn() {
        loop.runUntilIdle();
        draw();
    }
    // The time of the last scroll's frames spent updating the tree and drawing it, apart.
    std::vector<double> updating, drawing;
    // Updates, view bodies evaluated and subtrees kept whole, a frame.
    struct {
        double updates, bodies, kept;
    } perFrame {};
    void wheel(double dy, unsigned phase) {
        auto e = platform::Event::scroll({ pane.width / 2, pane.height / 2 }, 0, -dy, true, phase);
        e.locationInWindow = { pane.width / 2, pane.height / 2 };
        root->handle(e);
    }
    // Frame times of a scroll by `distance` points (down when positive), a wheel step a frame, the fingers
    // lifted at the end.
    std::vector<double> scroll(double distance) {
        std::vector<double> frames;
        const double by = distance < 0 ? -step : step;
        updating.clear();
        drawing.clear();
        const int updates = root->updateCount(), bodies = root->bodyEvaluations(), kept = root->elementsKept();
        for (double done = 0; done < std::abs(distance); done += step)
            frames.push_back(milliseconds([&] {
                updating.push_back(milliseconds([&] {
                    wheel(by, platform::eventPhase::changed);
                    loop.runUntilIdle();
                }));
                drawing.push_back(milliseconds([&] { draw(); }));
            }));
        perFrame = { double(root->updateCount() - updates) / frames.size(), double(root->bodyEvaluations() - bodies) / frames.size(),
                     double(root->elementsKept() - kept) / frames.size() };
        wheel(0, platform::eventPhase::ended);
        turn();
        return frames;
    }
    // Lets thumbnails arrive until nothing has changed for half a second of real time (30 s at most).
    void settle() {
        auto quietSince = std::chrono::steady_clock::now();
        const auto limit = quietSince + std::chrono::seconds(30);
        int updates = root->updateCount();
        while (std::chrono::steady_clock::now() < limit) {
            loop.runUntil([] { return false; }, 0.05);
            loop.advance(0.05);
            turn();
            if (root->updateCount() != updates) {
                updates = root->updateCount();
                quietSince = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - quietSince > std::chrono::milliseconds(500)) {
                return;
            }
        }
    }
};

void split(const Pane& p) {
    const auto u = percentiles(p.updating), d = percentiles(p.drawing);
    std::printf("  of a frame: updating the tree median %.2f ms (95th %.2f), drawing median %.2f ms (95th %.2f)\n", u.median, u.p95,
                d.median, d.p95);
    std::printf("  a frame: %.1f updates, %.1f view bodies evaluated, %.1f subtrees kept\n", p.perFrame.updates, p.perFrame.bodies,
                p.perFrame.kept);
}

}

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: tarnwick-files-pane-bench DIR [FRAMES]\n");
        return 2;
    }
    const int frameLimit = argc == 3 ? std::atoi(argv[2]) : 0;
    if (argc == 3 && frameLimit <= 0) {
        std::fprintf(stderr, "FRAMES is a count of frames, more than 0\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const fs::path dir = fs::absolute(argv[1]);
    platform::desktop::QtTextShaper::ensureApplication();
    UserDefaults::standard();
    const auto files = makeFiles(dir / "files");
    const fs::path work = dir / "run";
    fs::remove_all(work);

    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    auto codec = std::make_shared<platform::desktop::DesktopImageCodec>();
    sim.services().imageCodec = codec;
    sim.services().thumbnails = std::make_shared<platform::desktop::DesktopThumbnails>(codec);
    Pane p(loop, work);
    auto adding = p.store->addFiles(files);
    if (!loop.runUntil([&] { return adding.isFinished(); }, 120) || p.store->entries->size() != fileCount) {
        std::fprintf(stderr, "the tray did not take the %d files\n", fileCount);
        return 1;
    }
    loop.runUntilIdle();

    const double first = milliseconds([&] {
        p.open();
        p.turn();
    });
    std::printf("opening the pane to its first frame: %.2f ms (%zu tiles built)\n", first, FilesActivityView::lastBuiltTileCount());
    p.settle();

    const double whole = fileCount / FilesActivityView::columns * 112.0;
    const double distance = frameLimit > 0 ? std::min(whole, frameLimit * step) : whole;
    const auto arriving = percentiles(p.scroll(distance));
    std::printf("scroll to the bottom while thumbnails arrive: median %.2f ms, 95th percentile %.2f ms (%d frames)\n",
                arriving.median, arriving.p95, arriving.count);
    split(p);
    p.settle();
    p.scroll(-distance);
    p.settle();

    mark("/tarnwick-files-pane-bench/second-scroll-begins");
    const auto held = percentiles(p.scroll(distance));
    mark("/tarnwick-files-pane-bench/second-scroll-ends");
    std::printf("scroll to the bottom again: median %.2f ms, 95th percentile %.2f ms (%d frames); %zu tiles built\n",
                held.median, held.p95, held.count, FilesActivityView::lastBuiltTileCount());
    split(p);
    // The last frame, for comparing the pictures of two builds.
    p.backing.save(QString::fromStdString((dir / "scrolled.png").string()));
    std::printf("main thread: %d\n", int(::getpid()));
    return 0;
}
