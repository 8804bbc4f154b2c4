/*
 * Wraps one platform panel and keeps a process-wide table from panel addresses to their wrappers,
 * so code holding just a platform window can find its island. The constructor configures the
 * panel, listens to its events and registers it; the destructor undoes the registration.
 */
#include "Tarnwick/Island/IslandPanel.hpp"

#include <map>

#include "Platform/Events.hpp"
#include "Platform/Services.hpp"

namespace tarnwick {

namespace {
std::map<const platform::Panel*, IslandPanel*>& islandWindows() {
    static std::map<const platform::Panel*, IslandPanel*> windows;
    return windows;
}
}

int IslandPanel::shieldingLevel() {
    static const int level = platform::WindowLevel::shielding;
    return level;
}

IslandPanel::IslandPanel() : IslandPanel(*platform::Services::current().panels) {}

IslandPanel::IslandPanel(platform::Panels& panels) {
    platform::PanelConfiguration c;
    c.contentRect = { 0, 0, 250, 50 };
    c.nonactivating = true;
    c.opaque = false;
    c.hasShadow = false;
    c.hidesOnDeactivate = false;
    c.movable = false;
    c.worksWhenModal = true;
    c.level = shieldingLevel();
    c.collectionBehavior = islandCollectionBehavior;
    m_window = panels.makePanel(c);
    m_window->setCanBecomeKeyWindow(false);
    // A key press or mouse press ends the untouched state; other events leave it as it was. The
    // handler captures this, so it must not outlive the object.
    m_input = m_window->didReceiveEvent.connect([this](const platform::Event& e) {
        if (e.type == platform::EventType::keyDown || platform::isMouseDown(e.type)) m_keyboardUntouched = false;
    });
    islandWindows()[m_window.get()] = this;
}

IslandPanel::~IslandPanel() {
    // Erased before the panel is ordered out, so a lookup during that call finds no half-destroyed
    // wrapper.
    islandWindows().erase(m_window.get());
    m_window->orderOut();
}

void IslandPanel::setAllowsKey(bool allows) {
    m_allowsKey = allows;
    m_window->setCanBecomeKeyWindow(allows);
}

IslandPanel* IslandPanel::of(const platform::Panel& window) {
    const auto it = islandWindows().find(&window);
    return it == islandWindows().end() ? nullptr : it->second;
}

}
