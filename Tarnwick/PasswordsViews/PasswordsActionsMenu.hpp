/*
 * Declares a panel that shows one page at a time, chosen by a single stored page value that also
 * sets its width. The vault and both callbacks are handed in by the header that builds it, so the
 * panel needs no knowledge of its host.
 */
#pragma once
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "Tarnwick/Passwords/VaultImportMatching.hpp"
#include "UI/State.hpp"
#include "UI/View.hpp"
#include "UI/ViewModifiers.hpp"

namespace tarnwick {

class PasswordVault;

// The paged panel of the Passwords header's "More password actions": importing an export, refreshing,
// cleaning up older copies and removing the island's copy.
struct PasswordsActionsMenu {
    enum class Page { actions, refresh, cleanup, replace, choose };

    PasswordVault* vault { nullptr };
    std::function<void()> dismiss;
    // The header passes its arming step here, so this choice deletes nothing by itself; it brings
    // up the header's confirm button.
    std::function<void()> removeCopy;
    ui::State<Page> page { Page::actions };
    ui::State<std::set<std::string>> selectedIDs {};
    ui::State<std::optional<std::string>> reviewError { std::nullopt };

    static constexpr const char* cleanUpFallbackError = "Couldn’t clean up passwords. Try again.";
    static double width(Page page) { return page == Page::actions ? 246 : 320; }
    // Each row adds 44 until the cap: 3 older copies give 132, while 5 would need 220 and are held
    // at 200.
    static double listHeight(std::size_t olderCopies) { return std::min(44.0 * double(olderCopies), 200.0); }
    // "Last refreshed"'s value.
    static std::string refreshedText(const PasswordVault& vault);

    void show(Page next) const;
    void runCleanUp(VaultImportCleanupAction action) const;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

private:
    ui::View actionsPage(const ui::Environment& env) const;
    ui::View refreshPage(const ui::Environment& env) const;
    ui::View cleanupPage(const ui::Environment& env) const;
    ui::View replacePage(const ui::Environment& env) const;
    ui::View choosePage(const ui::Environment& env) const;
    ui::View backButton(const std::string& title, Page to, const ui::Environment& env) const;
    ui::View errorText(const ui::Environment& env) const;
};

}
