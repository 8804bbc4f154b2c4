#include <gtest/gtest.h>

#include <vector>

#include "Foundation/TickSchedule.hpp"
#include "Foundation/VirtualRunLoop.hpp"

using namespace tarnwick;

TEST(TickSchedule, ASkipAndAResumeBothLandOnTheGridOfItsStart) {
    VirtualRunLoop loop;
    loop.advance(0.5);
    const double origin = loop.uptime();
    std::vector<double> ticks;
    TickSchedule schedule;
    schedule.start(1.0, 0.1, [&] {
        ticks.push_back(loop.uptime() - origin);
        // The first tick skips to the first grid point at or after 9.3 s.
        if (ticks.size() == 1) schedule.skipAfterTickTo(origin + 9.3);
    });
    loop.advance(12);
    EXPECT_EQ(ticks, (std::vector<double> { 1, 10, 11, 12 }));

    ticks.clear();
    schedule.start(1.0, 0.1, [&] {
        ticks.push_back(loop.uptime() - origin);
        if (ticks.size() == 1) schedule.skipAfterTickTo(origin + 100);
    });
    const double restart = loop.uptime() - origin;
    loop.advance(3.5);
    schedule.resume();  // waiting for 100 s: back at the next grid point
    schedule.resume();  // already there: stays
    loop.advance(2);
    EXPECT_EQ(ticks, (std::vector<double> { restart + 1, restart + 4, restart + 5 }));

    schedule.rest();
    loop.advance(10);
    EXPECT_EQ(ticks.size(), 3u) << "a rest holds until resumed";
    schedule.stop();
    schedule.resume();
    loop.advance(10);
    EXPECT_EQ(ticks.size(), 3u) << "nothing after a stop";
}
