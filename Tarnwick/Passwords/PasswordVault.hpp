#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Foundation/BootClockTimer.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/PlistValue.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/Uuid.hpp"
#include "Tarnwick/Passwords/OwnerPasswordPrompt.hpp"
#include "Tarnwick/Passwords/VaultImportMatching.hpp"
#include "Tarnwick/Passwords/VaultRecords.hpp"

namespace tarnwick {

namespace platform {
class CredentialImport;
namespace exported {
struct Item;
struct Data;
}
}
class VaultSealKey;
class VaultStorage;
struct VaultPasswords;
class PasswordsLogFile;

// One exported entry as a vault item, and a whole export in account and item order.
VaultItem vaultItemFromExport(const platform::exported::Item& item, const std::string& exporterIdentifier,
                              const Bytes& accountID);
std::vector<VaultItem> vaultItemsFromExport(const platform::exported::Data& data);

class PasswordVault : public ObservableObject {
public:
    static constexpr const char* missingImportTokenMessage = "Passwords started an export but sent no import token.";
    static constexpr const char* unlockReason = "show your passwords in the island";
    static constexpr const char* earlierPasswordMessage =
        "Tarnwick's passwords were locked with your earlier login password. Enter it to keep them.";
    static constexpr const char* sealedWithEarlierPasswordError =
        "The island's copy was sealed with an earlier login password. Export your passwords to the island again.";
    static constexpr double idleLockInterval = 300;
    static constexpr double clipboardClearDelay = 45;
    static constexpr double summaryDuration = 5;
    static constexpr double practiceUnlockDelay = 0.45;

    // A lesson's sample login.
    struct PracticeItem {
        std::string title;
        std::string username;
        std::string password;
        bool operator==(const PracticeItem&) const = default;
    };

    PasswordVault();
    // A practice vault holding sample logins only: it never touches the keychain, the owner prompt or the
    // network.
    explicit PasswordVault(std::vector<PracticeItem> practiceItems);
    ~PasswordVault() override;

    static PasswordVault& shared();

    Published<bool> isUnlocked { this, false };
    // True while an unlock runs (the owner prompt and the load).
    Published<bool> isAuthenticating { this, false };
    Published<bool> isImporting { this, false };
    Published<bool> isSavingChanges { this, false };
    Published<bool> hasStoredVault { this, false };
    // Sorted by title.
    Published<std::vector<VaultItem>> items { this, {} };
    Published<std::optional<Date>> importedAt { this, std::nullopt };
    Published<std::optional<std::string>> exporterName { this, std::nullopt };
    Published<std::optional<VaultImportReview>> importReview { this, std::nullopt };
    Published<std::set<std::string>> duplicateItemIDs { this, {} };
    // A transient line, cleared 5 s after it is set.
    Published<std::optional<std::string>> importSummary { this, std::nullopt };
    Published<std::optional<std::string>> lastError { this, std::nullopt };
    // True while a vault interaction must keep the Passwords pane open.
    Published<bool> keepsActionsOpen { this, false };
    Published<int> practiceOpenedCount { this, 0 };
    Published<int> practiceCopyCount { this, 0 };

    bool isPracticeVault() const { return m_practiceItems.has_value(); }
    bool isBusy() const { return isAuthenticating.get() || isImporting.get() || isSavingChanges.get(); }
    bool holdsIslandOpen() const { return isAuthenticating.get() || isImporting.get() || keepsActionsOpen.get(); }
    std::vector<VaultItem> olderCopies() const;
    std::vector<VaultItem> filteredItems(std::string_view query) const;
    static std::string groupedCode(std::string_view code);

    // Asks the owner and loads the stored copy; ignored while unlocked or busy.
    void unlock();
    // Locks and forgets the shown items; a running step's late result is dropped.
    void lock();
    void noteActivity();
    void refreshStoredState();
    // The same; `done` runs once the stored state is known (not when the vault went away first).
    void refreshStoredState(std::function<void()> done);
    void copyToPasteboard(const std::string& value, bool concealed);
    void setActionMenu(bool open, const Uuid& host);
    void apply(const VaultSnapshot& snapshot);
    void showSummary(std::string text);
    // Appends a line to the vault log. Never pass a secret.
    void log(const std::string& message);

    // Takes in the credentials another password manager exported, named by `token`; without a usable token
    // the vault says so.
    void importCredentials(const std::optional<PlistValue>& token);
    // What the vault last said about an import, for the island to show.
    Published<std::optional<std::string>> importMessage { this, std::nullopt };
    int importRequestCount() const { return m_importRequests; }
    // Brings in the items of a file the owner chose (an export of another password manager).
    void importFile(const std::filesystem::path& file);

    // Removes older copies; `done` gets true when the stored snapshot was cleaned.
    void cleanUp(const Uuid& reviewID, VaultImportCleanupAction scope, std::function<void(bool)> done = {});
    void removeStoredCopy();

    // Installed by the shell (the island's sheet) and by tests.
    void setOwnerPrompt(std::shared_ptr<OwnerPasswordPrompt> prompt) { m_prompt = std::move(prompt); }
    // Called when lock runs, so website icons stop loading (not for a practice vault).
    void setCancelIconLoads(std::function<void()> cancel) { m_cancelIconLoads = std::move(cancel); }
    // Opens the passwords pane (the island controller's).
    void setOpenPasswords(std::function<void()> open) { m_openPasswords = std::move(open); }
    // Answers import tokens; none on this desktop, where exports arrive as files.
    void setCredentialImport(std::shared_ptr<platform::CredentialImport> import);
    // The storage the vault uses; the shared one unless a test hands its own.
    void setStorage(VaultStorage* storage) { m_storage = storage; }
    // The vault key held while open, for tests of its wiping.
    std::weak_ptr<VaultSealKey> sealKeyForTesting() const { return m_sealKey; }

private:
    VaultStorage& storage() const;
    void recomputeKeepsActionsOpen();
    void setSavingChanges(bool on);
    void finishUnlock(const Uuid& revision, std::string password, std::optional<std::string> earlier);
    void askOwner(OwnerPasswordPrompt::Request request, std::function<void(std::optional<std::string>)> answer);
    void verifyOwner(std::string password, std::function<void(std::optional<std::string> checked)> done);
    // Renews the revision and shows the import running; none when one already runs.
    std::optional<Uuid> beginImport();
    void storeImportedItems(const Uuid& revision, std::vector<VaultItem> items, std::string exporterName);
    void saveImport(const Uuid& revision, std::vector<VaultItem> items, std::string exporterName,
                    std::shared_ptr<const VaultPasswords> passwords);
    void importFailed(const std::string& description);

    std::optional<std::vector<VaultItem>> m_practiceItems;
    int m_importRequests { 0 };
    Uuid m_revision { Uuid::random() };
    std::set<Uuid> m_actionMenuHosts;
    BootClockTimer m_lockTimer;
    BootClockTimer m_clipboardTimer;
    BootClockTimer m_summaryTimer;
    BootClockTimer m_practiceUnlockTimer;
    std::shared_ptr<VaultSealKey> m_sealKey;
    std::shared_ptr<OwnerPasswordPrompt> m_prompt;
    std::shared_ptr<platform::CredentialImport> m_credentialImport;
    std::function<void()> m_cancelIconLoads;
    std::function<void()> m_openPasswords;
    VaultStorage* m_storage { nullptr };
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

}
