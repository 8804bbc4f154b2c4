/*
 * Checks the geometry of the island's closed shell and of the open outline that walks along it.
 * islandShellPath() gives the closed shape, beginning with its top edge; IslandShellOutline leaves
 * that edge out, so it starts at the top right and ends at the top left. The tests compare verbs
 * and end points on small rectangles, and cover clamped lengths, missing shoulders and a rectangle
 * too narrow to have a top edge.
 */
#include <gtest/gtest.h>

#include "Tarnwick/Island/IslandShellOutline.hpp"

namespace tarnwick {
namespace {

using platform::Path;
using Verb = Path::Verb;

// Control points come before the end point: a cubic holds two and a quad one, while a move or a
// line has its end first.
Point endOf(const Path::Element& e) { return e.verb == Verb::cubic ? e.points[2] : e.verb == Verb::quad ? e.points[1] : e.points[0]; }

std::vector<Verb> verbs(const Path& p) {
    std::vector<Verb> v;
    for (const auto& e : p.elements()) v.push_back(e.verb);
    return v;
}

TEST(IslandShellOutline, WalksFromTheTopEdgesEndRoundToItsStartWithoutClosing) {
    const Rect rect { 10, 20, 300, 80 };
    // The order here is radius, inset, height, but islandShellPath() takes inset, height, radius:
    // the same shell is 12, 14, 24 below.
    const Path outline = IslandShellOutline { 24, 12, 14 }.path(rect);
    EXPECT_EQ(verbs(outline), (std::vector<Verb> { Verb::move, Verb::cubic, Verb::line, Verb::cubic, Verb::line, Verb::cubic,
                                                  Verb::line, Verb::cubic, Verb::line }));
    const auto& e = outline.elements();
    EXPECT_EQ(e[0].points[0], Point(310, 20)) << "the top-right corner";
    // The inset and the height give the shoulder's end: 310 - 12 = 298 and 20 + 14 = 34.
    EXPECT_EQ(endOf(e[1]), Point(298, 34)) << "down the right shoulder to the body";
    EXPECT_NEAR(e[1].points[0].x, 310 - 12 * 0.55228475, 1e-9);
    // The straight side stops one radius above the bottom: 100 - 24 = 76.
    EXPECT_EQ(endOf(e[2]), Point(298, 76));
    EXPECT_EQ(endOf(e[3]), Point(274, 100)) << "round the bottom-right corner";
    EXPECT_EQ(endOf(e[5]), Point(22, 76));
    EXPECT_EQ(endOf(e[7]), Point(10, 20)) << "up the left shoulder";
    EXPECT_EQ(endOf(e[8]), Point(10, 20)) << "the shell's closing segment, of no length";

    // The closed shell it walks: the top edge first.
    const Path shell = islandShellPath(rect, 12, 14, 24);
    EXPECT_EQ(shell.elements()[1].points[0], Point(310, 20));
    EXPECT_EQ(shell.elements().back().verb, Verb::close);
}

TEST(IslandShellOutline, ClampsItsLengthsToTheRectangle) {
    // The radius to half the lower side, the inset so the shoulders meet the body, the height above the corners.
    const Path shell = islandShellPath({ 0, 0, 100, 40 }, 80, 30, 90);
    // The radius 90 becomes 40 / 2 = 20, the inset 80 becomes 100 / 2 - 20 = 30 and the height 30
    // becomes 40 - 20 = 20. Indices are one higher than in the open outline, because element 1 is
    // the top edge.
    const auto& e = shell.elements();
    EXPECT_EQ(endOf(e[2]), Point(70, 20)) << "r = 20, s = 30, h = 20";
    EXPECT_EQ(endOf(e[3]), Point(70, 20)) << "no straight side left";
    EXPECT_EQ(endOf(e[4]), Point(50, 40));
    EXPECT_EQ(endOf(e[5]), Point(50, 40)) << "at the limit the bottom edge has no length";

    const Path square = islandShellPath({ 0, 0, 100, 40 }, 10, 10, -5);
    EXPECT_EQ(endOf(square.elements()[4]), Point(90, 40)) << "a negative radius gives square corners";
}

TEST(IslandShellOutline, WithoutShouldersTheFallbackShapesTopEdgeIsLeftOut) {
    const Rect rect { 0, 0, 200, 60 };
    // Either length at or near 0 is enough to lose the shoulders, and 0.01 already counts as none.
    for (const auto& [inset, height] : { std::pair { 0.0, 10.0 }, { 0.01, 10.0 }, { 10.0, 0.0 } }) {
        const Path shell = islandShellPath(rect, inset, height, 20);
        Path fallback;
        fallback.addRoundedRect(rect, 0, 0, 20, 20, platform::CornerStyle::continuous);
        EXPECT_EQ(shell, fallback) << inset << " " << height;

        const Path outline = IslandShellOutline { 20, inset, height }.path(rect);
        ASSERT_FALSE(outline.isEmpty());
        EXPECT_EQ(outline.elements().front().verb, Verb::move);
        EXPECT_NE(outline.elements().back().verb, Verb::close) << "open";
        EXPECT_NEAR(outline.elements().front().points[0].y, 0, 0.5);
        EXPECT_NEAR(outline.currentPoint().y, 0, 0.5);
        EXPECT_GT(std::abs(outline.currentPoint().x - outline.elements().front().points[0].x), 0.5) << "the top edge is gone";
    }
}

TEST(IslandShellOutline, ARectangleWithNoTopEdgeKeepsItsWholeClosedPath) {
    // At 0.4 wide there is no top edge to leave out, so the path comes back closed instead of
    // open.
    const Rect narrow { 0, 0, 0.4, 30 };
    const IslandShellOutline outline { 10, 0, 0 };
    EXPECT_EQ(outline.path(narrow), islandShellPath(narrow, 0, 0, 10));
    EXPECT_EQ(outline.path(narrow).elements().back().verb, Verb::close);
}

}
}
