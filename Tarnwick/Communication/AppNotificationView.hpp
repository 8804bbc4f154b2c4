#pragma once
#include <functional>
#include <optional>

#include "Tarnwick/Communication/CommunicationActivity.hpp"
#include "UI/View.hpp"

namespace tarnwick {

// A notification card: its state, how tall it may grow and what the card does to the activity.
struct AppNotificationView {
    AppNotificationState state;
    double hiddenTopInset { 0 };
    bool allowsHoverExpansion { false };
    double maximumContentHeight { 70 };
    std::function<void()> onOpen;
    std::function<void()> onDismiss;
    std::function<void()> onHold;
    std::function<void()> onRelease;
    // The card's notification, whether it is hovered and its measured content height.
    std::function<void(const AppNotificationState&, bool, std::optional<double>)> onHoverHeightChange;
    bool isHovering { false };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
