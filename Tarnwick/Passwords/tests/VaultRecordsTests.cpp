/*
 * Pins down the stored JSON form of a vault snapshot and the values worked out from a single item.
 * Snapshots are encoded and decoded in memory, with results checked both as values and as raw
 * text, because data that is already stored must stay readable. The remaining tests build small
 * items by hand and check the account name, host, URL, search text and exchange id taken from
 * them.
 */
#include <gtest/gtest.h>

#include "Tarnwick/Passwords/VaultRecords.hpp"

namespace tarnwick {
namespace {

VaultItem itemWithUrls(std::vector<std::string> urls) {
    VaultItem item;
    item.id = "i";
    item.title = "T";
    item.urls = std::move(urls);
    return item;
}

// Gives the first item a value in each field it sets that differs from an empty one, so a field
// dropped by the encoder or decoder shows up in the comparison. A field added to VaultItem should
// be set here too.
TEST(VaultRecords, SnapshotRoundTripKeepsEveryField) {
    VaultItem item;
    item.id = "cxf1:YQ==:AQ==:Ag==";
    // The slash, the quotes and the line break in the notes test JSON escaping in both directions.
    item.title = "Mail / \"work\"";
    item.subtitle = "sub";
    item.username = "ann";
    item.password = "hunter2";
    // The empty address must survive as an entry of its own; storage doesn't tidy the list.
    item.urls = { "https://mail.example.com", "" };
    item.totp = VaultTOTP { bytesOf("12345678901234567890"), 30, 6, VaultTOTP::Algorithm::sha256, "Ex", "ann@ex" };
    item.notes = "line one\nline two";
    item.hasPasskey = true;
    item.favorite = true;
    item.created = Date::fromTimeIntervalSinceReferenceDate(12.5);
    // Dates count from 2001, so this one lies three seconds before that point and is stored as a
    // negative number.
    item.modified = Date::fromTimeIntervalSinceReferenceDate(-3);
    item.tags = { "b", "a" };
    item.kind = VaultItem::Kind::apiKey;
    item.importOrigin = VaultImportOrigin { "example.org", Bytes { 1, 2, 3 } };
    VaultSnapshot snapshot;
    // Differs from the version 1 that a new snapshot starts with, so a decoder that ignored the
    // key would be noticed.
    snapshot.version = 7;
    snapshot.items = { item, itemWithUrls({}) };
    snapshot.importedAt = Date::fromTimeIntervalSinceReferenceDate(100);
    snapshot.exporterName = "Passwords";
    snapshot.importReview = VaultImportReview { Uuid::random(), { "x", "i" } };

    auto data = snapshot.encoded();
    // Stops the test here on failure, since the next line dereferences the result.
    ASSERT_TRUE(data.ok());
    auto back = VaultSnapshot::decode(*data);
    ASSERT_TRUE(back.ok()) << back.error().debugDescription;
    EXPECT_EQ(back->version, 7);
    ASSERT_EQ(back->items.size(), 2u);
    EXPECT_EQ(back->items[0], item);
    EXPECT_EQ(back->importedAt, snapshot.importedAt);
    EXPECT_EQ(back->exporterName, snapshot.exporterName);
    ASSERT_TRUE(back->importReview);
    EXPECT_EQ(back->importReview->id, snapshot.importReview->id);
    EXPECT_EQ(back->importReview->missingItemIDs, snapshot.importReview->missingItemIDs);
    // Bytes as padded base64, dates from 2001, the UUID in upper case.
    const std::string text = stringOf(*data);
    EXPECT_NE(text.find(R"("secret":"MTIzNDU2Nzg5MDEyMzQ1Njc4OTA=")"), std::string::npos);
    EXPECT_NE(text.find(R"("created":12.5)"), std::string::npos);
    EXPECT_NE(text.find(snapshot.importReview->id.uuidString()), std::string::npos);
}

TEST(VaultRecords, EmptySnapshotWritesOnlyVersionAndItems) {
    auto data = VaultSnapshot {}.encoded();
    ASSERT_TRUE(data.ok());
    // Compares the whole text, so optional fields that are unset must be left out, not written as
    // null, and the key order counts as well.
    EXPECT_EQ(stringOf(*data), R"({"version":1,"items":[]})");
}

TEST(VaultRecords, DecodeRules) {
    // Holds the required keys except urls and tags, so that the cases can leave out either one.
    // Cases that need a bad kind or title spell out the whole item, which avoids a duplicate key.
    const std::string base = R"("id":"a","title":"t","hasPasskey":false,"favorite":false,"kind":"password")";
    struct Case {
        const char* name;
        std::string item;
        bool reads;
    };
    const std::vector<Case> cases {
        { "complete", base + R"(,"urls":[],"tags":[])", true },
        { "null and unknown keys", base + R"(,"urls":[],"tags":[],"notes":null,"totp":null,"extra":1)", true },
        { "no tags", base + R"(,"urls":[])", false },
        { "no urls", base + R"(,"tags":[])", false },
        { "kind in other case", R"("id":"a","title":"t","hasPasskey":false,"favorite":false,"kind":"Password","urls":[],"tags":[])", false },
        { "misspelt kind", R"("id":"a","title":"t","hasPasskey":false,"favorite":false,"kind":"pasword","urls":[],"tags":[])", false },
        { "unknown algorithm", base + R"(,"urls":[],"tags":[],"totp":{"secret":"AA==","period":30,"digits":6,"algorithm":"md5"})", false },
        { "title of the wrong type", R"("id":"a","title":3,"hasPasskey":false,"favorite":false,"kind":"note","urls":[],"tags":[])", false },
    };
    for (const auto& c : cases) {
        auto read = VaultSnapshot::decode(bytesOf(R"({"version":3,"items":[{)" + c.item + "}]}"));
        EXPECT_EQ(read.ok(), c.reads) << c.name;
        if (read.ok()) {
            EXPECT_EQ(read->version, 3) << c.name;
            // An explicit null reads the same as a missing key: the field ends up empty.
            EXPECT_FALSE(read->items[0].notes) << c.name;
            EXPECT_FALSE(read->items[0].totp) << c.name;
            EXPECT_FALSE(read->items[0].importOrigin) << c.name;
        }
    }
    EXPECT_FALSE(VaultSnapshot::decode(bytesOf("not json")).ok());
    // The version is required even when the item list is present.
    EXPECT_FALSE(VaultSnapshot::decode(bytesOf(R"({"items":[]})")).ok());
}

TEST(VaultRecords, AccountName) {
    VaultItem item = itemWithUrls({});
    EXPECT_FALSE(item.accountName());
    // An empty username counts as none, so the account of the one-time code is used; when that is
    // empty too, there is no name.
    item.username = "";
    item.totp = VaultTOTP {};
    item.totp->account = "code-account";
    EXPECT_EQ(item.accountName(), "code-account");
    item.totp->account = "";
    EXPECT_FALSE(item.accountName());
    item.username = " ann ";
    // Spaces are kept: the name is neither trimmed nor treated as blank.
    EXPECT_EQ(item.accountName(), " ann ");
}

TEST(VaultRecords, PrimaryHostAndUrl) {
    struct Case {
        std::vector<std::string> urls;
        std::optional<std::string> host;
        std::optional<std::string> url;
    };
    const std::vector<Case> cases {
        { { "", "https://www.Example.com/x" }, "Example.com", "https://www.Example.com/x" },
        { { "mailto:ann@example.com", "https://b.example" }, "b.example", "mailto:ann@example.com" },
        { { "https://www1.example.com" }, "www1.example.com", "https://www1.example.com" },
        { { "https://WWW.example.com" }, "WWW.example.com", "https://WWW.example.com" },
        { { "not a url", "" }, std::nullopt, std::nullopt },
        { {}, std::nullopt, std::nullopt },
    };
    for (const auto& c : cases) {
        auto item = itemWithUrls(c.urls);
        EXPECT_EQ(item.primaryHost(), c.host) << (c.urls.empty() ? "" : c.urls[0]);
        auto url = item.primaryURL();
        EXPECT_EQ(url ? std::optional(url->absoluteString()) : std::nullopt, c.url);
    }
}

TEST(VaultRecords, SearchTextAndExchangeId) {
    VaultItem item = itemWithUrls({ "HTTPS://A.example" });
    item.title = "Bank";
    item.totp = VaultTOTP {};
    item.totp->account = "Acc";
    item.totp->issuer = "Iss";
    item.tags = { "Tag" };
    // Everything is put in lower case and joined with spaces. An empty field still adds its
    // separator, hence the two spaces after "bank", and the code's account appears twice.
    EXPECT_EQ(item.searchText(), "bank  acc acc iss https://a.example tag");
    // The prefix is followed by the three parts, each in base64 and split by colons: "a" becomes
    // YQ==, byte 1 AQ== and byte 2 Ag==. Colons don't occur in base64, so the parts can't run
    // together.
    EXPECT_EQ(VaultItem::exchangeID("a", Bytes { 1 }, Bytes { 2 }), "cxf1:YQ==:AQ==:Ag==");
    EXPECT_EQ(description(VaultReviewError::changed), "The import changed. Open Clean Up Passwords again.");
}

}
}
