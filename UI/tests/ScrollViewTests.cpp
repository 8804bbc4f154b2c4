#include <gtest/gtest.h>

#include "UI/ScrollView.hpp"
#include "UI/UI.hpp"
#include "UI/tests/InteractionSupport.hpp"

namespace tarnwick::ui {
namespace {

using testing::Input;

View rows(int count) {
    return VStack(HorizontalAlignment::leading, 0, { ForEach(count, [](int i) {
        return Color::red.frame(size(100, 30)).accessibilityIdentifier("row" + std::to_string(i));
    }) });
}

TEST(ScrollView, ReportsItsGeometryWhileScrollingAndStopsAtTheEnds) {
    std::vector<ScrollGeometry> seen;
    Input in(ScrollView { ScrollAxes::vertical, rows(10), true, false, true, {}, [&](const ScrollGeometry& g) { seen.push_back(g); } }, { 100, 100 });
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().contentSize, (Size { 100, 300 }));
    EXPECT_EQ(seen.back().containerSize, (Size { 100, 100 }));
    EXPECT_TRUE(in.wheel({ 50, 50 }, 0, -50));
    EXPECT_EQ(seen.back().contentOffset, (Point { 0, 50 }));
    EXPECT_TRUE(in.wheel({ 50, 50 }, 0, -3, false, platform::eventPhase::none)) << "a notched wheel moves by lines";
    EXPECT_EQ(seen.back().contentOffset, (Point { 0, 80 }));
    in.wheel({ 50, 50 }, 0, -500, false, platform::eventPhase::none);
    EXPECT_EQ(seen.back().contentOffset, (Point { 0, 200 }));
    EXPECT_EQ(in.root->hitTest({ 50, 150 }), false) << "content scrolled out of the clip takes no clicks";
}

TEST(ScrollView, BouncesOnlyWhenTheContentIsLargerAndNeverWhenDisabled) {
    std::vector<ScrollGeometry> seen;
    auto report = [&](const ScrollGeometry& g) { seen.push_back(g); };
    Input big(ScrollView { ScrollAxes::vertical, rows(10), false, false, true, {}, report }, { 100, 100 });
    big.wheel({ 50, 50 }, 0, 20, true, platform::eventPhase::changed);
    EXPECT_EQ(seen.back().contentOffset, (Point { 0, -10 })) << "pulled past the top, at half the movement";
    big.wheel({ 50, 50 }, 0, 0, true, platform::eventPhase::ended);
    EXPECT_EQ(seen.back().contentOffset, (Point { 0, 0 }));

    Input small(ScrollView { ScrollAxes::vertical, rows(2) }, { 100, 100 });
    EXPECT_FALSE(small.wheel({ 50, 50 }, 0, 20));
    Input off(ScrollView { ScrollAxes::vertical, rows(10), true, true }, { 100, 100 });
    EXPECT_FALSE(off.wheel({ 50, 50 }, 0, -20));
}

TEST(ScrollView, ScrollsToAnIdentifierThroughTheReader) {
    std::optional<ScrollViewProxy> proxy;
    std::vector<ScrollGeometry> seen;
    Input in(ScrollViewReader { [&](const ScrollViewProxy& p) {
                 proxy = p;
                 return View(ScrollView { ScrollAxes::vertical, rows(10), true, false, true, {}, [&](const ScrollGeometry& g) { seen.push_back(g); } });
             } },
             { 100, 100 });
    proxy->scrollTo("row4");
    in.loop.runUntilIdle();
    EXPECT_EQ(seen.back().contentOffset, (Point { 0, 120 }));
    proxy->scrollTo("row9");
    in.loop.runUntilIdle();
    EXPECT_EQ(seen.back().contentOffset, (Point { 0, 200 })) << "no farther than the end";
}

}
}
