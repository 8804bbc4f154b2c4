#pragma once
#include <optional>

#include "Foundation/Task.hpp"
#include "Foundation/Uuid.hpp"
#include "UI/State.hpp"
#include "UI/View.hpp"
#include "UI/ViewModifiers.hpp"

namespace tarnwick {

class PasswordVault;

// The Passwords header's actions: locking an open vault.
struct PasswordsHeaderActions {
    PasswordVault* vault { nullptr };
    ui::State<bool> isArmedToErase { false };
    ui::State<std::optional<Task<void>>> disarmTask { std::nullopt };
    ui::State<bool> showsActions { false };
    Uuid menuHostID { Uuid::random() };
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
