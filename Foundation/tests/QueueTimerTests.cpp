/*
 * Drives a QueueTimer with a virtual clock and checks when it fires, on which queue, and that it
 * stops when parked or destroyed. Advancing the loop makes firings due, but the handler runs on a
 * SerialQueue, so the queue is drained before the count is read.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "Foundation/QueueTimer.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Foundation/VirtualRunLoop.hpp"

namespace tarnwick {
namespace {

// The timer is declared last and so destroyed first, while everything its handler uses still
// exists.
struct QueueTimerTest : ::testing::Test {
    VirtualRunLoop loop;
    SerialQueue queue { "tarnwick.test.queue-timer" };
    std::atomic<int> fired { 0 };
    std::atomic<bool> onQueue { true };
    QueueTimer timer { queue, [this] {
                          ++fired;
                          if (!queue.isCurrent()) onQueue = false;
                      } };
    // Returns the running total, not the firings of this step.
    int after(double seconds) {
        loop.advance(seconds);
        EXPECT_TRUE(queue.drain());
        return fired.load();
    }
};

TEST_F(QueueTimerTest, FiresFirstThenEveryIntervalOnTheQueue) {
    timer.schedule(60, 60, 10);
    EXPECT_EQ(after(59.9), 0);
    EXPECT_EQ(after(0.1), 1);
    EXPECT_EQ(after(60), 2);
    EXPECT_EQ(after(120), 4);
    EXPECT_TRUE(onQueue);
    EXPECT_EQ(timer.interval(), 60);
    EXPECT_EQ(timer.leeway(), 10);
}

TEST_F(QueueTimerTest, RescheduleCountsFromItsOwnTimeAndParkingSilencesIt) {
    timer.schedule(60, 60, 10);
    EXPECT_EQ(after(50), 0);
    timer.schedule(300, 300, 50);
    // Now at 349: the new schedule counts from 50 and is due at 350.
    EXPECT_EQ(after(299), 0) << "the earlier schedule is gone";
    EXPECT_EQ(after(1), 1);
    timer.parkAtDistantFuture();
    EXPECT_TRUE(timer.isParked());
    EXPECT_EQ(after(10000), 1);
    timer.schedule(5, std::nullopt, 0);  // once
    EXPECT_EQ(after(5), 2);
    EXPECT_EQ(after(100), 2);
}

TEST(QueueTimer, NothingFiresOnceTheTimerIsGone) {
    VirtualRunLoop loop;
    SerialQueue queue { "tarnwick.test.queue-timer" };
    std::atomic<int> fired { 0 };
    {
        QueueTimer timer { queue, [&] { ++fired; } };
        timer.schedule(1, 1, 0);
        loop.runUntilIdle();
    }
    loop.advance(10);
    queue.drain();
    EXPECT_EQ(fired, 0);
}

}
}
