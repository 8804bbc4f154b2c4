/*
 * Simulated drags are carried over a started island and dropped, to check which of them the body
 * takes and what reaches the Files hooks. The fixture puts in hooks that record the dropped paths
 * and the error messages, and the tests compare those records with the island's own flags. A panel
 * lets mouse events through until the virtual clock has ticked with the pointer over it, so a test
 * moves or warps there, advances the loop and then moves again. What a drop delivered is read
 * after the loop has run idle.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Files/FilesHooks.hpp"
#include "Tarnwick/Shell/IslandController.hpp"
#include "Tarnwick/Shell/IslandHitTargetView.hpp"
#include "Tarnwick/Shell/IslandLayout.hpp"
#include "Tarnwick/Island/IslandPanel.hpp"
#include "Tarnwick/SystemServices/DisplaySettings.hpp"

namespace tarnwick {
namespace {

// A started island on the one plain display, with the Files area's drop hooks recording what they get.
struct FilesDropOnTheIsland : ::testing::Test {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    UserDefaults& defaults = UserDefaults::standard();
    DisplaySettings settings { defaults };
    std::shared_ptr<IslandController> controller = IslandController::create(settings, defaults);
    std::vector<std::filesystem::path> added;
    std::vector<std::string> messages;

    FilesDropOnTheIsland() {
        FilesHooks::addDroppedFiles = [this](FilesActivitySession*, const auto& files, auto done) {
            added = files;
            done();
        };
        FilesHooks::setErrorMessage = [this](FilesActivitySession*, const std::string& m) { messages.push_back(m); };
        controller->start();
        loop.runUntilIdle();
    }
    // The hooks are static and capture this fixture. Left in place, they would call into a
    // destroyed object from a later test.
    ~FilesDropOnTheIsland() override {
        FilesHooks::addDroppedFiles = nullptr;
        FilesHooks::setErrorMessage = nullptr;
    }
    IslandPresentation& island() const { return *controller->screenPanels().front().presentation; }
    platform::Panel& window() const { return controller->screenPanels().front().panel->window(); }
    static std::string existingFile(const char* name) {
        const auto path = std::filesystem::path(std::getenv("HOME")) / name;
        std::ofstream(path) << "x";
        return "file://" + path.string();
    }
};

TEST_F(FilesDropOnTheIsland, FilesDraggedFromAnotherApplicationOntoTheBodyAreAddedAndTheRestReported) {
    const std::string a = existingFile("a.txt"), b = existingFile("b.txt");
    auto drag = sim.beginDrag({ platform::sim::fileItem(a), platform::sim::fileItem(b),
                                platform::PasteboardItem::text("clipping") });
    const Point body = islandRect(island()).center();
    // This point is near the bottom left corner, far from the island at the top centre.
    EXPECT_EQ(drag->moveTo({ 40, 40 }), DragOperation::none);
    EXPECT_EQ(drag->moveTo(body), DragOperation::none) << "the panel lets everything through until the tick";
    loop.advance(0.05);
    ASSERT_FALSE(window().ignoresMouseEvents());

    EXPECT_EQ(drag->moveTo(body), DragOperation::copy);
    auto* hosting = static_cast<IslandHitTargetView&>(*window().content()).hostingView();
    EXPECT_TRUE(hosting->handlesFilesIntakeDrag);
    EXPECT_TRUE(island().isFilesDragTargeted.get());
    EXPECT_TRUE(island().isFilesOpen.get());
    // Opening Files can change the island's size, so the centre is worked out again after the
    // tick.
    loop.advance(0.05);
    EXPECT_EQ(drag->moveTo(islandRect(island()).center()), DragOperation::copy) << "still over the opened body";

    EXPECT_TRUE(drag->drop());
    EXPECT_FALSE(hosting->handlesFilesIntakeDrag) << "concluded";
    loop.runUntilIdle();
    EXPECT_EQ(added, (std::vector<std::filesystem::path> { a.substr(7), b.substr(7) }));
    EXPECT_EQ(messages, std::vector<std::string> { "Only existing files and folders were added. 1 unsupported items were skipped." });
    EXPECT_FALSE(island().isFilesDragTargeted.get());
}

// A drag that comes in over a dock beside the body is the content's until it reaches the body.
TEST_F(FilesDropOnTheIsland, ADragThatEntersOverADockIsTakenOnceItReachesTheBody) {
    island().togglePin();
    loop.advance(1);
    island().showPrimaryDock(PrimaryDock::pages);
    loop.advance(0.05);
    ASSERT_TRUE(island().isPageDockVisible());
    const Rect body = islandRect(island());
    const Point dock = islandDockRects(island(), body, VerticalDirection::up, std::nullopt, 1).pageDock.center();
    ASSERT_FALSE(body.contains(dock));
    // The pointer rests on the dock for a tick before the drag starts, so the none below is the
    // content's answer and not a panel letting events through.
    sim.events.warpTo(dock);
    loop.advance(0.05);

    auto drag = sim.beginDrag({ platform::sim::fileItem(existingFile("d.txt")) });
    EXPECT_EQ(drag->moveTo(dock), DragOperation::none);
    EXPECT_FALSE(island().isFilesDragTargeted.get());
    EXPECT_EQ(drag->moveTo(body.center()), DragOperation::copy);
    EXPECT_TRUE(island().isFilesDragTargeted.get());
    EXPECT_TRUE(island().isFilesOpen.get());
    EXPECT_TRUE(drag->drop());
    loop.runUntilIdle();
    EXPECT_EQ(added, std::vector<std::filesystem::path> { std::filesystem::path(std::getenv("HOME")) / "d.txt" });
}

TEST_F(FilesDropOnTheIsland, ADragWithoutFilesIsNotTakenAndLeavingClearsTheMark) {
    sim.events.warpTo(islandRect(island()).center());
    loop.advance(0.05);
    {
        // The inner scope lets go of the link drag before the file drag begins.
        auto link = sim.beginDrag({ platform::sim::linkItem("https://example.com/") });
        EXPECT_EQ(link->moveTo(islandRect(island()).center()), DragOperation::none);
        EXPECT_FALSE(link->drop());
        EXPECT_FALSE(island().isFilesOpen.get());
    }
    auto drag = sim.beginDrag({ platform::sim::fileItem(existingFile("c.txt")) });
    ASSERT_EQ(drag->moveTo(islandRect(island()).center()), DragOperation::copy);
    // Leaving takes back the mark, and a drop out here is refused, so the file accepted over the
    // body a moment ago is not added.
    drag->moveTo({ 40, 40 });
    EXPECT_FALSE(island().isFilesDragTargeted.get());
    EXPECT_FALSE(drag->drop());
    loop.runUntilIdle();
    EXPECT_TRUE(added.empty());
    EXPECT_EQ(IslandHostingView(nullptr).dragDestination(), nullptr) << "a hosting view without an island takes no drags";
}

}
}
