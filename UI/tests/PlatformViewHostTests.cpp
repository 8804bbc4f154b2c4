#include <gtest/gtest.h>

#include "Foundation/Published.hpp"
#include "Platform/Sim/RecordingCanvas.hpp"
#include "UI/DrawnPlatformView.hpp"
#include "UI/PlatformViewHost.hpp"
#include "UI/UI.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"

namespace tarnwick::ui {
namespace {

struct Glass : PlatformView, DrawnPlatformView {
    std::vector<std::string>* log;
    explicit Glass(std::vector<std::string>* l) : log(l) {}
    void draw(platform::Canvas&, Size s) override { log->push_back("draw " + std::to_string(int(s.width))); }
};

class Shown : public ObservableObject {
public:
    Published<bool> value { this, true };
};

TEST(PlatformViewHost, MakesOnceUpdatesEachTimeAndDismantlesWhenGone) {
    std::vector<std::string> log;
    Shown shown;
    struct Screen {
        Shown& shown;
        std::vector<std::string>* log;
        View body(const Environment&) const {
            PlatformViewHost host;
            host.makeCoordinator = [l = log] {
                l->push_back("coordinator");
                return std::make_shared<int>(7);
            };
            host.make = [l = log](const std::shared_ptr<void>& c) {
                l->push_back("make " + std::to_string(*static_cast<int*>(c.get())));
                return std::make_shared<Glass>(l);
            };
            host.update = [l = log](PlatformView& v, const Environment&) { l->push_back("update"); };
            host.dismantle = [l = log](PlatformView& v, const std::shared_ptr<void>&) {
                l->push_back("dismantle " + std::to_string(int(v.frame().width())));
            };
            return VStack({ shown.value.get() ? View(host).frame(size(50, 20)) : View(Color::red.frame(size(1, 1))) }).observe(shown);
        }
    };
    testing::Input in(Screen { shown, &log }, { 100, 100 });
    in.root().update();
    platform::sim::RecordingCanvas canvas;
    in.root().draw(canvas);
    shown.value = false;
    in.loop.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string> { "coordinator", "make 7", "update", "update", "draw 50", "dismantle 50" }));
}

// A rebuild updates the platform view; only one that draws into the root's canvas is drawn again for it.
TEST(PlatformViewHost, ARebuildDamagesItOnlyWhenItDrawsItself) {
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
        EXPECT_TRUE(in.root().damage({ {}, { 100, 100 } }).isEmpty());
        tick.value = 1;
        in.loop.runUntilIdle();
        EXPECT_EQ(in.root().damage({ {}, { 100, 100 } }).isEmpty(), !draws);
    }
}

}
}
