/*
 * Checks where the island's shield and hosting views lie and which clicks and file drags they
 * take. The first fixture lays both out in a 600 × 400 hit target view measured from the bottom,
 * while the hosting view is flipped, so one island has y 346 in the first and 4 in the second.
 * Changes to the geometry go through the presentation and are followed by a new layout. The second
 * fixture closes that island again and calls the drag methods of the files intake directly, with
 * stubs and hooks recording what was passed on, added or reported.
 */
#include <gtest/gtest.h>

#include "Platform/Sim/RecordingCanvas.hpp"
#include "Tarnwick/Shell/IslandHitTargetView.hpp"
#include "Tarnwick/Shell/tests/IslandFixture.hpp"

namespace tarnwick {
namespace shellislandviewstests {
namespace {

using Target = IslandHitTargetView::Target;

// A 600 × 400 panel whose open island is 100 × 50, drawn at 1.2.
struct IslandViews : test::IslandFixture {
    std::shared_ptr<IslandPresentation> island = std::make_shared<IslandPresentation>(model);
    std::shared_ptr<IslandMouseShieldView> shield = std::make_shared<IslandMouseShieldView>();
    std::shared_ptr<IslandHostingView> hosting = std::make_shared<IslandHostingView>(nullptr, std::weak_ptr<IslandViewModel> {}, island);
    IslandHitTargetView view { {}, island };

    IslandViews() {
        island->geometry.modify([](NotchGeometry& g) {
            g.expandedSize = { 100, 50 };
            g.expandedScale = 1.2;
        });
        island->pointerIsActive = true;
        // The style follows pointerIsActive at this sync, so the flag is set first; the layout
        // below then sees the open island.
        island->syncPresentationStyle();
        view.shieldView = shield;
        view.addSubviews(shield, hosting);
        view.layout({ 600, 400 });
    }
};

TEST_F(IslandViews, TheShieldCoversTheMagnifiedBodyWithItsTopOnTheAnchor) {
    // The local rectangle is not magnified: 100 wide about x 300, with its top at 396, 4 below the
    // view's top.
    EXPECT_EQ(view.localIslandRect(), Rect(250, 400 - 50 - 4, 100, 50));
    EXPECT_EQ(shield->frame, Rect(300 - 60, 396 - 60, 120, 60));
    // The point is taken back through the magnification about (300, 396): 12 to the right as drawn
    // is 12 / 1.2 = 10 in the island, and a point level with the anchor keeps its y.
    const Point p = view.localIslandPoint({ 312, 396 });
    EXPECT_DOUBLE_EQ(p.x, 310);
    EXPECT_DOUBLE_EQ(p.y, 396);
    EXPECT_EQ(hosting->localIslandRect(), Rect(250, 4, 100, 50)) << "flipped: hangs 4 below the top";
}

TEST_F(IslandViews, TheShieldIsDrawnNearlyClearOverTheBodyBehindTheContent) {
    platform::sim::RecordingCanvas canvas;
    view.draw(canvas);
    const auto fills = canvas.commands(platform::sim::RecordingCanvas::Kind::fill);
    ASSERT_EQ(fills.size(), 1u) << "no content: the shield alone";
    // Top left, y down: the 120 × 60 shield hangs 4 pt below the top edge.
    EXPECT_EQ(fills[0]->bounds, Rect(240, 4, 120, 60));
    EXPECT_EQ(fills[0]->paint, platform::Paint(platform::Color { 0, 0, 0, 0.001 }));
}

TEST_F(IslandViews, OnlyTheInteractivePlacesTakeClicksWithHalfOpenEdges) {
    // At scale 1 the drawn body and the local rectangle are the same, so the edges below can be
    // tested without mapping points.
    island->geometry.modify([](NotchGeometry& g) { g.expandedScale = 1; });
    view.layout({ 600, 400 });
    const Rect r = view.localIslandRect();
    // The rectangle is x 250 to 350 and y 346 to 396: the lower bounds belong to it, the upper
    // bounds do not.
    EXPECT_TRUE(view.takes({ r.minX(), r.minY() }));
    EXPECT_FALSE(view.takes({ r.maxX(), r.midY() }));
    EXPECT_FALSE(view.takes({ r.midX(), r.maxY() }));
    EXPECT_EQ(view.hitTarget(r.center()), Target::hosting);
    EXPECT_EQ(view.hitTarget({ r.maxX(), r.midY() }), Target::none);
    EXPECT_EQ(view.hitTarget({ 10, 10 }), Target::none);
    // The panel asks with top-left points.
    EXPECT_TRUE(view.hitTest({ r.midX(), 400 - r.midY() }));
    // 390 from the top is 10 from the bottom, the same corner point that found no target above.
    EXPECT_FALSE(view.hitTest({ 10, 390 }));
}

TEST_F(IslandViews, AHiddenIslandTouchesTheTopAndAGoneOneTakesNothing) {
    island->pointerIsActive = false;
    island->syncPresentationStyle();
    model.compactIslandMode = IslandViewModel::CompactIslandMode::off;
    // With nothing to show, the 4 pt gap goes too, so the top is at 400 and not 396.
    EXPECT_DOUBLE_EQ(view.localIslandRect().maxY(), 400);

    // The view must not keep the presentation alive: once the fixture lets go of it, the
    // rectangles below are expected to be empty.
    island.reset();
    hosting.reset();
    view.layoutSubviews();
    EXPECT_EQ(view.localIslandRect(), Rect());
    // One empty rectangle comes back, not an empty list.
    EXPECT_EQ(view.localInteractiveRects(), std::vector { Rect() });
    EXPECT_EQ(shield->frame.size, Size());
    // This point lies inside the shield's first frame, x 240 to 360 and y 336 to 396, so a frame
    // left over from before would show here.
    EXPECT_EQ(view.hitTarget({ 300, 390 }), Target::none);
}

struct FilesDrop : IslandViews {
    // Counts the drags the intake hands on to the platform's own handling instead of taking them.
    int platformCalls = 0;
    std::vector<std::filesystem::path> added;
    std::vector<std::string> messages;

    FilesDrop() {
        // The base constructor left the island open; the drags here start over a compact one.
        island->pointerIsActive = false;
        island->syncPresentationStyle();
        island->geometry.modify([](NotchGeometry& g) { g.compactSize = { 200, 40 }; });
        hosting->bounds = { 0, 0, 600, 400 };
        auto& intake = hosting->filesIntake;
        // The stubs refuse, so a drag that is answered with copy was answered by the intake
        // itself.
        intake.platform.entered = [&](const DraggingInfo&) { ++platformCalls; return DragOperation::none; };
        intake.platform.perform = [&](const DraggingInfo&) { ++platformCalls; return false; };
        FilesHooks::addDroppedFiles = [&](FilesActivitySession*, const auto& files, auto done) {
            added = files;
            // Reporting completion at once lets the intake finish the drop in the same turn as the
            // add.
            done();
        };
        FilesHooks::setErrorMessage = [&](FilesActivitySession*, const std::string& m) { messages.push_back(m); };
    }
    ~FilesDrop() override {
        // The hooks outlive the fixture and their lambdas refer to its members, so they are
        // cleared before those members go.
        FilesHooks::addDroppedFiles = nullptr;
        FilesHooks::setErrorMessage = nullptr;
    }
    // Over the compact body (200 × 40 hanging 4 below the top of the flipped view).
    static DraggingInfo files(std::vector<std::string> urls, Point at = { 300, 20 }) {
        // There is no source, as for a drag from elsewhere, and no item count, so nothing can be
        // reported as skipped unless a test sets one.
        return { at, nullptr, std::move(urls), std::nullopt };
    }
};

TEST_F(FilesDrop, DraggingFilesOntoTheBodyOpensFilesAndFollowsThePointer) {
    auto& intake = hosting->filesIntake;
    const auto drag = files({ "file:///tmp/a.txt" });
    EXPECT_EQ(intake.draggingEntered(drag), DragOperation::copy);
    EXPECT_TRUE(island->isFilesOpen.get());
    EXPECT_TRUE(island->isFilesDragTargeted.get());

    // The island is open now; a point beside it (off the body) answers no operation and clears the mark.
    auto off = drag;
    off.location = { 20, 300 };
    EXPECT_EQ(intake.draggingUpdated(off), DragOperation::none);
    EXPECT_FALSE(island->isFilesDragTargeted.get());
    // Leaving the body does not end the intake's hold on the drag; the exit does.
    EXPECT_TRUE(hosting->handlesFilesIntakeDrag);
    intake.draggingExited(off);
    EXPECT_FALSE(hosting->handlesFilesIntakeDrag);
}

TEST_F(FilesDrop, CardsOwnDragsAndAnOpenFilesPaneGoToTheContent) {
    auto& intake = hosting->filesIntake;
    model.communicationActivity = CommunicationActivity { MessageCommunicationState {} };
    island->showsPopups = true;
    EXPECT_EQ(intake.draggingEntered(files({ "file:///tmp/a" })), DragOperation::none);
    // Each reason to refuse is removed before the next is tried, so that every case stands on one
    // reason.
    model.communicationActivity = std::nullopt;

    auto own = files({ "file:///tmp/a" });
    own.source = hosting.get();
    EXPECT_EQ(intake.draggingEntered(own), DragOperation::none);

    EXPECT_EQ(intake.draggingEntered(files({ "https://example.com/page" })), DragOperation::none);

    island->pointerIsActive = true;
    island->syncPresentationStyle();
    island->isFilesOpen = true;
    EXPECT_EQ(intake.draggingEntered(files({ "file:///tmp/a" })), DragOperation::none);
    // One call for each of the four drags above: the card, the view's own drag, the web address
    // and the open files pane.
    EXPECT_EQ(platformCalls, 4);
    EXPECT_FALSE(hosting->handlesFilesIntakeDrag);
}

TEST_F(FilesDrop, DroppingReportsTheItemsThatWereNotFiles) {
    auto& intake = hosting->filesIntake;
    auto drag = files({ "file:///tmp/a.txt", "file:///tmp/b" });
    // Three items were dragged but two are file URLs, which leaves the one that the message counts
    // as skipped.
    drag.itemCount = 3;
    ASSERT_EQ(intake.draggingEntered(drag), DragOperation::copy);
    // The drag has opened the island, so the open body is given the compact one's size: x 200 to
    // 400 and y 4 to 44 still hold the drop point (300, 20).
    island->geometry.modify([](NotchGeometry& g) { g.expandedSize = { 200, 40 }; g.expandedScale = 1; });
    EXPECT_TRUE(intake.prepareForDragOperation(drag));
    EXPECT_TRUE(intake.performDragOperation(drag));
    EXPECT_TRUE(added.empty()) << "the add runs on a later turn";
    loop.runUntilIdle();
    EXPECT_EQ(added, (std::vector<std::filesystem::path> { "/tmp/a.txt", "/tmp/b" }));
    EXPECT_EQ(messages, std::vector<std::string> { "Only existing files and folders were added. 1 unsupported items were skipped." });
    EXPECT_FALSE(island->isFilesDragTargeted.get());

    // Without a count there is nothing to compare the two files with, so the same drop reports
    // nothing.
    drag.itemCount = std::nullopt;
    messages.clear();
    EXPECT_TRUE(intake.performDragOperation(drag));
    loop.runUntilIdle();
    EXPECT_TRUE(messages.empty());
}

}
}  // namespace shellislandviewstests
}
