/*
 * Checks where a marker view stands after the row that holds it changes, with and without an
 * animation. Each test lays out a list bound to an observable index, changes that index, lets the
 * virtual run loop go idle so the change takes effect, and moves the clock by hand where time
 * matters. Only then is the root updated and the marker's frame read, so results never depend on
 * real time.
 */
#include <gtest/gtest.h>

#include "Foundation/Published.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/MatchedGeometry.hpp"
#include "UI/UI.hpp"

namespace tarnwick::ui {
namespace {

using testing::identifier;

class MatchedRows : public ObservableObject {
public:
    Published<int> marked { this, 0 };
};

// Three rows 40 high; the marker lies behind the marked row, built inside that row's own background.
struct MarkedList {
    MatchedRows& rows;
    GeometryNamespace ns;
    bool matched { true };
    View body(const Environment&) const {
        Views list;
        for (int i = 0; i < 3; ++i) {
            // The last row is wider, so a move there changes size as well as position: 120 to 160
            // wide, centre from x 60 to 80.
            View row = Color::clear.frame(ui::size(i == 2 ? 160 : 120, 40));
            if (i == rows.marked.get()) {
                View marker = Color::red.accessibilityIdentifier("marker");
                // Every row uses the same id and namespace, which ties the marker built in the new
                // row to the one leaving the old.
                row = row.background(matched ? matchedGeometryEffect(marker, "next", ns) : marker);
            }
            list.push_back(row);
        }
        return VStack(HorizontalAlignment::leading, 0, std::move(list)).frame(ui::size(200, 120), Alignment::topLeading).observe(rows);
    }
};

struct MatchedGeometryTest : ::testing::Test {
    VirtualRunLoop loop;
    MatchedRows rows;
    // The view keeps references to `loop` and `rows`, so it must not outlive the fixture.
    std::unique_ptr<testing::LaidOutView> show(View v) {
        auto view = std::make_unique<testing::LaidOutView>(std::move(v), ProposedSize(200.0, 120.0), Environment {}, nullptr, &loop.main());
        loop.runUntilIdle();
        return view;
    }
    Rect marker(testing::LaidOutView& view) {
        view.root().update();
        return view.frameOf(identifier("marker"));
    }
};

TEST_F(MatchedGeometryTest, TheMarkerGlidesFromTheOldRowToTheNewOneUnderTheAnimation) {
    auto view = show(MarkedList { rows, GeometryNamespace::make() });
    EXPECT_EQ(marker(*view), (Rect { 0, 0, 120, 40 }));
    withAnimation(Animation::linear(1), [&] { rows.marked = 2; });
    loop.runUntilIdle();
    loop.advance(0.5);
    // Half way in frame and in size, so its centre runs straight from one row's centre to the other's.
    const Rect mid = marker(*view);
    // Half of the way from y 0 to 80; likewise width 120 to 160 gives 140, and centre 60 to 80
    // gives 70.
    EXPECT_NEAR(mid.minY(), 40, 1e-6);
    EXPECT_NEAR(mid.width(), 140, 1e-6);
    EXPECT_NEAR(mid.midX(), 70, 1e-6);
    // 1.1 s in total, past the one-second animation, so the final frame can be compared exactly.
    loop.advance(0.6);
    EXPECT_EQ(marker(*view), (Rect { 0, 80, 160, 40 }));
}

TEST_F(MatchedGeometryTest, WithoutAnAnimationOrWithoutTheMatchTheMarkerJumps) {
    auto view = show(MarkedList { rows, GeometryNamespace::make() });
    rows.marked = 1;
    loop.runUntilIdle();
    EXPECT_EQ(marker(*view), (Rect { 0, 40, 120, 40 })) << "no animation";

    auto plain = show(MarkedList { rows, GeometryNamespace::make(), false });
    withAnimation(Animation::linear(1), [&] { rows.marked = 2; });
    loop.runUntilIdle();
    // A matched marker would be at y 60 here, half way from row 1 to row 2.
    loop.advance(0.5);
    EXPECT_EQ(marker(*plain), (Rect { 0, 80, 160, 40 })) << "a new view in a new row enters where it stands";
}

TEST_F(MatchedGeometryTest, TwoInstancesInOneRootKeepTheirOwnMarkers) {
    MatchedRows other;
    struct Both {
        MatchedRows& a;
        MatchedRows& b;
        GeometryNamespace first, second;
        View body(const Environment&) const {
            // Both lists use the same effect id, so only the namespaces keep their markers apart.
            return HStack(0, { View(MarkedList { a, first }).accessibilityIdentifier("a"),
                               View(MarkedList { b, second }).accessibilityIdentifier("b") });
        }
    };
    auto view = std::make_unique<testing::LaidOutView>(View(Both { rows, other, GeometryNamespace::make(), GeometryNamespace::make() }),
                                                       ProposedSize(400.0, 120.0), Environment {}, nullptr, &loop.main());
    loop.runUntilIdle();
    other.marked = 2;
    loop.runUntilIdle();
    view->root().update();
    const auto markers = view->findAll(identifier("marker"));
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0].frame(), (Rect { 0, 0, 120, 40 }));
    // x is 200 because the first list fills the 200 points to its left.
    EXPECT_EQ(markers[1].frame(), (Rect { 200, 80, 160, 40 }));
}

}
}
