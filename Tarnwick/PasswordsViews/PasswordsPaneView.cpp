#include "Tarnwick/PasswordsViews/PasswordsPaneView.hpp"

#include "Tarnwick/Island/PlainPane.hpp"
#include "Tarnwick/Passwords/PasswordVault.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

ui::View PasswordsPaneView::body(const ui::Environment&) const {
    if (!vault) return plainPane("key.fill", "Passwords", {});
    const char* state = !vault->hasStoredVault.get() ? "No vault" : vault->isUnlocked.get() ? "Unlocked" : "Locked";
    return plainPane("key.fill", "Passwords", { state }).observe(*vault);
}

}
