/*
 * Checks how a password is sealed under a key, stored as separate keychain items and opened again
 * while an authorisation lasts. The credential item holds the sealed password, the key item is
 * guarded by the owner's presence, and the key cache holds a copy of the key with its dates for
 * opening without the owner. Tests work on a simulated keychain with two stores, inject status
 * codes into it and read its items directly. The current time is an argument of the calls, so a
 * lapse is reached by passing a later date.
 */
#include <gtest/gtest.h>

#include "Foundation/Json.hpp"
#include "Foundation/Logger.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/OwnerAuthentication.hpp"
#include "Platform/Sim/SimKeychain.hpp"
#include "Platform/Sim/SimOwnerAuthentication.hpp"
#include "Tarnwick/LockScreen/FaceUnlockSecrets.hpp"

namespace tarnwick {
namespace {

using platform::KeychainStore;
using platform::sim::SimKeychain;
using SecretItem = FaceUnlockKeychain::Item;
constexpr auto kDP = KeychainStore::dataProtection;
constexpr auto kFB = KeychainStore::fileBased;
constexpr const char* kSecretsService = FaceUnlockKeychain::service;

const Date kSecretsNow = Date::fromTimeIntervalSince1970(1'800'000'000);
// These make 19 bytes of UTF-8, so a password that is cut, normalised or re-encoded on its way
// through sealing would not compare equal.
const std::string kSecretsPassword = "pässwörd \xF0\x9F\x94\x91 e\xCC\x81";  // outside ASCII, above U+FFFF, combining

// The keychain is shared with the secrets object, so a test can inspect or replace items behind
// its back, or open a second FaceUnlockSecrets on the same items to act as a restart.
struct SecretsBench {
    std::shared_ptr<SimKeychain> keychain = std::make_shared<SimKeychain>();
    std::unique_ptr<FaceUnlockSecrets> secrets = std::make_unique<FaceUnlockSecrets>(keychain);

    // Lowers the cost of sealing to 16 so that tests which seal a key under a password stay quick.
    // The setting is static, not tied to this bench.
    SecretsBench() { FaceUnlockKeychain::setSealCostForTesting(1u << 4); }
    std::optional<SimKeychain::Item> item(KeychainStore store, SecretItem i) const {
        return keychain->item(store, kSecretsService, FaceUnlockKeychain::account(i));
    }
    // Requires a key cache item that exists and decodes, since both results are dereferenced
    // unchecked. A lapsed cache still qualifies, because only its key is emptied.
    FaceUnlockKeyCache cache(KeychainStore store = kDP) const {
        return *decodeJson<FaceUnlockKeyCache>(item(store, SecretItem::keyCache)->data);
    }
    // Whether any stored byte sequence holds the text.
    bool storesInTheClear(const std::string& text) const {
        // Covers both stores and all four items, so a copy left behind in the fallback store is
        // found too.
        for (auto store : { kDP, kFB })
            for (auto i : { SecretItem::credential, SecretItem::key, SecretItem::keyCache, SecretItem::profile })
                if (auto it = item(store, i); it && ::tarnwick::stringOf(it->data).find(text) != std::string::npos) return true;
        return false;
    }
};

// Success becomes nullopt, so a call that unexpectedly succeeds fails the comparison with the
// expected error instead of having error() called on a good status.
std::optional<Error> errorOf(const ::tarnwick::Status& s) {
    if (s) return std::nullopt;
    return s.error();
}

Error keychainError(std::int32_t status) {
    // Goes through the same failure() as the code under test, so the description belonging to the
    // status is compared along with the number.
    return makeKeychainError(FaceUnlockKeychain::failure(SimKeychain {}, status));
}

TEST(FaceUnlockSecrets, StoresTheSealedPasswordAndUnsealsItWhileAuthorised) {
    SecretsBench bench;
    LogCapture logs;
    ASSERT_TRUE(bench.secrets->storeCredential(kSecretsPassword, 30, nullptr, kSecretsNow));
    EXPECT_EQ(bench.secrets->unsealPassword(kSecretsNow.addingTimeInterval(60)), kSecretsPassword);
    EXPECT_EQ(bench.secrets->authorizedUntil(kSecretsNow), kSecretsNow.addingTimeInterval(2'592'000));

    const auto key = bench.item(kDP, SecretItem::key);
    ASSERT_TRUE(key);
    // Here the keychain itself guards the key, so it is stored as its bare 32 bytes. Without
    // presence support it is stored sealed and has a different size, as a later test shows.
    EXPECT_EQ(key->data.size(), 32u);
    EXPECT_TRUE(key->whenUnlockedThisDeviceOnly) << "the protected key is the one item behind presence";
    EXPECT_EQ(key->label, "tarnwick Face Unlock key");
    EXPECT_FALSE(bench.item(kDP, SecretItem::credential)->whenUnlockedThisDeviceOnly);
    const auto credential = *decodeJson<FaceUnlockSealedCredential>(bench.item(kDP, SecretItem::credential)->data);
    EXPECT_EQ(credential.keyID.size(), 36u);
    // The shared ID ties the sealed password to the cached key; a cache with a different ID opens
    // nothing.
    EXPECT_EQ(credential.keyID, bench.cache().keyID);
    // Sealing adds 28 bytes and no padding: the 19 bytes of this password become 47.
    EXPECT_EQ(credential.sealed.size(), 12 + kSecretsPassword.size() + 16);
    EXPECT_EQ(credential.createdAt, kSecretsNow);
    EXPECT_FALSE(bench.storesInTheClear(kSecretsPassword));
    EXPECT_TRUE(logs.contains("credential stored; authorised for 30 days"));
    // Looks for the start of the password rather than the whole, so a shortened one in a log
    // message is caught as well.
    for (const auto& m : logs.messages()) EXPECT_EQ(m.find("pässw"), std::string::npos) << m;

    // A second password replaces all three items with a new key.
    ASSERT_TRUE(bench.secrets->storeCredential("other", 30, nullptr, kSecretsNow));
    EXPECT_NE(bench.item(kDP, SecretItem::key)->data, key->data);
    EXPECT_EQ(bench.secrets->unsealPassword(kSecretsNow), "other");
}

TEST(FaceUnlockSecrets, TheAuthorisationLastsWholeDaysAndLapsesAtItsEnd) {
    // Zero and negative day counts are raised to one day, 86'400 seconds; 30 days give 2'592'000.
    for (const auto& [days, seconds] : std::vector<std::pair<int, double>> { { 0, 86'400 }, { -4, 86'400 }, { 30, 2'592'000 } }) {
        SecretsBench bench;
        ASSERT_TRUE(bench.secrets->storeCredential("pw", days, nullptr, kSecretsNow));
        EXPECT_EQ(bench.cache().authorizedUntil, kSecretsNow.addingTimeInterval(seconds)) << days;
    }

    SecretsBench bench;
    LogCapture logs;
    ASSERT_TRUE(bench.secrets->storeCredential("pw", 1, nullptr, kSecretsNow));
    const Date end = kSecretsNow.addingTimeInterval(86'400);
    EXPECT_EQ(bench.secrets->unsealPassword(end.addingTimeInterval(-1)), "pw");
    // Exactly at the end counts as lapsed, and the lapse empties the stored key but keeps its dates.
    EXPECT_EQ(bench.secrets->unsealPassword(end), std::nullopt);
    // The item itself survives the lapse. An empty key with its dates kept is what lets
    // authorizedUntil go on reporting when the authorisation ended.
    const auto lapsed = bench.cache();
    EXPECT_TRUE(lapsed.key.empty());
    EXPECT_EQ(lapsed.authorizedAt, kSecretsNow);
    EXPECT_EQ(lapsed.authorizedUntil, end);
    EXPECT_EQ(bench.secrets->authorizedUntil(end.addingTimeInterval(99)), end) << "the past date is still reported";
    // Going back in time does not bring the key back.
    EXPECT_EQ(bench.secrets->unsealPassword(kSecretsNow), std::nullopt);

    platform::AuthenticationContext owner("owner password");
    // The lapse left the credential and the protected key in place, so the owner's confirmation is
    // enough to fill the cache again and the password need not be stored anew. The seven days
    // count from the date passed here, not from the old end.
    ASSERT_TRUE(bench.secrets->reauthorize(7, owner, end));
    EXPECT_EQ(bench.secrets->unsealPassword(end.addingTimeInterval(60)), "pw");
    EXPECT_EQ(bench.secrets->authorizedUntil(end), end.addingTimeInterval(7 * 86'400.0));
    EXPECT_TRUE(logs.contains("re-authorised for 7 days"));

    // The lapse while the app runs empties it the same way.
    bench.secrets->lapseKeyCacheIfDue(end.addingTimeInterval(8 * 86'400.0));
    EXPECT_TRUE(bench.cache().key.empty());
}

TEST(FaceUnlockSecrets, ACacheOfAnotherKeyOpensNothing) {
    SecretsBench bench;
    ASSERT_TRUE(bench.secrets->storeCredential("pw", 30, nullptr, kSecretsNow));
    auto cache = bench.cache();
    // The cached key bytes and dates are left as they were, so the changed ID alone closes the
    // password and hides the authorisation date.
    cache.keyID = "00000000-0000-0000-0000-000000000000";
    bench.keychain->put(kDP, kSecretsService, "keyCache", { ::tarnwick::bytesOf(*encodeJson(cache)), "", false });
    EXPECT_EQ(bench.secrets->unsealPassword(kSecretsNow), std::nullopt);
    EXPECT_EQ(bench.secrets->authorizedUntil(kSecretsNow), std::nullopt);

    // A credential that cannot be decoded gives no password rather than an error, unlike
    // reauthorize, which passes the decoding error on.
    bench.keychain->put(kDP, kSecretsService, "credential", { ::tarnwick::bytesOf("{not json"), "", false });
    EXPECT_EQ(bench.secrets->unsealPassword(kSecretsNow), std::nullopt);
}

TEST(FaceUnlockKeychain, ReadsTheDataProtectionStoreFirstAndFallsBackOnlyWhereAllowed) {
    // A status of 0 lets the store answer normally, so a missing item is expressed by inDP or inFB
    // being false, not by a status.
    struct Case {
        std::int32_t dpStatus, fbStatus;
        bool inDP, inFB;
        std::optional<std::string> read;  // the data read
        std::optional<std::int32_t> failure;
    };
    // The file-based store is consulted in two cases: the item is missing from the first store, or
    // that store answers -34018, meaning it cannot be used here. With -25308 the read stops with
    // that failure although a file-based copy exists. Missing from both stores is a success
    // without data.
    for (const auto& c : std::vector<Case> {
             { 0, 0, true, true, "dp", {} },
             { 0, 0, false, true, "fb", {} },
             { 0, 0, false, false, std::nullopt, {} },
             { -34018, 0, true, true, "fb", {} },
             { -34018, -34018, true, true, std::nullopt, -34018 },
             { -25308, 0, true, true, std::nullopt, -25308 },
             { 0, -25293, false, true, std::nullopt, -25293 },
         }) {
        SimKeychain keychain;
        if (c.inDP) keychain.put(kDP, kSecretsService, "profile", { ::tarnwick::bytesOf("dp"), "", false });
        if (c.inFB) keychain.put(kFB, kSecretsService, "profile", { ::tarnwick::bytesOf("fb"), "", false });
        keychain.setStatus(kDP, SimKeychain::Call::copy, c.dpStatus);
        keychain.setStatus(kFB, SimKeychain::Call::copy, c.fbStatus);
        auto read = FaceUnlockKeychain::read(keychain, SecretItem::profile);
        SCOPED_TRACE(std::to_string(c.dpStatus) + " " + std::to_string(c.fbStatus));
        if (c.failure) {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error().status, *c.failure);
            continue;
        }
        ASSERT_TRUE(read);
        // Two layers are told apart: the outer result says whether the read worked, the inner
        // optional whether an item was there.
        EXPECT_EQ(read->has_value(), c.read.has_value());
        if (c.read && *read) EXPECT_EQ(::tarnwick::stringOf(**read), *c.read);
    }

    SimKeychain keychain;
    EXPECT_FALSE(FaceUnlockKeychain::exists(keychain, SecretItem::key));
    // The probe is refused for lack of interaction, which proves that there is an item to protect.
    // Treating that as absent would hide a stored key.
    keychain.setStatus(kDP, SimKeychain::Call::probe, -25308);
    EXPECT_TRUE(FaceUnlockKeychain::exists(keychain, SecretItem::key)) << "an item that needs the owner still exists";
    EXPECT_EQ(FaceUnlockKeychain::failure(keychain, -25308).description, "User interaction is not allowed.");
    // A status without a known text still yields a description that carries its number.
    EXPECT_EQ(FaceUnlockKeychain::failure(keychain, -4711).description, "Keyring error -4711");
}

TEST(FaceUnlockKeychain, AWriteClearsBothStoresAndNeverPutsThePresenceItemWhereItWouldLackIt) {
    SecretsBench bench;
    // An older copy in the fallback store would be returned by a later read whenever the first
    // store had no item or could not be used, so a write has to clear it.
    bench.keychain->put(kFB, kSecretsService, "credential", { ::tarnwick::bytesOf("older password"), "", false });
    ASSERT_TRUE(FaceUnlockKeychain::write(*bench.keychain, ::tarnwick::bytesOf("one"), SecretItem::credential, false));
    ASSERT_TRUE(FaceUnlockKeychain::write(*bench.keychain, ::tarnwick::bytesOf("two"), SecretItem::credential, false));
    EXPECT_EQ(bench.item(kDP, SecretItem::credential)->data, ::tarnwick::bytesOf("two"));
    EXPECT_FALSE(bench.item(kFB, SecretItem::credential)) << "no older copy stays in the other store";

    // Without the data-protection store an ordinary item goes to the file-based one, the key does not.
    bench.keychain->setStoreStatus(kDP, -34018);
    ASSERT_TRUE(FaceUnlockKeychain::write(*bench.keychain, ::tarnwick::bytesOf("three"), SecretItem::profile, false));
    EXPECT_EQ(bench.item(kFB, SecretItem::profile)->data, ::tarnwick::bytesOf("three"));
    // The last argument asks for presence protection. The write then fails with the first store's
    // own status instead of falling back as the profile did.
    auto key = FaceUnlockKeychain::write(*bench.keychain, Bytes(32, 7), SecretItem::key, true);
    ASSERT_FALSE(key);
    EXPECT_EQ(key.error().status, -34018);
    EXPECT_FALSE(bench.item(kFB, SecretItem::key));

    // The key cannot be written, so the whole operation fails with that status, and neither store
    // is left holding the password in readable form.
    EXPECT_EQ(errorOf(bench.secrets->storeCredential("pw", 30, nullptr, kSecretsNow)), keychainError(-34018));
    EXPECT_FALSE(bench.storesInTheClear("pw"));
}

// The Sim's store, with the adds (or the copies) of one account failing.
class OneAccountFails final : public platform::Keychain {
public:
    // The flag picks which call fails for the account: copyData when true, add when false. The
    // store is not considered, so a failing copy fails in both stores and a fallback cannot rescue
    // it. The other accounts reach the simulated keychain, which keeps the effects visible to the
    // bench.
    OneAccountFails(std::shared_ptr<SimKeychain> inner, std::string account, std::int32_t status, bool copies = false)
        : m_inner(std::move(inner)), m_account(std::move(account)), m_status(status), m_copies(copies) {}
    platform::KeychainCopyResult copyData(KeychainStore s, const std::string& v, const std::string& a) override {
        if (m_copies && a == m_account) return { m_status, std::nullopt };
        return m_inner->copyData(s, v, a);
    }
    std::int32_t probe(KeychainStore s, const std::string& v, const std::string& a) override { return m_inner->probe(s, v, a); }
    // Updates pass even for the failing account, so an injected write failure can surface only
    // through add.
    std::int32_t update(KeychainStore s, const std::string& v, const std::string& a, const Bytes& d, bool w) override {
        return m_inner->update(s, v, a, d, w);
    }
    std::int32_t add(KeychainStore s, const std::string& v, const std::string& a, const Bytes& d, bool w,
                     const std::string& l) override {
        return !m_copies && a == m_account ? m_status : m_inner->add(s, v, a, d, w, l);
    }
    std::int32_t remove(KeychainStore s, const std::string& v, const std::string& a) override { return m_inner->remove(s, v, a); }
    bool canRequireUserPresence() const override { return m_inner->canRequireUserPresence(); }
    bool itemsReadableByOtherPrograms() const override { return false; }

private:
    std::shared_ptr<SimKeychain> m_inner;
    std::string m_account;
    std::int32_t m_status;
    bool m_copies;
};

TEST(FaceUnlockSecrets, AFailedStoreRemovesThePasswordItemsAndKeepsTheProfile) {
    // Each row breaks the add of a different item, so the cleanup is checked whichever of the
    // three writes fails.
    for (const auto& [account, status] :
         std::vector<std::pair<std::string, std::int32_t>> { { "key", -25299 }, { "credential", -61 }, { "keyCache", -4 } }) {
        SCOPED_TRACE(account);
        SecretsBench bench;
        // A complete first password and a profile are in place beforehand, which makes it visible
        // what the failed second store removes.
        ASSERT_TRUE(bench.secrets->storeCredential("first", 30, nullptr, kSecretsNow));
        ASSERT_TRUE(bench.secrets->saveProfile(FaceUnlockProfile {}));
        FaceUnlockSecrets failing(std::make_shared<OneAccountFails>(bench.keychain, account, status));
        EXPECT_EQ(errorOf(failing.storeCredential("second", 30, nullptr, kSecretsNow)), keychainError(status));
        // All three go together, including those whose own write did not fail. A leftover
        // credential, key or cache from different passwords would not belong together.
        for (auto i : { SecretItem::credential, SecretItem::key, SecretItem::keyCache }) EXPECT_FALSE(bench.item(kDP, i));
        EXPECT_TRUE(bench.secrets->loadProfile());
        // Asked through the object that stored the first password: it does not go on opening that
        // one from memory once the items are gone.
        EXPECT_EQ(bench.secrets->unsealPassword(kSecretsNow), std::nullopt);
    }
}

TEST(FaceUnlockSecrets, ReauthorisingNeedsTheStoredItemsAndTheOwner) {
    platform::AuthenticationContext owner("owner password");
    SecretsBench empty;
    EXPECT_EQ(errorOf(empty.secrets->reauthorize(30, owner, kSecretsNow)), makeError(FaceUnlockSecretsFailure::nothingStored));
    // The two calls are the credential being looked up in one store and then the other. Its
    // absence ends the attempt before the protected key is touched, so the owner is not asked for
    // nothing.
    EXPECT_EQ(empty.keychain->callCount(), 2) << "only the credential was looked for";

    // A cancelled prompt and a failed authentication both become notAuthorized, while a different
    // keychain status is passed on with its own number.
    for (const auto& [status, expected] : std::vector<std::pair<std::int32_t, Error>> {
             { -128, makeError(FaceUnlockSecretsFailure::notAuthorized) },
             { -25293, makeError(FaceUnlockSecretsFailure::notAuthorized) },
             { -25308, keychainError(-25308) } }) {
        SecretsBench bench;
        ASSERT_TRUE(bench.secrets->storeCredential("pw", 1, nullptr, kSecretsNow));
        FaceUnlockSecrets refused(std::make_shared<OneAccountFails>(bench.keychain, "key", status, true));
        EXPECT_EQ(errorOf(refused.reauthorize(30, owner, kSecretsNow)), expected) << status;
    }

    SecretsBench damaged;
    // This is valid JSON of the wrong shape. No key is stored either, so the decoding error shows
    // that the credential is checked before a missing key is reported.
    damaged.keychain->put(kDP, kSecretsService, "credential", { ::tarnwick::bytesOf("[]"), "", false });
    auto result = damaged.secrets->reauthorize(30, owner, kSecretsNow);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().domain, kCocoaErrorDomain) << "the decoding error is passed on";
}

TEST(FaceUnlockSecrets, WithoutPresenceInTheStoreTheKeyIsSealedUnderThePasswordAndTheCacheStaysInMemory) {
    SecretsBench bench;
    bench.keychain->setCanRequireUserPresence(false);
    platform::AuthenticationContext owner("owner password");
    // Without a presence check in the store, the owner's password is needed to seal the key. The
    // null context is refused up front, and the call count of 0 shows that the keychain was not
    // touched.
    EXPECT_EQ(errorOf(bench.secrets->storeCredential("pw", 30, nullptr, kSecretsNow)), makeError(FaceUnlockSecretsFailure::notAuthorized));
    EXPECT_EQ(bench.keychain->callCount(), 0);

    ASSERT_TRUE(bench.secrets->storeCredential(kSecretsPassword, 30, &owner, kSecretsNow));
    // The cache item is absent from both stores, so this opens through the key held in memory by
    // this object.
    EXPECT_EQ(bench.secrets->unsealPassword(kSecretsNow), kSecretsPassword);
    EXPECT_FALSE(bench.item(kDP, SecretItem::keyCache)) << "nothing of the key cache reaches the store";
    EXPECT_FALSE(bench.item(kFB, SecretItem::keyCache));
    const auto key = bench.item(kDP, SecretItem::key);
    ASSERT_TRUE(key);
    EXPECT_NE(key->data.size(), 32u) << "the key is stored sealed";
    EXPECT_FALSE(bench.storesInTheClear(kSecretsPassword));

    // After a restart the password stays closed until the owner confirms again.
    FaceUnlockSecrets restarted(bench.keychain);
    EXPECT_EQ(restarted.unsealPassword(kSecretsNow), std::nullopt);
    EXPECT_EQ(restarted.authorizedUntil(kSecretsNow), std::nullopt);
    platform::AuthenticationContext stranger("not the owner");
    // The key was sealed under the owner's password, so a different one cannot open it, and the
    // failed attempt leaves the password closed.
    EXPECT_EQ(errorOf(restarted.reauthorize(30, stranger, kSecretsNow)), makeError(FaceUnlockSecretsFailure::notAuthorized));
    EXPECT_EQ(restarted.unsealPassword(kSecretsNow), std::nullopt);
    ASSERT_TRUE(restarted.reauthorize(30, owner, kSecretsNow));
    EXPECT_EQ(restarted.unsealPassword(kSecretsNow), kSecretsPassword);
    EXPECT_FALSE(bench.item(kDP, SecretItem::keyCache));

    // The lapse empties the key in memory as it does in the store.
    EXPECT_EQ(restarted.unsealPassword(kSecretsNow.addingTimeInterval(30 * 86'400.0)), std::nullopt);
    EXPECT_EQ(restarted.unsealPassword(kSecretsNow), std::nullopt);
    EXPECT_EQ(restarted.authorizedUntil(kSecretsNow), kSecretsNow.addingTimeInterval(30 * 86'400.0));

    restarted.removeAll();
    for (auto i : { SecretItem::credential, SecretItem::key, SecretItem::keyCache, SecretItem::profile }) EXPECT_FALSE(bench.item(kDP, i));
}

TEST(FaceUnlockSecrets, TheLoginPasswordIsCheckedByTheOwnerCheck) {
    VirtualRunLoop loop;
    platform::sim::SimOwnerAuthentication check(loop);
    std::vector<::tarnwick::Result<std::shared_ptr<const platform::AuthenticationContext>>> answers;
    // The answers are collected by this callback and examined after the loop has run, in the order
    // of the calls.
    const auto keep = [&](auto answer) { answers.push_back(std::move(answer)); };
    FaceUnlockSecrets::verifyLoginPassword(check, "owner password", keep);
    FaceUnlockSecrets::verifyLoginPassword(check, "guess", keep);
    // Applies to the check that follows: the guess made before it is still answered as a wrong
    // password, although the loop has not run yet.
    check.setError(platform::ownerAuthenticationError::systemCancel);
    FaceUnlockSecrets::verifyLoginPassword(check, "owner password", keep);
    loop.runUntilIdle();
    ASSERT_EQ(answers.size(), 3u);
    ASSERT_TRUE(answers[0]);
    // A correct password yields a context that carries it, the type that storeCredential and
    // reauthorize accept as the owner.
    EXPECT_EQ((*answers[0])->password(), "owner password");
    EXPECT_EQ(answers[1].error(), makeError(FaceUnlockSecretsFailure::wrongPassword));
    // A check that the system cancelled says nothing about the password, so it is reported
    // separately from a wrong one.
    EXPECT_EQ(answers[2].error(), makeError(FaceUnlockSecretsFailure::directoryUnavailable));
}

TEST(FaceUnlockSecrets, FailureTexts) {
    EXPECT_EQ(makeError(FaceUnlockSecretsFailure::wrongPassword).message, "That isn’t this account’s login password.");
    EXPECT_EQ(makeError(FaceUnlockSecretsFailure::directoryUnavailable).message, "Couldn’t check the password with the system.");
    EXPECT_EQ(makeError(FaceUnlockSecretsFailure::notAuthorized).message, "Your password is needed first.");
    EXPECT_EQ(makeError(FaceUnlockSecretsFailure::nothingStored).message, "No password is stored for Face Unlock.");
    EXPECT_EQ(makeError(FaceUnlockSecretsFailure::corrupt).message, "The stored Face Unlock data couldn’t be read.");
    EXPECT_EQ(keychainError(-128).message, "The operation was cancelled by the user.");
    // The two sides are built separately, so errors compare by content, and a different status is
    // enough to make them unequal.
    EXPECT_EQ(keychainError(-1), keychainError(-1));
    EXPECT_FALSE(keychainError(-1) == keychainError(-2));
}

}  // namespace
}  // namespace tarnwick
