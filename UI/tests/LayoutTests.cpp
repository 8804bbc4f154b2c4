// Golden layouts, worked by hand with the fixed metrics: a character advances half the font size and a
// line is as tall as the size (ascent 0.8, descent 0.2).
#include <gtest/gtest.h>

#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/UI.hpp"

namespace tarnwick::ui {
namespace {

using testing::LaidOutView;
using testing::text;

const Font ten = Font::system(10);

// Compares within a tolerance because many expected values come from divisions and scale factors.
// The checks are EXPECT, so one bad rectangle reports all its wrong fields at once. A failure is
// located in this helper and not in the calling test, so the field label and any SCOPED_TRACE of
// the caller are what identify it.
void expectRect(const Rect& actual, const Rect& expected) {
    EXPECT_NEAR(actual.minX(), expected.minX(), 1e-6) << "x";
    EXPECT_NEAR(actual.minY(), expected.minY(), 1e-6) << "y";
    EXPECT_NEAR(actual.width(), expected.width(), 1e-6) << "width";
    EXPECT_NEAR(actual.height(), expected.height(), 1e-6) << "height";
}

TEST(StackLayout, ShortAndLongTextShareANarrowRowLeastFlexibleFirst) {
    // 100 wide less 8 spacing: "Hi" (10) is offered 46 and takes 10; the long one gets 82 and wraps
    // after "A much longer" (65).
    LaidOutView v(HStack({ Text("Hi"), Text("A much longer title") }).font(ten), ProposedSize(100.0, 100.0));
    // The row is as tall as the wrapped text, 20, and centres its children vertically, which puts
    // the one-line text at 5.
    expectRect(v.frameOf(text("Hi")), { 0, 5, 10, 10 });
    expectRect(v.frameOf(text("A much longer title")), { 18, 0, 65, 20 });
    // The row reports what it used, 10 + 8 + 65 = 83, and not the 100 it was offered.
    EXPECT_EQ(v.size(), (Size { 83, 20 }));
}

TEST(StackLayout, OneLineTextTruncatesToItsShareAtTheTail) {
    LaidOutView v(HStack({ Text("Hi"), Text("A much longer title").lineLimit(1) }).font(ten), ProposedSize(100.0, 100.0));
    // The offer of 82 holds 16 whole characters of 5, so the width is 80: fifteen characters of
    // the title and the ellipsis.
    expectRect(v.frameOf(text("A much longer title")), { 18, 0, 80, 10 });
    const auto canvas = v.record();
    // An ASSERT, because the next line indexes the second command and must not run when there are
    // fewer. The commands come in child order, "Hi" first.
    ASSERT_EQ(canvas.commands(platform::sim::RecordingCanvas::Kind::text).size(), 2u);
    EXPECT_EQ(canvas.commands(platform::sim::RecordingCanvas::Kind::text)[1]->run.text, "A much longer t\xE2\x80\xA6");
}

TEST(StackLayout, LayoutPriorityTakesAllButTheOthersMinimum) {
    struct Case {
        double rightPriority;
        Rect left, right;
    };
    // Without priority both have 40: the left (flexibility 40) goes first. With priority the right
    // takes its 50 and the left keeps 30 less its unused 5, "Left…" at 25.
    for (const Case& c : { Case { 0, { 0, 0, 40, 10 }, { 40, 0, 40, 10 } }, Case { 1, { 0, 0, 25, 10 }, { 25, 0, 50, 10 } } }) {
        // The texts want 45 and 50, so 80 is too little for both. At priority 0 the left can give
        // up 40 and the right 45, hence the left is asked first. At priority 1 the right is
        // offered 80 less the left's minimum of 5, and its 50 fits in that 75.
        LaidOutView v(HStack(0, { Text("Left side").lineLimit(1), Text("Right side").lineLimit(1).layoutPriority(c.rightPriority) })
                          .font(ten),
                      ProposedSize(80.0, 20.0));
        SCOPED_TRACE(c.rightPriority);
        expectRect(v.frameOf(text("Left side")), c.left);
        expectRect(v.frameOf(text("Right side")), c.right);
    }
}

TEST(StackLayout, SpacerTakesTheRestButNeverLessThanItsMinimum) {
    // The same row value is laid out twice below, so only the proposal differs between the two
    // results.
    auto row = HStack({ Color::red.frame(size(30, 10)).accessibilityIdentifier("red"), Spacer(20),
                        Color::blue.frame(size(30, 10)).accessibilityIdentifier("blue") });
    LaidOutView wide(row, ProposedSize(100.0, 10.0));
    // The spacer gets 100 - 30 - 30 = 40, which puts blue at 70. The default spacing of 8 is not
    // added beside a spacer; with it, blue would still end at 100 but the narrow row would be
    // wider than 80.
    expectRect(wide.frameOf(testing::identifier("blue")), { 70, 0, 30, 10 });
    // Too narrow: the spacer keeps 20 and the row overflows to 80.
    LaidOutView narrow(row, ProposedSize(60.0, 10.0));
    expectRect(narrow.frameOf(testing::identifier("blue")), { 50, 0, 30, 10 });
    EXPECT_EQ(narrow.size().width, 80);
}

TEST(StackLayout, InfiniteMaxWidthFrameTakesWhatFixedNeighboursLeave) {
    LaidOutView v(HStack({ Color::red.frame(size(40, 10)), Text("Mid").frame(maxWidth(infinity)).accessibilityIdentifier("mid"),
                           Color::blue.frame(size(40, 10)) })
                      .font(ten),
                  ProposedSize(200.0, 10.0));
    // Two gaps of 8 and two neighbours of 40 leave 200 - 16 - 80 = 104. The identifier sits
    // outside the frame modifier, so this finds the stretched frame and the next check finds the
    // text inside it.
    expectRect(v.frameOf(testing::identifier("mid")), { 48, 0, 104, 10 });
    // The text keeps its own 15 and is centred in the frame: 48 + (104 - 15) / 2 = 92.5.
    expectRect(v.frameOf(text("Mid")), { 92.5, 0, 15, 10 });
}

TEST(StackLayout, FixedSizeKeepsTheIdealSizeInsideANarrowFrame) {
    // fixedSize has to come before the frame: it makes the text ignore the frame's 40 and stay 70
    // wide on one line. Centring then gives (40 - 70) / 2 = -15, an overflow of 15 on both sides.
    LaidOutView fixed(Text("A long caption").fixedSize().frame(width(40)).font(ten), {});
    expectRect(fixed.frameOf(text("A long caption")), { -15, 0, 70, 10 });
    LaidOutView wrapped(Text("A long caption").frame(width(40)).font(ten), {});
    // Without fixedSize the text breaks into "A long" (30) and "caption" (35). The wider line sets
    // the width, and (40 - 35) / 2 = 2.5 centres it.
    expectRect(wrapped.frameOf(text("A long caption")), { 2.5, 0, 35, 20 });
}

TEST(TextLayout, MinimumScaleFactorShrinksBeforeTruncating) {
    struct Case {
        double width;
        bool tightening;
        double fontSize, textWidth;
    };
    // "12:34" at 13 pt is 32.5 wide. In 26 it shrinks by 0.8; in 20 it stops at 0.72 (9.36 pt) and
    // truncates to "12:…"; with tightening, 30 fits at full size by taking 0.5 from each character.
    for (const Case& c : { Case { 26, false, 10.4, 26 }, Case { 20, false, 9.36, 18.72 }, Case { 30, true, 13, 30 } }) {
        SCOPED_TRACE(c.width);
        // The factor is a lower bound, not a fixed scale: 26 / 32.5 = 0.8 is allowed, while 20 /
        // 32.5 is about 0.62 and is held at 0.72. At 9.36 pt a character is 4.68 wide, so four fit
        // in 20 and make 18.72.
        LaidOutView v(Text("12:34").font(Font::system(13)).lineLimit(1).minimumScaleFactor(0.72).allowsTightening(c.tightening).frame(width(c.width)), {});
        const auto m = v.get(text("12:34"));
        // The match reports the font after shrinking. In the tightening case it must still be 13,
        // which shows that spacing is reduced before the size is.
        EXPECT_NEAR(m.font()->size, c.fontSize, 1e-6);
        EXPECT_NEAR(m.frame().width(), c.textWidth, 1e-6);
    }
}

TEST(TextLayout, TruncationModesCutAtTheirEnd) {
    struct Case {
        Truncation mode;
        const char* shown;
    };
    // A width of 30 holds six characters, the ellipsis and five letters. In the middle mode the
    // odd letter goes to the front, three before the ellipsis and two after.
    for (const Case& c : { Case { Truncation::tail, "abcde\xE2\x80\xA6" }, Case { Truncation::head, "\xE2\x80\xA6vwxyz" },
                           Case { Truncation::middle, "abc\xE2\x80\xA6yz" } }) {
        LaidOutView v(Text("abcdefghijklmnopqrstuvwxyz").font(ten).lineLimit(1).truncation(c.mode).frame(width(30)), {});
        const auto canvas = v.record();
        ASSERT_EQ(canvas.commands(platform::sim::RecordingCanvas::Kind::text).size(), 1u);
        EXPECT_EQ(canvas.commands(platform::sim::RecordingCanvas::Kind::text)[0]->run.text, c.shown);
    }
}

TEST(ViewThatFitsLayout, ChoosesTheSecondWhenTheFirstIsTooWide) {
    auto choice = ViewThatFits(Axis::horizontal, { Text("Wide readout text"), Image::system("bolt.fill") }).font(ten);
    // The text needs 17 x 5 = 85, more than 60, so the symbol is chosen. The candidate that is not
    // chosen cannot be found in the view at all, which is what the paired checks rely on.
    LaidOutView narrow(choice, ProposedSize(60.0, 20.0));
    EXPECT_FALSE(narrow.find(text("Wide readout text")));
    EXPECT_TRUE(narrow.find(testing::symbol("bolt.fill")));
    LaidOutView wide(choice, ProposedSize(100.0, 20.0));
    expectRect(wide.frameOf(text("Wide readout text")), { 0, 0, 85, 10 });
    EXPECT_FALSE(wide.find(testing::symbol("bolt.fill")));
}

// A readout lane: the readout in a frame of its own width, clipped, padded on the notch side and
// pushed against the notch in the ear's frame.
View lane(double earWidth, double outerInset, double readoutWidth) {
    // Half the width left over after the outer inset and the readout. An ear of 30 with inset 6
    // and readout 35 gives -5.5, which is held at 0 so that the readout's trailing edge stays on
    // the ear's trailing edge and the overflow goes to the leading side.
    const double inset = std::max((earWidth - outerInset - readoutWidth) * 0.5, 0.0);
    // The order of the modifiers matters. The clip and the identifier come after the readout's
    // frame and before the padding, so both cover exactly the readout's width. The outer frame
    // comes last and aligns the padded readout to its trailing edge.
    return Text("12:34")
        .font(Font::system(13))
        .lineLimit(1)
        .frame(width(readoutWidth))
        .clipped(Antialias::off)
        .accessibilityIdentifier("readout")
        .padding(Edge::trailing, inset)
        .frame(width(earWidth), Alignment::trailing);
}

TEST(ReadoutLane, NarrowerThanItsReadoutClipsAgainstTheNotchSide) {
    LaidOutView v(lane(30, 6, 35), {});
    // The outer frame keeps the ear's width of 30 although its content is 35 wide; overflow does
    // not enlarge it.
    EXPECT_EQ(v.size(), (Size { 30, 13 }));
    expectRect(v.frameOf(testing::identifier("readout")), { -5, 0, 35, 13 });
    // The text is centred in the readout's frame and not in the ear: -5 + (35 - 32.5) / 2 = -3.75.
    expectRect(v.frameOf(text("12:34")), { -3.75, 0, 32.5, 13 });
    const auto canvas = v.record();
    const auto clips = canvas.commands(platform::sim::RecordingCanvas::Kind::clip);
    ASSERT_EQ(clips.size(), 1u);
    expectRect(clips[0]->bounds, { -5, 0, 35, 13 });
    EXPECT_FALSE(clips[0]->antialias);
    // The text must be drawn while the clip is in force; a recorded clip alone would not show
    // that.
    EXPECT_TRUE(canvas.texts("12:34")[0]->clipBounds.has_value());
}

TEST(ReadoutLane, WideEarCentresTheReadoutBetweenInsetAndNotch) {
    // Inset (60 - 6 - 35) / 2 = 9.5 on the notch side.
    LaidOutView v(lane(60, 6, 35), {});
    // The trailing edge is at 60 - 9.5 = 50.5, so the readout starts at 15.5. That leading gap is
    // the outer inset of 6 plus the same 9.5.
    expectRect(v.frameOf(testing::identifier("readout")), { 15.5, 0, 35, 13 });
}

TEST(StackLayout, FirstBaselineAlignsTextsOfDifferentSizes) {
    // Baselines at 16 (20 pt) and 8 (10 pt): the small text moves down 8.
    LaidOutView v(HStack(VerticalAlignment::firstTextBaseline, 0, { Text("Big").font(Font::system(20)), Text("small").font(ten) }), {});
    expectRect(v.frameOf(text("Big")), { 0, 0, 30, 20 });
    expectRect(v.frameOf(text("small")), { 30, 8, 25, 10 });
    // The moved text ends at 8 + 10 = 18, inside the larger one's 20, so the row does not grow.
    EXPECT_EQ(v.size().height, 20);
}

TEST(StackLayout, VStackAlignsAndSpaces) {
    LaidOutView v(VStack(HorizontalAlignment::leading, 4, { Text("One"), Text("Three") }).font(ten), {});
    expectRect(v.frameOf(text("One")), { 0, 0, 15, 10 });
    expectRect(v.frameOf(text("Three")), { 0, 14, 25, 10 });
    Environment rtl = Environment {}.with<LayoutDirectionKey>(LayoutDirection::rightToLeft);
    LaidOutView mirrored(VStack(HorizontalAlignment::leading, 4, { Text("One"), Text("Three") }).font(ten), {}, rtl);
    // Leading is the right-hand side here. The stack is as wide as "Three", 25, so "One" starts at
    // 25 - 15 = 10.
    expectRect(mirrored.frameOf(text("One")), { 10, 0, 15, 10 });
    LaidOutView row(HStack(4, { Text("One"), Text("Three") }).font(ten).padding(Edge::leading, 6), {}, rtl);
    // Both the order of the children and the leading padding are mirrored. "Three" fills 0 to 25,
    // the gap of 4 follows, "One" runs from 29 to 44, and the padding of 6 lies to its right.
    expectRect(row.frameOf(text("One")), { 29, 0, 15, 10 });
    expectRect(row.frameOf(text("Three")), { 0, 0, 25, 10 });
}

TEST(FrameLayout, MinimumIdealAndMaximumFollowTheProposal) {
    struct Case {
        FrameSpec spec;
        ProposedSize proposal;
        Size expected;
    };
    // A 15 x 10 text: min lifts, max caps, ideal answers an unspecified proposal.
    const Case cases[] = {
        { minWidth(40), ProposedSize(20.0, 10.0), { 40, 10 } },
        { maxWidth(60), ProposedSize(100.0, 10.0), { 60, 10 } },
        { maxWidth(60), ProposedSize(10.0, 10.0), { 10, 10 } },
        { idealWidth(33).maxWidth(infinity), ProposedSize(), { 33, 10 } },
        { minWidth(5).maxWidth(infinity), ProposedSize(), { 15, 10 } },
        { size(50, 30), ProposedSize(), { 50, 30 } },
    };
    // A frame with a finite maximum follows the offer and not its text: 100 gives 60, and 10 gives
    // 10 although the text wants 15. An infinite maximum does not make an unspecified proposal
    // infinite; the width is then the ideal 33, or the text's own 15 when no ideal is set.
    for (const Case& c : cases) {
        LaidOutView v(Text("abc").font(ten).frame(c.spec), c.proposal);
        EXPECT_EQ(v.size(), c.expected);
    }
}

TEST(Modifiers, PaddingOffsetPositionAndOverlayPlaceWhereTheySay) {
    LaidOutView padded(Text("abc").font(ten).padding(Edge::horizontal, 6).padding(Edge::top), {});
    // Padding without an amount adds 16: 15 + 2 x 6 = 27 wide and 10 + 16 = 26 tall.
    EXPECT_EQ(padded.size(), (Size { 27, 26 }));
    expectRect(padded.frameOf(text("abc")), { 6, 16, 15, 10 });

    LaidOutView moved(Text("abc").font(ten).offset(3, -2).accessibilityIdentifier("o"), {});
    expectRect(moved.frameOf(text("abc")), { 3, -2, 15, 10 });
    // The offset moves the text but leaves the reported size, and so the space it takes in a
    // parent, unchanged.
    EXPECT_EQ(moved.size(), (Size { 15, 10 }));

    LaidOutView positioned(Text("abc").font(ten).position(50, 20), ProposedSize(100.0, 40.0));
    // The position gives the centre of the text, so its corner is at 50 - 7.5 and 20 - 5.
    expectRect(positioned.frameOf(text("abc")), { 42.5, 15, 15, 10 });

    LaidOutView badge(Color::gray50.frame(size(40, 20)).overlay(Text("x").font(ten), Alignment::topTrailing), {});
    expectRect(badge.frameOf(text("x")), { 35, 0, 5, 10 });
}

TEST(GridLayout, FlexibleFixedAndAdaptiveColumns) {
    auto cells = [](int n) {
        Views v;
        // The cells fix only their height, so each one takes the full width of its column and its
        // frame shows the column's width.
        for (int i = 0; i < n; ++i) v.push_back(Color::red.frame(height(10)).accessibilityIdentifier("c" + std::to_string(i)));
        return v;
    };
    // 100 wide: fixed 20, spacing 8 twice, two flexible columns share 64.
    LaidOutView mixed(LazyVGrid({ GridItem::fixed(20), GridItem::flexible(), GridItem::flexible() }, cells(4)), ProposedSize(100.0, {}));
    expectRect(mixed.frameOf(testing::identifier("c1")), { 28, 0, 32, 10 });
    // The fourth cell starts a second row in the fixed column, below the first row's 10 and a row
    // gap of 8.
    expectRect(mixed.frameOf(testing::identifier("c3")), { 0, 18, 20, 10 });
    // Adaptive, at least 30 wide, in 100: floor((100 + 8) / (30 + 8)) = 2 columns of (100 - 8) / 2 = 46.
    LaidOutView adaptive(LazyVGrid({ GridItem::adaptive(30) }, cells(3)), ProposedSize(100.0, {}));
    expectRect(adaptive.frameOf(testing::identifier("c1")), { 54, 0, 46, 10 });
    expectRect(adaptive.frameOf(testing::identifier("c2")), { 0, 18, 46, 10 });
}

// Divides the proposal by a factor, asks the first child, and reports the child's size times the factor.
struct ScaledLayout final : Layout {
    // Must not be zero, since both methods divide by it.
    double factor;
    explicit ScaledLayout(double f) : factor(f) {}
    Size sizeThatFits(const ProposedSize& p, const LayoutSubviews& subviews) const override {
        if (subviews.empty()) return {};
        // An unspecified dimension stays unspecified, so the child can answer with its ideal size.
        auto divide = [&](std::optional<double> v) { return v ? std::optional<double>(*v / factor) : std::nullopt; };
        const Size s = subviews[0].sizeThatFits({ divide(p.width), divide(p.height) });
        return { s.width * factor, s.height * factor };
    }
    void placeSubviews(const Rect& bounds, const ProposedSize&, const LayoutSubviews& subviews) const override {
        if (subviews.empty()) return;
        // The child is offered the same undivided space as when it was measured: bounds of 75 by
        // 15 become 100 by 20 again. Placing centre on centre spreads the overflow evenly on all
        // sides.
        subviews[0].place(bounds.center(), UnitPoint::center(), ProposedSize(bounds.width() / factor, bounds.height() / factor));
    }
};

TEST(CustomLayoutView, SizesAndPlacesOnlyItsFirstChild) {
    LaidOutView v(CustomLayout(ScaledLayout(0.75), { Color::red.frame(size(100, 20)).accessibilityIdentifier("first"),
                                                     Text("second").font(ten) }),
                  {});
    EXPECT_EQ(v.size(), (Size { 75, 15 }));
    // The child keeps its real size of 100 by 20 around the centre of the bounds, (37.5, 7.5), so
    // it starts at -12.5 and -2.5.
    expectRect(v.frameOf(testing::identifier("first")), { -12.5, -2.5, 100, 20 });
    // The second child is never given a place by the layout, and such a child is not found in the
    // view.
    EXPECT_FALSE(v.find(text("second")));
    // With no children both methods return early, before indexing the first one, and the size is
    // zero whatever is proposed.
    LaidOutView empty(CustomLayout(ScaledLayout(0.75), {}), ProposedSize(50.0, 50.0));
    EXPECT_EQ(empty.size(), (Size { 0, 0 }));
}

TEST(GeometryReaderView, TakesTheOfferAndTellsItsContent) {
    LaidOutView v(VStack(0, { Color::red.frame(height(10)),
                                                           GeometryReader([](const GeometryProxy& proxy) {
                                                               // The named space is declared on the enclosing
                                                               // stack, so the reader's own frame starts at 10 in
                                                               // it, below the red bar.
                                                               const Rect inSpace = proxy.frame(CoordinateSpace::named("card"));
                                                               return Text(verbatim, std::to_string(int(proxy.size().width)) + "@" + std::to_string(int(inSpace.minY())))
                                                                   .font(ten);
                                                           }) })
                      .coordinateSpace("card"),
                  ProposedSize(80.0, 50.0));
    // The content is built from the geometry, so finding this string proves both numbers. The text
    // lies at the reader's top leading corner and is not centred in its 80.
    expectRect(v.frameOf(text("80@10")), { 0, 10, 25, 10 });
}

}
}
