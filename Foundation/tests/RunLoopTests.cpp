#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/LoopCore.hpp"
#include "Foundation/PosixRunLoop.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Foundation/VirtualRunLoop.hpp"

using namespace tarnwick;

TEST(VirtualRunLoop, AdvanceOneSecondFiresAFiftyMillisecondTimerTwentyTimesEachAtItsDueTime) {
    VirtualRunLoop loop;
    const double start = loop.uptime();
    std::vector<double> firedAt;
    Timer timer = Timer::scheduled(0.05, true, 0.015, [&] { firedAt.push_back(loop.uptime() - start); });
    loop.advance(1.0);
    ASSERT_EQ(firedAt.size(), 20u);
    for (std::size_t i = 0; i < firedAt.size(); ++i) EXPECT_NEAR(firedAt[i], 0.05 * double(i + 1), 1e-9);
}

TEST(VirtualRunLoop, EqualDeadlinesRunFirstInFirstOut) {
    VirtualRunLoop loop;
    std::vector<int> order;
    auto a = loop.main().after(0.5, [&] { order.push_back(1); });
    Timer t = Timer::scheduled(0.5, false, 0, [&] { order.push_back(2); });
    auto c = loop.main().after(0.5, [&] { order.push_back(3); });
    loop.advance(0.5);
    EXPECT_EQ(order, (std::vector<int> { 1, 2, 3 }));
}

TEST(VirtualRunLoop, ToleranceNeverFiresATimerEarly) {
    VirtualRunLoop loop;
    int fired = 0;
    Timer t = Timer::scheduled(1.0, false, 0.5, [&] { ++fired; });
    loop.advance(0.999);
    EXPECT_EQ(fired, 0);
    loop.advance(0.001);
    EXPECT_EQ(fired, 1);
}

// A loop that sleeps until LoopCore's wake and runs what is due then, as the Qt loop does: a meter's frames every
// 1/30 s for 1.8 s and nine rounds of new heights 0.18 s apart, which may wait for a frame.
TEST(LoopCore, AnItemThatMayWaitJoinsTheNextOneDueWithinItsTolerance) {
    struct Case {
        double heightsTolerance;
        std::size_t wakes;
    };
    for (const Case c : { Case { 0, 63 }, Case { 1.0 / 30, 54 }, Case { 1.0, 54 } }) {
        detail::LoopCore core;
        double now = 0;
        std::vector<double> late;  // how long after its deadline each round of heights ran
        std::function<void(double)> frame = [&](double at) {
            core.schedule({ at, 0, RunLoopMode::common, [&, at] {
                EXPECT_GE(now, at);
                EXPECT_LE(now, at + 1e-12);
                if (at < 1.8 - 1e-9) frame(at + 1.0 / 30);
            } });
        };
        std::function<void(double)> heights = [&](double due) {
            core.schedule({ due, c.heightsTolerance, RunLoopMode::common, [&, due] {
                late.push_back(now - due);
                if (due < 1.6) heights(due + 0.18);
            } });
        };
        frame(1.0 / 30);
        heights(0.18 + 0.001);
        std::size_t wakes = 0;
        for (double wake; (wake = core.wakeDeadline(RunLoopState::ordinary, 1.0 / 30)) >= 0; ++wakes) {
            now = wake;
            while (core.runOneDue(now, RunLoopState::ordinary)) {
            }
        }
        EXPECT_EQ(wakes, c.wakes) << c.heightsTolerance;
        ASSERT_EQ(late.size(), 9u);
        for (const double l : late) {
            EXPECT_GE(l, 0);
            EXPECT_LE(l, std::min(c.heightsTolerance, 1.0 / 30) + 1e-12);
        }
    }
    // Nothing due within its tolerance: it wakes at its own deadline.
    detail::LoopCore core;
    core.schedule({ 1, 0.5, RunLoopMode::common, [] {} });
    core.schedule({ 2, 0, RunLoopMode::common, [] {} });
    EXPECT_EQ(core.wakeDeadline(RunLoopState::ordinary, 1), 1);
    // Only items the state runs count: a default-mode one a menu pauses is neither woken for nor joined.
    core.schedule({ 1.2, 0, RunLoopMode::defaultMode, [] {} });
    EXPECT_EQ(core.wakeDeadline(RunLoopState::ordinary, 1), 1.2);
    EXPECT_EQ(core.wakeDeadline(RunLoopState::eventTracking, 1), 1);
}

TEST(VirtualRunLoop, AsyncRunsNextTurnInOrder) {
    VirtualRunLoop loop;
    std::vector<int> order;
    loop.main().async([&] {
        order.push_back(1);
        loop.main().async([&] { order.push_back(3); });
    });
    loop.main().async([&] { order.push_back(2); });
    EXPECT_TRUE(order.empty());
    loop.runUntilIdle();
    EXPECT_EQ(order, (std::vector<int> { 1, 2, 3 }));
}

TEST(VirtualRunLoop, CancelledWorkItemAndInvalidatedTimerNeverRun) {
    VirtualRunLoop loop;
    int ran = 0;
    {
        WorkItem item = loop.main().after(0.1, [&] { ++ran; });
    }
    Timer t = Timer::scheduled(0.1, true, 0, [&] { ++ran; });
    t.invalidate();
    loop.advance(1);
    EXPECT_EQ(ran, 0);
}

TEST(VirtualRunLoop, DefaultModeTimersPauseWhileAMenuTracksCommonOnesDoNot) {
    VirtualRunLoop loop;
    int plain = 0, common = 0;
    Timer a = Timer::scheduled(0.1, true, 0, [&] { ++plain; });
    Timer b = Timer::scheduled(0.1, true, 0, [&] { ++common; }, RunLoopMode::common);
    loop.setState(RunLoopState::eventTracking);
    loop.advance(0.5);
    EXPECT_EQ(plain, 0);
    EXPECT_EQ(common, 5);
    loop.setState(RunLoopState::ordinary);
    loop.advance(0.1);
    EXPECT_GE(plain, 1);
}

// A menu that tracks for a while runs the clock on from inside a callback of an outer advance.
TEST(VirtualRunLoop, ANestedAdvancePastTheOuterTargetNeverTurnsTheClockBack) {
    VirtualRunLoop loop;
    const double start = loop.uptime();
    std::vector<double> seen;
    auto track = loop.main().after(0.5, [&] { loop.advance(2.0); });
    auto later = loop.main().after(1.5, [&] { seen.push_back(loop.uptime() - start); });
    loop.advance(1.0);
    EXPECT_NEAR(loop.uptime() - start, 2.5, 1e-9);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NEAR(seen[0], 1.5, 1e-9);
}

TEST(VirtualRunLoop, TimerInvalidatedFromItsOwnCallbackStops) {
    VirtualRunLoop loop;
    int fired = 0;
    Timer t;
    t = Timer::scheduled(0.1, true, 0, [&] {
        if (++fired == 3) t.invalidate();
    });
    loop.advance(1);
    EXPECT_EQ(fired, 3);
}

TEST(VirtualRunLoop, WallDateIsSettableAndFollowsTheClock) {
    VirtualRunLoop loop;
    loop.setWallDate(Date::fromTimeIntervalSinceReferenceDate(0));
    loop.advance(2.5);
    EXPECT_DOUBLE_EQ(Date::now().timeIntervalSinceReferenceDate(), 2.5);
    loop.sleepMachine(60);
    EXPECT_DOUBLE_EQ(Clock::continuousTime() - Clock::uptime(), 60);
}

TEST(VirtualRunLoop, RunUntilPollsRealDescriptorsAndSerialQueueResults) {
    VirtualRunLoop loop;
    SerialQueue queue("tarnwick.test.worker");
    int result = 0;
    queue.async([&] { loop.main().async([&] { result = 42; }); });
    EXPECT_TRUE(loop.runUntil([&] { return result == 42; }, 5));
    EXPECT_TRUE(queue.drain());
}

TEST(PosixRunLoop, RunsTimersAndStopsOnRequest) {
    PosixRunLoop loop;
    int ticks = 0;
    Timer t = Timer::scheduled(0.001, true, 0, [&] {
        if (++ticks == 3) loop.stop();
    });
    loop.run();
    EXPECT_EQ(ticks, 3);
}

namespace tarnwick {
namespace {

// This process's threads of that name, as /proc lists them.
int threadsNamed(const std::string& name) {
    int count = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        count += comm == name;
    }
    return count;
}

// A quiet queue holds no thread: none before its first item, and its thread ends once nothing is queued.
// Work queued after that runs in order on a new one.
TEST(SerialQueue, HoldsAThreadOnlyWhileItHasWork) {
    SerialQueue queue("tarnwick.test.quiet");
    const std::string name = "wick.test.quiet";  // the label's last 15 bytes
    EXPECT_EQ(threadsNamed(name), 0) << "no work yet";
    std::vector<int> order;
    std::promise<void> gate;
    auto opened = gate.get_future().share();
    queue.async([&, opened] {
        opened.wait();
        order.push_back(1);
    });
    queue.async([&] { order.push_back(2); });
    EXPECT_EQ(threadsNamed(name), 1) << "one thread while it works";
    gate.set_value();
    ASSERT_TRUE(queue.drain());
    const auto gone = [&] {
        for (int i = 0; i < 1000 && threadsNamed(name) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return threadsNamed(name) == 0;
    };
    EXPECT_TRUE(gone()) << "the thread ends with its work";
    std::thread::id ranOn;
    queue.async([&] {
        ranOn = std::this_thread::get_id();
        order.push_back(3);
    });
    ASSERT_TRUE(queue.drain());
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_EQ(order, (std::vector<int> { 1, 2, 3 }));
    EXPECT_TRUE(gone());
}

// The last owner let go inside the queue's own work: nothing waits for itself, and what was queued
// behind that item is dropped, not run on a queue that is gone.
TEST(SerialQueue, DestroyedByItsOwnWorkItEndsWithoutWaitingForItself) {
    auto queue = std::make_shared<SerialQueue>("tarnwick.test.self");
    std::atomic<int> ran { 0 };
    std::promise<void> testLetGo, released;
    auto letGo = testLetGo.get_future();
    auto done = released.get_future();
    const std::weak_ptr<SerialQueue> watch = queue;
    queue->async([&, owner = queue]() mutable {
        ++ran;
        letGo.wait();
        owner.reset();
        released.set_value();
    });
    queue->async([&ran] { ran += 10; });
    queue->async([&ran] { ran += 100; });
    queue.reset();
    testLetGo.set_value();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(ran.load(), 1);
}
}
}
