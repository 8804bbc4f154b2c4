/*
 * Keeps the preview policy and the notification hover as published state, so changing either
 * reaches observers through the owner. The interaction flags beside them are plain inputs: setting
 * one redraws nothing, and the policy has to be updated afterwards for it to take effect.
 */
#pragma once
#include <optional>
#include <string>

#include "Foundation/Published.hpp"
#include "Foundation/RunLoop.hpp"
#include "Tarnwick/Communication/NotificationHeaderPreviewPolicy.hpp"
#include "Tarnwick/Presentation/IslandPresentationArea.hpp"

namespace tarnwick {

// The notification card under the pointer.
struct NotificationBannerHoverState {
    std::string id;
    std::string title;
    std::string body;
    // Takes part in the comparison below, so the same card at height 80 and then at 120 counts as
    // two different states.
    std::optional<double> expandedContentHeight;
    bool operator==(const NotificationBannerHoverState&) const = default;
};

// The header preview of an arriving communication, and what keeps the header busy.
struct IslandPresentationHeader : IslandPresentationArea {
    explicit IslandPresentationHeader(ObservableObject* owner) : IslandPresentationArea(owner) {}

    Published<NotificationHeaderPreviewPolicy> headerCommunicationPolicy { m_owner, {} };
    std::optional<WorkItem> headerCommunicationExpiration;
    bool headerInteractionIsActive { false };
    bool settingsHeaderPopoverIsPresented { false };
    bool headerMenuIsTracking { false };
    bool headerPressIsActive { false };
    bool headerPressKeepsPreviewVisible { false };
    bool headerPointerIsHovering { false };
    Published<std::optional<NotificationBannerHoverState>> notificationHoverState { m_owner, std::nullopt };
};

}
