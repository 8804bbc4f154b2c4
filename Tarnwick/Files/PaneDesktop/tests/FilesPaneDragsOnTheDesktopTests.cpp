// Files dragged between the open pane and another program over XDND on a private Xvfb: the other program
// is a child process with its own X connection (the drag peer), the pointer moves by XTEST.
#include <QTimer>
#include <QUrl>

#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tests/Support/Desktop/DragPeerProcess.hpp"
// Last: it brings in Xlib, whose macros clash with Qt's headers.
#include "Tarnwick/Files/PaneDesktop/tests/FilesPaneDesktopFixture.hpp"
#include "Tests/Support/Desktop/Xlib.hpp"

namespace tarnwick {
namespace {

using test::DragPeerProcess;

class FilesPaneDrags : public FilesPaneOnTheDesktop {
protected:
    void button(bool down) {
        XTestFakeButtonEvent(pointer, 1, down ? True : False, CurrentTime);
        XSync(pointer, False);
    }
    // Pins these files without the pane's own intake, so the drags alone are under test.
    void pin(const std::vector<fs::path>& files) {
        auto adding = store().addFiles(files);
        ASSERT_TRUE(waitFor([&] { return adding.isFinished() && store().shownEntries().size() == files.size(); }));
        ASSERT_TRUE(resting(ui::testing::label(files.back().filename().string()))) << "the gallery shows them";
    }
    // A window of the peer in the island's X screen, centred on `centre` (X pixels), ready.
    std::unique_ptr<DragPeerProcess> peer(DragPeerProcess::Mode mode, Point centre, const QStringList& uris = {}) {
        auto p = std::make_unique<DragPeerProcess>(mode, xScreen, Rect { centre.x - 100, centre.y - 50, 200, 100 }, uris);
        EXPECT_TRUE(p->started()) << "the peer program starts";
        EXPECT_TRUE(waitFor([&] { return p->hasSaid("ready"); })) << "its window shows; it said: " << p->said();
        return p;
    }
    // The drag arrives at `x`: the island takes the pointer once it sees it over it, and the other
    // program looks for the window under the pointer again only as it moves on.
    void arrive(Point x) {
        moveToX({ x.x - 10, x.y + 6 });
        moveToX(x);
        ASSERT_TRUE(waitFor([&] { return !panel->ignoresMouseEvents(); })) << "the island takes the pointer";
        // X finds a window under the pointer only inside its bounding shape too, which follows the next draw.
        ASSERT_TRUE(waitFor([&] {
            const auto g = test::geometryOf(panel->xWindow());
            return test::covers(test::boundingShape(panel->xWindow()), int(std::lround(x.x)) - g.x, int(std::lround(x.y)) - g.y);
        })) << "the island is drawn under the pointer";
        moveToX({ x.x + 1, x.y });
    }
    const std::optional<std::string>& dropMessage() const { return session().dropMessage.get(); }
};

// Another program's drag goes over the closed island, which opens the pane, leaves the island and comes back
// onto the open pane (then, a second drag, onto a tile): there the pane's own drop targets take the files.
// The pane tells what a drop would add while the drag is over it, and the added entries come in selected
// with their count; a file pinned already keeps its one entry.
TEST_F(FilesPaneDrags, FilesDraggedFromAnotherProgramOntoTheOpenPaneOrATileArePinnedAndSelected) {
    const fs::path desk = fs::path(std::getenv("HOME")) / "DropDesk";
    fs::create_directories(desk);
    for (const char* name : { "dropped.txt", "second.txt" }) std::ofstream(desk / name) << name;
    // Long enough for the drag to come back before the island closes behind it.
    auto& collapseDelay = IslandController::shared().model().compactIslandCollapseDelay;
    const double delay = collapseDelay.get();
    collapseDelay = 3.0;
    struct Restore {
        Published<double>& setting;
        double value;
        ~Restore() { setting = value; }
    } restore { collapseDelay, delay };

    const Rect screen = presentation->geometry->screenFrame;
    const Point start = toX({ screen.midX(), screen.midY() - 200 });
    // Over the closed island the island opens the pane; off the island again the intake lets go, and back
    // on it the drag is the open pane's.
    const auto dragOverThePaneTo = [&](DragPeerProcess& source, const std::function<std::optional<Point>()>& onto) {
        moveToX(start);
        button(true);
        ASSERT_TRUE(waitFor([&] { return source.hasSaid("dragging"); })) << "the peer's drag starts; it said " << source.said();
        ASSERT_TRUE(waitFor([&] { return !presentation->isExpanded(); })) << "the press away closed the island";
        const Point body = toX(islandRect(*presentation).center());
        moveToX({ start.x + 20, start.y - 30 });
        arrive(body);
        // The intake opens it, or on a loaded machine the pointer's hover may open it before the other
        // program's first drag message arrives: either way the drag goes on over the open pane.
        ASSERT_TRUE(waitFor([&] { return presentation->isFilesPaneVisible(); }))
            << "the island opens the pane; targeted " << presentation->isFilesDragTargeted.get() << " expanded "
            << presentation->isExpanded() << "; the peer said " << source.said();
        moveToX(start);
        ASSERT_TRUE(waitFor([&] { return !presentation->isFilesDragTargeted.get() && panel->ignoresMouseEvents(); }))
            << "off the island the intake lets go";
        ASSERT_TRUE(presentation->isFilesPaneVisible());
        const auto at = onto();
        ASSERT_TRUE(at);
        arrive(*at);
    };

    auto source = peer(DragPeerProcess::Mode::source, start, { fileURI(desk / "dropped.txt") });
    dragOverThePaneTo(*source, [&] { return std::optional<Point>(toX(islandRect(*presentation).center())); });
    ASSERT_TRUE(waitFor([&] { return dropMessage() == std::optional<std::string>("Add 1 item to Pinned"); }))
        << "the pane tells what the drop would add; it shows " << shownTexts();
    EXPECT_TRUE(session().isDropTarget.get());
    EXPECT_FALSE(presentation->isFilesDragTargeted.get()) << "the pane's, not the island's intake";
    snapshot("files-pane-drop-target-desktop");
    button(false);
    ASSERT_TRUE(waitFor([&] { return source->hasSaid("ended copy"); })) << "the peer's drag ends in a copy; it said: " << source->said();
    ASSERT_TRUE(waitFor([&] { return idOf("dropped.txt").has_value(); }))
        << "the file is pinned; the pane says " << dropMessage().value_or("-") << " / " << session().errorMessage->value_or("-")
        << " / " << store().lastError->value_or("-") << "; " << shownTexts();
    EXPECT_TRUE(waitFor([&] { return dropMessage() == std::optional<std::string>("Added 1 item to Pinned"); }));
    EXPECT_TRUE(waitFor([&] { return session().selectedIDs.get() == std::set<Uuid> { *idOf("dropped.txt") }; })) << "and selected";
    EXPECT_TRUE(waitFor([&] { return !session().isDropTarget.get(); }));

    // Onto the tile: the pinned file keeps its one entry and counts as added, the other is appended.
    source.reset();
    source = peer(DragPeerProcess::Mode::source, start, { fileURI(desk / "second.txt"), fileURI(desk / "dropped.txt") });
    dragOverThePaneTo(*source, [&] { return resting(ui::testing::label("dropped.txt")); });
    ASSERT_TRUE(waitFor([&] { return dropMessage() == std::optional<std::string>("Add 2 items to Pinned"); }))
        << "the tile tells what the drop would add; it shows " << shownTexts();
    // Drawn once the message's capsule has come in at the bottom, over the highlight's lower edge.
    ASSERT_TRUE(resting(ui::testing::text("Add 2 items to Pinned"))) << shownTexts();
    snapshot("files-tile-drop-target-desktop");
    button(false);
    ASSERT_TRUE(waitFor([&] { return source->hasSaid("ended copy"); })) << source->said();
    ASSERT_TRUE(waitFor([&] { return dropMessage() == std::optional<std::string>("Added 2 items to Pinned"); }));
    std::vector<std::string> names;
    for (const auto& e : store().shownEntries()) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string> { "dropped.txt", "second.txt" })) << "no second entry for a pinned file";
    EXPECT_EQ(session().selectedIDs.get(), (std::set<Uuid> { *idOf("dropped.txt"), *idOf("second.txt") }));
}

// A tile dragged out of the pane onto another program's window: the program reads the file's URI from the
// drag's "text/uri-list", and the pane is done with the drag once it ends.
TEST_F(FilesPaneDrags, ATileDraggedOutOntoAnotherProgramGivesItTheFilesURI) {
    const fs::path desk = fs::path(std::getenv("HOME")) / "OutDesk";
    fs::create_directories(desk);
    std::ofstream(desk / "out going.txt") << "out";
    openPane();
    pin({ desk / "out going.txt" });
    const auto tile = resting(ui::testing::label("out going.txt"));
    ASSERT_TRUE(tile);

    const Rect screen = presentation->geometry->screenFrame;
    const Point drop = toX({ screen.midX(), screen.midY() - 200 });
    auto target = peer(DragPeerProcess::Mode::target, drop);

    // The drag runs its own loop inside the island's, so the pointer moves from a timer both loops run,
    // each step once the one before it has shown.
    struct Step {
        std::function<bool()> ready;
        std::function<void()> act;
    };
    const auto always = [] { return true; };
    bool prepared = false;
    const Cancellable preparing = session().preparationMessage.sink([&](const std::optional<std::string>& m) {
        if (m == std::optional<std::string>("Preparing drag\u2026")) prepared = true;
    });
    // Whether the session still held the drag, and the island, once the drag had crossed the pane to the peer.
    std::optional<bool> heldOverThePeer;
    const std::vector<Step> steps {
        { always, [&] { moveToX(*tile); } },
        { always, [&] { button(true); } },
        { always, [&] { moveToX({ tile->x + 2, tile->y }); } },
        { always, [&] { moveToX({ tile->x + 8, tile->y + 3 }); } },
        // Resolved and handed to the window system: the preparation message has shown, and gone.
        { [&] { return prepared && !session().preparationMessage.get(); }, [&] { moveToX({ tile->x + 30, tile->y + 40 }); } },
        { always, [&] { moveToX({ drop.x - 20, drop.y }); } },
        { always, [&] { moveToX(drop); } },
        { [&] { return target->hasSaid("entered"); },
          [&] {
              heldOverThePeer = session().isDragging.get() && session().keepsIslandOpen.get();
              moveToX({ drop.x + 4, drop.y });
          } },
        { always, [&] { button(false); } },
    };
    std::size_t next = 0;
    QTimer player;
    QObject::connect(&player, &QTimer::timeout, [&] {
        if (next < steps.size() && steps[next].ready()) steps[next++].act();
    });
    player.start(80);
    ASSERT_TRUE(waitFor([&] { return target->hasSaid("dropped"); }, 30))
        << "the peer took a drop; it said: " << target->said() << "; steps played: " << next << "; the pane says "
        << session().errorMessage->value_or("-");
    player.stop();
    const std::string uri = QUrl::fromLocalFile(QString::fromStdString((desk / "out going.txt").string())).toEncoded().toStdString();
    EXPECT_TRUE(target->hasSaid("uri " + uri)) << "it read the file's URI; it said: " << target->said();
    const std::string said = "\n" + target->said();
    std::size_t uris = 0;
    for (auto at = said.find("\nuri "); at != std::string::npos; at = said.find("\nuri ", at + 1)) ++uris;
    EXPECT_EQ(uris, 1u) << "one URI for the one tile: " << target->said();
    EXPECT_TRUE(waitFor([&] { return !session().isDragging.get() && !session().preparationMessage.get(); })) << "the drag is over";
    EXPECT_EQ(heldOverThePeer, std::optional<bool>(true)) << "the layouts of the pane under the drag do not end it";
    EXPECT_TRUE(store().shownEntries().size() == 1) << "a copy out leaves the tray as it was";
}

}
}
