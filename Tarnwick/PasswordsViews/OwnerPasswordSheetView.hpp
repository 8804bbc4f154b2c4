#pragma once
#include <string>

#include "UI/State.hpp"
#include "UI/View.hpp"
#include "UI/ViewModifiers.hpp"

namespace tarnwick {

class OwnerPasswordSheet;

// The sheet that asks for the login password: the reason, a secure field, Cancel and OK. What is typed stays
// in this view's state until OK hands it on, and is wiped then.
struct OwnerPasswordSheetView {
    OwnerPasswordSheet* owner { nullptr };
    ui::State<std::string> password {};
    ui::State<bool> fieldFocused { false };

    static std::string reasonText(const std::string& reason);
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
