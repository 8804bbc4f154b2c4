#pragma once
#include <optional>
#include <string>
#include <vector>

#include "Foundation/PlistValue.hpp"
#include "Foundation/Published.hpp"

namespace tarnwick {

class PasswordVault : public ObservableObject {
public:
    static constexpr const char* missingImportTokenMessage = "Passwords started an export but sent no import token.";

    // A lesson's sample login.
    struct PracticeItem {
        std::string title;
        std::string username;
        std::string password;
        bool operator==(const PracticeItem&) const = default;
    };

    PasswordVault() = default;
    // A practice vault holding sample logins only.
    explicit PasswordVault(std::vector<PracticeItem> practiceItems) : m_practiceItems(std::move(practiceItems)) {}

    static PasswordVault& shared();
    // True while a vault interaction must keep the Passwords pane open.
    Published<bool> keepsActionsOpen { this, false };
    Published<bool> hasStoredVault { this, false };
    Published<bool> isUnlocked { this, false };
    Published<int> practiceOpenedCount { this, 0 };
    Published<int> practiceCopyCount { this, 0 };
    bool isPracticeVault() const { return !m_practiceItems.empty(); }
    // Locks the vault and forgets its items.
    void lock() {
        if (isUnlocked.get()) isUnlocked = false;
    }
    // True while the vault's unlock prompt is on screen.
    Published<bool> isAuthenticating { this, false };

    // Takes in the credentials another password manager exported to the vault, named by `token`; without a
    // token the vault says so. The import itself joins with the vault; until then a request is only counted.
    void importCredentials(const std::optional<PlistValue>& token);
    // What the vault last said about an import, for the island to show.
    Published<std::optional<std::string>> importMessage { this, std::nullopt };
    int importRequestCount() const { return m_importRequests; }

private:
    std::vector<PracticeItem> m_practiceItems;
    int m_importRequests { 0 };
};

}
