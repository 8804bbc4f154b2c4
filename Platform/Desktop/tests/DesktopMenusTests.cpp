#include "Platform/Desktop/tests/DesktopFixture.hpp"

#include "Platform/Desktop/DesktopMenus.hpp"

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
