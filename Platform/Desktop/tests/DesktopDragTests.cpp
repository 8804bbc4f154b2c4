#include "Platform/Desktop/tests/DesktopFixture.hpp"

#include <functional>

#include <QDrag>
#include <QGuiApplication>
#include <QTimer>

#include "Platform/Desktop/DesktopDragSource.hpp"
#include "Platform/Desktop/X11.hpp"
#include "Tests/Support/Desktop/DragSourceWindow.hpp"
#include "Tests/Support/Platform/RecordingDragContent.hpp"

#include "Tests/Support/Desktop/Xlib.hpp"

using namespace tarnwick;
using namespace tarnwick::platform;

namespace {

bool isXdndAware(unsigned long window) { return desktop::x11::hasProperty(desktop::x11::display(), window, "XdndAware"); }

}

class DesktopDragTest : public test::DesktopFixture {
protected:
    void post(EventType type, Point p) { events.post(Event::mouse(type, p)); }
};

// The drag goes over X from a real source: the pointer moves by XTEST, the source's toolkit finds our
// override-redirect panel as the XDND target under it, and the panel turns the drag into our calls.
TEST_F(DesktopDragTest, AFileDragFromAnotherWindowReachesThePanelInContentCoordinates) {
    PanelConfiguration c;
    c.contentRect = { 656, 950, 200, 32 };
    c.level = WindowLevel::shielding;
    auto panel = panels.makePanel(c);
    auto content = std::make_shared<test::RecordingDragContent>();
    content->copyUntil = 150;
    panel->setContent(content);
    panel->orderFrontRegardless();
    const auto xWindow = std::static_pointer_cast<desktop::DesktopPanel>(panel)->xWindow();
    ASSERT_TRUE(waitFor([&] { return test::geometryOf(xWindow).viewable; }));
    EXPECT_TRUE(test::geometryOf(xWindow).overrideRedirect);
    EXPECT_TRUE(isXdndAware(xWindow));

    // The source sits at X (100, 300) on the first screen: its centre is (200, 632) in global points.
    test::DragSourceWindow source;
    source.setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    source.setGeometry(100, 300, 200, 100);
    source.urls = { QUrl::fromLocalFile("/tmp/drop me.txt"), QUrl("https://example.com/page"),
                    QUrl::fromLocalFile("/tmp/b") };
    source.show();
    ASSERT_TRUE(waitFor([&] { return source.isExposed(); }));
    source.steps = {
        [&] { post(EventType::leftMouseDragged, { 230, 640 }); },
        [&] { post(EventType::leftMouseDragged, { 700, 966 }); },   // onto the panel: copy
        [&] { post(EventType::leftMouseDragged, { 836, 966 }); },   // right of x = 150: none
        [&] { post(EventType::leftMouseDragged, { 500, 700 }); },   // off it
        [&] { post(EventType::leftMouseDragged, { 706, 970 }); },   // back on
        [&] { post(EventType::leftMouseDragged, { 710, 970 }); },
        [&] { post(EventType::leftMouseUp, { 710, 970 }); },
    };
    post(EventType::mouseMoved, { 200, 632 });
    post(EventType::leftMouseDown, { 200, 632 });
    ASSERT_TRUE(waitFor([&] { return source.result.has_value(); }, 15));

    EXPECT_EQ(*source.result, Qt::CopyAction);
    ASSERT_FALSE(content->calls.empty());
    EXPECT_EQ(content->calls.front(), "entered");
    const std::vector<std::string> end(content->calls.end() - 3, content->calls.end());
    EXPECT_EQ(end, (std::vector<std::string> { "prepare", "perform", "concluded" }));
    const auto exits = std::count(content->calls.begin(), content->calls.end(), "exited");
    const auto enters = std::count(content->calls.begin(), content->calls.end(), "entered");
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(enters, 2) << "entered again after leaving";

    const auto& first = content->infos.front();
    EXPECT_EQ(first.location, (Point { 44, 16 }));
    EXPECT_EQ(content->infos.back().location, (Point { 54, 12 }));
    EXPECT_EQ(first.urls, std::optional(std::vector<std::string> { "file:///tmp/drop%20me.txt", "file:///tmp/b" }));
    EXPECT_EQ(first.itemCount, 3) << "a web link is an item but no file";
    EXPECT_TRUE(first.isFromThisApplication());

    // A panel that lets clicks through has no input shape, and the source finds no target there.
    panel->setIgnoresMouseEvents(true);
    content->calls.clear();
    source.result.reset();
    source.steps = {
        [&] { post(EventType::leftMouseDragged, { 230, 640 }); },
        [&] { post(EventType::leftMouseDragged, { 700, 966 }); },
        [&] { post(EventType::leftMouseDragged, { 704, 966 }); },
        [&] { post(EventType::leftMouseUp, { 704, 966 }); },
    };
    post(EventType::mouseMoved, { 200, 632 });
    post(EventType::leftMouseDown, { 200, 632 });
    ASSERT_TRUE(waitFor([&] { return source.result.has_value(); }, 15));
    EXPECT_EQ(*source.result, Qt::IgnoreAction);
    EXPECT_TRUE(content->calls.empty());
}

// A drag out of our panel, dropped on a panel that takes it and then released over nothing: each time the
// drag ends, Qt's drag object and the data it carries go.
TEST_F(DesktopDragTest, ADragOutReleasesItsDragAndItsDataOnceItEnds) {
    PanelConfiguration c;
    c.contentRect = { 656, 950, 200, 32 };
    c.level = WindowLevel::shielding;
    auto panel = panels.makePanel(c);
    auto content = std::make_shared<test::RecordingDragContent>();
    content->copyUntil = 150;
    panel->setContent(content);
    panel->orderFrontRegardless();
    const auto xWindow = std::static_pointer_cast<desktop::DesktopPanel>(panel)->xWindow();
    ASSERT_TRUE(waitFor([&] { return test::geometryOf(xWindow).viewable; }));
    desktop::DesktopDragSource source(loop);
    const auto drags = [] { return qGuiApp->findChildren<QDrag*>().size(); };
    ASSERT_EQ(drags(), 0u);

    for (const bool dropped : { true, false }) {
        const Point end = dropped ? Point { 706, 966 } : Point { 300, 300 };
        std::vector<std::function<void()>> steps {
            [&] { post(EventType::leftMouseDragged, { 320, 720 }); },
            [&] { post(EventType::leftMouseDragged, { end.x - 6, end.y }); },
            [&] { post(EventType::leftMouseDragged, end); },
            [&] { post(EventType::leftMouseUp, end); },
        };
        std::size_t next = 0;
        // Played from the drag's own loop, as the pointer moves while a person drags.
        QTimer player;
        player.setInterval(100);
        QObject::connect(&player, &QTimer::timeout, [&] {
            if (next < steps.size()) steps[next++]();
        });
        post(EventType::mouseMoved, { 300, 700 });
        post(EventType::leftMouseDown, { 300, 700 });
        std::optional<DragOperation> ended;
        player.start();
        source.beginDrag({ DraggedItem { "file:///tmp/dragged.txt", {} } }, {}, panel, [&](DragOperation op) { ended = op; });
        ASSERT_TRUE(waitFor([&] { return ended.has_value(); }, 15));
        player.stop();
        EXPECT_EQ(*ended, dropped ? DragOperation::copy : DragOperation::none);
        EXPECT_TRUE(waitFor([&] { return drags() == 0; }, 10)) << (dropped ? "dropped: " : "released over nothing: ") << drags()
                                                              << " drags are still held";
    }
}
