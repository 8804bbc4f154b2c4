/*
 * Builds the quick-action menu of an app tile, shows it in a panel of its own and takes it down
 * again. requestTileMenu checks the dock's state and works out the anchor, openTileMenu makes the
 * content and the panel, positionMenuPanel places it and closeMenu removes it. m_menuTransition
 * goes up with each panel shown or closed, so a deferred step can tell that it is out of date.
 * closeMenu may be called with no menu open and then only resets state.
 */
#include <algorithm>
#include <memory>

#include "Platform/Events.hpp"
#include "Platform/PanelContent.hpp"
#include "Platform/Panels.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockController.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockManager.hpp"
#include "Tarnwick/EdgeDock/EdgeDockModelLink.hpp"
#include "Tarnwick/Island/IslandEnvironment.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/Root.hpp"

namespace tarnwick {

namespace {

constexpr double dockMenuFadeOut = 0.16;
constexpr double dockMenuFadeOutReduced = 0.1;

bool dockMenuReducesMotion() {
    // Without installed services motion counts as not reduced, and the short-circuit keeps
    // platform::services() from being called.
    return platform::Services::isInstalled() && platform::services().workspace->accessibilityDisplayShouldReduceMotion();
}

}

std::vector<EdgeAppDockMenuItem> EdgeAppDockController::menuItems(const Tile& tile) {
    std::vector<EdgeAppDockMenuItem> items;
    // An empty list means no menu: requestTileMenu and openTileMenu both stop on it.
    if (tile.action.kind != TileAction::Kind::openApp || !m_model) return items;
    const std::string bundleID = tile.action.payload;
    const auto entries = edgeDockQuickActionEntries(bundleID, m_model->quickActionContext(bundleID));
    const ui::Color tileTint(colorFromHex(tile.tintHex));
    EdgeAppDockManager* manager = m_owner;
    const AppDockEdge at = edge;
    for (const auto& entry : entries) {
        EdgeAppDockMenuItem item { entry.key, entry.label, entry.symbol,
                                   entry.fixedTint ? ui::Color((*entry.fixedTint)[0], (*entry.fixedTint)[1], (*entry.fixedTint)[2]) : tileTint,
                                   nullptr };
        // Every action finds the dock through the manager, then closes the menu.
        item.action = [manager, at, key = entry.key, tile] {
            // The tile is captured by value, since the action runs after the reference passed in
            // may have ended. If this edge has no dock any more, nothing runs.
            auto* c = manager->controller(at);
            if (!c) return;
            if (key == "open") c->openApp(tile);
            else if (key == "windows") c->showWindows(tile);
            else if (key != "windows" && c->m_model) c->m_model->runQuickAction(key, tile.action.payload);
            c->closeMenu(true);
        };
        items.push_back(std::move(item));
    }
    return items;
}

bool EdgeAppDockController::requestTileMenu(const Tile& tile) {
    if (!isRevealed.get() || isResizing.get()) return false;
    if (menuItems(tile).empty()) return false;
    setWidgetDetail(std::nullopt);
    hideTask.reset();
    // A repeated request for the same tile reports success and leaves the menu as it is, so a
    // practice does not count the showing twice.
    if (m_menuTile && m_menuTile->id == tile.id) return true;
    if (m_model && m_model->isPracticing()) m_model->recordPracticeAppActionsShown();
    double anchor = 180;
    if (m_panel && platform::Services::isInstalled())
        anchor = (m_panel->frame().maxY() - 24 * scale.get()) - platform::services().events->mouseLocation().y;
    openTileMenu(tile, anchor);
    return true;
}

void EdgeAppDockController::openTileMenu(const Tile& tile, double anchor) {
    if (!m_model || !platform::Services::isInstalled()) return;
    auto items = menuItems(tile);
    if (items.empty()) return;
    // closeMenu resets m_menuTile and the open flag, so it has to run before the new tile is set.
    closeMenu(true);
    m_menuTile = tile;
    setTileMenuOpen(true);
    m_menuAnchorY = anchor;
    m_menuAnchorX = platform::services().events->mouseLocation().x;
    EdgeAppDockMenu menu;
    menu.items = std::move(items);
    if (tile.action.payload == edgeDockXcodeBundleID) {
        // The refresh is requested before the context goes into the menu. The handlers below read
        // the context again when they run, so their choices follow later changes.
        m_model->refreshXcodeContext();
        menu.xcode = m_model->xcodeContext();
        auto model = m_model;
        // The windows are looked up when a handler runs, so they include this menu's own panel,
        // which does not exist yet at this point. A dock that is gone gives an empty list.
        auto windows = [manager = m_owner, at = edge] {
            const auto* c = manager->controller(at);
            return c ? c->dockWindows() : std::vector<std::shared_ptr<platform::Panel>> {};
        };
        menu.onWorkspaceMenu = [model, windows] {
            showEdgeAppDockChoiceMenu(xcodeWorkspaceChoices(model->xcodeContext(), [model](std::optional<std::string> name) {
                                          model->chooseXcodeWorkspace(name);
                                      }),
                                      "", windows());
        };
        menu.onSchemeMenu = [model, windows] {
            showEdgeAppDockChoiceMenu(xcodeSchemeChoices(model->xcodeContext(), [model](std::string s) { model->selectXcodeScheme(s); }),
                                      "No schemes", windows());
        };
        menu.onRunDestinationMenu = [model, windows] {
            showEdgeAppDockChoiceMenu(xcodeRunDestinationChoices(model->xcodeContext(),
                                                                 [model](std::string d) { model->selectXcodeRunDestination(d); }),
                                      "No run destinations", windows());
        };
    }
    menu.backgroundProgress = m_model->islandBackgroundOpacity();
    // Measured only after the items and the Xcode parts are in place, because the panel is created
    // at this size and positionMenuPanel moves it without resizing.
    const Size size = menu.fittingSize();

    auto presentation = std::make_shared<EdgeAppDockMenuPresentation>();
    platform::PanelConfiguration configuration;
    configuration.contentRect = Rect(0, 0, size.width, size.height);
    configuration.level = platform::WindowLevel::shielding - 2;
    configuration.collectionBehavior = 337;
    configuration.title = std::string(rawValue(edge)) + " app dock menu";
    auto panel = platform::services().panels->makePanel(configuration);
    // The menu's surface follows the dock's sampler for as long as it shows, as the dock's own does.
    ui::View content = ui::View(EdgeAppDockMenuTransition { ui::View(menu), presentation.get() })
                           .environment<DockSurfaceAdaptiveOpacityKey>(adaptiveSurfaces());
    if (const auto dark = m_model->prefersDark()) content = content.colorScheme(*dark ? ui::ColorScheme::dark : ui::ColorScheme::light);
    panel->setContent(makeIslandRoot(content, panel, ui::Environment {}.with<IslandLayoutScaleKey>({ 1, 1 })));
    panel->setCanBecomeKeyWindow(false);
    // Both members must be set before positionMenuPanel, which returns early without a panel and
    // hands the anchor fraction to the presentation.
    m_menuPanel = std::move(panel);
    m_menuPresentation = std::move(presentation);
    positionMenuPanel(anchor);
    // Shown invisible first; it springs in on the next turn unless a newer step took the window over.
    const auto transition = ++m_menuTransition;
    m_menuPanel->orderFrontRegardless();
    later([transition](EdgeAppDockController& c) {
        if (c.m_menuTransition != transition || !c.m_menuPresentation) return;
        const auto animation = dockMenuReducesMotion() ? ui::Animation::easeOut(0.12) : ui::Animation::spring(0.26, 0.9, 0);
        ui::withAnimation(animation, [&] { c.m_menuPresentation->isVisible = true; });
    });
    updateMouseInteraction();
    updateAdaptiveOpacity();
}

void EdgeAppDockController::positionMenuPanel(double anchor) {
    const auto screen = dockScreen();
    if (!m_panel || !m_menuPanel || !screen) return;
    const Rect menu = m_menuPanel->frame();
    const auto placement = edgeAppDockMenuPlacement(edge, menu.size, m_panel->frame(), screen->frame, scale.get(), anchor, m_menuAnchorX);
    const Rect frame(placement.origin, menu.size);
    if (frame != menu) m_menuPanel->setFrame(frame, false);
    if (m_menuPresentation) m_menuPresentation->setAnchor(edge, placement.fraction);
}

void EdgeAppDockController::closeMenu(bool animated) {
    m_menuTile.reset();
    setTileMenuOpen(false);
    // Both move into locals and the members are emptied before any fade, so a new menu can open
    // while the old one is still fading.
    auto panel = std::move(m_menuPanel);
    auto presentation = std::move(m_menuPresentation);
    m_menuPanel.reset();
    m_menuPresentation.reset();
    if (panel) {
        ++m_menuTransition;
        // A fading window no longer takes clicks. m_dismissingMenuPanels lists it until it is
        // ordered out.
        panel->setIgnoresMouseEvents(true);
        m_dismissingMenuPanels.push_back(panel);
        // A menu closed before its spring began was never visible, so it goes straight out even
        // when animated is true.
        if (animated && presentation && presentation->isVisible.get()) {
            const double duration = dockMenuReducesMotion() ? dockMenuFadeOutReduced : dockMenuFadeOut;
            ui::withAnimation(ui::Animation::easeIn(duration), [&] { presentation->isVisible = false; });
            // The window and its presentation stay alive until the fade has run.
            MainQueue::shared()
                .after(duration, [weak = std::weak_ptr(m_self), panel, presentation] {
                    // The closure owns the panel, so it leaves the screen even if the controller
                    // is gone by then; only the list needs the controller, hence the weak lock.
                    panel->orderOut();
                    if (const auto self = weak.lock()) std::erase((*self)->m_dismissingMenuPanels, panel);
                })
                .detach();
        } else {
            if (presentation) presentation->isVisible = false;
            panel->orderOut();
            std::erase(m_dismissingMenuPanels, panel);
        }
    }
    // These run with or without a panel, since the tile and the open flag were reset in either
    // case.
    updateMouseInteraction();
    updateAdaptiveOpacity();
}

}
