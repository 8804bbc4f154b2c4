// Files dragged from a Qt program (the drag peer, built on the system's Qt) onto the island as a person drags
// them: the pointer moves from the program's window onto the compact island in small steps and stays there,
// moving a pixel now and then, without waiting for the island to be ready; then the button is let go.
#include <QProcess>

#include "Tests/Support/Desktop/DragPeerProcess.hpp"
// Last: it brings in Xlib, whose macros clash with Qt's headers.
#include "Tarnwick/Files/PaneDesktop/tests/FilesPaneDesktopFixture.hpp"
#include "Tests/Support/Desktop/Xlib.hpp"

namespace tarnwick {
namespace {

using test::DragPeerProcess;

// What else runs on the display: nothing, a window manager, or a compositing manager (then the island's
// window is translucent and not cut to its outline).
enum class Manager { none, window, compositing };

class FilesQtDrops : public FilesPaneOnTheDesktop, public ::testing::WithParamInterface<Manager> {
protected:
    void SetUp() override {
        // Before the island's windows are made: they are translucent only over a compositor.
        test::guiApplication();
        if (GetParam() != Manager::none) startManager(GetParam() == Manager::window ? "/usr/bin/openbox" : "/usr/bin/xcompmgr");
        if (HasFatalFailure()) return;
        FilesPaneOnTheDesktop::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        desk = fs::path(std::getenv("HOME")) / "QtDropDesk";
        fs::create_directories(desk);
        for (const char* name : { "from qt.txt", "second.txt" }) std::ofstream(desk / name) << name;
        // Long enough for a drag that comes back before the island closes behind it.
        auto& delay = IslandController::shared().model().compactIslandCollapseDelay;
        savedDelay = delay.get();
        delay = 3.0;
    }
    void TearDown() override {
        if (savedDelay) IslandController::shared().model().compactIslandCollapseDelay = *savedDelay;
        FilesPaneOnTheDesktop::TearDown();
        if (manager) {
            manager->kill();
            manager->waitForFinished(5000);
        }
    }
    // Ready once it owns the display's manager selection.
    void startManager(const QString& program) {
        manager = std::make_unique<QProcess>();
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", QString::fromStdString(test::privateDisplayName()));
        manager->setProcessEnvironment(env);
        manager->start(program, program.endsWith("openbox") ? QStringList { "--sm-disable" } : QStringList {});
        ASSERT_TRUE(manager->waitForStarted(10000)) << program.toStdString();
        Display* d = platform::desktop::x11::display();
        const Atom selection = XInternAtom(d, program.endsWith("openbox") ? "WM_S0" : "_NET_WM_CM_S0", False);
        ASSERT_TRUE(waitFor([&] { return XGetSelectionOwner(d, selection) != None; })) << program.toStdString() << " manages the display";
    }
    void button(bool down) {
        XTestFakeButtonEvent(pointer, 1, down ? True : False, CurrentTime);
        XSync(pointer, False);
    }
    // The pointer goes from `from` to `to` in steps of a few pixels, as a hand moves it.
    void glide(Point from, Point to) {
        const double length = std::hypot(to.x - from.x, to.y - from.y);
        for (double d = 0; d < length; d += 8) {
            const double t = d / length;
            moveToX({ from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t });
            waitFor([] { return false; }, 0.02);
        }
        moveToX(to);
    }
    // Held over `at` with the small moves a resting hand makes, until `done` holds.
    bool restOn(Point at, const std::function<bool()>& done) {
        int step = 0;
        return waitFor([&] {
            moveToX({ at.x + (step++ % 2), at.y });
            waitFor([] { return false; }, 0.05);
            return done();
        }, 30);
    }
    std::unique_ptr<DragPeerProcess> source(const std::vector<std::string>& names) {
        QStringList uris;
        for (const auto& n : names) uris << fileURI(desk / n);
        auto p = std::make_unique<DragPeerProcess>(DragPeerProcess::Mode::source, xScreen, Rect { start.x - 100, start.y - 50, 200, 100 }, uris);
        EXPECT_TRUE(p->started()) << "the Qt program starts";
        EXPECT_TRUE(waitFor([&] { return p->hasSaid("ready"); })) << "its window shows; it said: " << p->said();
        return p;
    }
    // Pressed in the program's window: its drag starts, and the press beside the island closes it.
    void startDrag(DragPeerProcess& peer) {
        moveToX(start);
        button(true);
        ASSERT_TRUE(waitFor([&] { return peer.hasSaid("dragging"); })) << "the drag starts; it said " << peer.said();
        ASSERT_TRUE(waitFor([&] { return !presentation->isExpanded(); })) << "the island is compact; files " << presentation->isFilesOpen.get()
            << " pinned " << presentation->isPinned.get() << " targeted " << presentation->isFilesDragTargeted.get() << "; " << shownTexts();
    }

    fs::path desk;
    Point start;
    std::optional<double> savedDelay;
    std::unique_ptr<QProcess> manager;
};

// Onto the compact island: it opens the Files pane as the drag arrives and pins the file when it is let go;
// then a second drag goes on from the compact island onto the open pane's gallery.
TEST_P(FilesQtDrops, FilesFromAQtProgramArePinnedOnTheCompactIslandAndOnTheOpenPane) {
    const Rect screen = presentation->geometry->screenFrame;
    start = toX({ screen.midX(), screen.midY() - 200 });
    auto peer = source({ "from qt.txt" });
    startDrag(*peer);
    if (HasFatalFailure()) return;
    const Point body = toX(islandRect(*presentation).center());
    glide(start, body);
    ASSERT_TRUE(restOn(body, [&] { return presentation->isFilesDragTargeted.get(); }))
        << "the island takes the drag; expanded " << presentation->isExpanded() << "; the program said " << peer->said();
    button(false);
    ASSERT_TRUE(waitFor([&] { return peer->hasSaid("ended copy"); })) << "the drag ends in a copy; it said: " << peer->said();
    ASSERT_TRUE(waitFor([&] { return idOf("from qt.txt").has_value(); })) << "the file is pinned; " << shownTexts();
    EXPECT_TRUE(waitFor([&] { return presentation->isFilesPaneVisible(); })) << "in the open Files pane";

    // The second drag opens the pane over the compact island, leaves it and comes back onto the pane. The
    // pane holds the island open while it tells what the drop added.
    ASSERT_TRUE(waitFor([&] { return !session().keepsIslandOpen.get(); }));
    peer.reset();
    peer = source({ "second.txt" });
    startDrag(*peer);
    if (HasFatalFailure()) return;
    glide(start, body);
    ASSERT_TRUE(restOn(body, [&] { return presentation->isFilesPaneVisible(); })) << "the drag opens the pane; it said " << peer->said();
    glide(body, start);
    ASSERT_TRUE(waitFor([&] { return !presentation->isFilesDragTargeted.get(); })) << "off the island the intake lets go";
    const auto gallery = find(ui::testing::label("from qt.txt"));
    ASSERT_TRUE(gallery) << "the pane shows the pinned file; " << shownTexts();
    glide(start, *gallery);
    ASSERT_TRUE(restOn(*gallery, [&] { return session().isDropTarget.get(); })) << "the open pane takes the drag; " << shownTexts();
    button(false);
    ASSERT_TRUE(waitFor([&] { return peer->hasSaid("ended copy"); })) << peer->said();
    ASSERT_TRUE(waitFor([&] { return idOf("second.txt").has_value(); })) << "the second file is pinned; " << shownTexts();
}

INSTANTIATE_TEST_SUITE_P(OnTheDisplay, FilesQtDrops, ::testing::Values(Manager::none, Manager::window, Manager::compositing),
                         [](const ::testing::TestParamInfo<Manager>& info) {
                             return info.param == Manager::none ? "Alone" : info.param == Manager::window ? "WithOpenbox" : "WithXcompmgr";
                         });

}
}
