#pragma once
#include "UI/View.hpp"

namespace tarnwick {

class PasswordVault;

// The Passwords pane on one vault: the user's, or a practice's. Until the vault's own views arrive it says
// whether the vault is stored and unlocked.
struct PasswordsPaneView {
    PasswordVault* vault { nullptr };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
