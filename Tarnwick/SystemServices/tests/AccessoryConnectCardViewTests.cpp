/*
 * Checks the card shown when an accessory connects or disconnects, from its choice of gauges to
 * the layout, entrance and tap. The gauge, colour and stroke tests call the card's static
 * functions directly. The layout tests build a snapshot, wrap it in a fixed 430 × 82 frame and
 * read positions back by accessibility identifier or label. The tests of motion and taps also hand
 * the view a virtual loop, whose time moves only when the test advances it.
 */
#include <gtest/gtest.h>

#include "Tarnwick/SystemServicesViews/AccessoryConnectCardView.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

using namespace ui::testing;
using Phase = AccessoryConnectionSnapshot::Phase;
using Card = AccessoryConnectCardView;

// The class is 4 with minor 6 by default, so a name no family claims, such as "Studio", counts as
// headphones. The fixed address and start keep two snapshots with the same arguments equal.
AccessoryConnectionSnapshot snapshot(const char* name, AccessoryBattery battery, Phase phase = Phase::connected, int minor = 6) {
    AccessoryConnectionSnapshot s;
    s.address = "aa";
    s.identity = AccessoryIdentity::classify(name, 4, minor);
    s.battery = battery;
    s.phase = phase;
    s.startedAt = Date { 1798761600 };
    return s;
}

// `landed` defaults to true so that layout tests measure the card at rest instead of at the start
// of its entrance.
ui::View card(const AccessoryConnectionSnapshot& s, std::function<void()> dismiss = {}, bool landed = true, double inset = 6) {
    return ui::View(Card { s, inset, std::move(dismiss), landed }).frame(ui::size(430, 82));
}

// The levels are listed as left, right, case, single. Sides at least 10 apart are shown separately
// and push out the case chip, so 80 and 69 hide a case level of 50. Closer sides share one ring
// with the smaller level, so 80 and 71 give 71 and leave room for the chip.
TEST(AccessoryCardGauges, SidesRingAndCaseChipAsATable) {
    struct Case { const char* what; const char* name; AccessoryBattery battery; Card::Gauges gauges; };
    const std::nullopt_t none = std::nullopt;
    for (const Case& c : std::vector<Case> {
             { "apart by 11: sides, no chip", "AirPods Pro", { 80, 69, 50, none }, { std::pair { 80, 69 }, none, none } },
             { "apart by 10: sides", "AirPods Pro", { 80, 70, none, none }, { std::pair { 80, 70 }, none, none } },
             { "apart by 9: the smaller in a ring and the chip", "AirPods Pro", { 80, 71, 50, none }, { none, 71, 50 } },
             { "only a case level: ring and chip", "AirPods", { none, none, 55, none }, { none, 55, 55 } },
             { "single first", "Studio", { 40, none, none, 90 }, { none, 90, none } },
             { "one side", "Studio", { none, 33, none, none }, { none, 33, none } },
             { "case without a case symbol", "Studio", { none, none, 55, none }, { none, 55, none } },
             { "no levels", "AirPods Pro", {}, {} },
         })
        EXPECT_EQ(Card::gauges(snapshot(c.name, c.battery)), c.gauges) << c.what;
    // A disconnection shows no gauge even when the snapshot still carries levels.
    EXPECT_EQ(Card::gauges(snapshot("AirPods", { 50, 50, 50, none }, Phase::disconnected)), Card::Gauges {});
}

TEST(AccessoryCardGauges, LevelColoursChangeAtTenAndTwenty) {
    // Both limits belong to the lower band: 10 is still red and 20 still amber, so the colour
    // changes at 11 and 21.
    const ui::ShapeStyle red = ui::Color(1.0, 0.42, 0.38), amber = ui::Color(1.0, 0.78, 0.35), primary = ui::primary.opacity(0.88);
    for (const auto& [level, style] : std::vector<std::pair<int, ui::ShapeStyle>> { { 1, red }, { 10, red }, { 11, amber }, { 20, amber }, { 21, primary }, { 100, primary } })
        EXPECT_EQ(Card::levelColor(level), style) << level;
}

TEST(AccessoryCardGauges, TheRingStrokeSnapsToWholePixelsAwayFromFactorOne) {
    // The arguments are the layout factor and the pixels per point. At factor 1 the 2.6 points
    // stay as they are, although they make 5.2 pixels.
    EXPECT_DOUBLE_EQ(Card::ringStrokeWidth({ 1, 2 }), 2.6);
    EXPECT_DOUBLE_EQ(Card::ringStrokeWidth({ 1.25, 2 }), 3.5) << "3.25 points = 6.5 pixels, rounded up to 7";
    // The same 3.25 points are 3.25 pixels on a 1× screen and round down to 3.
    EXPECT_DOUBLE_EQ(Card::ringStrokeWidth({ 1.25, 1 }), 3.0);
    EXPECT_DOUBLE_EQ(Card::ringStrokeWidth({ 0.1, 1 }), 1.0) << "at least one pixel";
}

// The earbud families stay at the leading edge even without levels, while a disconnection is
// centred whatever the family.
TEST(AccessoryCard, CentresOnlyWithoutLevelsOutsideTheEarbudFamilies) {
    struct Case { const char* what; AccessoryConnectionSnapshot s; bool centred; };
    for (const Case& c : std::vector<Case> {
             { "headphones without levels", snapshot("Studio", {}), true },
             { "a disconnection", snapshot("AirPods Pro", {}, Phase::disconnected), true },
             { "AirPods Pro without levels", snapshot("AirPods Pro", {}), false },
             { "with levels", snapshot("Studio", { .single = 50 }), false },
         }) {
        LaidOutView view(card(c.s));
        const Rect badge = view.frameOf(identifier("accessory.badge"));
        const Rect text = view.frameOf(identifier("accessory.text"));
        EXPECT_EQ(Card::isCentred(c.s), c.centred) << c.what;
        if (c.centred) {
            // The two spacers share the free width beyond the trailing one's 8 points, so symbol and text
            // sit in the middle.
            const double left = badge.minX() - 30, right = 400 - text.maxX();
            // The free width is measured between the paddings at 30 and 400. The trailing side
            // keeps 8 points more than the leading one, hence the 8 added to `left`.
            EXPECT_NEAR(left + 8, right, 1.0) << c.what;
            EXPECT_GT(left, 13 + 8) << c.what;
        } else {
            EXPECT_DOUBLE_EQ(badge.minX(), 30) << c.what;
        }
        EXPECT_DOUBLE_EQ(badge.width(), 46) << c.what;
        EXPECT_DOUBLE_EQ(text.minX(), badge.maxX() + 13) << c.what;
    }
    // 80 and 78 are 2 apart, so the ring reads the smaller 78 and the case gets its chip.
    LaidOutView levels(card(snapshot("AirPods Pro", { 80, 78, 60, std::nullopt })));
    EXPECT_DOUBLE_EQ(levels.frameOf(identifier("accessory.battery")).maxX(), 400) << "the group sits at the trailing padding";
    EXPECT_NO_THROW(levels.get(label("Battery 78 percent")));
    EXPECT_NO_THROW(levels.get(label("Case 60 percent")));
    // 80 and 69 are 11 apart, so both sides are labelled, and the reported case level of 60 must
    // not appear.
    LaidOutView sides(card(snapshot("AirPods Pro", { 80, 69, 60, std::nullopt })));
    EXPECT_NO_THROW(sides.get(label("Left 80 percent")));
    EXPECT_NO_THROW(sides.get(label("Right 69 percent")));
    EXPECT_FALSE(sides.find(label("Case 60 percent")));
    EXPECT_FALSE(sides.find(identifier("accessory.ring")));
}

TEST(AccessoryCard, LengthsFollowTheLayoutFactor) {
    const auto s = snapshot("AirPods Pro", { 80, 78, 60, std::nullopt });
    // The frame and the environment are scaled together, since the card takes its factor from the
    // environment and not from the size it is given. The inset is passed unscaled.
    LaidOutView view(ui::View(Card { s, 6, {}, true }).frame(ui::size(430 * 1.25, 82 * 1.25)), {},
                     ui::Environment {}.with<IslandLayoutScaleKey>(IslandLayoutScale { 1.25, 2 }));
    EXPECT_DOUBLE_EQ(view.frameOf(identifier("accessory.badge")).width(), 46 * 1.25);
    EXPECT_DOUBLE_EQ(view.frameOf(identifier("accessory.badge")).minX(), 30 * 1.25);
    EXPECT_DOUBLE_EQ(view.frameOf(identifier("accessory.ring")).width(), 30 * 1.25);
}

// The opacity the name is drawn with now, mid-animation included; 0 when it is not drawn.
double drawnOpacity(const LaidOutView& view, const std::string& text) {
    // Callers update the root after moving the loop, so that the recording shows the new moment.
    const auto canvas = view.record();
    for (const auto* c : canvas.commands(platform::sim::RecordingCanvas::Kind::text))
        if (c->run.text == text) return c->opacity;
    return 0;
}

TEST(AccessoryCard, EntersOnceWithTheSpringUnlessLandedOrReducedMotion) {
    const auto s = snapshot("AirPods Pro", { 80, 78, 60, std::nullopt });
    {
        // The loop is declared before the view because the view is given a pointer to it and must
        // be destroyed first.
        VirtualRunLoop loop;
        LaidOutView view(card(s, {}, false), {}, {}, nullptr, &loop.main());
        loop.runUntilIdle();
        view.root().update();
        const double start = drawnOpacity(view, "AirPods Pro");
        EXPECT_LT(start, 0.05) << "it enters from hidden";
        loop.advance(0.1);
        view.root().update();
        const double mid = drawnOpacity(view, "AirPods Pro");
        EXPECT_GT(mid, start);
        EXPECT_LT(mid, 1) << "mid-entrance";
        loop.advance(2);
        view.root().update();
        EXPECT_DOUBLE_EQ(drawnOpacity(view, "AirPods Pro"), 1);
    }
    // Each pass has one reason to skip the entrance: with `landed` false, reduced motion is on,
    // and with `landed` true it is off.
    for (const bool landed : { false, true }) {
        VirtualRunLoop loop;
        LaidOutView view(card(s, {}, landed), {}, ui::Environment {}.with<ui::ReduceMotionKey>(!landed), nullptr, &loop.main());
        loop.runUntilIdle();
        view.root().update();
        EXPECT_DOUBLE_EQ(drawnOpacity(view, "AirPods Pro"), 1) << (landed ? "startsLanded hides nothing" : "reduce motion lands at once");
        EXPECT_DOUBLE_EQ(view.frameOf(identifier("accessory.text")).minX(), view.frameOf(identifier("accessory.badge")).maxX() + 13);
    }
}

TEST(AccessoryCard, ATapAnywhereDismissesOnce) {
    // The first and last points lie in the card's outer padding, so the whole frame has to take
    // the tap and not just the symbol and text. A new view for each point keeps the counts apart.
    for (const Point p : { Point { 5, 5 }, Point { 215, 41 }, Point { 300, 70 }, Point { 425, 78 } }) {
        int taps = 0;
        VirtualRunLoop loop;
        LaidOutView view(card(snapshot("Studio", {}), [&] { ++taps; }), {}, {}, nullptr, &loop.main());
        view.click(p);
        EXPECT_EQ(taps, 1) << p.x << "," << p.y;
    }
}

}
}
