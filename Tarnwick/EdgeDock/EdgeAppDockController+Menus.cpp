/*
 * Builds the pop-up menus for widgets and carries out what an app tile asks for. The widget menus
 * are lists of choices whose actions go to the manager; presentChoices defers the pop-up, passes
 * the windows of all docks along and updates the reveal state once the menu has closed. openApp
 * and showWindows work from the tile's action and branch off early during practice.
 */
#include <memory>

#include "Platform/Panels.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Apps/LaunchpadWindowController.hpp"
#include "Tarnwick/Apps/RecentAppsDock.hpp"
#include "Tarnwick/Apps/RecentAppsService.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockChoiceMenu.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockController.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockManager.hpp"
#include "Tarnwick/EdgeDock/EdgeDockModelLink.hpp"
#include "Tarnwick/Xcode/XcodeApplicationLookup.hpp"

namespace tarnwick {

void EdgeAppDockController::showWidgetMenu(EdgeDockWidget widget) {
    // A dock that is hidden, being resized or having its widgets reordered gets no menu, so no
    // choice can change the widgets in the middle of a drag.
    if (!isRevealed.get() || isResizing.get() || isReorderingWidgets.get()) return;
    const auto visible = visibleWidgets();
    if (std::find(visible.begin(), visible.end(), widget) == visible.end()) return;
    setWidgetDetail(std::nullopt);
    hideTask.reset();
    closeMenu(false);
    // The actions find the controller and the manager through the manager, which outlives the menu.
    EdgeAppDockManager* manager = m_owner;
    // The edge is copied so that the actions need no pointer to this controller. Looking it up
    // when an entry is chosen gives null if the dock is gone, and the action then does nothing.
    const AppDockEdge at = edge;
    std::vector<EdgeAppDockChoice> choices;
    // The order matters: a pinned widget is offered the unpin entry without asking canPinWidget.
    // Without room the entry stays in the menu but disabled, which is why it can do without an
    // action.
    if (pinnedWidgets->contains(widget))
        choices.push_back({ "Unpin from Apps View", false, [manager, widget] { manager->setWidgetPinned(widget, false); }, "pin.slash", true });
    else if (manager->canPinWidget(widget))
        choices.push_back({ "Pin beside Apps", false, [manager, widget] { manager->setWidgetPinned(widget, true); }, "pin", true });
    else
        choices.push_back({ "Pin beside Apps \u2014 Not Enough Room", false, nullptr, "pin", false });
    choices.push_back({ "Remove " + std::string(dockWidgetTitle(widget)) + " from Dock", false,
                        [manager, widget] { manager->setWidget(widget, false); }, "minus.circle", true });
    if (isEditingWidgets.get())
        choices.push_back({ "Done", false, [manager, at] { if (auto* c = manager->controller(at)) c->endWidgetEditing(); }, "checkmark", true });
    else
        choices.push_back({ "Edit Widgets\u2026", false, [manager, at] { if (auto* c = manager->controller(at)) c->beginWidgetEditing(); },
                            "square.grid.2x2", true });
    presentChoices(std::move(choices));
}

void EdgeAppDockController::showAddWidgetMenu() {
    EdgeAppDockManager* manager = m_owner;
    std::vector<EdgeAppDockChoice> choices;
    // With nothing left to add the list stays empty, and the menu shows the disabled title that
    // presentChoices passes.
    for (const auto widget : addableWidgets())
        choices.push_back({ std::string(dockWidgetTitle(widget)), false, [manager, widget] { manager->setWidget(widget, true); },
                            std::string(dockWidgetSymbol(widget)), true });
    presentChoices(std::move(choices));
}

void EdgeAppDockController::presentChoices(std::vector<EdgeAppDockChoice> choices) {
    // The choices move into the closure because this call's list is gone by the time it runs.
    later([choices = std::move(choices)](EdgeAppDockController& c) {
        showEdgeAppDockChoiceMenu(choices, "Every widget is in the dock", c.dockWindows());
        // The chosen action may have taken this dock down; ask the manager again.
        c.updateReveal();
    });
}

std::vector<std::shared_ptr<platform::Panel>> EdgeAppDockController::dockWindows() const {
    std::vector<std::shared_ptr<platform::Panel>> windows;
    // Covers the docks on all edges, not just this one. A dock with an open tile menu adds two
    // windows, one without adds only its own panel, and an edge without a controller adds none.
    for (const auto e : allAppDockEdges) {
        const auto* c = m_owner->controller(e);
        if (!c) continue;
        if (c->m_panel) windows.push_back(c->m_panel);
        if (c->m_menuPanel) windows.push_back(c->m_menuPanel);
    }
    return windows;
}

void EdgeAppDockController::openApp(const Tile& tile) {
    if (tile.action.kind != TileAction::Kind::openApp) return;
    // A practice only counts the use; it launches nothing.
    if (m_model && m_model->isPracticing()) {
        m_model->recordPracticeAppOpened();
        return;
    }
    const std::string& bundleID = tile.action.payload;
    // The launcher's system application has its counterpart here in the launchpad.
    if (bundleID == launcherBundleIdentifier) {
        if (platform::Services::isInstalled()) LaunchpadWindowController::shared().show();
        return;
    }
    const auto url = applicationURL(bundleID);
    // An application that cannot be found is neither opened nor counted as used.
    if (!url || !platform::Services::isInstalled()) return;
    platform::services().workspace->openApplication(*url, {});
    RecentAppsService::shared().recordUse(bundleID);
}

void EdgeAppDockController::showWindows(const Tile& tile) {
    if (tile.action.kind != TileAction::Kind::openApp) return;
    // With the hook unset or no screen, practice sampling still ends here and does not go on to
    // the window shelf.
    if (isPracticeSampling) {
        const auto screen = dockScreen();
        if (const auto& show = edgeDockOuterHooks().showPracticeWindows; show && screen) show(tile, screen->frame);
        return;
    }
    openWindowShelf(tile);
}

}
