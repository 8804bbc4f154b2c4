/*
 * Runs timelines and symbol effects on a virtual clock and checks both what they show and how much
 * work they cause. The fixture pins the wall date, and show() lays a view out on the fixture's
 * loop and lets it settle. Each test then advances the loop and reads text, frames, opacity or
 * animation data. Counters such as updateCount() are compared across an advance, which is how a
 * resting view is shown to cost nothing.
 */
#include <gtest/gtest.h>

#include <set>

#include "Foundation/Published.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "UI/Element.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/TimelineView.hpp"
#include "UI/UI.hpp"

namespace tarnwick::ui {
namespace {

using testing::identifier;
using testing::text;

class TimelineTest : public ::testing::Test {
protected:
    // Views get the address of this loop's main() and live as locals of the test bodies, so they
    // are gone before the fixture destroys the loop.
    VirtualRunLoop loop;
    const Date start { 1'800'000'000 };

    // Set before any view exists, so that a timeline's first entry falls exactly on `start`.
    void SetUp() override { loop.setWallDate(start); }
    std::unique_ptr<testing::LaidOutView> show(View v, Environment env = {}) {
        auto view = std::make_unique<testing::LaidOutView>(std::move(v), ProposedSize(200.0, 100.0), env, nullptr, &loop.main());
        // Work queued by the first layout is finished here, so counters read after show() do not
        // include it.
        loop.runUntilIdle();
        return view;
    }
};

TEST_F(TimelineTest, PeriodicContentIsBuiltAtEachEntry) {
    auto view = show(TimelineView(TimelineSchedule::periodic(start, 1), [this](const TimelineContext& c) {
        return Text(verbatim, std::to_string(int(c.date.secondsSince1970 - start.secondsSince1970)));
    }));
    EXPECT_TRUE(view->find(text("0")));
    loop.advance(0.5);
    EXPECT_TRUE(view->find(text("0")));
    loop.advance(0.6);
    EXPECT_TRUE(view->find(text("1")));
    // The clock stands at 3.1 seconds after this, so entries 2 and 3 both pass in one advance and
    // the later one is showing.
    loop.advance(2);
    EXPECT_TRUE(view->find(text("3")));
}

TEST_F(TimelineTest, AnEntryStartingLaterShowsTheFirstDateUntilThen) {
    const Date later { start.secondsSince1970 + 5 };
    auto view = show(TimelineView(TimelineSchedule::periodic(later, 10), [&](const TimelineContext& c) {
        return Text(verbatim, c.date == later ? "first" : "next");
    }));
    const int before = view->root().updateCount();
    loop.advance(4.9);
    EXPECT_EQ(view->root().updateCount(), before);  // nothing to do before the first entry
    // This brings the clock to 15.1 seconds, just past the second entry at 5 + 10.
    loop.advance(10.2);
    EXPECT_TRUE(view->find(text("next")));
}

// A timeline that only moves what it holds: a geometry reader inside keeps the content it made, elements and all,
// where that content read only its size; one whose content asked where it stands makes it again there.
TEST_F(TimelineTest, AReaderThatMovesMakesItsContentAgainOnlyWhereItAskedWhereItStands) {
    // The reader's closures capture by copy, so the counters sit behind shared pointers and every
    // copy counts in the same place.
    auto sized = std::make_shared<int>(0), placed = std::make_shared<int>(0);
    auto placedAt = std::make_shared<double>(-1);
    const auto reader = [=](bool readsPlace, std::string label) {
        return View(GeometryReader([=](const GeometryProxy& proxy) {
                   if (readsPlace) *placedAt = proxy.frame(CoordinateSpace::global()).minX();
                   ++*(readsPlace ? placed : sized);
                   return View(VStack({ Text(verbatim, label), Text(verbatim, label + " too").padding(2) }));
               }))
            .frame(ui::size(60, 40));
    };
    // Made once: each entry builds the very views it built before, one point further on.
    const View still = HStack({ reader(false, "size"), reader(true, "place") });
    auto view = show(TimelineView(TimelineSchedule::periodic(start, 1), [still, this](const TimelineContext& c) {
        return still.offset(c.date.timeIntervalSince(start), 0);
    }));
    const double x = view->find(text("place"))->frame().minX(), readerAt = *placedAt;
    // Kept to compare addresses later, never to be dereferenced, since the element might have been
    // replaced by then.
    const detail::Element* kept = &view->find(text("size too"))->element();
    const double keptAt = view->find(text("size too"))->frame().minX();
    const int sizedBefore = *sized, placedBefore = *placed;
    const long made = Root::elementsMade(), dropped = Root::elementsDropped();
    const int updates = view->root().updateCount();
    // Crosses the entries at 1, 2 and 3 seconds, which gives the three updates, three rebuilds and
    // three points of movement checked below.
    loop.advance(3.5);
    ASSERT_EQ(view->root().updateCount(), updates + 3);
    EXPECT_EQ(*sized, sizedBefore);
    EXPECT_EQ(*placed, placedBefore + 3);
    EXPECT_DOUBLE_EQ(*placedAt, readerAt + 3) << "the content that asked sees where the reader stands now";
    EXPECT_DOUBLE_EQ(view->find(text("place"))->frame().minX(), x + 3);
    const auto moved = view->find(text("size too"));
    ASSERT_TRUE(moved);
    EXPECT_EQ(&moved->element(), kept) << "the content that read only its size keeps its elements";
    EXPECT_DOUBLE_EQ(moved->frame().minX(), keptAt + 3);
    // Each entry makes the offset, the stack, the readers and their frames, and the content that asked (four).
    EXPECT_LE(Root::elementsMade() - made, 3 * 10);
    // As many elements are dropped as made, so the tree does not grow however long the timeline
    // runs.
    EXPECT_EQ(Root::elementsMade() - made, Root::elementsDropped() - dropped);
}

TEST_F(TimelineTest, AnAnimationKeepsItsMinimumIntervalAndAPausedOneAsksForNoFrame) {
    int builds = 0;
    auto view = show(TimelineView(TimelineSchedule::animation(1.0 / 30, false), [&](const TimelineContext&) {
        ++builds;
        return Text(verbatim, "frame");
    }));
    // Leaves out the builds made while the view was first shown.
    builds = 0;
    loop.advance(1);
    // A second at 30 frames allows 30 builds, plus one that lands on the boundary. The lower limit
    // of 25 leaves room for frames that do not line up with the interval.
    EXPECT_LE(builds, 31);
    EXPECT_GE(builds, 25);
    auto paused = show(TimelineView(TimelineSchedule::animation(1.0 / 30, true), [&](const TimelineContext&) {
        ++builds;
        return Text(verbatim, "still");
    }));
    // With the running timeline destroyed, only the paused one is left to ask for frames.
    view.reset();
    const int before = paused->root().updateCount();
    loop.advance(1);
    EXPECT_EQ(paused->root().updateCount(), before);
}

class TimelineModel : public ObservableObject {
public:
    Published<int> count { this, 0 };
};

TEST_F(TimelineTest, PulseRepeatsWhileActiveAndRestsUnderReduceMotion) {
    auto pulsing = [](bool active) {
        return Image::system("wifi").accessibilityIdentifier("wifi").symbolEffect(SymbolEffect::pulse, active);
    };
    auto view = show(pulsing(true));
    std::set<int> seen;
    for (int i = 0; i < 12; ++i) {
        loop.advance(0.1);
        // Opacity is stored as whole percents. More than five distinct values show a gradual fade
        // and not a switch between two states, and as a std::set is sorted, its first element is
        // the dimmest sample.
        seen.insert(int(view->get(identifier("wifi")).opacity() * 100));
    }
    EXPECT_GT(seen.size(), 5u);
    EXPECT_LT(*seen.begin(), 40);

    auto still = show(pulsing(true), Environment {}.with<ReduceMotionKey>(true));
    auto off = show(pulsing(false));
    // The counter belongs to this view's own root, so the first view, still pulsing on the same
    // loop, does not disturb it.
    const int updates = off->root().updateCount();
    loop.advance(0.6);
    EXPECT_DOUBLE_EQ(still->get(identifier("wifi")).opacity(), 1);
    EXPECT_DOUBLE_EQ(off->get(identifier("wifi")).opacity(), 1);
    EXPECT_EQ(off->root().updateCount(), updates);
}

TEST_F(TimelineTest, BounceOnAValueChangePlaysOnceThenStops) {
    TimelineModel model;
    // Holds a reference, so the model is declared before the view. observe() brings the body back
    // when the count changes, and the new count is what triggers the bounce.
    struct Bell {
        TimelineModel& model;
        View body(const Environment&) const {
            return Image::system("bell.fill").frame(ui::size(20, 20)).symbolEffect(SymbolEffect::bounce, model.count.get()).accessibilityIdentifier("bell").observe(model);
        }
    };
    auto view = show(Bell { model });
    const double rest = view->frameOf(identifier("bell")).height();
    auto scaleNow = [&] {
        // The scale effect sits just inside the identifier.
        const auto& wrapper = view->get(identifier("bell")).element();
        std::vector<double> data;
        wrapper.forEachChild([&](detail::Element& c) { data = c.animatableData(); });
        // Zero stands for "no scale effect found", which fails the comparisons with 1 if the
        // nesting of the modifiers changes.
        return data.empty() ? 0.0 : data[0];
    };
    loop.advance(1);
    EXPECT_DOUBLE_EQ(scaleNow(), 1);  // the first value plays nothing
    model.count = 1;
    // The change is taken up before the clock moves, so the 0.25 seconds that follow fall within
    // the bounce.
    loop.runUntilIdle();
    loop.advance(0.25);
    EXPECT_GT(scaleNow(), 1.1);
    loop.advance(0.5);
    EXPECT_DOUBLE_EQ(scaleNow(), 1);
    const int updates = view->root().updateCount();
    loop.advance(1);
    EXPECT_EQ(view->root().updateCount(), updates);
    // The bounce scales only the drawing; the frame in the layout is as it was before.
    EXPECT_DOUBLE_EQ(view->frameOf(identifier("bell")).height(), rest);
}

}
}
