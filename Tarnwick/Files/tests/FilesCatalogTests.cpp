/*
 * Checks how tray catalogs are decoded and encoded, how a folder is listed, when two listing keys
 * are equal, and how an identity is reduced to date precision. The file-based tests write real
 * items into a FilesScratch of their own and hand the paths to the functions under test; the
 * others compare plain values. Failures are expected as returned errors, checked by message, code
 * or domain.
 */
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Tarnwick/Files/FilesCatalog.hpp"
#include "Tarnwick/Files/FilesTrayReferences.hpp"
#include "Tarnwick/Files/tests/FilesTestSupport.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::FilesScratch;

// Goes through FilesTrayEntry's own conversion to JSON, so the catalog cases use the field names
// the serializer writes. The id must be valid UUID text, because the parse result is dereferenced
// at once.
json entryJson(const std::string& id) {
    FilesTrayEntry e;
    e.id = *Uuid::parse(id);
    e.url = "/a/b";
    e.name = "b";
    e.parentName = "a";
    return e;
}

TEST(FilesCatalogDecoding, AcceptsVersionOneWithDistinctIds) {
    FilesScratch s;
    const std::string a = "11111111-1111-4111-8111-111111111111", b = "22222222-2222-4222-8222-222222222222";
    struct Case { json doc; std::optional<std::string> error; std::size_t count; };
    // An empty error means decoding must succeed with count entries; count is not looked at in
    // failing cases. A repeated id rejects the whole catalog with the same message as an
    // unsupported version.
    const Case cases[] = {
        { { { "version", 1 }, { "entries", json::array() } }, std::nullopt, 0 },
        { { { "version", 1 }, { "entries", { entryJson(a), entryJson(b) } } }, std::nullopt, 2 },
        { { { "version", 2 }, { "entries", json::array() } }, filesCatalogFormatMessage, 0 },
        { { { "version", 1 }, { "entries", { entryJson(a), entryJson(a) } } }, filesCatalogFormatMessage, 0 },
        { { { "version", 1 } }, "The data couldn’t be read because it is missing.", 0 },
    };
    for (const auto& c : cases) {
        const auto file = s.file("tray.json", c.doc.dump());
        const auto catalog = decodeCatalog(file);
        if (c.error) {
            ASSERT_FALSE(catalog.ok()) << c.doc;
            EXPECT_EQ(catalog.error().message, *c.error);
        } else {
            ASSERT_TRUE(catalog.ok()) << catalog.error().message;
            EXPECT_EQ(catalog->entries.size(), c.count);
        }
    }
    // Truncated JSON has to come back as an error, and a missing file has to keep its ENOENT code.
    EXPECT_FALSE(decodeCatalog(s.file("broken.json", "{")).ok());
    EXPECT_EQ(decodeCatalog(s.root / "absent.json").error().code, ENOENT);
}

TEST(FilesCatalogDecoding, WritesWhatItReads) {
    FilesScratch s;
    FilesCatalog catalog;
    catalog.entries.push_back(entryJson("33333333-3333-4333-8333-333333333333").get<FilesTrayEntry>());
    const auto back = decodeCatalog(s.file("tray.json", encodeCatalog(catalog)));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->entries, catalog.entries);
}

TEST(FilesFolderListings, ListInFinderOrderWithoutHiddenItems) {
    FilesScratch s;
    const auto folder = s.folder("Shown");
    for (const char* name : { "file10", "file2", "Apple", ".hidden" }) s.file(std::string("Shown/") + name);
    s.folder("Shown/banana");
    // A fifo is neither a regular file nor a folder. It and .hidden are both absent from the
    // expected names, yet unreadableCount is 1, so just one of the two is counted.
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    const auto listing = listFolderContents(folder);
    ASSERT_TRUE(listing.ok());
    std::vector<std::string> names;
    for (const auto& e : listing->entries) names.push_back(e.name);
    // Digits compare as numbers, so file2 precedes file10, and the folder banana sorts among the
    // files instead of being grouped apart.
    EXPECT_EQ(names, (std::vector<std::string> { "Apple", "banana", "file2", "file10" }));
    EXPECT_EQ(listing->unreadableCount, 1);
    EXPECT_EQ(listFolderContents(s.root / "Nowhere").error().code, ENOENT);
}

TEST(FilesFolderListings, CancellationDiscardsTheWholeListing) {
    FilesScratch s;
    const auto folder = s.folder("Many");
    for (int i = 0; i < 5; ++i) s.file("Many/f" + std::to_string(i));
    int asked = 0;
    // The callback answers false three times and true from the fourth call on, so listing stops
    // partway and must yield an error, not a partial result.
    const auto listing = listFolderContents(folder, [&] { return ++asked > 3; });
    ASSERT_FALSE(listing.ok());
    EXPECT_EQ(listing.error().domain, "Swift.CancellationError");
}

TEST(FilesFolderListings, KeysMatchByUrlAndItem) {
    const FilesIdentity one { 1, 10, 5, 6, std::nullopt, std::nullopt };
    auto otherInode = one;
    otherInode.inode = 11;
    auto marked = one;
    // Continuity is left out of key equality, so the hash must ignore it too: equal keys with
    // different hashes would break hashed lookups.
    marked.continuity = FilesIdentity::Continuity { 3, std::nullopt, std::nullopt };
    const FilesFolderListing::Key key { "/f/a", one };
    EXPECT_FALSE(key == (FilesFolderListing::Key { "/f/a", otherInode }));
    EXPECT_TRUE(key == (FilesFolderListing::Key { "/f/a", marked }));
    EXPECT_EQ(key.hash(), (FilesFolderListing::Key { "/f/a", marked }).hash());
    EXPECT_FALSE(key == (FilesFolderListing::Key { "/f/b", one }));
}

TEST(FilesPreparationRecords, IdentityAtDatePrecision) {
    struct Case { std::int64_t seconds, nanoseconds; std::optional<std::pair<std::int64_t, std::int64_t>> expected; };
    // 1700000000 s is 721692800 s past Foundation's reference date, where neighbouring doubles lie
    // 2^-23 s (about 119 ns) apart, so 123456789 ns moves to 123456835. In the second case
    // rounding carries into the next second. Nanoseconds outside 0 to 999999999 give no identity.
    const Case cases[] = {
        { 1700000000, 123456789, std::pair<std::int64_t, std::int64_t> { 1700000000, 123456835 } },
        { 0, 999999999, std::pair<std::int64_t, std::int64_t> { 1, 0 } },
        { 0, 1000000000, std::nullopt },
        { 0, -1, std::nullopt },
    };
    for (const auto& c : cases) {
        const FilesIdentity identity { 1, 2, c.seconds, c.nanoseconds, "V", std::nullopt };
        const auto reduced = identityAtDatePrecision(identity);
        ASSERT_EQ(reduced.has_value(), c.expected.has_value()) << c.nanoseconds;
        if (!reduced) continue;
        EXPECT_EQ(reduced->birthSeconds, c.expected->first);
        EXPECT_EQ(reduced->birthNanoseconds, c.expected->second);
        EXPECT_EQ(reduced->volumeUUID, "V");
    }
}

}
}
