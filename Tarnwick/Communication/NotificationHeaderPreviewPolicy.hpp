#pragma once
#include <optional>
#include <string>

#include "Tarnwick/Communication/CommunicationActivity.hpp"

namespace tarnwick {

// How one island presents the current message or notification while it is open: a short preview in the
// header, waiting for a busy header, used up, or the full card.
struct NotificationHeaderPreviewPolicy {
    enum class Route { none, deferredHeader, header, expired, fullCard };
    static constexpr double lifetime = 4;

    // The card identity it follows (communicationActivityID).
    std::optional<std::string> deliveryID;
    Route route { Route::none };
    int additionalArrivalCount { 0 };
    // Seconds of system uptime; set only while a header preview counts down.
    std::optional<double> deadline;
    bool isHovered { false };
    double remainingLifetime { lifetime };

    // Pauses (hovered) or resumes the countdown of a header preview; a passed deadline expires it.
    void setHovered(bool hovered, double now);
    // The used-up preview: shown nowhere, nothing left to count.
    void expire();

    bool operator==(const NotificationHeaderPreviewPolicy&) const = default;
};

// A lesson's sample card: a preview whose identifier starts with "tarnwick.practice.".
bool isPracticeSample(const CommunicationActivity& activity);

}
