/*
 * Checks the pointer gain curve, the coalescer that limits how often motion is released, and the
 * modifier bits and names that key presses are coded with. The coalescer gets its time stamps as
 * arguments, so no test waits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TarnwickKit/RemoteInput.hpp"

using namespace tarnwick;

TEST(PointerAcceleration, GainRisesLinearlyBetweenTheTwoSpeeds) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct { double speed; double gain; } cases[] = {
        { 200, 1 }, { 900, 2 }, { 1600, 3 }, { 10'000, 3 }, { -50, 1 }, { inf, 1 }, { -inf, 1 },
        { std::numeric_limits<double>::quiet_NaN(), 1 },
    };
    // Between 200 and 1600 the gain is 1 + 2 × (speed − 200) / 1400, so 900 gives 2, and outside
    // it stays at 1 or 3. Infinity gives 1 although 10,000 gives 3: a speed that is not finite
    // counts as no acceleration.
    for (const auto& c : cases) EXPECT_EQ(PointerAcceleration::gain(c.speed), c.gain) << c.speed;
    EXPECT_GT(PointerAcceleration::gain(200.5), 1);
    EXPECT_LT(PointerAcceleration::gain(200.5), 1.01);
    EXPECT_LT(PointerAcceleration::gain(1599.9), 3);
    EXPECT_GT(PointerAcceleration::gain(1599.9), 2.99);
    EXPECT_EQ(PointerAcceleration::scaled(2, -4, 900), (PointerDelta { 4, -8 }));
}

TEST(PointerMotionCoalescer, ReleasesAtMostOncePerInterval) {
    PointerMotionCoalescer c(0.05);
    EXPECT_EQ(c.add(1, 0, 10.0), (PointerDelta { 1, 0 }));
    EXPECT_EQ(c.add(1, 0, 10.02), std::nullopt);
    EXPECT_TRUE(c.hasPending());
    // 0.06 after the last release, so the held (1, 0) goes out together with (2, 1) as (3, 1).
    EXPECT_EQ(c.add(2, 1, 10.06), (PointerDelta { 3, 1 }));
    EXPECT_EQ(c.flush(), std::nullopt);
    EXPECT_FALSE(c.hasPending());
}

TEST(PointerMotionCoalescer, AZeroReleaseStillTakesTheTimeStamp) {
    PointerMotionCoalescer c(0.05);
    ASSERT_TRUE(c.add(1, 0, 10.0));
    EXPECT_EQ(c.add(3, 0, 10.01), std::nullopt);
    // 3 and −3 cancel out, so there is nothing to send, yet the interval starts again.
    EXPECT_EQ(c.add(-3, 0, 10.06), std::nullopt);
    EXPECT_EQ(c.lastFlush, 10.06);
    EXPECT_EQ(c.add(0, 0, 10.2), std::nullopt);
    EXPECT_EQ(c.lastFlush, 10.2);
    // Only 0.01 after the empty release at 10.2. Without that stamp this motion would have gone
    // out at once.
    EXPECT_EQ(c.add(1, 1, 10.21), std::nullopt);
    EXPECT_EQ(c.flush(), (PointerDelta { 1, 1 }));
    EXPECT_EQ(c.lastFlush, 10.2);
}

TEST(PointerMotionCoalescer, ANaNTimeStampKeepsCollecting) {
    PointerMotionCoalescer c(0.05);
    // No comparison with NaN holds, so even a first motion is kept until flush.
    EXPECT_EQ(c.add(1, 2, std::numeric_limits<double>::quiet_NaN()), std::nullopt);
    EXPECT_EQ(c.flush(), (PointerDelta { 1, 2 }));
    EXPECT_EQ(PointerMotionCoalescer(0.05), PointerMotionCoalescer(0.05));
}

TEST(RemoteKeyModifiers, BehavesAsASetOverItsRawBits) {
    auto m = RemoteKeyModifiers::shift() | RemoteKeyModifiers::command();
    EXPECT_EQ(m.rawValue, 9);
    EXPECT_TRUE(m.contains(RemoteKeyModifiers::command()));
    EXPECT_FALSE(m.contains(RemoteKeyModifiers::option()));
    EXPECT_TRUE(RemoteKeyModifiers::shift().isSubset(m));
    m.remove(RemoteKeyModifiers::shift());
    EXPECT_EQ(m, RemoteKeyModifiers::command());
    m.insert(RemoteKeyModifiers { 16 });
    // Shift is 1 and command 8; with shift removed, 8 + 16 gives 24.
    EXPECT_EQ(encodeJson(RemoteKeyPress { RemoteKey::letterW, m }).value(), R"({"key":"letterW","modifiers":24})");
    EXPECT_EQ(allCases<RemoteKey>().size(), 16u);
    EXPECT_EQ(toRaw(RemoteKey::return_), "return");
    // Names must match exactly; a trailing space is not trimmed.
    EXPECT_EQ(fromRaw<PointerButton>("left "), std::nullopt);
}
