/*
 * Covers a screen with a black panel that lets the mouse through and never becomes the key window.
 * The constructor sets up the window, gives it its content and enters it in a map from window to
 * owner, which the lookup by window reads and the destructor clears. The content paints once for
 * each size and then reports no damage.
 */
#include "Tarnwick/SystemServices/DisplayDimmingPanel.hpp"

#include <map>

#include "Platform/Canvas.hpp"
#include "Platform/PanelContent.hpp"
#include "Platform/Panels.hpp"

namespace tarnwick {

namespace {
// Holds plain pointers and owns neither side, so each entry must go before its panel does.
std::map<const platform::Panel*, DisplayDimmingPanel*>& dimmingWindows() {
    static std::map<const platform::Panel*, DisplayDimmingPanel*> windows;
    return windows;
}

// Black everywhere, drawn once; takes no clicks.
class BlackContent final : public platform::PanelContent {
public:
    void layout(Size size) override {
        // A new size makes the whole area damaged again; the same size keeps the drawn state, and
        // nothing is repainted.
        if (size != m_size) m_drawn = false;
        m_size = size;
    }
    void draw(platform::Canvas& canvas) override {
        canvas.fill(platform::Path::rect(Rect(0, 0, m_size.width, m_size.height)), platform::Color::rgb(0, 0, 0), false);
        m_drawn = true;
    }
    bool hitTest(Point) const override { return false; }
    bool handle(const platform::Event&) override { return false; }
    Rect damage(const Rect& bounds) override { return m_drawn ? Rect() : bounds; }

private:
    Size m_size;
    bool m_drawn { false };
};
}

DisplayDimmingPanel::DisplayDimmingPanel(platform::Panels& panels, const Rect& screenFrame) {
    platform::PanelConfiguration c;
    c.contentRect = screenFrame;
    c.nonactivating = true;
    c.opaque = false;
    c.hasShadow = false;
    c.hidesOnDeactivate = false;
    c.level = windowLevel;
    c.collectionBehavior = platform::collectionBehavior::canJoinAllSpaces | platform::collectionBehavior::stationary |
                           platform::collectionBehavior::ignoresCycle | platform::collectionBehavior::fullScreenAuxiliary;
    m_window = panels.makePanel(c);
    m_window->setCanBecomeKeyWindow(false);
    m_window->setIgnoresMouseEvents(true);
    m_window->setContent(std::make_shared<BlackContent>());
    dimmingWindows()[m_window.get()] = this;
}

DisplayDimmingPanel::~DisplayDimmingPanel() {
    // Erased while the window still exists: a later window could get the same address and would
    // then be taken for this panel's.
    dimmingWindows().erase(m_window.get());
    close();
}

DisplayDimmingPanel* DisplayDimmingPanel::of(const platform::Panel& window) {
    const auto it = dimmingWindows().find(&window);
    return it == dimmingWindows().end() ? nullptr : it->second;
}

void DisplayDimmingPanel::close() { m_window->orderOut(); }

}
