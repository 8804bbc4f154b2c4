// Times the frames a panel draws for a tree of about 200 views at 740 x 410 with one material, through the
// Qt canvas at 2x: the first frame, a frame after one text changes, a frame of an animation moving one view,
// and a frame after an update that changes nothing; then a panel of sixteen readout rows built, laid out and
// drawn whole, against its bound of 4 ms at best. Run from a release build.
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "Foundation/Published.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "UI/Materials.hpp"
#include "UI/Root.hpp"
#include "UI/UI.hpp"
#include "UI/bench/ReadoutPanel.hpp"

// Under callgrind each measured stage is dumped on its own, named, so its instructions can be read apart from the
// rest: `valgrind --tool=callgrind UI_bench 5`, then the dumps' totals by description.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name) ((void)(name))
#endif

using namespace tarnwick;
using namespace tarnwick::ui;

namespace {

class Board : public ObservableObject {
public:
    Published<std::string> label { this, "Ready" };
    Published<double> shift { this, 0 };
};

View cell(int r, int c, const Board& board) {
    View cell;
    if (r == 5 && c == 5) cell = Text(verbatim, board.label.get());
    else if (c % 3 == 0) cell = Text(verbatim, "Row " + std::to_string(r * 10 + c)).font(Font::system(11));
    else if (c % 3 == 1) cell = Image::system("star.fill");
    else cell = RoundedRectangle(3).fill(Color::blue).frame(ui::size(14, 10));
    if (r == 12 && c == 2) cell = cell.offset(board.shift.get(), 0);
    return cell.frame(ui::size(70, 20));
}

View frameAround(Views rows) {
    return ZStack(Alignment::topTrailing, {
        Color::black,
        VStack(HorizontalAlignment::center, 2, rows).padding(6),
        GlassEffectView::material(Material::regular, 10).frame(ui::size(180, 60)).padding(8),
    });
}

// The whole tree in one body, which reads the board: every change builds all of it.
struct Grid {
    Board* board;
    View body(const Environment&) const {
        Views rows;
        for (int r = 0; r < 18; ++r) {
            Views cells;
            for (int c = 0; c < 10; ++c) cells.push_back(cell(r, c, *board));
            rows.push_back(HStack(VerticalAlignment::center, 0, cells));
        }
        return frameAround(rows).observe(*board);
    }
};

// The same tree as views are written: rows are views of their own, and only the rows that show the board
// read it.
struct Row {
    int r;
    const Board* board;
    bool operator==(const Row&) const = default;
    View body(const Environment&) const {
        Views cells;
        for (int c = 0; c < 10; ++c) cells.push_back(cell(r, c, *board));
        const View row = HStack(VerticalAlignment::center, 0, cells);
        return r == 5 || r == 12 ? row.observe(*board) : row;
    }
};
struct Rows {
    const Board* board;
    bool operator==(const Rows&) const = default;
    View body(const Environment&) const {
        Views rows;
        for (int r = 0; r < 18; ++r) rows.push_back(Row { r, board });
        return frameAround(rows);
    }
};

struct Panel {
    Root& root;
    QImage store { 740 * 2, 410 * 2, QImage::Format_ARGB32_Premultiplied };
    int draws { 0 };
    // What a panel does on a display request: draws what changed into its kept image.
    void display() {
        const Rect all { 0, 0, 740, 410 };
        const Rect damage = root.damage(all);
        if (damage.isEmpty()) return;
        platform::desktop::QPainterCanvas canvas(store, 2, damage);
        root.draw(canvas);
        canvas.finish();
        ++draws;
    }
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <class F> double timed(F&& f, const std::string& stage = {}) {
    if (!stage.empty()) CALLGRIND_ZERO_STATS;
    const auto start = std::chrono::steady_clock::now();
    f();
    const auto end = std::chrono::steady_clock::now();
    if (!stage.empty()) CALLGRIND_DUMP_STATS_AT(stage.c_str());
    return std::chrono::duration<double, std::milli>(end - start).count();
}

}

template <class Tree> void measure(const char* name, const platform::TextShaper& shaper, int runs) {
    std::vector<double> first, text, animation, nothing, build, record, raster;
    int nothingDraws = 0;
    for (int run = 0; run < runs; ++run) {
        VirtualRunLoop loop;
        Board board;
        Root root(Tree { &board }, shaper, &loop.main());
        Panel panel { root };
        root.needsDisplay = [&] { panel.display(); };
        const std::string stage = std::string(name) + ": ";
        first.push_back(timed([&] {
            root.layout({ 740, 410 });
            panel.display();
        }, stage + "first frame"));

        board.label = run % 2 ? "Going" : "Gone!";
        text.push_back(timed([&] { loop.runUntilIdle(); }, stage + "one text changed"));

        withAnimation(Animation::linear(1), [&] { board.shift = 40; });
        loop.runUntilIdle();
        loop.advance(0.1);
        animation.push_back(timed([&] { loop.advance(1.0 / 60); }, stage + "animation frame"));
        loop.advance(2);

        // Where a frame's time goes: building and laying out, recording to find what changed, and drawing it all.
        build.push_back(timed([&] { root.update(); }, stage + "build and layout"));
        record.push_back(timed([&] { root.damage({ 0, 0, 740, 410 }); }, stage + "record and compare"));
        raster.push_back(timed([&] {
            platform::desktop::QPainterCanvas canvas(panel.store, 2, Rect { 0, 0, 740, 410 });
            root.draw(canvas);
            canvas.finish();
        }, stage + "draw all"));

        const int before = panel.draws;
        board.label = board.label.get();
        nothing.push_back(timed([&] { loop.runUntilIdle(); }));
        nothingDraws += panel.draws - before;
    }
    std::printf("%s\n", name);
    std::printf("full first frame:      %.3f ms\n", median(first));
    std::printf("one text changed:      %.3f ms\n", median(text));
    std::printf("animation frame:       %.3f ms\n", median(animation));
    std::printf("nothing changed:       %.3f ms, %d draws in %d runs\n", median(nothing), nothingDraws, runs);
    std::printf("  of which: build and layout %.3f ms, record and compare %.3f ms, draw all %.3f ms\n", median(build), median(record),
                median(raster));
}

double processorMilliseconds() {
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The best of many rounds is held to the bound, so other load on a shared machine does not count; the
// medians are printed beside it. Returns whether the bound held.
bool measureReadoutPanel(const platform::TextShaper& shaper, int rounds) {
    constexpr double boundMilliseconds = 4.0;
    Root root(ui::bench::readoutPanel(), shaper, nullptr);
    QImage backing(640, 920, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> cpu, wall;
    for (int i = 0; i < rounds; ++i) {
        const double cpu0 = processorMilliseconds();
        wall.push_back(timed([&] {
            root.layout({ 320, 460 });
            platform::desktop::QPainterCanvas canvas(backing, 2);
            root.draw(canvas);
            canvas.finish();
        }));
        cpu.push_back(processorMilliseconds() - cpu0);
    }
    const double best = *std::min_element(wall.begin(), wall.end());
    std::printf("readout panel\n");
    std::printf("layout and draw at 2x: %.3f ms of processor time (median), wall clock %.3f ms (median), %.3f ms at best\n",
                median(cpu), median(wall), best);
    std::printf("bound %.1f ms at best: %s\n", boundMilliseconds, best < boundMilliseconds ? "held" : "MISSED");
    return best < boundMilliseconds;
}

// `UI_bench [runs]`: 31 runs of each tree unless told.
int main(int argc, char** argv) {
    platform::desktop::QtTextShaper::ensureApplication();
    platform::desktop::QtTextShaper shaper;
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 31;
    measure<Grid>("one body", shaper, runs);
    measure<Rows>("rows as views", shaper, runs);
    return measureReadoutPanel(shaper, std::max(runs, 41)) ? 0 : 1;
}
