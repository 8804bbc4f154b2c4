// Drags over a view tree reach the deepest drop destination under the point that takes their types.
#include <gtest/gtest.h>

#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/DropDestination.hpp"
#include "UI/UI.hpp"

namespace tarnwick::ui {
namespace {

struct Recorder {
    std::vector<std::string> log;
    DropDelegate named(const std::string& name, platform::DragOperation answer = platform::DragOperation::copy) {
        DropDelegate d;
        d.validateDrop = [](const platform::DraggingInfo&) { return true; };
        d.dropEntered = [this, name](const platform::DraggingInfo&) { log.push_back("enter " + name); };
        d.dropUpdated = [answer](const platform::DraggingInfo&) { return answer; };
        d.dropExited = [this, name](const platform::DraggingInfo&) { log.push_back("exit " + name); };
        d.performDrop = [this, name](const platform::DraggingInfo&) {
            log.push_back("drop " + name);
            return true;
        };
        return d;
    }
};

platform::DraggingInfo at(Point p, bool files) {
    platform::DraggingInfo info;
    info.location = p;
    info.itemCount = 1;
    if (files) info.urls = std::vector<std::string> { "file:///tmp/a.txt" };
    return info;
}

TEST(DropDestinations, TheDeepestTakerGetsTheDragAndMovingBetweenThemExitsAndEnters) {
    VirtualRunLoop loop;
    Recorder r;
    // A pane for any item with a tile inside it for file URLs only.
    const View tile = dropDestination(View(Color::clear).contentShape(Rectangle()).frame(width(40).height(40)),
                                      { dropType::fileURL }, r.named("tile"));
    const View pane = dropDestination(ZStack({ View(Color::clear).contentShape(Rectangle()), tile }).frame(width(200).height(100)),
                                      { dropType::item, dropType::fileURL }, r.named("pane"));
    testing::LaidOutView view(pane);
    DropDestinations drops(view.root());

    EXPECT_EQ(drops.draggingEntered(at({ 10, 10 }, true)), platform::DragOperation::copy);
    EXPECT_EQ(drops.draggingUpdated(at({ 100, 50 }, true)), platform::DragOperation::copy);
    EXPECT_EQ(drops.draggingUpdated(at({ 101, 51 }, true)), platform::DragOperation::copy);
    EXPECT_EQ(r.log, (std::vector<std::string> { "enter pane", "exit pane", "enter tile" })) << "no second enter on the same tile";

    // A link is not the tile's: it goes to the pane around it.
    r.log.clear();
    drops.draggingUpdated(at({ 100, 50 }, false));
    EXPECT_EQ(r.log, (std::vector<std::string> { "exit tile", "enter pane" }));
    EXPECT_TRUE(drops.prepareForDragOperation(at({ 100, 50 }, false)));
    EXPECT_TRUE(drops.performDragOperation(at({ 100, 50 }, false)));
    EXPECT_EQ(r.log.back(), "drop pane");
    EXPECT_FALSE(drops.hasDestination());

    // Outside every destination nothing takes it, and leaving tells the last one.
    r.log.clear();
    drops.draggingEntered(at({ 100, 50 }, true));
    EXPECT_EQ(drops.draggingUpdated(at({ 500, 500 }, true)), platform::DragOperation::none);
    EXPECT_EQ(r.log, (std::vector<std::string> { "enter tile", "exit tile" }));
    EXPECT_FALSE(drops.performDragOperation(at({ 500, 500 }, true)));
}

}
}
