/*
 * Checks how a simulated drag reaches a panel's content as it moves, leaves, is cancelled or is
 * dropped. The fixture sets up one panel whose content records its calls, and each test moves a
 * three-item drag by screen points. The tests then compare the recorded calls and the locations
 * that came with them.
 */
#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tests/Support/Platform/RecordingDragContent.hpp"

namespace tarnwick::platform {
namespace {

using RecordingContent = test::RecordingDragContent;
using Calls = std::vector<std::string>;

// A 200 × 40 panel at (100, 500) taking mouse events; the drag starts off it.
struct SimDragTest : ::testing::Test {
    // Declared before `sim`, which is built from it and so must be destroyed first.
    VirtualRunLoop loop;
    sim::SimMachine sim { loop };
    std::shared_ptr<RecordingContent> content = std::make_shared<RecordingContent>();
    std::shared_ptr<Panel> panel;

    SimDragTest() {
        PanelConfiguration c;
        c.contentRect = { 100, 500, 200, 40 };
        panel = sim.panels.makePanel(c);
        panel->setContent(content);
        panel->orderFrontRegardless();
        sim.events.warpTo({ 10, 10 });
    }
    std::unique_ptr<sim::SimDrag> files() {
        return sim.beginDrag({ sim::fileItem("file:///tmp/a%20b.txt"), sim::linkItem("https://example.com/"),
                               PasteboardItem::text("clip") });
    }
};

TEST_F(SimDragTest, MovesEnterUpdateAndExitInContentCoordinatesAndCarryTheFileUrlsOnly) {
    auto drag = files();
    EXPECT_EQ(drag->moveTo({ 50, 520 }), DragOperation::none);
    EXPECT_EQ(drag->moveTo({ 110, 530 }), DragOperation::copy);
    EXPECT_EQ(drag->moveTo({ 150, 510 }), DragOperation::copy);
    EXPECT_EQ(sim.events.mouseLocation(), (Point { 150, 510 })) << "the pointer goes along";
    drag->moveTo({ 400, 510 });
    EXPECT_EQ(content->calls, (Calls { "entered", "updated", "exited" }));
    // Screen y grows upwards and content y downwards: (110, 530) lies 10 across and 30 up in the
    // 40-high panel, so it arrives as (10, 40 - 30).
    EXPECT_EQ(content->infos[0].location, (Point { 10, 10 }));
    EXPECT_EQ(content->infos[1].location, (Point { 50, 30 }));
    // The link and the text are left out of the URLs but still count as items below.
    EXPECT_EQ(content->infos[0].urls, std::optional(std::vector<std::string> { "file:///tmp/a%20b.txt" }));
    EXPECT_EQ(content->infos[0].itemCount, 3);
    EXPECT_FALSE(content->infos[0].isFromThisApplication());

    // Back over it and cancelled; a panel that lets clicks through takes no drags either.
    drag->moveTo({ 110, 530 });
    drag->cancel();
    EXPECT_EQ(content->calls.back(), "exited");
    panel->setIgnoresMouseEvents(true);
    auto again = files();
    EXPECT_EQ(again->moveTo({ 110, 530 }), DragOperation::none);
    // Three calls from the first pass, then an enter and an exit from the cancelled one; the
    // click-through panel adds none.
    EXPECT_EQ(content->calls.size(), 5u);
}

TEST_F(SimDragTest, ADropIsPreparedPerformedAndConcludedOnlyWhereTheLastAnswerWasCopy) {
    // The two moves arrive at content x 10 and 30. A `copyUntil` of 20 falls between them, so the
    // last answer is no longer copy and the drop ends as an exit. With 1e9 both are copy, and
    // `agrees` decides whether the prepared drop is performed.
    const struct {
        double copyUntil;
        bool agrees;
        bool performed;
        Calls tail;
    } cases[] = {
        { 1e9, true, true, { "prepare", "perform", "concluded" } },
        { 1e9, false, false, { "prepare", "concluded" } },
        { 20, true, false, { "exited" } },
    };
    for (const auto& c : cases) {
        content->calls.clear();
        content->copyUntil = c.copyUntil;
        content->agrees = c.agrees;
        auto drag = files();
        drag->moveTo({ 110, 530 });
        drag->moveTo({ 130, 530 });
        EXPECT_EQ(drag->drop(), c.performed) << c.copyUntil << c.agrees;
        // Skips the enter and the update that the two moves cause in every case.
        Calls tail(content->calls.begin() + 2, content->calls.end());
        EXPECT_EQ(tail, c.tail) << c.copyUntil << c.agrees;
        // `infos` is not cleared between cases, so only its newest entry is compared.
        EXPECT_EQ(content->infos.back().location, (Point { 30, 10 }));
    }
    // Nothing more once the drag is over.
    content->calls.clear();
    { auto drag = files(); drag->drop(); }
    // This drag was dropped without a move, so it never entered the panel.
    EXPECT_TRUE(content->calls.empty());
}

}
}
