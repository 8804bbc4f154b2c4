#pragma once
#include <functional>
#include <string>

#include "Tarnwick/Communication/CommunicationActivity.hpp"
#include "UI/State.hpp"
#include "UI/View.hpp"
#include "UI/ViewModifiers.hpp"

namespace tarnwick {

class AppIconCache;

// A communication limited to the header: the application's icon and a headline on one line. A click opens the
// full card; hovering pauses the preview's lifetime.
struct NotificationHeaderPreview {
    AppIconCache* iconCache { nullptr };
    ui::State<bool> isHovering { false };
    CommunicationActivity activity;
    std::function<void()> onOpen;
    std::function<void(bool)> onHovering;  // named so, as onHover is a modifier

    // A notification's title (its application's name when the title is empty), a message's sender, a call's caller.
    std::string headline() const;
    // "Read notification" and the headline, the empty one left out.
    std::string accessibilityText() const;
    // The application whose icon shows, and whether its remote icon may be looked up.
    std::string iconBundleIdentifier() const;
    bool allowsRemoteIcon() const;
    // The symbol drawn without an icon.
    std::string fallbackSymbol() const;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
