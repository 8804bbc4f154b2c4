/*
 * Hosts small platform views inside view trees and checks when the host makes, updates, draws and
 * dismantles them. The callbacks append strings to a log, or the root's damage is read, so order
 * and count are what the tests compare. A change goes in through a published value; the loop then
 * runs until idle, so the rebuild has happened before anything is checked. Logs and models are
 * declared ahead of the input that borrows them, so they outlive it.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "Foundation/Published.hpp"
#include "Platform/Sim/RecordingCanvas.hpp"
#include "UI/DrawnPlatformView.hpp"
#include "UI/KeyedIdentity.hpp"
#include "UI/PlatformViewHost.hpp"
#include "UI/UI.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"

namespace tarnwick::ui {
namespace {

// Deriving from both types is what makes the host's view one that draws itself. The log is
// borrowed and must outlive the view.
struct Glass : PlatformView, DrawnPlatformView {
    std::vector<std::string>* log;
    explicit Glass(std::vector<std::string>* l) : log(l) {}
    void draw(platform::Canvas&, Size s) override { log->push_back("draw " + std::to_string(int(s.width))); }
};

class HostShown : public ObservableObject {
public:
    Published<bool> value { this, true };
};

TEST(PlatformViewHost, MakesOnceUpdatesEachTimeAndDismantlesWhenGone) {
    std::vector<std::string> log;
    HostShown shown;
    struct Screen {
        HostShown& shown;
        std::vector<std::string>* log;
        View body(const Environment&) const {
            PlatformViewHost host;
            host.makeCoordinator = [l = log] {
                l->push_back("coordinator");
                // The 7 travels through a `shared_ptr<void>`, so the cast in `make` has to name
                // the same type, `int`. Reading "make 7" in the log shows that the coordinator was
                // built first and handed on.
                return std::make_shared<int>(7);
            };
            host.make = [l = log](const std::shared_ptr<void>& c) {
                l->push_back("make " + std::to_string(*static_cast<int*>(c.get())));
                return std::make_shared<Glass>(l);
            };
            host.update = [l = log](PlatformView& v, const Environment&) { l->push_back("update"); };
            host.dismantle = [l = log](PlatformView& v, const std::shared_ptr<void>&) {
                // The width is read from the view's own frame, so "dismantle 50" also shows that
                // the view still has its laid-out frame when it is taken down.
                l->push_back("dismantle " + std::to_string(int(v.frame().width())));
            };
            // Both arms are wrapped in `View` because a conditional needs one common type. The
            // false arm leaves the host out of the tree, which is what leads to the dismantling.
            return VStack({ shown.value.get() ? View(host).frame(size(50, 20)) : View(Color::red.frame(size(1, 1))) }).observe(shown);
        }
    };
    testing::Input in(Screen { shown, &log }, { 100, 100 });
    in.root().update();
    platform::sim::RecordingCanvas canvas;
    in.root().draw(canvas);
    shown.value = false;
    in.loop.runUntilIdle();
    // One "make" against two "update" entries shows that the platform view is reused. Nothing is
    // drawn after the value changes, so "draw 50" appears once.
    EXPECT_EQ(log, (std::vector<std::string> { "coordinator", "make 7", "update", "update", "draw 50", "dismantle 50" }));
}

// A rebuild updates the platform view; only one that draws into the root's canvas is drawn again for it.
TEST(PlatformViewHost, ARebuildDamagesItOnlyWhenItDrawsItself) {
    // Lacks the `DrawnPlatformView` base that `Glass` has; that is the difference under test.
    struct Blank : PlatformView {};
    class Tick : public ObservableObject {
    public:
        Published<int> value { this, 0 };
    };
    for (bool draws : { false, true }) {
        SCOPED_TRACE(draws ? "draws itself" : "draws nothing");
        std::vector<std::string> log;
        Tick tick;
        struct Screen {
            Tick& tick;
            std::vector<std::string>* log;
            bool draws;
            View body(const Environment&) const {
                PlatformViewHost host;
                // The return type is spelled out because the two returns give different pointer
                // types, from which a lambda can't deduce one.
                host.make = [l = log, d = draws](const std::shared_ptr<void>&) -> std::shared_ptr<PlatformView> {
                    if (d) return std::make_shared<Glass>(l);
                    return std::make_shared<Blank>();
                };
                // Seen by the rebuild, drawn by nothing.
                (void)tick.value.get();
                return VStack({ View(host).frame(size(50, 20)) }).observe(tick);
            }
        };
        testing::Input in(Screen { tick, &log, draws }, { 100, 100 });
        in.root().update();
        platform::sim::RecordingCanvas canvas;
        in.root().draw(canvas);
        // An empty result here is the baseline: damage found after the tick then comes from the
        // rebuild, not from the first layout.
        EXPECT_TRUE(in.root().damage({ {}, { 100, 100 } }).isEmpty());
        tick.value = 1;
        in.loop.runUntilIdle();
        EXPECT_EQ(in.root().damage({ {}, { 100, 100 } }).isEmpty(), !draws);
    }
}

// Keyed, a hosted view keeps its platform view while the views around it change: a row comes in above it and
// a modifier above it comes and goes. Unkeyed, each of those changes makes it anew.
TEST(PlatformViewHost, AKeyedViewKeepsItsPlatformViewWhereverItIsBuilt) {
    class Step : public ObservableObject {
    public:
        Published<int> value { this, 0 };
    };
    for (const bool keyed : { true, false }) {
        SCOPED_TRACE(keyed ? "keyed" : "by place");
        std::vector<std::string> log;
        Step step;
        struct Screen {
            Step& step;
            std::vector<std::string>* log;
            bool keyed;
            View body(const Environment&) const {
                PlatformViewHost host;
                host.make = [l = log](const std::shared_ptr<void>&) {
                    l->push_back("make");
                    return std::make_shared<PlatformView>();
                };
                host.dismantle = [l = log](PlatformView&, const std::shared_ptr<void>&) { l->push_back("dismantle"); };
                const int at = step.value.get();
                View tile = View(host).frame(size(50, 20));
                // The key is constant across rebuilds and goes on before the overlay, so it stays
                // with the inner view when the overlay wraps it.
                if (keyed) tile = keyedIdentity(tile, 42);
                if (at == 2) tile = tile.overlay(Color::blue);
                Views column;
                // Step 0 gives the tile alone, 1 puts red above it, 2 adds the overlay, and 3
                // leaves red alone.
                if (at >= 1) column.push_back(Color::red.frame(size(10, 10)));
                if (at < 3) column.push_back(tile);
                return VStack(std::move(column)).observe(step);
            }
        };
        testing::Input in(Screen { step, &log, keyed }, { 100, 100 });
        in.root().update();
        // By place, the first build and the steps to 1, 2 and 0 each make a view, which is four;
        // step 3 has no tile to make. Keyed, the first view lasts until step 3 dismantles it.
        for (int at : { 1, 2, 0, 3 }) {
            step.value = at;
            in.loop.runUntilIdle();
        }
        if (keyed) EXPECT_EQ(log, (std::vector<std::string> { "make", "dismantle" }));
        else EXPECT_EQ(std::count(log.begin(), log.end(), "make"), 4);
    }
}

}
}
