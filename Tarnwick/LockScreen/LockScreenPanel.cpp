#include "Tarnwick/LockScreen/LockScreenPanel.hpp"

#include "Platform/Panels.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Island/IslandEnvironment.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/LockScreen/LockScreenWidgetsView.hpp"
#include "UI/Root.hpp"

namespace tarnwick {

namespace {

platform::PanelConfiguration lockScreenPanelConfiguration(Size size) {
    platform::PanelConfiguration c;
    c.contentRect = Rect(0, 0, size.width, size.height);
    c.nonactivating = true;
    c.opaque = false;
    c.hasShadow = false;
    c.hidesOnDeactivate = false;
    c.movable = false;
    c.level = platform::WindowLevel::shielding;
    c.collectionBehavior = platform::collectionBehavior::stationary | platform::collectionBehavior::ignoresCycle
                         | platform::collectionBehavior::fullScreenAuxiliary;
    c.title = "Lock screen widgets";
    return c;
}

}

LockScreenPanel::LockScreenPanel(ui::View root) {
    // Measured first, so the panel is made at the size its content takes.
    ui::Root measure(root, islandTextShaper(), nullptr, ui::Environment {}.with<IslandLayoutScaleKey>({ 1, 1 }));
    measure.layoutFitting({});
    const Size size = measure.contentSize();
    m_window = platform::services().panels->makePanel(lockScreenPanelConfiguration(size));
    m_window->setIgnoresMouseEvents(true);
    m_window->setCanBecomeKeyWindow(false);
    m_host = makeIslandRoot(std::move(root), m_window, ui::Environment {}.with<IslandLayoutScaleKey>({ 1, 1 }));
    m_window->setContent(m_host);
}

LockScreenPanel::LockScreenPanel(const LockScreenWidgetsLayer& layer) : LockScreenPanel(ui::View(layer)) {}

LockScreenPanel::LockScreenPanel(const LockScreenWidgetsView& view) : LockScreenPanel(ui::View(view)) {}

LockScreenPanel::~LockScreenPanel() {
    if (m_window) m_window->setContent(nullptr);
}

void LockScreenPanel::setRootView(ui::View view) {
    m_host->setContent(std::move(view));
    m_host->update();
}

Size LockScreenPanel::fittingSize() const {
    m_host->layoutFitting({});
    const Size size = m_host->contentSize();
    // Back to filling the panel, as a hosting panel lays its root out.
    m_host->layout(m_window->frame().size);
    return size;
}

void LockScreenPanel::setContentSize(Size size) {
    const Rect f = m_window->frame();
    if (f.size == size) return;
    m_window->setFrame(Rect(f.origin, size));
}

}
