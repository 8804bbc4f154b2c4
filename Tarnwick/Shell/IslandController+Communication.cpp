// The controller's side of the communication card: the announcement flags, holding and re-arming its
// dismissal, the header's menus and presses, and which panel may take typing.
#include <algorithm>

#include "Platform/Events.hpp"
#include "Platform/Menus.hpp"
#include "Platform/Panels.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Communication/NativeNotificationBannerSuppressor.hpp"
#include "Tarnwick/Glances/RemindersGlanceService.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Shell/IslandController.hpp"
#include "Tarnwick/Shell/IslandLayout.hpp"
#include "Tarnwick/Island/IslandPanel.hpp"

namespace tarnwick {

namespace {

using Route = NotificationHeaderPreviewPolicy::Route;

using platform::services;

bool isMessage(const std::optional<CommunicationActivity>& activity) {
    return activity && std::holds_alternative<MessageCommunicationState>(*activity);
}

std::vector<std::shared_ptr<IslandPresentation>> popupIslands(
    const std::vector<std::shared_ptr<IslandPresentation>>& islands) {
    std::vector<std::shared_ptr<IslandPresentation>> shown;
    for (const auto& p : islands)
        if (p->showsPopups.get()) shown.push_back(p);
    return shown;
}

}

void IslandController::scheduleStateSync() {
    later([](IslandController& c) {
        c.syncCommunication();
        c.updateKeyWindow();
        c.schedulePositionRefresh();
    });
}

void IslandController::updateCommunicationAnnouncement(const std::optional<CommunicationActivity>& activity) {
    IslandViewModel& model = *m_model;
    if (!activity) {
        model.usesHeaderCommunicationPreview = false;
        model.isCommunicationAnnouncementVisible = false;
        return;
    }
    const auto id = communicationIdentity(activity);
    const auto islands = popupIslands(presentations());
    const auto routeIs = [&](const IslandPresentation& p, std::initializer_list<Route> routes) {
        const auto& policy = p.headerCommunicationPolicy.get();
        return policy.deliveryID == id && std::find(routes.begin(), routes.end(), policy.route) != routes.end();
    };
    model.usesHeaderCommunicationPreview = !islands.empty() && std::all_of(islands.begin(), islands.end(), [&](const auto& p) {
        return routeIs(*p, { Route::deferredHeader, Route::header, Route::expired });
    });
    const bool wasVisible = model.isCommunicationAnnouncementVisible;
    model.isCommunicationAnnouncementVisible = std::any_of(islands.begin(), islands.end(), [&](const auto& p) {
        return routeIs(*p, { Route::header, Route::fullCard });
    });
    // Here rather than in syncCommunication alone: a communication shown as it arrives becomes visible
    // before the next sync, and before the model holds it, so the model is told once it does.
    if (wasVisible || !model.isCommunicationAnnouncementVisible) return;
    if (model.communicationActivity.get() == activity) model.markVisibleCommunicationSeen();
    else later([](IslandController& c) { c.m_model->markVisibleCommunicationSeen(); });
}

bool IslandController::islandHoldsCommunication(const IslandPresentation& p) const {
    const auto& activity = m_model->communicationActivity.get();
    if (p.isHoveringNotification(communicationIdentity(activity).value_or(""))) return true;
    return p.isShowingCommunication() && p.isExpanded() && isMessage(activity);
}

void IslandController::syncCommunication() {
    if (m_screenPanels.empty()) return;
    IslandViewModel& model = *m_model;
    const bool wasVisible = model.isCommunicationAnnouncementVisible;
    updateCommunicationAnnouncement(model.communicationActivity.get());
    if (wasVisible && !model.isCommunicationAnnouncementVisible)
        // The system's own banner of this communication is no longer covered.
        if (const auto stateID = nativeBannerStateIDToDisarm(model.communicationActivity.get(), std::nullopt))
            NativeNotificationBannerSuppressor::shared().disarm(*stateID);

    const auto all = presentations();
    const auto islands = popupIslands(all);
    const bool held = std::any_of(islands.begin(), islands.end(), [](const auto& p) {
        const auto& policy = p->headerCommunicationPolicy.get();
        return policy.isHovered || policy.route == Route::deferredHeader;
    });
    const bool busy = std::any_of(islands.begin(), islands.end(), [&](const auto& p) { return islandHoldsCommunication(*p); });
    auto& heldID = m_communication.headerHeldCommunicationID;
    if (busy || held || model.usesHeaderCommunicationPreview) {
        model.cancelCommunicationDismiss();
        heldID = communicationIdentity(model.communicationActivity.get());
        // Shown only as header previews: it ends when every preview has run out.
        if (model.usesHeaderCommunicationPreview
            && std::all_of(islands.begin(), islands.end(),
                           [](const auto& p) { return p->headerCommunicationPolicy->route == Route::expired; })) {
            heldID.reset();
            model.dismissCommunicationActivity();
        }
    } else if (heldID) {
        const auto released = std::exchange(heldID, std::nullopt);
        const auto& activity = model.communicationActivity.get();
        // An expanded message stays until the user closes it.
        if (activity && communicationIdentity(activity) == released
            && !(model.isCommunicationUserExpanded && isMessage(activity)))
            model.scheduleCommunicationDismiss();
    }
}

void IslandController::notificationCardReleased(const std::string& stateID) {
    later([stateID](IslandController& c) {
        IslandViewModel& model = *c.m_model;
        const auto& activity = model.communicationActivity.get();
        const auto* notification = activity ? std::get_if<AppNotificationState>(&*activity) : nullptr;
        if (!notification || notification->id() != stateID) return;
        if (model.usesHeaderCommunicationPreview) return;
        for (const auto& p : c.presentations()) {
            // The pointer still rests on the card.
            if (p->isHoveringNotification(stateID)) return;
            const auto& policy = p->headerCommunicationPolicy.get();
            if ((policy.deliveryID == stateID && policy.isHovered) || policy.route == Route::deferredHeader) return;
        }
        model.scheduleCommunicationDismiss();
    });
}

void IslandController::headerMenuDidBeginTracking(const std::shared_ptr<platform::Menu>& menu) {
    auto& menus = m_communication.headerTrackingMenus;
    std::shared_ptr<IslandPresentation> island;
    if (const auto parent = menu->supermenu()) {
        const auto known = menus.find(parent.get());
        if (known != menus.end()) island = known->second.lock();
    }
    if (!island) {
        const Point pointer = services().events->mouseLocation();
        for (const auto& sp : m_screenPanels)
            if (sp.panel->window().frame().contains(pointer)) {
                island = sp.presentation;
                break;
            }
    }
    if (!island) return;
    menus[menu.get()] = island;
    if (island->headerMenuIsTracking) return;
    island->headerMenuIsTracking = true;
    island->updateHeaderCommunicationPolicy(m_model->communicationActivity.get(), true);
}

void IslandController::headerMenuDidEndTracking(const std::shared_ptr<platform::Menu>& menu) {
    auto& menus = m_communication.headerTrackingMenus;
    const auto entry = menus.find(menu.get());
    if (entry == menus.end()) return;
    const auto island = entry->second.lock();
    menus.erase(entry);
    if (!island) return;
    // A submenu or its parent still tracks: the header stays frozen.
    if (std::any_of(menus.begin(), menus.end(), [&](const auto& other) { return other.second.lock() == island; }))
        return;
    if (!island->headerMenuIsTracking) return;
    island->headerMenuIsTracking = false;
    island->updateHeaderCommunicationPolicy(m_model->communicationActivity.get(), true);
}

void IslandController::beginHeaderPress(const platform::Event& event) {
    auto& presses = m_monitors.headerPresses;
    // A button pressed again before its release ends the earlier press first.
    if (const auto earlier = presses.find(event.buttonNumber); earlier != presses.end()) {
        const auto island = earlier->second.lock();
        presses.erase(earlier);
        if (island) island->setHeaderPressActive(false);
    }
    const auto window = event.window.lock();
    const ScreenPanel* sp = screenPanelOf(window);
    if (!sp) return;
    IslandPresentation& p = *sp->presentation;
    if (!p.isExpanded() || p.isShowingCommunication()) return;
    const Point point = islandPoint(window->convertPointToScreen(event.locationInWindow), p);
    const Rect island = islandRect(p);
    const NotchGeometry& geometry = p.geometry.get();
    const double height = geometry.notchRect.height() / geometry.expandedScale + 12;
    const Rect band { island.minX(), island.maxY() - height, island.width(), height };
    if (!band.contains(point)) return;
    presses[event.buttonNumber] = sp->presentation;
    p.setHeaderPressActive(true);
}

void IslandController::updateKeyWindow() {
    const auto& activity = m_model->communicationActivity.get();
    const bool composing = m_model->remindersGlance->isComposing.get();
    // A message that can be answered: the reply field takes typing, but an arriving message never takes
    // the keyboard from the application the user types in.
    const auto answersMessage = [&](const IslandPresentation& p) {
        if (p.showsPopups.get() && activity && !p.isHeaderPreviewOnly())
            if (const auto* message = std::get_if<MessageCommunicationState>(&*activity))
                if (message->isPreview || !message->chatGUID.empty()) return true;
        return false;
    };
    // A pane or popover the user opened that takes typing.
    const auto opensTypingPane = [&](const IslandPresentation& p) {
        if (composing) return true;
        if (p.editingHomeActionTileID.get()) return true;
        // The action dock's tile editor is the same action picker as the home tiles'.
        if (p.editingActionDockTileID.get()) return true;
        // The Wi-Fi panel can ask for a network password; Bluetooth for a pairing code.
        if (p.activeCrownSlot.get() == EarSlot::wifi || p.activeCrownSlot.get() == EarSlot::bluetooth) return true;
        if (p.isWeatherSettingsPopoverOpen.get()) return true;
        if (p.settingsSection.get()) return true;
        if (p.isPageEditorOpen.get()) return true;
        if (p.isFilesOpen.get() && p.isExpanded() && !p.isShowingCommunication()) return true;
        return p.isPasswordsOpen.get() && p.isExpanded();
    };
    std::vector<platform::Panel*> opened;
    for (const auto& sp : m_screenPanels) {
        const bool typing = opensTypingPane(*sp.presentation);
        const bool allows = typing || answersMessage(*sp.presentation);
        platform::Panel& window = sp.panel->window();
        if (!allows && window.isKeyWindow()) {
            window.resignFirstResponder();
            for (const auto& other : services().panels->windows())
                if (other.get() != &window && other->isVisible() && other->canBecomeKeyWindow()) {
                    other->makeKeyWindow();
                    break;
                }
        }
        sp.panel->setAllowsKey(allows);
        // Opened by any route (a click, a dock, a command, a key), the pane gets the keys at once, as after a
        // click in it; a popover of the panel that already took them keeps them.
        const bool shown = typing && sp.presentation->isExpanded() && window.isVisible();
        const bool wasShown = sp.panel->opensTypingPane();
        sp.panel->setOpensTypingPane(shown);
        if (shown && !wasShown && !window.isKeyWindow()) {
            // A popover it shows already (the deletion question opened with its editor) takes them in its place.
            platform::Panel* taker = &window;
            for (const auto& child : window.childWindows())
                if (child->isVisible() && child->canBecomeKeyWindow()) taker = child.get();
            if (!taker->isKeyWindow()) opened.push_back(taker);
        }
    }
    if (opened.empty()) return;
    // In mirror mode every island opens the pane: the one under the pointer takes the keys.
    const Point pointer = services().events->mouseLocation();
    const auto under = std::find_if(opened.begin(), opened.end(), [&](platform::Panel* w) {
        const auto parent = w->parentWindow();
        return (parent ? parent->frame() : w->frame()).contains(pointer);
    });
    platform::Panel* taker = under != opened.end() ? *under : opened.front();
    const auto parent = taker->parentWindow();
    if (IslandPanel* island = IslandPanel::of(parent ? *parent : *taker)) island->setKeyboardUntouched(true);
    taker->makeKeyWindow();
}

}
