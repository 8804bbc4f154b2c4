#include "Platform/Desktop/tests/DesktopFixture.hpp"

#include "Platform/Desktop/DesktopMenus.hpp"
#include "Tests/Support/Desktop/XWindows.hpp"

#include <QGuiApplication>
#include <QWindow>

#include "Tests/Support/Desktop/Xlib.hpp"

using namespace tarnwick;
using namespace tarnwick::platform;

class DesktopMenusTest : public test::DesktopFixture {
protected:
    std::shared_ptr<Menu> menu() {
        auto m = Menu::make("Island");
        auto item = [](std::string title, std::function<void()> action, bool enabled = true) {
            MenuItem i;
            i.title = std::move(title);
            i.action = std::move(action);
            i.isEnabled = enabled;
            return i;
        };
        m->addItem(item("Open", [this] { ++opened; }));
        m->addItem(item("Settings", [this] { ++settings; }));
        m->addItem(MenuItem::separator());
        m->addItem(item("Quit", nullptr, false));
        return m;
    }
    // Acts once the menu is on screen; the X server maps it in its own time.
    void whenShown(std::function<void()> act) {
        m_tracking = menus.didBeginTracking.connect([this, act](const std::shared_ptr<Menu>&) {
            m_later = loop.main().after(0.3, act);
        });
    }
    void click(Point p) {
        events.post(Event::mouse(EventType::mouseMoved, p));
        events.post(Event::mouse(EventType::leftMouseDown, p));
        events.post(Event::mouse(EventType::leftMouseUp, p));
    }

    desktop::DesktopMenus menus { loop, screens, events };
    int opened = 0, settings = 0;
    Cancellable m_tracking;
    WorkItem m_later, m_outside;
};

TEST_F(DesktopMenusTest, AClickOnAnItemChoosesItAndRunsItsActionAfterTracking) {
    std::vector<std::string> tracked;
    auto begin = menus.didBeginTracking.connect([&](const auto& m) { tracked.push_back("begin " + m->title()); });
    auto end = menus.didEndTracking.connect([&](const auto& m) { tracked.push_back("end " + m->title()); });
    // The second row's middle: 5 pt padding, one 22 pt row, half a row.
    whenShown([this] { click({ 150, 900 - 38 }); });
    const auto chosen = menus.popUp(menu(), { 100, 900 });
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->title, "Settings");
    EXPECT_EQ(settings, 1);
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(tracked, (std::vector<std::string> { "begin Island", "end Island" }));
}

TEST_F(DesktopMenusTest, AClickOutsideOrOnADisabledItemDoesNotChoose) {
    whenShown([this] {
        click({ 150, 900 - 5 - 22 - 22 - 9 - 11 });  // "Quit", disabled
        m_outside = loop.main().after(0.2, [this] { click({ 800, 300 }); });
    });
    EXPECT_FALSE(menus.popUp(menu(), { 100, 900 }));
    EXPECT_EQ(opened + settings, 0);
}

TEST_F(DesktopMenusTest, StoppingTheLoopWithAMenuOpenEndsTheMenuAndTheRun) {
    std::optional<std::optional<MenuItem>> chosen;
    whenShown([this] { loop.stop(); });
    auto open = loop.main().after(0, [&] { chosen = menus.popUp(menu(), { 100, 900 }); });
    loop.run();
    ASSERT_TRUE(chosen) << "the menu's tracking ended before the run did";
    EXPECT_FALSE(*chosen);
    EXPECT_EQ(opened + settings, 0);
}

// Input from the X server itself, through XTEST on a connection of the test's own, sent from the loop while
// the menu tracks (the caller of popUp waits under it): as a person's clicks and keys arrive.
class DesktopMenusOnTheServerTest : public DesktopMenusTest {
protected:
    void SetUp() override { ASSERT_TRUE(x); }
    void TearDown() override {
        if (x) XCloseDisplay(x);
    }
    // Acts on the menu's window, at its top left on its X screen, once the X server has mapped it.
    void whenMapped(std::function<void(const test::XWindowGeometry&)> act) {
        m_tracking = menus.didBeginTracking.connect([this, act](const std::shared_ptr<Menu>&) { poll(act, 400); });
    }
    void poll(std::function<void(const test::XWindowGeometry&)> act, int left) {
        if (const auto shown = test::viewablePopup()) {
            // A menu the input never reached is closed after a while, so the case fails rather than hangs.
            m_outside = loop.main().after(20, [] {
                for (QWindow* w : QGuiApplication::topLevelWindows())
                    if (w->isVisible() && (w->flags() & Qt::Popup) == Qt::Popup) w->close();
            });
            return act(*shown);
        }
        if (left > 0) m_later = loop.main().after(0.05, [this, act, left] { poll(act, left - 1); });
    }
    void clickX(const test::XWindowGeometry& g, int at, int y) {
        XTestFakeMotionEvent(x, g.screen, g.x + at, g.y + y, CurrentTime);
        XTestFakeButtonEvent(x, 1, True, CurrentTime);
        XTestFakeButtonEvent(x, 1, False, CurrentTime);
        XSync(x, False);
    }
    void typeX(KeySym key) {
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, key), True, CurrentTime);
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, key), False, CurrentTime);
        XSync(x, False);
    }
    Display* x { XOpenDisplay(test::privateDisplayName().c_str()) };
    WorkItem m_click;
};

TEST_F(DesktopMenusOnTheServerTest, AClickChoosesEscapeAndAClickOutsideDismissAndTheKeysChooseToo) {
    // The second row's middle: 5 pt padding, one 22 pt row, half a row.
    whenMapped([this](const auto& g) { clickX(g, 40, 5 + 22 + 11); });
    auto chosen = menus.popUp(menu(), { 100, 900 });
    ASSERT_TRUE(chosen) << "the click chose";
    EXPECT_EQ(chosen->title, "Settings");
    EXPECT_EQ(settings, 1);

    whenMapped([this](const auto&) { typeX(XK_Escape); });
    EXPECT_FALSE(menus.popUp(menu(), { 100, 900 })) << "Escape dismissed the menu";

    whenMapped([this](const auto& g) { clickX(g, int(g.width) + 200, 200); });
    EXPECT_FALSE(menus.popUp(menu(), { 100, 900 })) << "a click outside dismissed it";

    whenMapped([this](const auto&) {
        typeX(XK_Down);
        typeX(XK_Down);
        typeX(XK_Return);
    });
    chosen = menus.popUp(menu(), { 100, 900 });
    ASSERT_TRUE(chosen) << "the keys chose";
    EXPECT_EQ(chosen->title, "Settings");
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(settings, 2);
}

TEST_F(DesktopMenusOnTheServerTest, AMenuOverAFloatingPanelStaysInFrontAndTakesTheClick) {
    // The island's kind of panel under where the menu opens: the menu's window mapping makes the panels
    // restack, and the menu must still be the one clicked.
    PanelConfiguration c;
    c.contentRect = { 60, 780, 320, 140 };
    c.level = WindowLevel::shielding;
    auto island = std::static_pointer_cast<desktop::DesktopPanel>(panels.makePanel(c));
    island->orderFrontRegardless();
    ASSERT_TRUE(waitFor([&] { return test::geometryOf(island->xWindow()).viewable; }));
    int islandClicks = 0;
    auto monitor = events.addLocalMonitorForEvents(eventMask::mouseDowns, [&](Event e) -> std::optional<Event> {
        ++islandClicks;
        return e;
    });
    whenMapped([this](const auto& g) {
        // After the restack that the map sets off has been read.
        m_click = loop.main().after(0.3, [this, g] { clickX(g, 40, 5 + 22 + 11); });
    });
    const auto chosen = menus.popUp(menu(), { 100, 900 });
    ASSERT_TRUE(chosen) << "the click reached the menu";
    EXPECT_EQ(chosen->title, "Settings");
    EXPECT_EQ(islandClicks, 0);
}
