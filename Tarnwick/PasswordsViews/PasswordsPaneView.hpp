#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/Date.hpp"
#include "Foundation/Task.hpp"
#include "Foundation/Url.hpp"
#include "Tarnwick/Passwords/VaultRecords.hpp"
#include "UI/State.hpp"
#include "UI/Style.hpp"
#include "UI/View.hpp"
#include "UI/ViewModifiers.hpp"

namespace tarnwick {

class PasswordVault;
class OwnerPasswordSheet;
class PasswordWebsiteIconCache;

// The Passwords pane on one vault (the user's, or a lesson's practice vault): importing, locked, empty, the
// item list or no matches, with the search bar over an unlocked vault that holds items. It asks for the
// unlock by itself when it appears, and shows the owner's password sheet while the vault asks.
struct PasswordsPaneView {
    // While the pane is shown: its pending automatic unlock.
    struct Appearance {
        bool shown { true };
        std::optional<Task<void>> pause {};
    };
    enum class Content { importing, locked, empty, list, noMatches };
    static constexpr double expansionDuration = 0.34;
    static constexpr double unlockPause = 0.34;
    static constexpr double copyFeedbackDuration = 1.4;

    PasswordVault* vault { nullptr };
    // The sheet the shared vault asks in; none for a practice vault and in tests that script the prompt.
    OwnerPasswordSheet* ownerSheet { nullptr };
    // The shared cache unless a test hands its own.
    PasswordWebsiteIconCache* iconCache { nullptr };
    ui::State<std::string> search {};
    ui::State<std::optional<std::string>> expandedID { std::nullopt };
    ui::State<std::optional<std::string>> revealedID { std::nullopt };
    ui::State<std::optional<std::string>> copiedKey { std::nullopt };
    ui::State<std::optional<Task<void>>> copyFeedbackTask { std::nullopt };
    ui::State<Date> now { Date::now() };
    ui::State<bool> searchFocused { false };
    ui::State<std::shared_ptr<Appearance>> appearance { nullptr };

    static Content content(const PasswordVault& vault, std::string_view search);
    static std::string searchPrompt(std::size_t itemCount);

    // Operations of the pane.
    static void openPasswordsApp();
    void clearSearch() const;
    void focusSearch() const;
    void startUnlock() const;
    void toggleExpansion(const VaultItem& item, bool isExpanded) const;
    void unlockOnAppear(bool reduceMotion) const;
    void resetForLockedVault() const;
    void resetOnDisappear() const;

    // Operations of one row.
    void toggleReveal(const VaultItem& item) const;
    void copyValue(const std::string& value, bool concealed, const std::string& key) const;
    void openWebsite(const Url& url) const;
    static std::string kindLabel(VaultItem::Kind kind);
    static std::string kindSymbol(VaultItem::Kind kind);
    // Degrees: from the lower-cased host (else title) by 32-bit FNV-1a; 61 for an empty text.
    static double iconHue(const VaultItem& item);
    static ui::Color iconTint(const VaultItem& item);
    static std::string collapsedSubtitle(const VaultItem& item);
    static std::string expandedSubtitle(const VaultItem& item);
    // The website the Website field shows and opens: the first with a host, only when it is http or https.
    static std::optional<Url> websiteToOpen(const VaultItem& item);
    ui::View rowLabel(const VaultItem& item, bool isExpanded, const ui::Environment& env) const;
    ui::View detailFields(const VaultItem& item, Date now, const ui::Environment& env) const;
    ui::View kindTile(const VaultItem& item, bool isExpanded, const ui::Environment& env) const;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

private:
    ui::View paneContent(const ui::Environment& env) const;
    ui::View searchBar(const ui::Environment& env) const;
    ui::View lockedState(const ui::Environment& env) const;
    ui::View emptyState(const ui::Environment& env) const;
    ui::View itemList(const std::vector<VaultItem>& items, const ui::Environment& env) const;
    ui::View itemRow(const VaultItem& item, bool isLast, Date now, const ui::Environment& env) const;
    ui::View fieldRow(const std::string& label, ui::View content, const ui::Environment& env) const;
};

}
