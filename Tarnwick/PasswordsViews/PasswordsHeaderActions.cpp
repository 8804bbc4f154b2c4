#include "Tarnwick/PasswordsViews/PasswordsHeaderActions.hpp"

#include "Tarnwick/Passwords/PasswordVault.hpp"
#include "Tarnwick/Island/IslandHeaderViews.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

ui::View PasswordsHeaderActions::body(const ui::Environment&) const {
    if (!vault) return ui::View();
    PasswordVault* v = vault;
    // Nothing to lock until the vault is open.
    if (!v->isUnlocked.get()) return ui::View(ui::Color::clear).frame(ui::height(0)).observe(*v);
    return IslandHeaderNavigationButton { "lock", "Lock Passwords", [v] { v->lock(); } }.observe(*v);
}

}
