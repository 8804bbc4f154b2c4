#include "Tarnwick/Communication/NotificationHeaderPreviewPolicy.hpp"

#include <algorithm>

namespace tarnwick {

namespace {
constexpr std::string_view practicePrefix = "tarnwick.practice.";
}

void NotificationHeaderPreviewPolicy::expire() {
    route = Route::expired;
    deadline.reset();
    isHovered = false;
    remainingLifetime = 0;
}

void NotificationHeaderPreviewPolicy::setHovered(bool hovered, double now) {
    if (route != Route::header) return;
    if (deadline && now >= *deadline) {
        expire();
        return;
    }
    if (hovered == isHovered) return;
    if (hovered) {
        if (deadline) remainingLifetime = std::clamp(*deadline - now, 0.0, lifetime);
        deadline.reset();
    } else {
        deadline = now + remainingLifetime;
    }
    isHovered = hovered;
}

NotificationHeaderPreviewPolicy NotificationHeaderPreviewPolicy::updated(const std::optional<CommunicationActivity>& activity, bool open,
                                                                         bool busy, double now) const {
    if (!activity) return {};
    NotificationHeaderPreviewPolicy p = *this;
    if (p.route == Route::header && p.deadline && now >= *p.deadline) p.expire();
    const bool eligible = !std::holds_alternative<CallCommunicationState>(*activity) && !isPracticeSample(*activity);
    const std::string id = communicationActivityID(*activity);
    const auto toFullCard = [&p] {
        p.route = Route::fullCard;
        p.additionalArrivalCount = 0;
        p.deadline.reset();
        p.isHovered = false;
    };
    if (p.deliveryID == id) {
        if (!eligible) {
            toFullCard();
            return p;
        }
    } else {
        p.deliveryID = id;
        if (!eligible) {
            toFullCard();
            p.remainingLifetime = lifetime;
            return p;
        }
        if (p.route == Route::header || p.route == Route::deferredHeader) {
            p.additionalArrivalCount += 1;
        } else {
            p.additionalArrivalCount = 0;
            p.remainingLifetime = lifetime;
            p.deadline.reset();
            p.isHovered = false;
            p.route = open ? Route::deferredHeader : Route::fullCard;
        }
    }
    if (!open && (p.route == Route::deferredHeader || p.route == Route::header)) {
        p.route = Route::fullCard;
        p.deadline.reset();
        p.isHovered = false;
    } else if (busy && p.route == Route::header) {
        if (p.deadline) p.remainingLifetime = std::clamp(*p.deadline - now, 0.0, lifetime);
        p.deadline.reset();
        p.isHovered = false;
        p.route = Route::deferredHeader;
    } else if (!busy && p.route == Route::deferredHeader) {
        p.route = Route::header;
        p.deadline = now + p.remainingLifetime;
    }
    return p;
}

void NotificationHeaderPreviewPolicy::openFullCard() {
    if (route != Route::deferredHeader && route != Route::header) return;
    route = Route::fullCard;
    deadline.reset();
    isHovered = false;
}

bool NotificationHeaderPreviewPolicy::isHeaderPreviewOnly(bool showsPopups, const std::optional<std::string>& currentID) const {
    if (!showsPopups || currentID != deliveryID) return false;
    return route == Route::deferredHeader || route == Route::header || route == Route::expired;
}

bool NotificationHeaderPreviewPolicy::isPreviewVisible(bool showsPopups, bool isExpanded, const std::optional<std::string>& currentID) const {
    return isHeaderPreviewOnly(showsPopups, currentID) && isExpanded && route == Route::header;
}

bool isPracticeSample(const CommunicationActivity& activity) {
    if (const auto* m = std::get_if<MessageCommunicationState>(&activity))
        return m->isPreview && m->messageGUID.starts_with(practicePrefix);
    if (const auto* n = std::get_if<AppNotificationState>(&activity))
        return n->isPreview && n->identifier.starts_with(practicePrefix);
    const auto& c = std::get<CallCommunicationState>(activity);
    return c.isPreview && c.callID.starts_with(practicePrefix);
}

}
