#pragma once
#include <functional>
#include <optional>
#include <string>

#include "Tarnwick/SystemServices/WiFiService.hpp"
#include "UI/State.hpp"
#include "UI/View.hpp"

namespace tarnwick {

// Asks for a secured network's password in place of the list. The password lives in this view's state
// alone and is handed only to `onJoin`; the joining is the panel's.
struct WiFiPasswordPrompt {
    WiFiNetwork network;
    std::optional<std::string> error;
    std::function<void()> onCancel;
    std::function<void(const std::string&)> onJoin;
    ui::State<std::string> password {};
    ui::State<bool> fieldFocused { false };

    // Hands the password to `onJoin` unless it is empty; the field keeps it.
    void submit() const;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
