/*
 * Builds the header's trailing controls and runs the two-step removal of the stored copy. The
 * popover menu's callback arms the removal, which swaps the lock and menu buttons for a confirm
 * button and starts a timed task. Confirming, the timer running out, or settling puts the normal
 * buttons back. The armed flag, the timer and the menu's open state are shared view state, which
 * is why const methods can change them.
 */
#include "Tarnwick/PasswordsViews/PasswordsHeaderActions.hpp"

#include "Tarnwick/IslandContent/IslandColors.hpp"
#include "Tarnwick/Island/IslandHeaderViews.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Passwords/PasswordVault.hpp"
#include "Tarnwick/PasswordsViews/PasswordsActionsMenu.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {

// Clears the flag when the full delay has passed. A sleep that reports false leaves it alone,
// because whoever stopped the timer has already decided what the flag should be.
Task<void> disarmPasswordsRemoval(ui::Binding<bool> armed) {
    const bool slept = co_await sleep(PasswordsHeaderActions::disarmDelay);
    if (!slept) co_return;
    armed.set(false);
}

ui::View passwordsHeaderIcon(const std::string& name, double f) {
    return islandFont(ui::Image::system(name), IslandFont { 10, ui::Weight::medium }).frame(ui::width(scaled(16, f)));
}

ui::View passwordsHeaderButton(ui::View label, std::function<void()> action) {
    return ui::Button(std::move(label), std::move(action)).environment<ui::ButtonStyleKey>(IslandHeaderButtonStyle());
}

}  // namespace

void PasswordsHeaderActions::armRemoveCopy() const {
    isArmedToErase.set(true);
    // Arming again restarts the delay. Without this cancel, a timer begun at 0 s would end at 4 s
    // an arming renewed at 3 s, which is meant to last until 7 s.
    if (disarmTask.get()) disarmTask.get()->cancel();
    disarmTask.set(disarmPasswordsRemoval(isArmedToErase.binding()));
}

void PasswordsHeaderActions::confirmRemoveCopy() const {
    if (vault) vault->removeStoredCopy();
    if (disarmTask.get()) disarmTask.get()->cancel();
    disarmTask.set(std::nullopt);
    isArmedToErase.set(false);
}

// May be called repeatedly: with the menu shut and nothing armed it just writes the same values
// again, so a lock followed by the header disappearing is fine.
void PasswordsHeaderActions::settle() const {
    showsActions.set(false);
    if (disarmTask.get()) disarmTask.get()->cancel();
    disarmTask.set(std::nullopt);
    isArmedToErase.set(false);
}

ui::View PasswordsHeaderActions::body(const ui::Environment& env) const {
    // The handlers below use the vault pointer without checking it, so a header with no vault
    // draws nothing at all.
    if (!vault) return ui::View();
    const double f = env.get<IslandLayoutScaleKey>().factor;
    PasswordVault* v = vault;
    // Shared, never copied: a copied view's states would bind to whatever view is being placed then.
    const auto self = std::make_shared<const PasswordsHeaderActions>(*this);
    ui::Views controls { ui::Spacer(0) };
    // While armed, the confirm button stands alone: the menu button is left out, and with it the
    // popover attached to it.
    if (isArmedToErase.get()) {
        const std::string tip = "Delete the island's copy of your passwords. Passwords itself is untouched.";
        controls.push_back(passwordsHeaderButton(islandFont(ui::Text("Remove copy?"), IslandFont { 12, ui::Weight::medium })
                                                     .lineLimit(1)
                                                     .foregroundStyle(islandAlertRed(env.get<ui::ColorSchemeKey>())),
                                                 [self] { self->confirmRemoveCopy(); })
                               .disabled(v->isBusy())
                               .help(tip)
                               .accessibilityLabel(tip));
    } else {
        if (v->isUnlocked.get())
            controls.push_back(passwordsHeaderButton(passwordsHeaderIcon("lock.fill", f), [v] { v->lock(); })
                                   .help("Lock")
                                   .accessibilityLabel("Lock passwords"));
        const auto shows = showsActions.binding();
        const ui::View menu = PasswordsActionsMenu { .vault = v,
                                                     .dismiss = [shows] { shows.set(false); },
                                                     .removeCopy = [self] { self->armRemoveCopy(); } };
        controls.push_back(passwordsHeaderButton(passwordsHeaderIcon("ellipsis", f), [shows] { shows.set(!shows.get()); })
                               .fixedSize()
                               .help("More password actions")
                               .accessibilityLabel("More password actions")
                               .popover(showsActions.binding(), ui::ArrowEdge::top, menu));
    }
    // Read once and captured by value, so the open and close reports to the vault carry the same
    // identifier.
    const Uuid host = menuHostID.get();
    return ui::HStack(ui::VerticalAlignment::center, scaled(5, f), controls)
        .onChange(showsActions.get(), [v, host](bool, bool open) { v->setActionMenu(open, host); })
        .onChange(v->isUnlocked.get(), [self](bool, bool unlocked) {
            // Reacts to the change to locked; unlocking leaves the menu and the armed state as
            // they are.
            if (!unlocked) self->settle();
        })
        .onChange(v->isImporting.get(), [self](bool, bool importing) {
            if (importing) self->settle();
        })
        .onDisappear([self, v, host] {
            // The closed menu is reported here directly, without relying on the change handler
            // above, which belongs to the view that is going away.
            self->settle();
            v->setActionMenu(false, host);
        })
        .observe(*v);
}

}
