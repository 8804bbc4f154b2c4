#pragma once
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Foundation/Result.hpp"
#include "Tarnwick/Passwords/VaultRecords.hpp"

namespace tarnwick {

// Which stored items a new import covers, and what a clean-up of older copies removes.
namespace VaultImportMatching {

// The canonical text of a website: lower-case scheme and host, no default port, no lone "/" path.
std::string normalizedWebsite(std::string_view text);

// The key under which two items may be the same account.
struct Account {
    std::optional<VaultImportOrigin> importOrigin;
    VaultItem::Kind kind { VaultItem::Kind::other };
    std::string title;
    std::optional<std::string> username;
    std::vector<std::string> websites;
    std::optional<std::string> codeIssuer;
    std::optional<std::string> codeAccount;

    explicit Account(const VaultItem& item);
    bool operator==(const Account&) const = default;
    bool operator<(const Account& other) const;
    // Names an account precisely enough to match on the key alone.
    bool isSpecific() const;
};

std::set<std::string> matchedItemIDs(const std::vector<VaultItem>& previous, const std::vector<VaultItem>& imported,
                                     bool sameExporter);

}

// What a clean-up removes.
struct VaultImportCleanupAction {
    struct Selected {
        std::set<std::string> ids;
    };
    struct Duplicates {};
    struct LatestImportOnly {};
    std::variant<Selected, Duplicates, LatestImportOnly> scope;

    static VaultImportCleanupAction selected(std::set<std::string> ids) { return { Selected { std::move(ids) } }; }
    static VaultImportCleanupAction duplicates() { return { Duplicates {} }; }
    static VaultImportCleanupAction latestImportOnly() { return { LatestImportOnly {} }; }
};

// Merges an import: covered items are replaced, the others stay as older copies in a new review.
void applyImport(VaultSnapshot& snapshot, const std::vector<VaultItem>& items, const std::string& exporterName,
                 Date importedAt);
// The older copies, in item order.
std::vector<VaultItem> missingItems(const VaultSnapshot& snapshot);
// The older copies that duplicate an account of the latest import.
std::set<std::string> duplicateItemIDs(const VaultSnapshot& snapshot);
// Removes what the action names; the number removed, or the review error (the snapshot then unchanged).
Result<int, VaultReviewError> cleanUp(VaultSnapshot& snapshot, const Uuid& reviewID,
                                      const VaultImportCleanupAction& action);
Result<int, VaultReviewError> removeReviewedItems(VaultSnapshot& snapshot, const std::set<std::string>& ids,
                                                  const Uuid& reviewID);
// Sorted by title, ascending, letter case ignored in the current locale; equal titles keep their order.
void sortByTitle(std::vector<VaultItem>& items);

}
