#pragma once
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include "Foundation/Cancellable.hpp"
#include "Foundation/Date.hpp"
#include "Tarnwick/Communication/CommunicationActivity.hpp"
#include "UI/State.hpp"
#include "UI/View.hpp"
#include "UI/ViewModifiers.hpp"

namespace tarnwick {

class AppIconCache;

// The heights of the card's row with the body cut to two lines and with the whole body, unscaled points.
struct NotificationBannerMeasurements {
    double preview { 0 };
    double full { 0 };
    bool operator==(const NotificationBannerMeasurements&) const = default;

    // The height the hovered card grows to, none when the whole body already fits (or nothing is measured):
    // min(maximum, full rounded up) once full passes min(compactLimit, preview) by more than half a point.
    std::optional<double> expandedContentHeight(double compactLimit, double maximum) const;
};

// Published by the card's two measuring rows, one field each, combined field by field with the maximum.
struct NotificationBannerHeightKey {
    using Value = NotificationBannerMeasurements;
    static Value defaultValue() { return {}; }
    template <class Next> static void reduce(Value& value, Next next) {
        const Value n = next();
        value.preview = std::max(value.preview, n.preview);
        value.full = std::max(value.full, n.full);
    }
};

// The phone badge on the icon of a notification mirrored from the paired phone.
struct IPhoneNotificationBadge {
    double diameter { 14 };  // unscaled points
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// A notification card: icon, title, relative time and body, which may grow on hover to show the whole body.
// It decides nothing itself: it reports clicks, hovering and the height it would like.
struct AppNotificationView {
    AppNotificationState state;
    double hiddenTopInset { 0 };
    bool allowsHoverExpansion { false };
    double maximumContentHeight { 70 };
    std::function<void()> onOpen;
    std::function<void()> onDismiss;
    std::function<void()> onHold;
    std::function<void()> onRelease;
    // The card's notification, whether it is hovered and the expanded content height it wants (none: stay).
    std::function<void(const AppNotificationState&, bool, std::optional<double>)> onHoverHeightChange;
    // The pointer is over the card.
    ui::State<bool> isHovering { false };
    // Where the icons come from; none draws the lettered placeholder.
    AppIconCache* iconCache { nullptr };

    ui::State<NotificationBannerMeasurements> measurements {};
    // What the latest update hands the pointer's handlers, which may outlive the update that made them.
    struct Latest {
        AppNotificationState state;
        bool allowsHoverExpansion { false };
        double maximumContentHeight { 70 };
        std::function<void()> onHold;
        std::function<void()> onRelease;
        std::function<void(const AppNotificationState&, bool, std::optional<double>)> onHoverHeightChange;
        // The notification the pointer entered on, or that was revised under it; another one shown under
        // the pointer reports nothing until the pointer leaves.
        std::optional<std::string> hoveredID;
        // Tells the owner the hover state and, while hovered, the expanded height `measured` allows.
        void report(bool hovering, const NotificationBannerMeasurements& measured) const;
    };
    ui::State<std::shared_ptr<Latest>> latest { std::make_shared<Latest>() };
    ui::State<Date> now { Date::now() };
    ui::State<std::shared_ptr<Cancellable>> tick { std::make_shared<Cancellable>() };

    static constexpr double compactLimit = 70;
    static constexpr double iconSize = 34;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    // The icon of `state` at `size` unscaled points: photo with its application badge, the application's
    // icon, or the lettered placeholder, with the phone badge for a mirrored notification.
    static ui::View icon(const AppNotificationState& state, double size, AppIconCache* cache, const ui::Environment& env);
    // The earlier of the ingestion and delivery dates, against `now`.
    static std::string timestamp(const AppNotificationState& state, Date now);
};

}
