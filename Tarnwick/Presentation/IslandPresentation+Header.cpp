/*
 * Decides whether a communication activity shows as a short preview in the expanded header or as a
 * full card, and times that preview. updateHeaderCommunicationPolicy moves the stored policy
 * between a waiting route, the visible header route and the full card; a timer or a late update
 * expires it. The hover and press setters feed into the same policy. After a change the policy is
 * stored before its timer is rescheduled, because the scheduling reads it. The remaining methods
 * track the hovered notification and reactivate the island once a card that covered the files pane
 * is gone.
 */
#include <algorithm>

#include "Foundation/RunLoop.hpp"
#include "Tarnwick/Passwords/PasswordVault.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"

namespace tarnwick {

namespace {

using Route = NotificationHeaderPreviewPolicy::Route;

// Calls and practice samples go straight to the full card.
bool mayUseHeader(const CommunicationActivity& activity) {
    return !std::holds_alternative<CallCommunicationState>(activity) && !isPracticeSample(activity);
}

// Text is compared too, so a notification whose text changes under the same id does not keep the
// old hover and its height.
bool matches(const NotificationBannerHoverState& hover, const AppNotificationState& n) {
    return hover.id == n.id() && hover.title == n.title && hover.body == n.body;
}

}

bool IslandPresentation::headerAllowsCommunicationPreview() const {
    if (headerInteractionIsActive || headerMenuIsTracking || settingsHeaderPopoverIsPresented) return false;
    // A press that began on a visible preview does not block it, so the preview is not withdrawn
    // in mid-press.
    if (headerPressIsActive && !headerPressKeepsPreviewVisible) return false;
    if (crownEditorLane.get() || isEditingPages.get() || isPageEditorOpen.get() || isEditingGlanceLayout.get()
        || isArrangingSections.get() || isEditingHomeActions.get() || isEditingQuickActions.get()
        || isWeatherSettingsPopoverOpen.get())
        return false;
    if (isPasswordsOpen.get() && vaultInUse().keepsActionsOpen.get()) return false;
    const auto& files = *filesSession;
    if (files.isFilterEditing.get() || files.showsSources.get() || files.showsMore.get() || files.isArrangingTray.get())
        return false;
    return !isShowingSetupStep() && !isShowingLearningLibrary();
}

void IslandPresentation::updateHeaderCommunicationPolicy(const std::optional<CommunicationActivity>& activity,
                                                         bool notify) {
    const bool popupsVisible = isExpanded() && showsPopups.get();
    const bool allows = headerAllowsCommunicationPreview();
    const double now = Clock::uptime();
    // Without an activity this default policy replaces the stored one.
    NotificationHeaderPreviewPolicy policy;
    if (activity) {
        const bool eligible = mayUseHeader(*activity);
        const std::string id = communicationActivityID(*activity);
        policy = headerCommunicationPolicy.get();
        // An overdue preview expires here even if the timer has not run yet, before the steps
        // below could put it back to waiting.
        if (policy.route == Route::header && policy.deadline && now >= *policy.deadline) policy.expire();
        bool fit = true;
        if (policy.deliveryID == id) {
            if (!eligible) {
                policy.route = Route::fullCard;
                policy.additionalArrivalCount = 0;
                policy.deadline.reset();
                policy.isHovered = false;
                fit = false;
            }
        } else {
            policy.deliveryID = id;
            if (!eligible) {
                policy = { id, Route::fullCard, 0, std::nullopt, false, NotificationHeaderPreviewPolicy::lifetime };
                fit = false;
            } else if (policy.route == Route::header || policy.route == Route::deferredHeader) {
                // A new delivery while another is shown or waiting takes over its route and
                // deadline and raises the count, so the visible time is not extended.
                policy.additionalArrivalCount += 1;
            } else {
                // An expanded island that shows popups starts with the waiting route; the step
                // below turns it into the header route in the same call if the header allows it.
                policy = { id, popupsVisible ? Route::deferredHeader : Route::fullCard, 0, std::nullopt, false,
                           NotificationHeaderPreviewPolicy::lifetime };
            }
        }
        if (fit) {
            const bool inHeader = policy.route == Route::deferredHeader || policy.route == Route::header;
            if (!popupsVisible && inHeader) {
                policy.route = Route::fullCard;
                policy.deadline.reset();
                policy.isHovered = false;
            } else if (allows && policy.route == Route::deferredHeader) {
                policy.route = Route::header;
                policy.deadline = now + policy.remainingLifetime;
            } else if (!allows && policy.route == Route::header) {
                // The time left is saved for the next showing: with a deadline of 105, leaving the
                // header at 102 saves 3, and a return at 110 sets the deadline to 113.
                if (policy.deadline)
                    policy.remainingLifetime =
                        std::clamp(*policy.deadline - now, 0.0, NotificationHeaderPreviewPolicy::lifetime);
                policy.deadline.reset();
                policy.isHovered = false;
                policy.route = Route::deferredHeader;
            }
        }
    }
    // An unchanged policy ends here, so repeated calls neither restart the timer nor request
    // another sync.
    if (policy == headerCommunicationPolicy.get()) return;
    headerCommunicationPolicy = policy;
    scheduleHeaderCommunicationExpiration();
    if (notify) requestStateSync();
}

void IslandPresentation::scheduleHeaderCommunicationExpiration() {
    headerCommunicationExpiration.reset();
    const auto& policy = headerCommunicationPolicy.get();
    if (!policy.deadline) return;
    const double delay = std::max(0.0, *policy.deadline - Clock::uptime());
    // The delivery ID goes along so that a callback for an earlier delivery can be told apart and
    // ignored.
    headerCommunicationExpiration = MainQueue::shared().after(
        delay, weakly([id = policy.deliveryID](IslandPresentation& p) { p.headerCommunicationExpired(id); }));
}

void IslandPresentation::headerCommunicationExpired(const std::optional<std::string>& id) {
    auto policy = headerCommunicationPolicy.get();
    // Checks again, since the preview may have been replaced, withdrawn, paused or given a later
    // deadline after the timer was set.
    if (policy.deliveryID != id || policy.route != Route::header || !policy.deadline
        || Clock::uptime() < *policy.deadline)
        return;
    policy.expire();
    headerCommunicationPolicy = policy;
    if (headerCommunicationExpiration) headerCommunicationExpiration->detach();
    headerCommunicationExpiration.reset();
    requestStateSync();
}

// Expired counts as preview only, so an activity whose preview has run out does not turn into a
// full card.
bool IslandPresentation::isHeaderPreviewOnly() const {
    if (!showsPopups.get()) return false;
    const auto& policy = headerCommunicationPolicy.get();
    const auto& activity = m_model.communicationActivity.get();
    const std::optional<std::string> current = activity ? std::optional(communicationActivityID(*activity)) : std::nullopt;
    if (current != policy.deliveryID) return false;
    return policy.route == Route::deferredHeader || policy.route == Route::header || policy.route == Route::expired;
}

std::optional<CommunicationActivity> IslandPresentation::headerPreviewCommunication() const {
    if (isHeaderPreviewOnly() && isExpanded() && headerCommunicationPolicy->route == Route::header)
        return m_model.communicationActivity.get();
    return std::nullopt;
}

void IslandPresentation::setHeaderPointerHovering(bool hovering) {
    // Stored even without a preview, because releasing a press replays it through this method.
    headerPointerIsHovering = hovering;
    if (!isHeaderPreviewOnly()) return;
    auto policy = headerCommunicationPolicy.get();
    // A press that keeps the preview visible counts as hovering.
    policy.setHovered(hovering || headerPressKeepsPreviewVisible, Clock::uptime());
    if (policy == headerCommunicationPolicy.get()) return;
    headerCommunicationPolicy = policy;
    scheduleHeaderCommunicationExpiration();
    requestStateSync();
}

void IslandPresentation::setHeaderPressActive(bool isActive) {
    if (headerPressIsActive == isActive) return;
    const bool keptVisible = headerPressKeepsPreviewVisible;
    if (!isActive) {
        // Both flags fall first: setHeaderPointerHovering would otherwise still treat the ended
        // press as hovering.
        headerPressIsActive = false;
        headerPressKeepsPreviewVisible = false;
        if (keptVisible) setHeaderPointerHovering(headerPointerIsHovering);
        else updatePolicy();
        return;
    }
    // Decided once at the start of the press and kept until release.
    headerPressKeepsPreviewVisible = headerPreviewCommunication().has_value();
    headerPressIsActive = true;
    if (keptVisible || headerPressKeepsPreviewVisible) setHeaderPointerHovering(headerPointerIsHovering);
    else updatePolicy();
}

void IslandPresentation::expandCommunicationFromHeader() {
    if (!headerPreviewCommunication()) return;
    auto policy = headerCommunicationPolicy.get();
    if (policy.route == Route::deferredHeader || policy.route == Route::header) {
        policy.route = Route::fullCard;
        policy.deadline.reset();
        policy.isHovered = false;
    }
    // Stored before presentCommunicationCard runs, which asks isShowingCommunication; that is
    // false as long as the route is a header one.
    headerCommunicationPolicy = policy;
    scheduleHeaderCommunicationExpiration();
    expandCommunicationInModel();
    presentCommunicationCard();
    requestStateSync();
}

bool IslandPresentation::isHoveringNotification(const std::string& id) const {
    if (!isShowingCommunication()) return false;
    const auto& activity = m_model.communicationActivity.get();
    const auto* n = activity ? std::get_if<AppNotificationState>(&*activity) : nullptr;
    const auto& hover = notificationHoverState.get();
    return n && communicationActivityID(*activity) == id && hover && matches(*hover, *n);
}

void IslandPresentation::presentCommunicationCard() {
    if (!isFilesOpen.get()) {
        filesWasCoveredByCommunication = false;
        return;
    }
    if (isShowingCommunication()) {
        filesWasCoveredByCommunication = true;
        syncPresentationStyle();
        return;
    }
    // An activity that remains as a header preview keeps the flag set, so the island is
    // reactivated only when the activity is gone.
    if (m_model.communicationActivity.get() || !filesWasCoveredByCommunication) return;
    filesWasCoveredByCommunication = false;
    const bool suspended = isSuspendedByAccessoryPreview();
    clearSettingsAccessoryPreview();
    windowSelectionExpansionGate = WindowSelectionExpansionGate::ready;
    activatePointer();
    if (suspended) syncPresentationStyle();
    updatePointerHover(false);
}

void IslandPresentation::setWeatherSettingsPopoverOpen(bool open) { isWeatherSettingsPopoverOpen = open; }

void IslandPresentation::setEditingQuickActions(bool editing) { isEditingQuickActions = editing; }

void IslandPresentation::updateNotificationHover(const AppNotificationState& notification, bool hovering,
                                                 std::optional<double> height) {
    const auto& current = notificationHoverState.get();
    if (!hovering) {
        // A late exit from an earlier notification must not clear the hover of the one now stored.
        if (current && matches(*current, notification)) notificationHoverState = std::nullopt;
        return;
    }
    if (!isShowingCommunication()) return;
    const auto& activity = m_model.communicationActivity.get();
    const auto* shown = activity ? std::get_if<AppNotificationState>(&*activity) : nullptr;
    // Entering counts only for the notification now on the card, with the same text.
    if (!shown || shown->id() != notification.id()
        || shown->title != notification.title || shown->body != notification.body)
        return;
    NotificationBannerHoverState next { notification.id(), notification.title,
                                        notification.body, height };
    if (current != next) notificationHoverState = next;
}

std::optional<double> IslandPresentation::hoveredNotificationContentHeight() const {
    if (!isShowingCommunication()) return std::nullopt;
    const auto& activity = m_model.communicationActivity.get();
    const auto* n = activity ? std::get_if<AppNotificationState>(&*activity) : nullptr;
    const auto& hover = notificationHoverState.get();
    // A hover left from other content gives no height, so islandSize does not use a stale
    // measurement.
    if (!n || !hover || !matches(*hover, *n)) return std::nullopt;
    return hover->expandedContentHeight;
}

}
