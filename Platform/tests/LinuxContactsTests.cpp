/*
 * Runs the contacts store against vCard files written under a folder in the home directory, and
 * checks what it lists, what its predicates match and when it reports a change. The fixture's
 * write() builds the tree, a LinuxContacts store opened on the same root reads it, and all()
 * gathers the records it enumerates. Tests of access and of changes also drive the fixture's
 * virtual run loop, which lets replies and notices arrive.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Foundation/Paths.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/LinuxContacts.hpp"
#include "Platform/LinuxFolderWatch.hpp"

namespace tarnwick::platform {
namespace {

namespace fs = std::filesystem;

// The constructor names the root but does not create it, so a test that never calls write() runs
// with no contacts folder at all.
class LinuxContactsTest : public ::testing::Test {
protected:
    LinuxContactsTest() : root(Paths::home() / ".contacts") {}

    void write(const fs::path& relative, const std::string& text) {
        const fs::path path = root / relative;
        fs::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the next step of a test.
        std::ofstream(path, std::ios::binary) << text;
    }

    std::vector<ContactRecord> all(const Contacts& store) {
        std::vector<ContactRecord> out;
        const auto status = store.enumerateContacts(everyKey, [&](const ContactRecord& r) { out.push_back(r); });
        EXPECT_TRUE(status);
        return out;
    }

    const std::vector<ContactKey> everyKey { ContactKey::fullName, ContactKey::nickname, ContactKey::organizationName,
                                             ContactKey::phoneNumbers, ContactKey::emailAddresses,
                                             ContactKey::thumbnailImageData };
    VirtualRunLoop loop;
    fs::path root;
};

TEST_F(LinuxContactsTest, ReadsEachBookAndSkipsWhatItMustNot) {
    // The line break and one space of the folded FN line are dropped and the second space stays,
    // which gives "Ann Lee".
    write("personal/ann.vcf", "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann\r\n  Lee\r\nTEL;VALUE=uri:tel:+1-555-010-0100\r\n"
                              "PHOTO:https://example.org/ann.jpg\r\nEND:VCARD\r\n");
    // One file holds two cards. The backslash before the comma is an escape, and the "=" at the
    // line end is a soft break, so "Cy =" and "Ng" join to "Cy Ng".
    write("personal/family.vcf", "BEGIN:VCARD\nVERSION:3.0\nFN:Lee\\, Bo\nEMAIL:bo@example.org\n"
                                 "PHOTO;ENCODING=b;TYPE=GIF:R0lGOA==\nEND:VCARD\n"
                                 "BEGIN:VCARD\nVERSION:2.1\nFN;ENCODING=QUOTED-PRINTABLE:Cy =\nNg\nORG:Acme\nEND:VCARD\n");
    write("personal/broken.vcf", "BEGIN:VCARD\nFN:Never finished\n");
    // The note alone has the maximum size, so the lines around it push the file over the limit.
    write("personal/huge.vcf", "BEGIN:VCARD\nFN:Huge\nNOTE:" + std::string(LinuxContacts::maximumFileSize, 'x') + "\nEND:VCARD\n");
    write("personal/notes.txt", "BEGIN:VCARD\nFN:Not a card file\nEND:VCARD\n");
    write("work/.hidden.vcf", "BEGIN:VCARD\nFN:Hidden\nEND:VCARD\n");
    write("work/dee.vcf", "BEGIN:VCARD\nFN:Dee\nEND:VCARD\n");
    write("loose.vcf", "BEGIN:VCARD\nFN:Not in a book\nEND:VCARD\n");
    // Links out of the root, a book and a file, are not followed.
    const fs::path outside = Paths::home() / "elsewhere";
    fs::create_directories(outside);
    std::ofstream(outside / "eve.vcf") << "BEGIN:VCARD\nFN:Eve\nEND:VCARD\n";
    fs::create_directory_symlink(outside, root / "linked");
    fs::create_symlink(outside / "eve.vcf", root / "work" / "eve.vcf");

    LinuxContacts store(root, nullptr);
    EXPECT_EQ(store.authorizationStatus(), ContactsAuthorizationStatus::authorized);
    std::vector<std::string> names;
    for (const auto& r : all(store)) names.push_back(r.fullName);
    // Order is compared too: personal before work, ann.vcf before family.vcf, and cards of one
    // file as they stand in it.
    EXPECT_EQ(names, (std::vector<std::string> { "Ann Lee", "Lee, Bo", "Cy Ng", "Dee" }));

    // The query has no country code: its digits 5550100100 are only the tail of 15550100100, so
    // matching cannot demand equal numbers.
    const auto ann = store.unifiedContacts(ContactPredicate::matchingPhoneNumber("(555) 010-0100"), everyKey);
    ASSERT_TRUE(ann);
    ASSERT_EQ(ann->size(), 1u);
    EXPECT_EQ(ann->front().phoneNumbers, std::vector<std::string> { "+1-555-010-0100" });
    EXPECT_FALSE(ann->front().thumbnailImageData);  // a link photo is never fetched
    const auto bo = store.unifiedContacts(ContactPredicate::matchingEmailAddress("BO@example.org"),
                                          { ContactKey::fullName, ContactKey::thumbnailImageData });
    ASSERT_TRUE(bo);
    ASSERT_EQ(bo->size(), 1u);
    EXPECT_EQ(bo->front().thumbnailImageData, (Bytes { 'G', 'I', 'F', '8' }));
    EXPECT_TRUE(bo->front().emailAddresses.empty());  // not among the keys asked for
    // No full name contains "acme"; the match comes from Cy's ORG value, in another letter case.
    const auto byName = store.unifiedContacts(ContactPredicate::matchingName("acme"), everyKey);
    ASSERT_TRUE(byName);
    ASSERT_EQ(byName->size(), 1u);
    EXPECT_EQ(byName->front().fullName, "Cy Ng");
}

TEST_F(LinuxContactsTest, WithoutItsFolderNothingIsDeterminedAndNothingIsAsked) {
    LinuxContacts store(root, std::make_shared<LinuxFolderWatch>());
    EXPECT_EQ(store.authorizationStatus(), ContactsAuthorizationStatus::notDetermined);
    // Left empty so that a reply of false can be told from no reply.
    std::optional<bool> granted;
    store.requestAccess([&](bool g, std::optional<Error>) { granted = g; });
    loop.runUntilIdle();
    EXPECT_EQ(granted, false);
    EXPECT_TRUE(all(store).empty());
    auto observing = store.observeChanges([] {});
    EXPECT_FALSE(store.isWatching());
}

TEST_F(LinuxContactsTest, AnEditOnDiskRaisesOneNotice) {
    write("personal/ann.vcf", "BEGIN:VCARD\nFN:Ann\nEND:VCARD\n");
    LinuxContacts store(root, std::make_shared<LinuxFolderWatch>());
    int notices = 0;
    auto observing = store.observeChanges([&] { ++notices; });
    ASSERT_TRUE(store.isWatching());
    write("personal/ann.vcf", "BEGIN:VCARD\nFN:Ann Edited\nEND:VCARD\n");
    // The first edit must be noticed before the next write, or that write would not show a second
    // change joining a pending notice.
    ASSERT_TRUE(loop.runUntil([&] { return store.isNoticePending(); }, 20));
    // Further writes of the same burst join the pending notice.
    write("personal/ann.vcf", "BEGIN:VCARD\nFN:Ann Edited Twice\nEND:VCARD\n");
    loop.advance(LinuxContacts::changeCoalescing);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(all(store).front().fullName, "Ann Edited Twice");
    observing.cancel();
    // Cancelling the sole observer also ends the watch on the folder.
    EXPECT_FALSE(store.isWatching());
}

}
}
