/*
 * Runs QtRunLoop for real and checks timer order, posts from another thread, descriptor watches,
 * mode handling in nested runs and the reach of stop(). The tests call app() first, then build
 * their own loop on the stack, and only then make timers. Control goes into run() or runNested()
 * and comes back when a callback calls stop() or the nested condition turns true.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "Platform/Desktop/QtRunLoop.hpp"
#include "Tests/Support/Desktop/DisplayFixture.hpp"

using namespace tarnwick;
using tarnwick::platform::desktop::QtRunLoop;

namespace {
void app() { tarnwick::test::guiApplication(); }
}

TEST(QtRunLoop, TimersFireInOrderNeverEarlyAndStopTheLoop) {
    app();
    QtRunLoop loop;
    std::vector<int> order;
    std::vector<double> lateness;
    const double start = loop.uptime();
    // Deadlines from one instant: a loaded machine may pause between the two calls.
    loop.scheduleAt(start + 0.02, 0, RunLoopMode::defaultMode, [&] { order.push_back(2); lateness.push_back(loop.uptime() - start - 0.02); });
    // Registered second but due first, so the expected { 1, 2 } shows that deadlines set the
    // order, not registration.
    loop.scheduleAt(start + 0.01, 0, RunLoopMode::defaultMode, [&] { order.push_back(1); lateness.push_back(loop.uptime() - start - 0.01); });
    Timer stop = Timer::scheduled(0.03, false, 0, [&] { loop.stop(); });
    loop.run();
    EXPECT_EQ(order, (std::vector<int> { 1, 2 }));
    // Only earliness fails: firing at start + 0.012 for a 0.01 deadline records about 0.002, and a
    // busy machine may add more.
    for (double l : lateness) EXPECT_GE(l, 0);
}

TEST(QtRunLoop, PostFromAnotherThreadArrivesOnTheLoop) {
    app();
    QtRunLoop loop;
    bool ran = false;
    // The worker may post before run() has begun, so the loop has to keep work that arrives early.
    std::thread worker([&] { loop.post([&] { ran = true; loop.stop(); }); });
    loop.run();
    worker.join();
    EXPECT_TRUE(ran);
}

TEST(QtRunLoop, WatchesDescriptorsAndPausesDefaultTimersWhileNested) {
    app();
    QtRunLoop loop;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int plain = 0, common = 0;
    bool readable = false;
    Timer a = Timer::scheduled(0.005, true, 0, [&] { ++plain; });
    Timer b = Timer::scheduled(0.005, true, 0, [&] { ++common; }, RunLoopMode::common);
    auto watch = loop.watchFd(fds[0], fdReadable, [&](unsigned) { readable = true; });
    // The write makes the pipe readable and so ends the nested run. Until then 0.06 s leaves room
    // for about twelve 5 ms ticks.
    auto later = loop.main().after(0.06, [&] { [[maybe_unused]] auto n = write(fds[1], "x", 1); });
    const int plainBefore = plain;
    loop.runNested([&] { return readable; });
    EXPECT_TRUE(readable);
    EXPECT_EQ(plain, plainBefore);
    EXPECT_GT(common, 0);
    loop.unwatchFd(watch);
    close(fds[0]);
    close(fds[1]);
}

TEST(QtRunLoop, StopEndsEveryNestedRunAndTheOuterOne) {
    app();
    QtRunLoop loop;
    std::vector<std::string> ended;
    int checks = 0;
    loop.post([&] {
        // Both conditions stay false, so only stop() can end these two runs.
        loop.runNested([&] {
            loop.runNested([&] { ++checks; return false; });
            ended.push_back("inner");
            return false;
        });
        ended.push_back("outer");
    });
    // A menu tracks for 0.3 s with nothing else going on, then the app is told to quit.
    Timer stop = Timer::scheduled(0.3, false, 0, [&] { loop.stop(); }, RunLoopMode::common);
    loop.run();
    EXPECT_EQ(ended, (std::vector<std::string> { "inner", "outer" }));
    // A nested run sleeps until something happens; a 10 ms poll would have looked about 30 times.
    EXPECT_LE(checks, 6);
}
