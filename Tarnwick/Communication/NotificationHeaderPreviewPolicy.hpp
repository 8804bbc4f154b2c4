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
    // The policy after the card slot holds `activity`, on an island that is `open` (expanded and showing
    // pop-ups) with its header `busy`, at `now` (seconds of system uptime). Calls and practice samples always
    // get the full card; another eligible arrival during a preview only raises the count.
    NotificationHeaderPreviewPolicy updated(const std::optional<CommunicationActivity>& activity, bool open, bool busy, double now) const;
    // Clicked in the header: a pending or showing preview becomes the full card.
    void openFullCard();
    // The island draws no full card for the slot's communication (`currentID`) while this holds.
    bool isHeaderPreviewOnly(bool showsPopups, const std::optional<std::string>& currentID) const;
    // The header draws the preview: header preview only on an expanded island, route header.
    bool isPreviewVisible(bool showsPopups, bool isExpanded, const std::optional<std::string>& currentID) const;

    bool operator==(const NotificationHeaderPreviewPolicy&) const = default;
};

// A lesson's sample card: a preview whose identifier starts with "tarnwick.practice.".
bool isPracticeSample(const CommunicationActivity& activity);

}
