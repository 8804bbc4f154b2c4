#include <gtest/gtest.h>

#include "Foundation/BootClockTimer.hpp"
#include "Foundation/PosixRunLoop.hpp"
#include "Foundation/RunLoop.hpp"
#include "Foundation/VirtualRunLoop.hpp"

namespace tarnwick {
namespace {

TEST(BootClockTimer, FiresOnTheContinuousClockOfTheVirtualLoop) {
    VirtualRunLoop loop;
    int fired = 0;
    BootClockTimer timer;
    timer.start(8, [&] { ++fired; });
    loop.advance(3);
    loop.sleepMachine(4.9);
    loop.advance(0);
    EXPECT_EQ(fired, 0);
    loop.sleepMachine(0.2);
    loop.advance(0);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer.isActive());

    // Restarting drops the earlier start; cancelling drops the callback.
    timer.start(1, [&] { fired += 10; });
    timer.start(2, [&] { fired += 100; });
    loop.advance(1.5);
    EXPECT_EQ(fired, 1);
    timer.cancel();
    loop.advance(5);
    EXPECT_EQ(fired, 1);
}

TEST(BootClockTimer, FiresThroughTheKernelTimerOnARealLoop) {
    PosixRunLoop loop;
    const double start = loop.continuousTime();
    double firedAt = 0;
    BootClockTimer timer;
    timer.start(0.02, [&] {
        firedAt = loop.continuousTime();
        loop.stop();
    });
    // A bound on the wait, never a sleep: the loop stops as soon as the timer fires.
    Timer bound = Timer::scheduled(10, false, 0, [&] { loop.stop(); });
    loop.run();
    ASSERT_GT(firedAt, 0);
    EXPECT_GE(firedAt - start, 0.02);
    EXPECT_FALSE(timer.isActive());
}

}
}
