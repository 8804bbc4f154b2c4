/*
 * Drives hosted island views on a simulated machine, once through input and once through a model
 * change. The first test feeds pointer and key events straight to the root and runs the loop until
 * idle after each, so that cursor, focus and pasted text have settled before they are checked. The
 * second nests such a root in a hit-target view, changes an observed title and counts the redraws
 * the panel is asked for.
 */
#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Event.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Foundation/Published.hpp"
#include "Platform/Sim/SimPanels.hpp"
#include "Tarnwick/Island/IslandEnvironment.hpp"
#include "Tarnwick/Shell/IslandHitTargetView.hpp"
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
    // The binding captures `text` by reference, so the string has to outlive the root; declared
    // earlier, it is destroyed later.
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
        // Measured in the panel, not on the screen: a quarter of the way across the 200 × 40
        // content and halfway up it, wherever the panel stands.
        e.locationInWindow = { 50, 20 };
        e.window = window;
        return e;
    };
    send(pointer(platform::EventType::mouseMoved));
    EXPECT_EQ(sim.cursors.current(window), platform::CursorShape::iBeam);
    // The click has to precede Command-V: it puts the focus in the field, and the paste goes to
    // the focused field.
    send(pointer(platform::EventType::leftMouseDown));
    send(pointer(platform::EventType::leftMouseUp));
    send(platform::Event::key(platform::EventType::keyDown, 9, "v", ui::modifierFlag::command));
    EXPECT_EQ(text, "hunter2");
}

struct Banner : ObservableObject {
    Published<std::string> title { this, "Ready" };
};
struct BannerView {
    Banner* banner;
    ui::View body(const ui::Environment&) const { return ui::Text(banner->title.get()).observe(*banner); }
};

TEST(IslandHosting, AChangeTheHostedViewsObserveAsksTheirPanelToDrawAgain) {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    platform::PanelConfiguration config;
    config.contentRect = { 100, 500, 200, 40 };
    auto window = std::static_pointer_cast<platform::sim::SimPanel>(sim.panels.makePanel(config));
    Banner banner;
    auto root = makeIslandRoot(BannerView { &banner }, window, {});
    auto hitTarget = std::make_shared<IslandHitTargetView>(std::weak_ptr<IslandViewModel> {}, std::weak_ptr<IslandPresentation> {});
    hitTarget->addSubviews(std::make_shared<IslandMouseShieldView>(), std::make_shared<IslandHostingView>(root));
    window->setContent(hitTarget);
    hitTarget->layout({ 200, 40 });
    loop.runUntilIdle();
    // Taken once the first layout has settled, so that the requests made while the views were set
    // up do not count.
    const int before = window->displayRequests();

    banner.title = "Set";
    loop.runUntilIdle();
    EXPECT_EQ(window->displayRequests(), before + 1);
}

}
}
