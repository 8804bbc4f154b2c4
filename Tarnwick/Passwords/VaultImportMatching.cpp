/*
 * Decides which stored items an import replaces and keeps the rest as older copies until a
 * clean-up settles them. applyImport takes the covered ids from matchedItemIDs, merges both lists
 * and opens a review when older copies remain. A clean-up must bring that review's id and is
 * refused once the review has been replaced or closed. Matching groups items by Account, then
 * compares dates and contents within a group.
 */
#include "Tarnwick/Passwords/VaultImportMatching.hpp"

#include <algorithm>
#include <map>
#include <tuple>

#include "Foundation/Text.hpp"
#include "Foundation/Url.hpp"

namespace tarnwick {

namespace VaultImportMatching {

std::string normalizedWebsite(std::string_view text) {
    auto parts = UrlComponents::parse(text);
    if (!parts || !parts->percentEncodedHost) return std::string(text);
    parts->percentEncodedHost = text::lowercased(*parts->percentEncodedHost);
    if (parts->scheme) parts->scheme = text::lowercased(*parts->scheme);
    if (parts->scheme == "https" && parts->port == 443) parts->port.reset();
    else if (parts->scheme == "http" && parts->port == 80) parts->port.reset();
    if (parts->percentEncodedPath == "/") parts->percentEncodedPath.clear();
    return parts->string().value_or(std::string(text));
}

Account::Account(const VaultItem& item)
    : importOrigin(item.importOrigin), kind(item.kind), title(text::normalized(item.title, text::NormalizationForm::nfc)) {
    if (item.username) username = text::normalized(*item.username, text::NormalizationForm::nfc);
    for (const auto& url : item.urls) websites.push_back(normalizedWebsite(url));
    // Sorted and without repeats, so two items that list the same sites in another order get equal
    // keys.
    std::sort(websites.begin(), websites.end());
    websites.erase(std::unique(websites.begin(), websites.end()), websites.end());
    if (item.totp) {
        codeIssuer = item.totp->issuer;
        codeAccount = item.totp->account;
    }
}

bool Account::operator<(const Account& o) const {
    // Takes the account by reference because the tuple refers to strings inside it; a copy would
    // leave those references dangling.
    auto origin = [](const Account& a) {
        return a.importOrigin ? std::optional(std::tie(a.importOrigin->exporterIdentifier, a.importOrigin->accountID))
                              : std::nullopt;
    };
    return std::tie(kind, title, username, websites, codeIssuer, codeAccount) <
               std::tie(o.kind, o.title, o.username, o.websites, o.codeIssuer, o.codeAccount) ||
           (std::tie(kind, title, username, websites, codeIssuer, codeAccount) ==
                std::tie(o.kind, o.title, o.username, o.websites, o.codeIssuer, o.codeAccount) &&
            origin(*this) < origin(o));
}

// A password or Wi-Fi item needs a title and a user name; a code needs a title, an issuer and an
// account. Other kinds are never matched on the key alone.
bool Account::isSpecific() const {
    if (title.empty() || title == "Untitled") return false;
    auto filled = [](const std::optional<std::string>& s) { return s && !s->empty(); };
    switch (kind) {
    case VaultItem::Kind::password:
    case VaultItem::Kind::wifi: return filled(username);
    case VaultItem::Kind::code: return filled(codeIssuer) && filled(codeAccount);
    default: return false;
    }
}

namespace {

// Clears the id and dates, so that comparing two items tells whether the rest is equal.
VaultItem contentOnly(VaultItem item) {
    item.id.clear();
    item.created.reset();
    item.modified.reset();
    return item;
}

// Groups stand in the order of their first item. The pointers refer to elements of items, so that
// vector must outlive the result and stay unchanged meanwhile.
std::vector<std::pair<Account, std::vector<const VaultItem*>>> groupedByAccount(const std::vector<VaultItem>& items) {
    std::map<Account, std::size_t> index;
    std::vector<std::pair<Account, std::vector<const VaultItem*>>> groups;
    for (const auto& item : items) {
        Account key(item);
        auto [it, inserted] = index.try_emplace(key, groups.size());
        if (inserted) groups.emplace_back(std::move(key), std::vector<const VaultItem*> {});
        groups[it->second].second.push_back(&item);
    }
    return groups;
}

}  // namespace

// The result holds ids of previous. An equal id is enough on its own; otherwise the items must
// share an Account key and have equal content, a telling creation date or a precise key.
std::set<std::string> matchedItemIDs(const std::vector<VaultItem>& previous, const std::vector<VaultItem>& imported,
                                     bool sameExporter) {
    std::set<std::string> result;
    std::set<std::string> importedIDs;
    for (const auto& item : imported) importedIDs.insert(item.id);
    for (const auto& item : previous)
        if (importedIDs.contains(item.id)) result.insert(item.id);

    auto previousGroups = groupedByAccount(previous);
    std::map<Account, std::size_t> previousIndex;
    for (std::size_t i = 0; i < previousGroups.size(); ++i) previousIndex.emplace(previousGroups[i].first, i);

    for (const auto& [key, group] : groupedByAccount(imported)) {
        // An item without an origin is compared by account only when the caller says both lists
        // share an exporter.
        if (!key.importOrigin && !sameExporter) continue;
        auto found = previousIndex.find(key);
        if (found == previousIndex.end()) continue;
        const auto& earlier = previousGroups[found->second].second;
        for (const VaultItem* n : group) {
            std::vector<const VaultItem*> candidates;
            // Two known dates that differ rule a pair out; a missing date on either side does not.
            for (const VaultItem* p : earlier)
                if (!p->created || !n->created || *p->created == *n->created) candidates.push_back(p);
            const VaultItem content = contentOnly(*n);
            for (const VaultItem* c : candidates)
                if (contentOnly(*c) == content) result.insert(c->id);
            if (n->created) {
                // A date shared by two imported items of the group cannot tell which of them a
                // stored copy belongs to, so it then proves nothing.
                const bool unique = std::none_of(group.begin(), group.end(), [&](const VaultItem* other) {
                    return other != n && other->created == n->created;
                });
                if (unique)
                    for (const VaultItem* c : candidates)
                        if (c->created == n->created) result.insert(c->id);
            }
            // Covers an item whose content has changed: a lone import under a precise key replaces
            // its stored copies if these agree with each other. Two candidates with different
            // content are not covered by this rule, as they may be separate accounts.
            if (group.size() == 1 && key.isSpecific() && !candidates.empty()) {
                const VaultItem first = contentOnly(*candidates.front());
                const bool oneValue = std::all_of(candidates.begin(), candidates.end(),
                                                  [&](const VaultItem* c) { return contentOnly(*c) == first; });
                if (oneValue)
                    for (const VaultItem* c : candidates) result.insert(c->id);
            }
        }
    }
    return result;
}

}  // namespace VaultImportMatching

void sortByTitle(std::vector<VaultItem>& items) {
    std::stable_sort(items.begin(), items.end(), [](const VaultItem& a, const VaultItem& b) {
        return text::localizedCaseInsensitiveCompare(a.title, b.title) < 0;
    });
}

// With a and b stored, and b and c imported without other matches, b is covered and dropped, a
// stays and is marked missing, and the result holds a, the new b and c.
void applyImport(VaultSnapshot& snapshot, const std::vector<VaultItem>& items, const std::string& exporterName,
                 Date importedAt) {
    const bool sameExporter = !snapshot.exporterName || *snapshot.exporterName == exporterName;
    const auto covered = VaultImportMatching::matchedItemIDs(snapshot.items, items, sameExporter);
    std::vector<VaultItem> merged;
    std::map<std::string, std::size_t> position;
    std::set<std::string> missing;
    for (const auto& item : snapshot.items) {
        if (covered.contains(item.id)) continue;
        missing.insert(item.id);
        position[item.id] = merged.size();
        merged.push_back(item);
    }
    for (const auto& item : items) {
        // position holds indexes into merged, so sorting has to wait until this loop is done. An
        // id repeated within the import keeps its first place and takes the last item.
        if (auto at = position.find(item.id); at != position.end()) {
            merged[at->second] = item;
            // A kept item replaced by one of the import is no older copy.
            missing.erase(item.id);
        } else {
            position[item.id] = merged.size();
            merged.push_back(item);
        }
    }
    sortByTitle(merged);
    snapshot.items = std::move(merged);
    snapshot.importedAt = importedAt;
    snapshot.exporterName = exporterName;
    // Each review gets a new random id, so a clean-up prepared for an earlier one fails with
    // changed.
    if (missing.empty()) snapshot.importReview.reset();
    else snapshot.importReview = VaultImportReview { Uuid::random(), std::move(missing) };
}

std::vector<VaultItem> missingItems(const VaultSnapshot& snapshot) {
    std::vector<VaultItem> out;
    if (!snapshot.importReview) return out;
    for (const auto& item : snapshot.items)
        if (snapshot.importReview->missingItemIDs.contains(item.id)) out.push_back(item);
    return out;
}

std::set<std::string> duplicateItemIDs(const VaultSnapshot& snapshot) {
    if (!snapshot.importReview) return {};
    std::vector<VaultItem> older;
    std::vector<VaultItem> latest;
    for (const auto& item : snapshot.items)
        (snapshot.importReview->missingItemIDs.contains(item.id) ? older : latest).push_back(item);
    // Passing true lets items without an origin match by account, whatever exporter the older copy
    // came from.
    return VaultImportMatching::matchedItemIDs(older, latest, true);
}

Result<int, VaultReviewError> removeReviewedItems(VaultSnapshot& snapshot, const std::set<std::string>& ids,
                                                  const Uuid& reviewID) {
    if (!snapshot.importReview || snapshot.importReview->id != reviewID) return VaultReviewError::changed;
    // All ids are checked before anything is erased, so a refusal leaves the snapshot as it was.
    for (const auto& id : ids)
        if (!snapshot.importReview->missingItemIDs.contains(id)) return VaultReviewError::changed;
    std::erase_if(snapshot.items, [&](const VaultItem& item) { return ids.contains(item.id); });
    // Older copies not named in ids stay as ordinary items: with a and b missing and only a
    // chosen, a goes, b stays, the review closes and 1 is returned.
    snapshot.importReview.reset();
    return static_cast<int>(ids.size());
}

Result<int, VaultReviewError> cleanUp(VaultSnapshot& snapshot, const Uuid& reviewID,
                                      const VaultImportCleanupAction& action) {
    if (!snapshot.importReview || snapshot.importReview->id != reviewID) return VaultReviewError::changed;
    if (std::holds_alternative<VaultImportCleanupAction::Duplicates>(action.scope)) {
        const auto duplicates = duplicateItemIDs(snapshot);
        std::erase_if(snapshot.items, [&](const VaultItem& item) { return duplicates.contains(item.id); });
        // This scope keeps a review open for the older copies that are left, under a new id.
        std::set<std::string> rest;
        for (const auto& id : snapshot.importReview->missingItemIDs)
            if (!duplicates.contains(id)) rest.insert(id);
        if (rest.empty()) snapshot.importReview.reset();
        else snapshot.importReview = VaultImportReview { Uuid::random(), std::move(rest) };
        return static_cast<int>(duplicates.size());
    }
    if (std::holds_alternative<VaultImportCleanupAction::LatestImportOnly>(action.scope)) {
        const auto& missing = snapshot.importReview->missingItemIDs;
        // Refuses when nothing but older copies is stored, as removing them would empty the vault.
        const bool onlyOlder = std::all_of(snapshot.items.begin(), snapshot.items.end(),
                                           [&](const VaultItem& item) { return missing.contains(item.id); });
        if (snapshot.items.empty() || onlyOlder) return VaultReviewError::emptyImport;
        // The copy is needed: removeReviewedItems resets the review, which owns missing, before it
        // reads ids.size().
        const auto ids = missing;
        return removeReviewedItems(snapshot, ids, reviewID);
    }
    return removeReviewedItems(snapshot, std::get<VaultImportCleanupAction::Selected>(action.scope).ids, reviewID);
}

}
