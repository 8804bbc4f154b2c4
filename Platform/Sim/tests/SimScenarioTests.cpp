// A whole scripted session on the virtual clock: two displays, the pointer moving across them, a context
// menu on a panel of the second display, then a lock and an unlock.
#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tests/Support/Platform/NotificationLog.hpp"

namespace tarnwick::platform::sim {
namespace {

TEST(SimScenario, TwoDisplaysAPointerPathAMenuAndALockDeliverEveryNotificationInOrder) {
    VirtualRunLoop loop;
    SimMachine sim(loop);
    const double start = loop.uptime();
    test::NotificationLog log(sim.services());

    const auto ids = sim.screens.setDisplays({ DisplaySpec::builtInWithNotch({ 1512, 982 }, { 200, 38 }),
                                               DisplaySpec::external({ 1920, 1080 }) });
    sim.events.warpTo(sim.screens.screen(ids[0])->frame.center());
    const Rect external = sim.screens.screen(ids[1])->frame;
    ASSERT_EQ(external, (Rect { 1512, 0, 1920, 1080 }));

    // A panel hanging from the top of the external display that takes the mouse.
    auto panel = sim.panels.makePanel({});
    panel->setFrame({ external.midX() - 200, external.maxY() - 100, 400, 100 });
    panel->orderFrontRegardless();

    // The way a pointer tick samples: a default-mode timer, so it pauses while the menu tracks.
    std::vector<double> ticks;
    std::uint32_t lastDisplay = 0;
    Timer tick = Timer::scheduled(loop, 0.05, true, 0.015, [&] {
        ticks.push_back(loop.uptime() - start);
        const auto screen = sim.screens.screen(sim.events.mouseLocation());
        const std::uint32_t id = screen ? screen->displayID : 0;
        if (id != lastDisplay) log.note("pointer on " + (screen ? screen->localizedName : std::string("nothing")));
        lastDisplay = id;
    });

    // A right click on the panel opens its menu; the user picks an item after half a second.
    auto menu = Menu::make("Dock");
    auto moveTo = Menu::make("Move to");
    moveTo->addItem(MenuItem("Built-in Display", [&] { log.note("chose Built-in Display"); }));
    menu->addItem(MenuItem("Keep in Dock"));
    MenuItem sub("Move to");
    sub.submenu = moveTo;
    menu->addItem(sub);
    sim.menus.answerNextPopUp({ { "Move to", "Built-in Display" }, 0.5 });
    double menuOpenedAt = 0, menuClosedAt = 0;
    auto monitor = sim.events.addLocalMonitorForEvents(maskOf(EventType::rightMouseDown), [&](const Event& e) {
        menuOpenedAt = loop.uptime() - start;
        sim.menus.popUp(menu, e.screenLocation, e.window.lock());
        menuClosedAt = loop.uptime() - start;
        return std::optional<Event>();
    });
    int panelClicks = 0;
    auto clicks = panel->didReceiveEvent.connect([&](const Event& e) { panelClicks += isMouseUp(e.type); });

    InputSequence path;
    path.glide(external.center(), 1.0, 20).wait(0.2).glide(panel->frame().center(), 0.3, 3).wait(0.1).press(1)
        .wait(0.1).release(1);
    sim.events.play(path);
    auto locks = loop.main().after(3.0, [&] { sim.session.lock(); });
    auto unlocks = loop.main().after(5.0, [&] { sim.session.unlock(); });

    loop.advance(6.0);

    EXPECT_EQ(log.lines(), (std::vector<std::string> {
                               "screens.didChangeScreenParameters",
                               "pointer on Built-in Display",
                               "pointer on External Display",
                               "menus.didBeginTracking Dock",
                               "menus.didBeginTracking Move to",
                               "menus.didEndTracking Move to",
                               "menus.didEndTracking Dock",
                               "chose Built-in Display",
                               "session.com.apple.screenIsLocked",
                               "session.com.apple.screenIsUnlocked",
                           }));
    // The press came at 1.6 s; the menu tracked for half a second, during which the tick did not run and
    // the release went to the menu, not to the panel.
    EXPECT_NEAR(menuOpenedAt, 1.6, 1e-9);
    EXPECT_NEAR(menuClosedAt, 2.1, 1e-9);
    for (double t : ticks) EXPECT_FALSE(t > menuOpenedAt + 1e-9 && t < menuClosedAt - 1e-9) << t;
    EXPECT_EQ(panelClicks, 0);
    EXPECT_EQ(sim.menus.popUps().back().chosen, (std::vector<std::string> { "Move to", "Built-in Display" }));
    EXPECT_FALSE(sim.session.sessionScreenIsLocked());
    EXPECT_NEAR(loop.uptime() - start, 6.0, 1e-9);
}

}
}
