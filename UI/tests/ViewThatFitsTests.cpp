/*
 * Checks that a horizontal ViewThatFits picks a candidate by its natural width, yet lays the
 * chosen one out across the whole offered width.
 */
#include <gtest/gtest.h>

#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/UI.hpp"

namespace tarnwick::ui {
namespace {

using testing::identifier;
using testing::LaidOutView;

// Two buttons apart: the first row whose natural width fits is chosen, then laid out across the whole offer.
View spreadRow(double gap) {
    // The gap is the spacer's least width, so with a gap of 8 the row needs 40 + 8 + 40 = 88
    // points. Offered 300, the spacer grows to 220.
    return ViewThatFits(Axis::horizontal,
                        { HStack(0, { Color::red.frame(ui::size(40, 10)), Spacer(gap), Color::blue.frame(ui::size(40, 10)).accessibilityIdentifier("end") }),
                          Color::green.frame(ui::size(30, 10)).accessibilityIdentifier("fallback") });
}

TEST(ViewThatFitsOffer, TheChosenRowFillsTheOfferedWidth) {
    LaidOutView wide(spreadRow(8), ProposedSize(300.0, 10.0));
    EXPECT_EQ(wide.frameOf(identifier("end")).maxX(), 300) << "the spacer takes what the row leaves";
    EXPECT_FALSE(wide.find(identifier("fallback")));
    LaidOutView narrow(spreadRow(8), ProposedSize(80.0, 10.0));
    EXPECT_TRUE(narrow.find(identifier("fallback"))) << "88 points do not fit in 80";
    EXPECT_FALSE(narrow.find(identifier("end")));
}

}
}
