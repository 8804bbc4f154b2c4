/*
 * Drives the vault from unlock to erase against a simulated machine, with scripted password
 * answers and a clock that moves only when a test advances it. The base fixture joins a real
 * storage worker to the simulated keychain, and a second fixture makes that keychain readable by
 * other programs so that the sealed path runs. Storage results arrive by way of the worker and
 * then the loop, so tests wait with settle before they check them. Timer tests step to just before
 * and just after a limit, which pins the limit without real waiting.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <deque>
#include <fstream>
#include <sstream>

#include "Foundation/FileSystem.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Passwords/PasswordVault.hpp"
#include "Tarnwick/Passwords/PasswordsLogFile.hpp"
#include "Tarnwick/Passwords/VaultKeychain.hpp"
#include "Tarnwick/Passwords/VaultStorage.hpp"
#include "Tarnwick/PasswordsViews/PasswordsMenuBarExtra.hpp"
#include "Tests/Support/TemporaryHome.hpp"

namespace tarnwick {
namespace {

using platform::KeychainStore;
using platform::sim::SimKeychain;
namespace status = platform::keychainStatus;

// Answers each ask with the next scripted answer (none = cancelled); counts the asks.
class ScriptedOwnerPrompt final : public OwnerPasswordPrompt {
public:
    std::deque<std::optional<std::string>> answers;
    std::vector<Request> asked;
    // While set, an ask is parked in pending and stays unanswered until a test calls that function
    // itself.
    bool holding { false };
    std::function<void(std::optional<std::string>)> pending;

    void ask(const Request& request, std::function<void(std::optional<std::string>)> answer) override {
        asked.push_back(request);
        if (holding) {
            pending = std::move(answer);
            return;
        }
        // The answer is taken off the queue before it is given, because giving it can lead
        // straight to another ask, which must get the next entry.
        auto next = answers.empty() ? std::optional<std::string>() : answers.front();
        if (!answers.empty()) answers.pop_front();
        answer(next);
    }
};

VaultItem login(std::string title, std::string password, std::string id = {}) {
    VaultItem item;
    // The id is built before the title is moved out on the next line; swapped, the default id
    // could lose its title part.
    item.id = id.empty() ? "id-" + title : id;
    item.title = std::move(title);
    item.username = "ann";
    item.password = std::move(password);
    // Each login shares this address and user name, so a test that needs to tell items apart must
    // do so by title, password or id.
    item.urls = { "https://example.com" };
    return item;
}

struct PasswordVaultFixture : ::testing::Test {
    test::TemporaryHome home;
    // Declaration order matters: the machine refers to the loop and the storage takes the
    // machine's keychain. Destruction runs the other way, so the vault goes before what it uses.
    VirtualRunLoop loop;
    platform::sim::SimMachine machine { loop };
    VaultStorage storage { machine.services().keychain };
    std::shared_ptr<ScriptedOwnerPrompt> prompt = std::make_shared<ScriptedOwnerPrompt>();
    PasswordVault vault;

    void SetUp() override {
        // Set before any key is made, so the keys of a test all use the same cost.
        VaultSealKey::setCostForTesting(16);
        vault.setStorage(&storage);
        vault.setOwnerPrompt(prompt);
    }
    // Puts plain JSON straight into the keychain, past the vault. That suits a store without
    // sealing; sealed tests use storeSealed.
    void store(const VaultSnapshot& snapshot) {
        machine.keychain.put(KeychainStore::dataProtection, VaultKeychain::service, VaultKeychain::account,
                             { *snapshot.encoded(), "tarnwick Passwords", true });
    }
    bool settle(const std::function<bool()>& done) {
        return loop.runUntil([&] {
            // The worker is outside the virtual clock, so each check first waits for it; its
            // posted result then runs on the loop.
            storage.drain();
            return done();
        });
    }
    void unlockWith(std::string password = "owner password") {
        prompt->answers.push_back(std::move(password));
        vault.unlock();
        // A failed ASSERT in a helper leaves only the helper, so tests still check isUnlocked
        // themselves.
        ASSERT_TRUE(settle([&] { return !vault.isAuthenticating.get(); }));
    }
    std::string vaultLog() {
        // Log lines are written through a queue; without this wait the newest could be missing
        // from the file.
        PasswordsLogFile::vault().drain();
        std::ifstream in(PasswordsLogFile::vault().path());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(PasswordVaultFixture, UnlockLoadsTheStoredItemsSortedAndLogsTheirCount) {
    VaultSnapshot snapshot;
    snapshot.items = { login("zeta", "p1"), login("Alpha", "p2"), login("beta", "p3") };
    store(snapshot);
    unlockWith();
    ASSERT_TRUE(vault.isUnlocked.get());
    EXPECT_TRUE(vault.hasStoredVault.get());
    ASSERT_EQ(vault.items->size(), 3u);
    EXPECT_EQ(vault.items.get()[0].title, "Alpha");
    EXPECT_EQ(vault.items.get()[2].title, "zeta");
    EXPECT_EQ(prompt->asked.at(0).reason, "show your passwords in the island");
    // The Z is the end of the timestamp, so the match also shows that the message follows it
    // directly.
    EXPECT_NE(vaultLog().find("Z unlocked with 3 items\n"), std::string::npos);
    // Unlocked, a second unlock asks nothing.
    vault.unlock();
    EXPECT_EQ(prompt->asked.size(), 1u);
}

TEST_F(PasswordVaultFixture, NothingStoredUnlocksEmpty) {
    unlockWith();
    EXPECT_TRUE(vault.isUnlocked.get());
    // Unlocking an empty store succeeds but must not claim that a stored copy exists.
    EXPECT_FALSE(vault.hasStoredVault.get());
    EXPECT_TRUE(vault.items->empty());
    EXPECT_NE(vaultLog().find("unlocked with 0 items"), std::string::npos);
}

TEST_F(PasswordVaultFixture, CancelsAreSilentAndOtherFailuresSaySo) {
    // An old message is planted so that the check below proves the unlock cleared it.
    vault.lastError = "old";
    prompt->answers.push_back(std::nullopt);  // the sheet's Cancel
    vault.unlock();
    // No settle is needed: the scripted prompt answers within the call, and a cancel ends the
    // unlock there.
    EXPECT_FALSE(vault.isAuthenticating.get());
    EXPECT_FALSE(vault.isUnlocked.get());
    EXPECT_FALSE(vault.lastError.get());

    // Each of these codes must leave the vault locked and silent, just like the sheet's Cancel.
    for (long code : { -2L, -4L, -9L }) {
        machine.ownerAuthentication.setError(code);
        unlockWith();
        EXPECT_FALSE(vault.lastError.get()) << code;
        EXPECT_FALSE(vault.isUnlocked.get()) << code;
    }
    // The forced error is lifted first, or the wrong password would never be judged on its own.
    machine.ownerAuthentication.setError(std::nullopt);
    unlockWith("wrong password");
    EXPECT_FALSE(vault.isUnlocked.get());
    EXPECT_EQ(vault.lastError.get(), "The password is not correct.");
    EXPECT_NE(vaultLog().find("unlock failed: The password is not correct."), std::string::npos);

    // Now the password is right and only the keychain read fails, so the message must name the
    // vault and not the password.
    machine.keychain.setStatus(KeychainStore::dataProtection, SimKeychain::Call::copy, status::interactionNotAllowed);
    unlockWith();
    EXPECT_FALSE(vault.isUnlocked.get());
    EXPECT_EQ(vault.lastError.get(), "Couldn't read the vault: User interaction is not allowed.");
    EXPECT_NE(vaultLog().find("keychain load failed: User interaction is not allowed."), std::string::npos);
}

TEST_F(PasswordVaultFixture, ALockDuringTheUnlockDropsItsResult) {
    store(VaultSnapshot { 1, { login("A", "p") }, {}, {}, {} });
    // Holding the owner check leaves the unlock half done, which gives lock a chance to come in
    // between.
    machine.ownerAuthentication.setHolding(true);
    prompt->answers.push_back("owner password");
    vault.unlock();
    ASSERT_TRUE(vault.isAuthenticating.get());
    vault.lock();
    // The late success must end the authenticating state but open nothing, since the lock came
    // after the unlock began.
    machine.ownerAuthentication.release();
    ASSERT_TRUE(settle([&] { return !vault.isAuthenticating.get(); }));
    EXPECT_FALSE(vault.isUnlocked.get());
    EXPECT_TRUE(vault.items->empty());
}

TEST_F(PasswordVaultFixture, IdleLockRestartsWithActivity) {
    unlockWith();
    ASSERT_TRUE(vault.isUnlocked.get());
    loop.advance(299);
    vault.noteActivity();
    // 598 seconds have passed since the unlock but only 299 since the activity, so the vault is
    // still open.
    loop.advance(299);
    EXPECT_TRUE(vault.isUnlocked.get());
    // Opening the action menu counts as activity too: 299 seconds later the vault is open, and at
    // 301 it has locked.
    vault.setActionMenu(true, Uuid::random());
    loop.advance(299);
    EXPECT_TRUE(vault.isUnlocked.get());
    EXPECT_TRUE(vault.keepsActionsOpen.get());
    loop.advance(2);
    EXPECT_FALSE(vault.isUnlocked.get());
    EXPECT_TRUE(vault.keepsActionsOpen.get());  // lock leaves the menus' hosts alone
}

TEST_F(PasswordVaultFixture, ConcealedCopiesClearOnlyWhenNothingElseWasCopied) {
    auto& board = machine.pasteboard;
    vault.copyToPasteboard("secret-1", true);
    EXPECT_EQ(board.string(), "secret-1");
    EXPECT_TRUE(board.string(platform::pasteboardType::concealed));
    // A concealed copy is still there after 44 seconds and gone after 46.
    loop.advance(44);
    EXPECT_EQ(board.string(), "secret-1");
    loop.advance(2);
    EXPECT_FALSE(board.string());

    vault.copyToPasteboard("secret-2", true);
    loop.advance(10);
    // Another application takes over the pasteboard at 10 seconds, and its text must survive the
    // moment the clear falls due.
    board.copyFromOtherApplication({ platform::PasteboardItem::text("theirs") });
    loop.advance(40);
    EXPECT_EQ(board.string(), "theirs");

    vault.copyToPasteboard("secret-3", true);
    loop.advance(30);
    // At 60 seconds the timer of secret-3 would have run out, yet secret-4 is only 30 seconds old
    // and stays. It goes at 46 seconds of its own age.
    vault.copyToPasteboard("secret-4", true);
    loop.advance(30);
    EXPECT_EQ(board.string(), "secret-4");
    loop.advance(16);
    EXPECT_FALSE(board.string());

    vault.copyToPasteboard("secret-5", true);
    loop.advance(5);
    // A plain copy has no time limit, and the timer left from secret-5 must not clear it.
    vault.copyToPasteboard("plain", false);
    loop.advance(60);
    EXPECT_EQ(board.string(), "plain");
    EXPECT_FALSE(board.string(platform::pasteboardType::concealed));
}

TEST_F(PasswordVaultFixture, ASecondSummaryReplacesTheFirstForItsOwnFiveSeconds) {
    vault.showSummary("one");
    loop.advance(3);
    vault.showSummary("two");
    // Six seconds in, the first summary's time is over, but the second is 3 seconds old and must
    // still show. At 5.5 seconds of its own it is gone.
    loop.advance(3);
    EXPECT_EQ(vault.importSummary.get(), "two");
    loop.advance(2.5);
    EXPECT_FALSE(vault.importSummary.get());
}

TEST_F(PasswordVaultFixture, PracticeVaultTouchesNoKeychainPromptOrNetwork) {
    PasswordVault practice({ { "Trail", "sam", "sample-1" }, { "bakery", "sam", "sample-2" } });
    practice.setOwnerPrompt(prompt);
    bool iconsCancelled = false;
    practice.setCancelIconLoads([&] { iconsCancelled = true; });
    practice.unlock();
    EXPECT_TRUE(practice.isAuthenticating.get());
    // Practice unlocking takes a short simulated delay: still locked at 0.44 seconds, open at
    // 0.46.
    loop.advance(0.44);
    EXPECT_FALSE(practice.isUnlocked.get());
    loop.advance(0.02);
    ASSERT_TRUE(practice.isUnlocked.get());
    // Sorting ignores case; plain byte order would put the capital T of Trail first.
    EXPECT_EQ(practice.items.get()[0].title, "bakery");
    practice.copyToPasteboard("sample-2", true);
    EXPECT_EQ(practice.practiceCopyCount.get(), 1);
    EXPECT_EQ(machine.pasteboard.string(), "sample-2");
    practice.refreshStoredState();
    EXPECT_TRUE(practice.hasStoredVault.get());
    practice.lock();
    // Even the lock leaves the icon loader alone, and the counters below show that neither the
    // prompt, the keychain nor the owner check was used.
    EXPECT_FALSE(iconsCancelled);
    EXPECT_TRUE(prompt->asked.empty());
    EXPECT_EQ(machine.keychain.callCount(), 0);
    EXPECT_EQ(machine.ownerAuthentication.checkCount(), 0);
}

TEST_F(PasswordVaultFixture, QueriesFilterTrimmedLowerCaseAndGroupCodes) {
    VaultSnapshot snapshot;
    snapshot.items = { login("Mail", "hidden-value"), login("Bank", "hidden-value") };
    store(snapshot);
    unlockWith();
    EXPECT_EQ(vault.filteredItems("  MAIL ").size(), 1u);
    // A query of spaces alone is empty after trimming and so filters nothing.
    EXPECT_EQ(vault.filteredItems("   ").size(), 2u);
    EXPECT_EQ(vault.filteredItems("example.com").size(), 2u);
    EXPECT_EQ(vault.filteredItems("hidden").size(), 0u);  // passwords are not searched
    // Five digits stay whole. From six on, the split falls at half the length rounded down, so
    // seven digits read as three and four.
    EXPECT_EQ(PasswordVault::groupedCode("12345"), "12345");
    EXPECT_EQ(PasswordVault::groupedCode("123456"), "123 456");
    EXPECT_EQ(PasswordVault::groupedCode("1234567"), "123 4567");
    EXPECT_EQ(PasswordVault::groupedCode("12345678"), "1234 5678");
}

TEST_F(PasswordVaultFixture, TheLogStartsOverPastItsLimitAndIsPrivate) {
    vault.log("first");
    const auto file = PasswordsLogFile::vault().path();
    PasswordsLogFile::vault().drain();
    {
        std::ofstream grow(file, std::ios::app);
        // Appended behind the logger's back, after its queue is drained, so the next logged line
        // finds the file over its limit.
        grow << std::string(128001, 'x');
    }
    vault.log("after");
    const std::string text = vaultLog();
    EXPECT_EQ(text.find("first"), std::string::npos);
    // Comparing the whole text shows that the filler went along with the old line, and that the
    // new line isn't lost in the restart.
    EXPECT_EQ(text, PasswordsLogFile::timestamp(Date::now()) + " after\n");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // Only the owner may read or write the log, and only the owner may enter its folder.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(file.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(file, Paths::applicationSupport() / "Tarnwick" / "passwords-vault.log");
}

// On a store that other programs can read the copy is sealed under the login password.
struct SealedVaultFixture : PasswordVaultFixture {
    void SetUp() override {
        // The base setup comes first, as it connects the vault to the storage and prompt; then the
        // store is switched so that saves need a key.
        PasswordVaultFixture::SetUp();
        machine.keychain.setItemsReadableByOtherPrograms(true);
    }
    void storeSealed(const std::string& password, const VaultSnapshot& snapshot) {
        VaultPasswords p;
        p.current = password;
        // On an empty store this load makes a new key from the password, and the save below writes
        // the first document sealed under it.
        auto opened = VaultStorage::loadNow(machine.keychain, &p);
        ASSERT_TRUE(opened.ok());
        ASSERT_TRUE(VaultStorage::saveNow(machine.keychain, snapshot, opened->key.get()).ok());
    }
    // Expects a stored item; calling this on an empty keychain would read through nothing.
    Bytes storedData() {
        return machine.keychain.item(KeychainStore::dataProtection, VaultKeychain::service, VaultKeychain::account)
            ->data;
    }
};

TEST_F(SealedVaultFixture, AChangedLoginPasswordAsksOnceForTheEarlierOne) {
    storeSealed("old login", VaultSnapshot { 1, { login("Bank", "p") }, {}, {}, {} });
    // Only the login password changes. The stored copy stays sealed under the old one, which is
    // what makes the vault ask a second time.
    machine.ownerAuthentication.setAccountPassword("new login");
    const Bytes before = storedData();

    prompt->answers = { "new login", std::nullopt };
    vault.unlock();
    ASSERT_TRUE(settle([&] { return !vault.isAuthenticating.get(); }));
    EXPECT_FALSE(vault.isUnlocked.get());
    ASSERT_EQ(prompt->asked.size(), 2u);
    EXPECT_EQ(prompt->asked[1].message, PasswordVault::earlierPasswordMessage);
    EXPECT_EQ(vault.lastError.get(), PasswordVault::sealedWithEarlierPasswordError);
    // A cancelled second ask must leave the stored bytes exactly as they were, and so must the
    // wrong earlier password below.
    EXPECT_EQ(storedData(), before);

    prompt->answers = { "new login", "not it" };
    vault.unlock();
    ASSERT_TRUE(settle([&] { return !vault.isAuthenticating.get(); }));
    EXPECT_EQ(vault.lastError.get(), PasswordVault::sealedWithEarlierPasswordError);
    EXPECT_EQ(storedData(), before);

    // This time the earlier password fits, so the load also stores the copy again for the new
    // login.
    prompt->answers = { "new login", "old login" };
    vault.unlock();
    ASSERT_TRUE(settle([&] { return !vault.isAuthenticating.get(); }));
    ASSERT_TRUE(vault.isUnlocked.get());
    EXPECT_EQ(vault.items.get()[0].title, "Bank");
    // From now on the current password alone opens it, and the key is wiped at lock.
    auto key = vault.sealKeyForTesting().lock();
    // The test now holds its own share of the key, so it can look at the key after the vault has
    // let go of it.
    ASSERT_TRUE(key);
    vault.lock();
    EXPECT_TRUE(key->isWiped());
    prompt->answers = { "new login" };
    vault.unlock();
    ASSERT_TRUE(settle([&] { return !vault.isAuthenticating.get(); }));
    EXPECT_TRUE(vault.isUnlocked.get());
    // Three unlocks asked twice and the last one once: 2 + 2 + 2 + 1 = 7.
    EXPECT_EQ(prompt->asked.size(), 7u);
}

TEST_F(PasswordVaultFixture, CleanUpRemovesOlderCopiesAndSaysHowMany) {
    VaultSnapshot snapshot;
    snapshot.items = { login("A", "p", "a"), login("B", "p", "b"), login("C", "p", "c") };
    const Uuid reviewID = Uuid::random();
    // Items a and b are marked as older copies, while c belongs to the latest import.
    snapshot.importReview = VaultImportReview { reviewID, { "a", "b" } };
    store(snapshot);
    unlockWith();
    ASSERT_EQ(vault.olderCopies().size(), 2u);

    std::optional<bool> result;
    // A review id that doesn't match the stored one must be refused, even though the action itself
    // is valid.
    vault.cleanUp(Uuid::random(), VaultImportCleanupAction::latestImportOnly(), [&](bool ok) { result = ok; });
    ASSERT_TRUE(settle([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    EXPECT_EQ(vault.lastError.get(), "Couldn't clean up passwords: The import changed. Open Clean Up Passwords again.");

    result.reset();
    // Only a is chosen, so b stays in the vault, yet the review is closed as a whole.
    vault.cleanUp(reviewID, VaultImportCleanupAction::selected({ "a" }), [&](bool ok) { result = ok; });
    // The menus are held open while the work is under way and released once it ends.
    EXPECT_TRUE(vault.keepsActionsOpen.get());
    ASSERT_TRUE(settle([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    EXPECT_FALSE(vault.lastError.get());
    EXPECT_EQ(vault.importSummary.get(), "Removed 1 older copy from the Island");
    EXPECT_EQ(vault.items->size(), 2u);
    EXPECT_FALSE(vault.importReview.get());
    EXPECT_FALSE(vault.keepsActionsOpen.get());

    vault.lock();
    vault.lastError = "kept";
    result.reset();
    vault.cleanUp(reviewID, VaultImportCleanupAction::duplicates(), [&](bool ok) { result = ok; });
    // On a locked vault the answer comes within the call, with no settle, and the earlier message
    // is left untouched.
    EXPECT_EQ(result, false);
    EXPECT_EQ(vault.lastError.get(), "kept");
}

TEST_F(PasswordVaultFixture, RemovingTheCopyReportsAFailedDeleteInsteadOfSuccess) {
    store(VaultSnapshot { 1, { login("A", "p") }, {}, {}, {} });
    unlockWith();
    machine.keychain.setStatus(KeychainStore::dataProtection, SimKeychain::Call::remove, status::interactionNotAllowed);
    vault.removeStoredCopy();
    // The vault locks at once, before the outcome of the delete is known.
    EXPECT_FALSE(vault.isUnlocked.get());
    ASSERT_TRUE(settle([&] { return !vault.isSavingChanges.get(); }));
    // The copy is still in the keychain, so the vault must go on saying that it has one.
    EXPECT_TRUE(vault.hasStoredVault.get());
    EXPECT_EQ(vault.lastError.get(), "Couldn't remove the island's copy: User interaction is not allowed.");
    std::string log = vaultLog();
    EXPECT_NE(log.find("vault erase failed: User interaction is not allowed."), std::string::npos);
    EXPECT_EQ(log.find("vault erased"), std::string::npos);

    // Setting the status to 0 lifts the forced failure, and the same request now goes through.
    machine.keychain.setStatus(KeychainStore::dataProtection, SimKeychain::Call::remove, 0);
    vault.removeStoredCopy();
    ASSERT_TRUE(settle([&] { return !vault.isSavingChanges.get(); }));
    EXPECT_FALSE(vault.hasStoredVault.get());
    EXPECT_NE(vaultLog().find("vault erased"), std::string::npos);
    // Both stores are checked, as a copy left in either would outlive the removal.
    for (auto store : { KeychainStore::dataProtection, KeychainStore::fileBased })
        EXPECT_FALSE(machine.keychain.item(store, VaultKeychain::service, VaultKeychain::account));
}

}
}

namespace tarnwick {
namespace {

TEST(PasswordsMenuBarExtra, WithoutTheExtraOrTheApplicationTheTileLogSaysWhyInOrder) {
    // A fresh home means the tile log starts empty, so the line count below is exact.
    test::TemporaryHome home;
    VirtualRunLoop loop;
    platform::sim::SimMachine machine { loop };
    for (int i = 0; i < 3; ++i) openPasswordsMenuBarExtra();
    PasswordsLogFile::tile().drain();
    std::ifstream in(PasswordsLogFile::tile().path());
    std::vector<std::string> lines;
    // Drops the timestamp, which ends at the first space; a line without any space would be kept
    // whole.
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find(' ') + 1));
    const std::vector<std::string> once { "extra not running; opening Passwords.app", "Passwords.app is not installed" };
    // Each of the three calls logs the same two lines, the missing extra first and then the
    // missing application, so the pairs must alternate without mixing.
    ASSERT_EQ(lines.size(), 6u);
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], once[i % 2]);
}

}
}
