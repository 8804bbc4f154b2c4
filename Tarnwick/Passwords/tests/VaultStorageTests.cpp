/*
 * Runs vault storage against a simulated keychain with two stores, data protection and file-based.
 * The first fixture covers plain snapshots: which store is read or written, when the second one is
 * used, and which statuses count as failures. The second fixture makes items readable by other
 * programs, which switches storage to sealed envelopes that need a password or a key made from it.
 * Tests plant bytes directly in the simulator, go through the storage code, and then look at the
 * raw item again to see what was or wasn't changed.
 */
#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Passwords/VaultStorage.hpp"

namespace tarnwick {
namespace {

using platform::KeychainStore;
using platform::sim::SimKeychain;
namespace status = platform::keychainStatus;
constexpr auto dp = KeychainStore::dataProtection;
constexpr auto fb = KeychainStore::fileBased;

VaultSnapshot snapshotWith(std::string title, std::string password = "pw-1") {
    VaultItem item;
    // The id has to be built before the title is moved from on the next line.
    item.id = "id-" + title;
    item.title = std::move(title);
    item.password = std::move(password);
    VaultSnapshot s;
    s.items = { item };
    return s;
}

// Member order matters: the machine takes the loop, and the keychain reference and the storage
// both come from the machine, so each is built after what it uses and destroyed before it.
struct VaultStorageFixture : ::testing::Test {
    VirtualRunLoop loop;
    platform::sim::SimMachine machine { loop };
    SimKeychain& keychain { machine.keychain };
    VaultStorage storage { machine.services().keychain };

    // The sealing fixture overrides this and has to call it, or its keys would be derived at
    // another cost.
    void SetUp() override { VaultSealKey::setCostForTesting(16); }

    std::optional<SimKeychain::Item> stored(KeychainStore store) const {
        return keychain.item(store, VaultKeychain::service, VaultKeychain::account);
    }
    // Bypasses the vault code, so a test can plant bytes that it would not write itself. The label
    // "old" tells a planted item from a saved one.
    void putRaw(KeychainStore store, const Bytes& data) {
        keychain.put(store, VaultKeychain::service, VaultKeychain::account, { data, "old", false });
    }
    void putPlain(KeychainStore store, const VaultSnapshot& s) { putRaw(store, *s.encoded()); }
    // Empty means that nothing is stored. A failed load returns the same value but also fails the
    // test, so the two can't be confused.
    std::optional<std::string> loadedTitle() {
        auto loaded = VaultKeychain::loadSnapshot(keychain);
        EXPECT_TRUE(loaded.ok());
        if (!loaded.ok() || !*loaded) return std::nullopt;
        return (*loaded)->items.at(0).title;
    }
    // Turns a callback call into a plain return value by running the virtual loop until the
    // callback has fired. The callback writes to a local variable by reference, so it must not be
    // kept and called after this returns.
    template <class T> T await(std::function<void(std::function<void(T)>)> start) {
        std::optional<T> out;
        start([&](T v) { out.emplace(std::move(v)); });
        EXPECT_TRUE(loop.runUntil([&] { return out.has_value(); }));
        return std::move(*out);
    }
};

TEST_F(VaultStorageFixture, FreshInstallAddsOneDataProtectionItemAndLaterSavesUpdateIt) {
    EXPECT_EQ(loadedTitle(), std::nullopt);
    EXPECT_FALSE(VaultKeychain::hasStoredSnapshot(keychain));
    ASSERT_TRUE(VaultKeychain::saveSnapshot(keychain, snapshotWith("A")).ok());
    auto item = stored(dp);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->label, "tarnwick Passwords");
    EXPECT_TRUE(item->whenUnlockedThisDeviceOnly);
    EXPECT_FALSE(stored(fb));

    // Counting calls from here shows that the second save takes exactly one, an update that finds
    // the item. An extra lookup or add would change the count.
    const int before = static_cast<int>(keychain.calls().size());
    ASSERT_TRUE(VaultKeychain::saveSnapshot(keychain, snapshotWith("B")).ok());
    auto calls = keychain.calls();
    ASSERT_EQ(calls.size(), std::size_t(before + 1));  // one update, no add
    EXPECT_EQ(calls.back(), std::pair(dp, SimKeychain::Call::update));
    EXPECT_EQ(loadedTitle(), "B");
    EXPECT_TRUE(VaultKeychain::hasStoredSnapshot(keychain));
}

// Reading alone moves nothing; the save creates the data protection item. From then on both stores
// hold a copy and the data protection one wins, so the stale file-based title must not come back.
TEST_F(VaultStorageFixture, AnItemOnlyInTheFileBasedStoreIsReadThenCopiedToDataProtection) {
    putPlain(fb, snapshotWith("Old"));
    EXPECT_EQ(loadedTitle(), "Old");
    EXPECT_TRUE(VaultKeychain::hasStoredSnapshot(keychain));
    ASSERT_TRUE(VaultKeychain::saveSnapshot(keychain, snapshotWith("New")).ok());
    ASSERT_TRUE(stored(dp));
    EXPECT_EQ(stored(dp)->label, "tarnwick Passwords");
    EXPECT_EQ(loadedTitle(), "New");
    EXPECT_EQ(VaultSnapshot::decode(stored(fb)->data)->items[0].title, "Old");  // ignored, not changed
}

TEST_F(VaultStorageFixture, MissingEntitlementFallsBackOnlyFromDataProtection) {
    // With this status the data protection store counts as unavailable, not as failed, so load,
    // save and erase all carry on with the file-based store.
    keychain.setStoreStatus(dp, status::missingEntitlement);
    EXPECT_EQ(loadedTitle(), std::nullopt);
    ASSERT_TRUE(VaultKeychain::saveSnapshot(keychain, snapshotWith("F")).ok());
    ASSERT_TRUE(stored(fb));
    EXPECT_FALSE(stored(fb)->whenUnlockedThisDeviceOnly);
    EXPECT_EQ(loadedTitle(), "F");
    EXPECT_TRUE(VaultKeychain::hasStoredSnapshot(keychain));
    EXPECT_EQ(await<std::int32_t>([&](auto done) { storage.erase([done](std::int32_t s, std::string) { done(s); }); }), 0);
    EXPECT_FALSE(stored(fb));

    // Now both stores refuse. There is no further store to turn to, so the same status becomes an
    // error.
    keychain.setStoreStatus(fb, status::missingEntitlement);
    auto load = VaultKeychain::loadSnapshot(keychain);
    ASSERT_FALSE(load.ok());
    EXPECT_EQ(load.error().code, status::missingEntitlement);
    EXPECT_EQ(load.error().message, "A required entitlement isn't present.");
    EXPECT_EQ(VaultKeychain::saveSnapshot(keychain, snapshotWith("G")).error().code, status::missingEntitlement);
}

TEST_F(VaultStorageFixture, OtherStatusesFailAtOnceWithTheirDescription) {
    // This readable copy is the bait: a locked data protection store must give an error and not
    // the old snapshot, which a later save could write over newer data.
    putPlain(fb, snapshotWith("Old"));
    keychain.setStatus(dp, SimKeychain::Call::copy, status::interactionNotAllowed);
    auto load = VaultKeychain::loadSnapshot(keychain);
    ASSERT_FALSE(load.ok());
    EXPECT_EQ(load.error().code, status::interactionNotAllowed);
    EXPECT_EQ(load.error().message, "User interaction is not allowed.");
    keychain.setStatus(dp, SimKeychain::Call::update, -61);
    auto save = VaultKeychain::saveSnapshot(keychain, snapshotWith("X"));
    ASSERT_FALSE(save.ok());
    // A status without a known description is reported by its number.
    EXPECT_EQ(save.error().message, "Keyring error -61");
    // No update, add or removal may have reached the file-based store; only lookups are allowed
    // there.
    for (auto [store, call] : keychain.calls()) EXPECT_FALSE(store == fb && call != SimKeychain::Call::copy);
}

TEST_F(VaultStorageFixture, NonDataIsNothingAndUndecodableDataIsLeftAlone) {
    putPlain(dp, snapshotWith("A"));
    // An answer that isn't data is treated as an empty store, unlike data that can't be decoded,
    // which is an error.
    keychain.setCopyAnswersNonData(true);
    EXPECT_EQ(loadedTitle(), std::nullopt);
    keychain.setCopyAnswersNonData(false);

    // Valid JSON but without the required items, so decoding fails. The modify below must report
    // that and leave the bytes as they are, because writing a fresh snapshot would destroy what
    // might still be recovered.
    putRaw(dp, bytesOf("{\"version\":1}"));
    EXPECT_FALSE(VaultKeychain::loadSnapshot(keychain).ok());
    auto modified = await<Result<std::pair<VaultSnapshot, int>>>([&](auto done) {
        storage.modify(nullptr, [](VaultSnapshot&) -> Result<int> { return 0; }, done);
    });
    EXPECT_FALSE(modified.ok());
    EXPECT_EQ(stored(dp)->data, bytesOf("{\"version\":1}"));
}

TEST_F(VaultStorageFixture, ModifyWritesOnlyWhenTheChangeSucceeds) {
    // With nothing stored there is no snapshot to change, so modify fails even though the change
    // itself would succeed, and it creates no item.
    auto nothing = await<Result<std::pair<VaultSnapshot, int>>>([&](auto done) {
        storage.modify(nullptr, [](VaultSnapshot&) -> Result<int> { return 1; }, done);
    });
    ASSERT_FALSE(nothing.ok());
    EXPECT_EQ(nothing.error().message, description(VaultReviewError::changed));
    EXPECT_FALSE(stored(dp));

    putPlain(dp, snapshotWith("A"));
    const Bytes before = stored(dp)->data;
    auto refused = await<Result<std::pair<VaultSnapshot, int>>>([&](auto done) {
        storage.modify(nullptr, [](VaultSnapshot& s) -> Result<int> {
            // The change empties the list before it refuses. The stored bytes must still match, so
            // it works on a decoded copy that is thrown away on error.
            s.items.clear();
            return makeError(VaultReviewError::emptyImport);
        }, done);
    });
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(stored(dp)->data, before);

    auto changed = await<Result<std::pair<VaultSnapshot, int>>>([&](auto done) {
        storage.modify(nullptr, [](VaultSnapshot& s) -> Result<int> {
            s.items[0].title = "B";
            return 3;
        }, done);
    });
    ASSERT_TRUE(changed.ok());
    // Success hands back the snapshot together with the change's own result, here 3.
    EXPECT_EQ(changed->second, 3);
    EXPECT_EQ(loadedTitle(), "B");
}

TEST_F(VaultStorageFixture, EraseRemovesBothCopiesAndReportsARealFailure) {
    putPlain(dp, snapshotWith("A"));
    putPlain(fb, snapshotWith("B"));
    auto erase = [&] {
        return await<std::pair<std::int32_t, std::string>>([&](auto done) {
            // The erase callback takes two arguments, while await collects one value, so they are
            // packed into a pair.
            storage.erase([done](std::int32_t s, std::string d) { done({ s, std::move(d) }); });
        });
    };
    EXPECT_EQ(erase().first, 0);
    EXPECT_FALSE(stored(dp));
    EXPECT_FALSE(stored(fb));
    EXPECT_EQ(erase().first, 0);  // nothing to delete is no failure

    putPlain(fb, snapshotWith("B"));
    // The two statuses are weighed differently: a missing entitlement on the first store is
    // ignored, while the refusal by the second is reported, since a copy is still there.
    keychain.setStatus(dp, SimKeychain::Call::remove, status::missingEntitlement);
    keychain.setStatus(fb, SimKeychain::Call::remove, status::interactionNotAllowed);
    auto failed = erase();
    EXPECT_EQ(failed.first, status::interactionNotAllowed);
    EXPECT_EQ(failed.second, "User interaction is not allowed.");
    EXPECT_TRUE(stored(fb));
}

// On a store other programs can read, the item holds an envelope that opens only with the password.
struct VaultSealingFixture : VaultStorageFixture {
    void SetUp() override {
        // The base setup runs first to set the key cost.
        VaultStorageFixture::SetUp();
        keychain.setItemsReadableByOtherPrograms(true);
    }
    static std::shared_ptr<const VaultPasswords> passwords(std::string current,
                                                           std::optional<std::string> earlier = std::nullopt) {
        auto p = std::make_shared<VaultPasswords>();
        p->current = std::move(current);
        p->earlier = std::move(earlier);
        return p;
    }
    // The password object is a temporary that lives until loadNow returns, so the raw pointer is
    // good for that call only.
    Result<VaultOpened> load(std::string current, std::optional<std::string> earlier = std::nullopt) {
        return VaultStorage::loadNow(keychain, passwords(std::move(current), std::move(earlier)).get());
    }
    // Loads first even when nothing is stored yet, because the load derives the key that the save
    // needs. A failed assertion leaves only this helper, not the calling test.
    void saveSealed(std::string password, const VaultSnapshot& s) {
        auto opened = load(password);
        ASSERT_TRUE(opened.ok());
        ASSERT_TRUE(VaultStorage::saveNow(keychain, s, opened->key.get()).ok());
    }
};

TEST_F(VaultSealingFixture, EnvelopeRoundTripHoldsNoPlainSecret) {
    saveSealed("pass one", snapshotWith("Bank", "s3cret-value"));
    const std::string data = stringOf(stored(dp)->data);
    EXPECT_EQ(data.find("s3cret-value"), std::string::npos);
    EXPECT_EQ(data.find("Bank"), std::string::npos);
    auto opened = load("pass one");
    ASSERT_TRUE(opened.ok());
    ASSERT_TRUE(opened->snapshot);
    EXPECT_EQ(opened->snapshot->items[0].password, "s3cret-value");
    // Saves while open need only the key in memory; without it nothing is written.
    ASSERT_TRUE(VaultStorage::saveNow(keychain, snapshotWith("Other"), opened->key.get()).ok());
    EXPECT_EQ(load("pass one")->snapshot->items[0].title, "Other");
    const Bytes before = stored(dp)->data;
    // In this mode a save without a key must fail; falling back to plain JSON would expose the
    // passwords. A wiped key counts as no key.
    EXPECT_FALSE(VaultStorage::saveNow(keychain, snapshotWith("X"), nullptr).ok());
    opened->key->wipe();
    EXPECT_TRUE(opened->key->isWiped());
    EXPECT_FALSE(VaultStorage::saveNow(keychain, snapshotWith("X"), opened->key.get()).ok());
    EXPECT_EQ(stored(dp)->data, before);
}

TEST_F(VaultSealingFixture, ChangedPasswordIsResealedWithTheEarlierOneAndNothingIsLostWithout) {
    saveSealed("old login", snapshotWith("Bank"));
    const Bytes before = stored(dp)->data;

    // The error names a different password, not damage, so the caller can tell when to ask for the
    // earlier one. A refused load writes nothing.
    auto refused = load("new login");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), makeError(VaultSealError::otherPassword));
    EXPECT_FALSE(load("new login", "wrong earlier").ok());
    EXPECT_EQ(stored(dp)->data, before);

    // The load itself reseals: it opens the envelope with the earlier password and stores it again
    // under the current one. That is why the new password then works alone and the old one no
    // longer does.
    auto resealed = load("new login", "old login");
    ASSERT_TRUE(resealed.ok());
    EXPECT_EQ(resealed->snapshot->items[0].title, "Bank");
    EXPECT_EQ(load("new login")->snapshot->items[0].title, "Bank");
    EXPECT_FALSE(load("old login").ok());
}

TEST_F(VaultSealingFixture, TamperedEnvelopeAndPlainDataAreRefusedAndKept) {
    saveSealed("pw", snapshotWith("Bank"));
    Bytes data = stored(dp)->data;
    const std::string text = stringOf(data);
    // The marker is 8 characters long, so adding 12 lands on the fifth character of the value.
    // Swapping it for a different letter keeps the JSON well formed, so the change has to be
    // caught when the envelope is opened.
    const auto at = text.find("\"data\":\"") + 12;
    data[at] = data[at] == 'A' ? 'B' : 'A';
    putRaw(dp, data);
    auto tampered = load("pw");
    ASSERT_FALSE(tampered.ok());
    EXPECT_EQ(tampered.error(), makeError(VaultSealError::damaged));
    EXPECT_EQ(stored(dp)->data, data);

    // A readable plain snapshot is refused in this mode, since another program could have put it
    // there, but it isn't deleted.
    putPlain(dp, snapshotWith("Plain"));
    EXPECT_FALSE(load("pw").ok());
    EXPECT_TRUE(stored(dp));
}

}
}
