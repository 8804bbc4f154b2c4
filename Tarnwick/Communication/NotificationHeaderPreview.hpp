#pragma once
#include <functional>
#include <string>

#include "Tarnwick/Communication/CommunicationActivity.hpp"
#include "UI/State.hpp"
#include "UI/View.hpp"
#include "UI/ViewModifiers.hpp"

namespace tarnwick {

class AppIconCache;

// A communication limited to the header: its title and text on one line. A click opens the full card.
struct NotificationHeaderPreview {
    AppIconCache* iconCache { nullptr };
    ui::State<bool> isHovering { false };
    CommunicationActivity activity;
    std::function<void()> onOpen;
    std::function<void(bool)> onHovering;  // named so, as onHover is a modifier

    // The line shown: a notification's title and text; a message or call by its kind.
    std::string title() const;
    std::string detail() const;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
