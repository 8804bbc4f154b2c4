/*
 * Runs whole imports into a password vault, from a chosen CSV file or from an export named by a
 * token, on a simulated machine and a virtual run loop. The vault reads the export, stores the
 * result through its storage in the machine's keychain and publishes items, summary and error for
 * the tests to read. An import that has started ends on a later turn, so a test runs the loop
 * until isImporting turns false. A separate table checks how exported credentials become vault
 * items.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Foundation/FileSystem.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/CredentialImport.hpp"
#include "Platform/Sim/SimCredentialImport.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Passwords/PasswordVault.hpp"
#include "Tarnwick/Passwords/PasswordsLogFile.hpp"
#include "Tarnwick/Passwords/VaultKeychain.hpp"
#include "Tarnwick/Passwords/VaultStorage.hpp"
#include "Tests/Support/TemporaryHome.hpp"

namespace tarnwick {
namespace {

namespace ex = platform::exported;
namespace fs = std::filesystem;
using platform::KeychainStore;

ex::Item exportedItem(std::string title, std::vector<ex::Credential> credentials,
                      std::optional<std::vector<std::string>> urls = std::nullopt) {
    ex::Item item;
    // Taken before the title is moved away in the next line. Items with equal titles get equal
    // ids.
    item.id = bytesOf(title.empty() ? "untitled" : title);
    item.title = std::move(title);
    item.urls = std::move(urls);
    item.credentials = std::move(credentials);
    return item;
}

// The title falls back to the website's host, then to the user name, then to "Untitled". Notes
// gather what has no field of its own, one line per part, such as "Expires 12/30" above the text
// of a note; a concealed field is left out of them.
TEST(VaultImportMapping, EachCredentialKindMapsAsTheExportSays) {
    struct Case {
        const char* name;
        ex::Item item;
        VaultItem::Kind kind;
        std::string title;
        std::optional<std::string> username;
        std::optional<std::string> password;
        std::optional<std::string> notes;
    };
    ex::Totp code;
    code.secret = Bytes { 1, 2 };
    code.algorithm = "md5";
    // This name stays with the code: the row that has a code alone expects no user name on the
    // item itself.
    code.userName = "ann";
    // In the last row the empty generated password is passed over, so kind, user name and password
    // come from the Wi-Fi entry; the API key behind it changes none of them.
    const std::vector<Case> cases {
        { "login with a code", exportedItem("Mail", { ex::BasicAuthentication { "ann", "pw" }, code }),
          VaultItem::Kind::password, "Mail", "ann", "pw", std::nullopt },
        { "code only", exportedItem("Code", { code }), VaultItem::Kind::code, "Code", std::nullopt, std::nullopt, std::nullopt },
        { "card and note", exportedItem("Card", { ex::CreditCard { "Ann A", "4111", "12/30" }, ex::Note { "pin in safe" } }),
          VaultItem::Kind::card, "Card", "Ann A", "4111", "Expires 12/30\npin in safe" },
        { "concealed field dropped",
          exportedItem("Fields", { ex::CustomFields { { { "secret", "PIN", true }, { "5", "Room", false }, { "x", std::nullopt, false } } } }),
          VaultItem::Kind::note, "Fields", std::nullopt, std::nullopt, "Room: 5\nx" },
        { "ssh keys", exportedItem("Keys", { ex::SshKey { "ed25519", "" }, ex::SshKey { "rsa", "work" } }),
          VaultItem::Kind::note, "Keys", std::nullopt, std::nullopt, "SSH key (ed25519)\nSSH key (rsa) · work" },
        { "title from the host", exportedItem("", { ex::BasicAuthentication { "ann", "pw" } }, std::vector<std::string> { "https://site.example/x" }),
          VaultItem::Kind::password, "site.example", "ann", "pw", std::nullopt },
        { "title from the user", exportedItem("", { ex::BasicAuthentication { "ann", "" } }), VaultItem::Kind::password, "ann",
          "ann", std::nullopt, std::nullopt },
        { "untitled other", exportedItem("", { ex::Unknown {} }), VaultItem::Kind::other, "Untitled", std::nullopt,
          std::nullopt, std::nullopt },
        { "first non-empty values", exportedItem("W", { ex::GeneratedPassword { "" }, ex::WiFi { "home", "pp" }, ex::ApiKey { "u", "k" } }),
          VaultItem::Kind::wifi, "W", "home", "pp", std::nullopt },
    };
    for (const auto& c : cases) {
        VaultItem item = vaultItemFromExport(c.item, "a", Bytes { 1 });
        EXPECT_EQ(item.kind, c.kind) << c.name;
        EXPECT_EQ(item.title, c.title) << c.name;
        EXPECT_EQ(item.username, c.username) << c.name;
        EXPECT_EQ(item.password, c.password) << c.name;
        EXPECT_EQ(item.notes, c.notes) << c.name;
        // Built from exporter, account and item id, so the same export imported twice gives the
        // same ids and the second import covers the first.
        EXPECT_EQ(item.id, VaultItem::exchangeID("a", Bytes { 1 }, c.item.id)) << c.name;
        EXPECT_EQ(item.importOrigin, (VaultImportOrigin { "a", Bytes { 1 } })) << c.name;
    }
    auto withCode = vaultItemFromExport(cases[0].item, "a", Bytes { 1 });
    ASSERT_TRUE(withCode.totp);
    EXPECT_EQ(withCode.totp->algorithm, VaultTOTP::Algorithm::sha1);
    EXPECT_EQ(withCode.totp->account, "ann");
    EXPECT_FALSE(withCode.totp->issuer);
}

// The members depend on one another in this order: the machine takes the loop, the storage takes
// the machine's keychain, and the vault gets a pointer to the storage. The vault is declared last
// of these, so it is destroyed first, while that pointer is still valid.
struct VaultImportFixture : ::testing::Test {
    test::TemporaryHome home;
    VirtualRunLoop loop;
    platform::sim::SimMachine machine { loop };
    VaultStorage storage { machine.services().keychain };
    PasswordVault vault;
    int opened { 0 };

    void SetUp() override {
        VaultSealKey::setCostForTesting(16);
        vault.setStorage(&storage);
        vault.setOpenPasswords([this] { ++opened; });
    }
    fs::path writeFile(const std::string& name, const std::string& text) {
        const fs::path file = fs::path(home.path()) / "Downloads" / name;
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
        return file;
    }
    // True means that the import has ended, not that it succeeded; a broken file gives true as
    // well. The storage is drained at every check because the import also depends on the storage's
    // own work, and the loop alone could wait for a result that is still pending.
    bool importAndWait(const fs::path& file) {
        vault.importFile(file);
        return loop.runUntil([&] {
            storage.drain();
            return !vault.isImporting.get();
        });
    }
    static std::string readAll(const fs::path& file) {
        std::ifstream in(file);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// A missing value, raw bytes and a string that is no UUID take the same path: the message is set
// and the passwords are opened inside the call, three times in all, and no import begins.
TEST_F(VaultImportFixture, TokensThatAreNoUuidAreReportedWithoutImporting) {
    for (const auto& value : { std::optional<PlistValue> {}, std::optional(PlistValue(Bytes { 1, 2 })),
                               std::optional(PlistValue(std::string("not-a-uuid"))) }) {
        vault.importCredentials(value);
        EXPECT_EQ(vault.lastError.get(), PasswordVault::missingImportTokenMessage);
        EXPECT_FALSE(vault.isImporting.get());
    }
    EXPECT_EQ(opened, 3);
    PasswordsLogFile::vault().drain();
    const std::string log = readAll(PasswordsLogFile::vault().path());
    EXPECT_NE(log.find("credential exchange activity without a token: nil"), std::string::npos);
    // The log may say that the token was unusable, but must not repeat what was passed.
    EXPECT_EQ(log.find("not-a-uuid"), std::string::npos);
}

TEST_F(VaultImportFixture, ACsvExportUnlocksWithItsItemsAndLaterImportsKeepOlderCopies) {
    const auto first = writeFile("export.csv", "name,url,username,password,totp\n"
                                               "Mail,https://mail.example,ann,mail-secret-1,JBFHX9CSUMMI2IFV\n"
                                               "Bank,https://bank.example,ann,bank-secret-2,\n");
    // Nothing is stored yet and nobody unlocks the vault by hand; the import does both.
    ASSERT_TRUE(importAndWait(first));
    EXPECT_FALSE(vault.lastError.get());
    ASSERT_TRUE(vault.isUnlocked.get());
    EXPECT_TRUE(vault.hasStoredVault.get());
    ASSERT_EQ(vault.items->size(), 2u);
    EXPECT_EQ(vault.items.get()[0].title, "Bank");
    EXPECT_TRUE(vault.items.get()[1].totp);
    EXPECT_EQ(vault.importSummary.get(), "Updated from export.csv");
    EXPECT_EQ(opened, 1);

    // Mail is the same account with a new password and replaces the stored item; Bank is missing
    // from this file and becomes the one older copy. The vault therefore still holds two items.
    const auto second = writeFile("again.csv", "name,url,username,password\n"
                                               "Mail,https://mail.example,ann,mail-secret-3\n");
    ASSERT_TRUE(importAndWait(second));
    EXPECT_EQ(vault.importSummary.get(), "Updated from again.csv · 1 older items kept");
    EXPECT_EQ(vault.olderCopies().size(), 1u);

    const auto broken = writeFile("broken.csv", "name,password\nA,\"x\n");
    ASSERT_TRUE(importAndWait(broken));
    EXPECT_EQ(vault.lastError.get(), "Import failed: Line 2: a quoted field does not end.");
    EXPECT_EQ(vault.items->size(), 2u);
}

TEST_F(VaultImportFixture, ALockDuringTheImportStoresItButShowsNothing) {
    const auto file = writeFile("export.csv", "name,password\nMail,m-1\n");
    vault.importFile(file);
    // Locks before the loop has run, while the import is still under way. The result is stored,
    // but it must not unlock the vault again or show a summary.
    vault.lock();
    ASSERT_TRUE(loop.runUntil([&] {
        storage.drain();
        return !vault.isImporting.get();
    }));
    EXPECT_FALSE(vault.isUnlocked.get());
    EXPECT_TRUE(vault.hasStoredVault.get());
    EXPECT_TRUE(vault.importedAt.get());
    EXPECT_FALSE(vault.importSummary.get());
}

// The desktop's store is readable by other programs: the import asks for the login password, seals, and
// leaves no secret of the chosen file anywhere in the home but the sealed item.
TEST_F(VaultImportFixture, OnASealingStoreNoSecretIsLeftInTheClear) {
    machine.keychain.setItemsReadableByOtherPrograms(true);
    struct Prompt final : OwnerPasswordPrompt {
        int asked { 0 };
        void ask(const Request&, std::function<void(std::optional<std::string>)> answer) override {
            ++asked;
            answer(std::string("owner password"));
        }
    };
    auto prompt = std::make_shared<Prompt>();
    vault.setOwnerPrompt(prompt);
    const std::vector<std::string> secrets { "mail-secret-1", "a private note", "JBFHX9CSUMMI2IFV" };
    const auto file = writeFile("export.csv", "name,password,notes,totp\nMail,mail-secret-1,a private note,JBFHX9CSUMMI2IFV\n");
    ASSERT_TRUE(importAndWait(file));
    ASSERT_TRUE(vault.isUnlocked.get());
    EXPECT_EQ(prompt->asked, 1);
    // The chosen file holds the secrets in plain text and lies in the home, so the search below
    // would find them there.
    fs::remove(file);

    // Copying, locking and unlocking come before the search, so that whatever they write to the
    // home is searched too.
    vault.copyToPasteboard("mail-secret-1", true);
    vault.lock();
    vault.unlock();
    ASSERT_TRUE(loop.runUntil([&] {
        storage.drain();
        return vault.isUnlocked.get();
    }));
    EXPECT_EQ(vault.items.get()[0].password, "mail-secret-1");

    // Both logs must be on disk before the search; text still queued would go unnoticed.
    PasswordsLogFile::vault().drain();
    PasswordsLogFile::tile().drain();
    const auto item = machine.keychain.item(KeychainStore::dataProtection, VaultKeychain::service, VaultKeychain::account);
    ASSERT_TRUE(item);
    std::vector<std::string> looked;
    for (const auto& entry : fs::recursive_directory_iterator(home.path())) {
        if (!entry.is_regular_file()) continue;
        looked.push_back(entry.path().filename().string());
        const std::string text = readAll(entry.path());
        for (const auto& secret : secrets) EXPECT_EQ(text.find(secret), std::string::npos) << entry.path();
    }
    // Proof that the search reached the vault's log; over an empty home the loop would pass
    // without checking anything.
    EXPECT_NE(std::find(looked.begin(), looked.end(), "passwords-vault.log"), looked.end());
    const std::string sealed = stringOf(item->data);
    for (const auto& secret : secrets) EXPECT_EQ(sealed.find(secret), std::string::npos);
}

}
}

namespace tarnwick {
namespace {

TEST_F(VaultImportFixture, ATokenImportsTheExportOnceAndAFailureLeavesTheStoreAlone) {
    auto exports = std::make_shared<platform::sim::SimCredentialImport>(loop);
    vault.setCredentialImport(exports);
    ex::Data data;
    data.exporterRelyingPartyIdentifier = "example.org";
    data.exporterDisplayName = "Example Passwords";
    data.accounts = { ex::Account { Bytes { 1 }, { exportedItem("Mail", { ex::BasicAuthentication { "ann", "pw" } },
                                                                std::vector<std::string> { "https://mail.example" }) } } };
    const Uuid token = Uuid::random();
    exports->setFixture(token, data);

    vault.importCredentials(PlistValue(token.uuidString()));
    EXPECT_TRUE(vault.isImporting.get());
    vault.importCredentials(PlistValue(token.uuidString()));  // a second export while one runs is dropped
    ASSERT_TRUE(loop.runUntil([&] {
        storage.drain();
        return !vault.isImporting.get();
    }));
    EXPECT_EQ(exports->requestCount(), 1);
    ASSERT_TRUE(vault.isUnlocked.get());
    ASSERT_EQ(vault.items->size(), 1u);
    // The id uses the exporter's identifier, while the summary shows its display name.
    EXPECT_EQ(vault.items.get()[0].id, VaultItem::exchangeID("example.org", Bytes { 1 }, bytesOf("Mail")));
    EXPECT_EQ(vault.importSummary.get(), "Updated from Example Passwords");
    const auto stored = machine.keychain.item(KeychainStore::dataProtection, VaultKeychain::service, VaultKeychain::account);
    ASSERT_TRUE(stored);

    // No fixture has this token, so the export fails before there is anything to store, and the
    // keychain item must keep its bytes.
    vault.importCredentials(PlistValue(Uuid::random().uuidString()));
    ASSERT_TRUE(loop.runUntil([&] { return !vault.isImporting.get(); }));
    EXPECT_EQ(vault.lastError.get(), "Import failed: The export is no longer available.");
    EXPECT_EQ(machine.keychain.item(KeychainStore::dataProtection, VaultKeychain::service, VaultKeychain::account)->data,
              stored->data);
    PasswordsLogFile::vault().drain();
    const std::string log = readAll(PasswordsLogFile::vault().path());
    EXPECT_NE(log.find("imported 1 items from Example Passwords; vault now holds 1"), std::string::npos);
    EXPECT_NE(log.find("import failed: The export is no longer available."), std::string::npos);
    // Looks for the password in the whole log; a log message that happened to contain these two
    // letters would fail here as well.
    EXPECT_EQ(log.find("pw"), std::string::npos);
}

}
}
