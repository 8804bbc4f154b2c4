#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Event.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Shell/IslandEnvironment.hpp"
#include "UI/Root.hpp"
#include "UI/TextEditing.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

TEST(IslandHosting, AHostedTextFieldPastesFromThePasteboardAndSetsTheCursorOnItsPanel) {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    sim.pasteboard.copyFromOtherApplication({ platform::PasteboardItem::text("hunter2") });
    platform::PanelConfiguration config;
    config.contentRect = { 100, 500, 200, 40 };
    auto window = sim.panels.makePanel(config);
    std::string text;
    ui::Binding<std::string> binding([&] { return text; }, [&](std::string t) { text = std::move(t); });
    auto root = makeIslandRoot(ui::View(ui::TextField { "Name", binding }).frame(ui::width(200)), window, {});
    window->setContent(root);
    root->layout({ 200, 40 });
    EXPECT_EQ(root->hostPanel(), window);

    auto send = [&](platform::Event e) {
        root->handle(e);
        loop.runUntilIdle();
    };
    auto pointer = [&](platform::EventType type) {
        auto e = platform::Event::mouse(type, {});
        e.locationInWindow = { 50, 20 };
        e.window = window;
        return e;
    };
    send(pointer(platform::EventType::mouseMoved));
    EXPECT_EQ(sim.cursors.current(window), platform::CursorShape::iBeam);
    send(pointer(platform::EventType::leftMouseDown));
    send(pointer(platform::EventType::leftMouseUp));
    send(platform::Event::key(platform::EventType::keyDown, 9, "v", ui::modifierFlag::command));
    EXPECT_EQ(text, "hunter2");
}

}
}
