#include <gtest/gtest.h>

#include "Tarnwick/Apps/RecentAppsDock.hpp"

namespace tarnwick {
namespace {

TEST(RecentAppsDock, ColumnsAndGridSizes) {
    const std::pair<int, int> columns[] = { { 0, 1 }, { -2, 1 }, { 5, 5 }, { 6, 3 }, { 7, 4 }, { 11, 4 }, { 25, 5 }, { 26, 5 } };
    for (auto [items, expected] : columns) EXPECT_EQ(RecentAppsDock::columnCount(items), expected) << items;
    const std::pair<int, double> heights[] = { { 0, 88 }, { 5, 88 }, { 6, 160 }, { 10, 160 }, { 11, 232 }, { 12, 232 }, { 26, 448 } };
    for (auto [items, height] : heights) EXPECT_EQ(RecentAppsDock::gridSize(items, false), Size(360, height)) << items;
    EXPECT_DOUBLE_EQ(RecentAppsDock::gridSize(7, true).height, 213.2);
}

}
}
