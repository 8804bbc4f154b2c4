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

bool isPracticeSample(const CommunicationActivity& activity) {
    if (const auto* m = std::get_if<MessageCommunicationState>(&activity))
        return m->isPreview && m->messageGUID.starts_with(practicePrefix);
    if (const auto* n = std::get_if<AppNotificationState>(&activity))
        return n->isPreview && n->identifier.starts_with(practicePrefix);
    const auto& c = std::get<CallCommunicationState>(activity);
    return c.isPreview && c.callID.starts_with(practicePrefix);
}

}
