#include <gtest/gtest.h>

#include "Foundation/Geometry.hpp"

namespace tarnwick {
namespace {

// A panel that grows to the union of where it is and where it goes must keep its frame exactly when the
// two agree, or every layout would resize it by a rounding error and draw it all again.
TEST(RectUnion, IsExactWhenOneRectHoldsTheOther) {
    const Rect frame { 169.13749999999993, 252.25999999999988, 1173.7250000000001, 733.74000000000012 };
    EXPECT_EQ(frame.united(frame), frame);
    const Rect inside { 300.1, 300.3, 10.7, 20.9 };
    EXPECT_EQ(frame.united(inside), frame);
    EXPECT_EQ(inside.united(frame), frame);
    EXPECT_EQ(frame.united(Rect {}), frame);
    EXPECT_EQ(Rect {}.united(frame), frame);
    // Apart, the union spans both.
    EXPECT_EQ((Rect { 0, 0, 10, 10 }.united(Rect { 20, 5, 10, 10 })), (Rect { 0, 0, 30, 15 }));
}

}
}
