/*
 * Checks how an import is matched against the items already in a vault and what becomes of those
 * it does not cover. Matching looks at ids, content, dates and origin; applyImport then replaces
 * the covered items and lists the others in a review. A cleanUp must name that review by its id
 * and, when it succeeds, renews or ends it, so the tests try several actions on copies of one
 * snapshot.
 */
#include <gtest/gtest.h>

#include "Tarnwick/Passwords/VaultImportMatching.hpp"

namespace tarnwick {
namespace {

// Every item gets the same website, so the rows differ just in what they pass in. A date or origin
// that is not given stays unset, which matching does not treat like a differing value.
VaultItem account(std::string id, std::string title, std::optional<std::string> user, std::string password,
                  std::optional<double> created = std::nullopt, std::optional<VaultImportOrigin> origin = std::nullopt) {
    VaultItem item;
    item.id = std::move(id);
    item.title = std::move(title);
    item.username = std::move(user);
    item.password = std::move(password);
    item.urls = { "https://example.com" };
    if (created) item.created = Date::fromTimeIntervalSince1970(*created);
    item.importOrigin = std::move(origin);
    return item;
}

const VaultImportOrigin kOrigin { "example.org", Bytes { 1 } };

// Scheme and host are lowered, the default port and a bare trailing slash go, and path, query and
// fragment stay. Text that is no web address comes back as it is.
TEST(VaultImportMatching, NormalizedWebsites) {
    const std::vector<std::pair<std::string, std::string>> cases {
        { "HTTPS://Example.COM:443/", "https://example.com" },
        { "http://example.com:80/a?q=1#f", "http://example.com/a?q=1#f" },
        { "https://example.com:8443/", "https://example.com:8443" },
        { "not a url", "not a url" },
        { "mailto:ann@example.com", "mailto:ann@example.com" },
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(VaultImportMatching::normalizedWebsite(in), out) << in;
    auto a = account("1", "Mail", "ann", "p");
    auto b = a;
    b.urls = { "HTTPS://EXAMPLE.com:443/" };
    EXPECT_EQ(VaultImportMatching::Account(a), VaultImportMatching::Account(b));
}

TEST(VaultImportMatching, WhichStoredItemsAnImportCovers) {
    struct Case {
        const char* name;
        std::vector<VaultItem> previous;
        std::vector<VaultItem> imported;
        // Matters for items without an origin: the last two rows differ in this flag, and the
        // stored item is covered only when it is true.
        bool sameExporter;
        std::set<std::string> covered;
    };
    // Dates 5 and 9 mark two different items even with equal content, while one missing date does
    // not stand in the way. Equal dates link p1 to p2, but two imported candidates with date 5
    // leave it open which one follows, so neither covers the old item. Without dates, a changed
    // password is matched only when title and user name are specific and single on both sides.
    const std::vector<Case> cases {
        { "same exchange id", { account("x", "Mail", "ann", "old") }, { account("x", "Other", "bob", "new") }, true, { "x" } },
        { "identical content, new id", { account("old", "Mail", "ann", "p", 5, kOrigin) },
          { account("new", "Mail", "ann", "p", 9, kOrigin) }, true, {} },
        { "identical content without dates", { account("old", "Mail", "ann", "p", {}, kOrigin) },
          { account("new", "Mail", "ann", "p", 9, kOrigin) }, true, { "old" } },
        { "changed password, same creation date", { account("old", "Mail", "ann", "p1", 5, kOrigin) },
          { account("new", "Mail", "ann", "p2", 5, kOrigin) }, true, { "old" } },
        { "two imported with the same date", { account("old", "Mail", "ann", "p1", 5, kOrigin) },
          { account("n1", "Mail", "ann", "p2", 5, kOrigin), account("n2", "Mail", "ann", "p3", 5, kOrigin) }, true, {} },
        { "sole specific account", { account("old", "Mail", "ann", "p1", {}, kOrigin) },
          { account("new", "Mail", "ann", "p2", {}, kOrigin) }, true, { "old" } },
        { "untitled is never a sole account", { account("old", "Untitled", "ann", "p1", {}, kOrigin) },
          { account("new", "Untitled", "ann", "p2", {}, kOrigin) }, true, {} },
        { "no user name is never a sole account", { account("old", "Mail", std::nullopt, "p1", {}, kOrigin) },
          { account("new", "Mail", std::nullopt, "p2", {}, kOrigin) }, true, {} },
        { "other account id", { account("old", "Mail", "ann", "p", {}, kOrigin) },
          { account("new", "Mail", "ann", "p", {}, VaultImportOrigin { "example.org", Bytes { 2 } }) }, true, {} },
        { "no origin, other exporter", { account("old", "Mail", "ann", "p") }, { account("new", "Mail", "ann", "p") },
          false, {} },
        { "no origin, same exporter", { account("old", "Mail", "ann", "p") }, { account("new", "Mail", "ann", "p") },
          true, { "old" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(VaultImportMatching::matchedItemIDs(c.previous, c.imported, c.sameExporter), c.covered) << c.name;
}

TEST(VaultImportMatching, ImportsKeepOlderCopiesInAReviewAndCleanUpsRefuseStaleRequests) {
    VaultSnapshot snapshot;
    snapshot.version = 7;
    applyImport(snapshot, { account("b", "beta", "ann", "1"), account("a", "Alpha", "bob", "2") }, "Passwords",
                Date::fromTimeIntervalSince1970(10));
    EXPECT_EQ(snapshot.items[0].title, "Alpha");
    EXPECT_FALSE(snapshot.importReview);
    EXPECT_EQ(snapshot.version, 7);

    // The same export again covers everything.
    applyImport(snapshot, { account("b", "beta", "ann", "1"), account("a", "Alpha", "bob", "2") }, "Passwords",
                Date::fromTimeIntervalSince1970(20));
    EXPECT_EQ(snapshot.items.size(), 2u);
    EXPECT_FALSE(snapshot.importReview);

    // An export that leaves "a" out keeps it as an older copy; "b" under a new id duplicates its account.
    auto renamed = account("b2", "beta", "ann", "1");
    applyImport(snapshot, { renamed, account("c", "Gamma", "cy", "3") }, "Passwords", Date::fromTimeIntervalSince1970(30));
    ASSERT_TRUE(snapshot.importReview);
    EXPECT_EQ(snapshot.importReview->missingItemIDs, (std::set<std::string> { "a" }));
    EXPECT_TRUE(duplicateItemIDs(snapshot).empty());
    const Uuid review = snapshot.importReview->id;

    VaultSnapshot copy = snapshot;
    auto stale = cleanUp(copy, Uuid::random(), VaultImportCleanupAction::duplicates());
    ASSERT_FALSE(stale.ok());
    EXPECT_EQ(stale.error(), VaultReviewError::changed);
    EXPECT_EQ(copy.items.size(), snapshot.items.size());

    // Removing nothing still gives the review a new id, so a further request on this copy would
    // have to use that one.
    auto none = cleanUp(copy, review, VaultImportCleanupAction::duplicates());
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(*none, 0);
    ASSERT_TRUE(copy.importReview);
    EXPECT_NE(copy.importReview->id, review);  // renewed all the same
    EXPECT_EQ(copy.importReview->missingItemIDs, snapshot.importReview->missingItemIDs);

    copy = snapshot;
    // b2 belongs to the latest import, and a selection may name older copies only. The refusal
    // leaves the review usable, as the next call passes the same id.
    EXPECT_EQ(cleanUp(copy, review, VaultImportCleanupAction::selected({ "b2" })).error(), VaultReviewError::changed);
    // Choosing no item means keeping all: a stays in the vault and the review ends.
    auto selectedNone = cleanUp(copy, review, VaultImportCleanupAction::selected({}));
    EXPECT_EQ(*selectedNone, 0);
    EXPECT_FALSE(copy.importReview);
    EXPECT_EQ(copy.items.size(), 3u);

    copy = snapshot;
    auto latest = cleanUp(copy, review, VaultImportCleanupAction::latestImportOnly());
    EXPECT_EQ(*latest, 1);
    EXPECT_EQ(copy.items.size(), 2u);
    EXPECT_FALSE(copy.importReview);

    // An empty import makes every stored item an older copy; keeping only the latest import is refused.
    VaultSnapshot emptied = snapshot;
    applyImport(emptied, {}, "Passwords", Date::fromTimeIntervalSince1970(40));
    ASSERT_TRUE(emptied.importReview);
    EXPECT_EQ(emptied.importReview->missingItemIDs.size(), 3u);
    // Nothing came with the latest import, so this action would empty the vault.
    EXPECT_EQ(cleanUp(emptied, emptied.importReview->id, VaultImportCleanupAction::latestImportOnly()).error(),
              VaultReviewError::emptyImport);
}

TEST(VaultImportMatching, DuplicatesAreOlderCopiesOfAnAccountTheLatestImportHolds) {
    VaultSnapshot snapshot;
    auto older = account("old", "Mail", "ann", "p1", std::nullopt, kOrigin);
    auto newer = account("new", "Mail", "ann", "p2", 2, kOrigin);
    auto unrelated = account("u", "Bank", "ann", "p3", 3, kOrigin);
    snapshot.items = { older, newer, unrelated };
    // Only new is outside the review, so it alone counts as the latest import. old shares its
    // title, user name, website and origin; u has no partner there and is no duplicate.
    snapshot.importReview = VaultImportReview { Uuid::random(), { "old", "u" } };
    EXPECT_EQ(duplicateItemIDs(snapshot), (std::set<std::string> { "old" }));
    auto removed = cleanUp(snapshot, snapshot.importReview->id, VaultImportCleanupAction::duplicates());
    EXPECT_EQ(*removed, 1);
    // u is still undecided, so the review stays open with it.
    ASSERT_TRUE(snapshot.importReview);
    EXPECT_EQ(snapshot.importReview->missingItemIDs, (std::set<std::string> { "u" }));
}

}
}
