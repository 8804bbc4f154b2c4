#pragma once
#include <optional>

#include "Foundation/Task.hpp"
#include "Foundation/Uuid.hpp"
#include "UI/State.hpp"
#include "UI/View.hpp"
#include "UI/ViewModifiers.hpp"

namespace tarnwick {

class PasswordVault;

// The Passwords header's trailing controls: lock, the actions menu in a popover, and the two-step removal
// of the island's copy ("Remove copy?" for 4 s after the menu arms it).
struct PasswordsHeaderActions {
    static constexpr double disarmDelay = 4;

    PasswordVault* vault { nullptr };
    ui::State<bool> isArmedToErase { false };
    ui::State<std::optional<Task<void>>> disarmTask { std::nullopt };
    ui::State<bool> showsActions { false };
    ui::State<Uuid> menuHostID { Uuid::random() };

    void armRemoveCopy() const;
    void confirmRemoveCopy() const;
    // Closes the menu and disarms: the vault locked, an import started or the header left.
    void settle() const;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
