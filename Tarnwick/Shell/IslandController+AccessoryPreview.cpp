// The settings' accessory preview on the controller's side, and the commands the model's actions reach.
#include "Tarnwick/Shell/IslandController.hpp"

#include <algorithm>

#include "Tarnwick/Glances/GlanceWidgetHooks.hpp"
#include "Tarnwick/Glances/ContentWidgetHelpers.hpp"
#include "Tarnwick/Glances/NowPlayingWidget.hpp"
#include "Tarnwick/Glances/RemindersWidget.hpp"
#include "Tarnwick/Island/IslandPanel.hpp"
#include "Tarnwick/IslandContent/SecondaryClick.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/SystemServicesViews/BrightnessDisplayMenu.hpp"
#include "Tarnwick/SystemServicesViews/NowPlayingOutputMenu.hpp"

namespace tarnwick {

// Every command holds the controller weakly, so the model can keep the commands after the
// controller has gone; they then do nothing or report no result. The controller must already be
// owned by a shared_ptr, or the weak pointer is empty from the start.
void IslandController::installModelCommands() {
    std::weak_ptr<IslandController> weak = weak_from_this();
    // Turns a member function without arguments into a closure that locks the controller for the
    // length of the call.
    const auto run = [weak](void (IslandController::*command)()) {
        return [weak, command] {
            if (auto self = weak.lock()) ((*self).*command)();
        };
    };
    auto& commands = m_model->islandCommands;
    commands.openCrownSlot = [weak](EarSlot slot) {
        if (auto self = weak.lock()) self->openCrownSlot(slot);
    };
    commands.openNotifications = run(&IslandController::openNotifications);
    commands.openWindows = run(&IslandController::openWindows);
    commands.openFiles = run(&IslandController::openFiles);
    commands.openPasswords = run(&IslandController::openPasswords);
    // This and the next three assignments set static hooks, not the model's commands. They do not
    // refer to this controller and apply to the whole process.
    GlanceWidgetHooks::showBrightnessDisplayMenu = &BrightnessDisplayMenu::show;
    NowPlayingWidget::showOutputMenu = &NowPlayingOutputMenu::show;
    ContentWidgetHooks::secondaryClickRegion = [] { return ui::View(SecondaryClickRegion {}); };
    // False for a window that is not an island panel and for a panel whose presentation has gone.
    RemindersWidget::isExpandedIslandPanel = [](const platform::Panel& window) {
        const IslandPanel* panel = IslandPanel::of(window);
        const auto presentation = panel ? panel->presentation.lock() : nullptr;
        return presentation && presentation->isExpanded();
    };
    commands.openWeatherSettings = [weak] {
        if (auto self = weak.lock()) self->openWeatherSettings();
    };
    // An empty result covers both a vanished controller and a preview that was refused, so the
    // caller cannot tell the two apart.
    commands.beginSettingsAccessoryPreview = [weak](IslandPresentation& from) -> std::optional<Uuid> {
        auto self = weak.lock();
        return self ? self->beginSettingsAccessoryPreview(from) : std::nullopt;
    };
    commands.isSettingsAccessoryPreviewPending = [weak](const Uuid& request, const IslandPresentation* on) {
        auto self = weak.lock();
        return self && self->isSettingsAccessoryPreviewPending(request, on);
    };
    commands.presentCommunication = [weak](const std::string& stateID) {
        if (auto self = weak.lock()) self->notificationCardReleased(stateID);
    };
}

// Marks the asking presentation, and every other one that shows popups, with one shared request,
// but only where settings are open. If the asking island shows no popups and a second one does,
// both with settings open, the first is marked without suspension and the second is also taken
// down.
std::optional<Uuid> IslandController::beginSettingsAccessoryPreview(IslandPresentation& from) {
    if (!from.settingsSection.get()) return std::nullopt;
    // Must come before the loop, which reads showsPopups to choose the islands.
    applyPopupRouting();
    const Uuid request = Uuid::random();
    for (const auto& p : presentations()) {
        if (p.get() != &from && !p->showsPopups.get()) continue;
        const bool suspend = p->showsPopups.get();
        if (!p->settingsSection.get()) continue;
        p->settingsAccessoryPreview = IslandPresentation::SettingsAccessoryPreviewContext { request, suspend, std::nullopt, true };
        // An island that shows no popups keeps its settings on screen; only its preview context
        // changes.
        if (!suspend) continue;
        // The settings step aside and the island stays down until the pointer has left it.
        p->pendingDetachedDockPaneEntry = false;
        p->pointerHoverBeganAt.reset();
        // A collapse scheduled earlier is cancelled as well as dropped, so it cannot fire in the
        // middle of the preview. The hover start and the pointer state are cleared for the same
        // reason: nothing from before should carry over.
        if (p->collapseWorkItem) p->collapseWorkItem->cancel();
        p->collapseWorkItem.reset();
        p->pointerIsActive = false;
        p->windowSelectionExpansionGate = WindowSelectionExpansionGate::waitingForExit;
        // Last, so the style is worked out from all the values reset above.
        p->syncPresentationStyle();
    }
    return request;
}

bool IslandController::isSettingsAccessoryPreviewPending(const Uuid& requestID, const IslandPresentation* on) const {
    if (!on) return false;
    const auto all = presentations();
    // The pointer is compared with the current presentations before it is used. A caller may ask
    // about one that has since been removed; that answers false without the pointer being
    // followed.
    if (std::none_of(all.begin(), all.end(), [&](const auto& p) { return p.get() == on; })) return false;
    return on->isSettingsAccessoryPreviewPending(requestID);
}

}
