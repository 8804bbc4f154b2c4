#include "Tarnwick/LockScreen/FaceUnlockKeychain.hpp"

#include <atomic>

#include "Foundation/Crypto.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/JsonWriter.hpp"
#include "Platform/OwnerAuthentication.hpp"

namespace tarnwick {

namespace {

using platform::KeychainStore;
namespace faceKeyStatus = platform::keychainStatus;

constexpr std::string_view kFaceKeySealContext = "tarnwick.faceunlock.key.1";
constexpr std::uint64_t kFaceKeySealR = 8;
constexpr std::uint64_t kFaceKeySealP = 1;
constexpr std::uint64_t kFaceKeySealMaxMemory = 64ull << 20;
std::atomic<std::uint64_t> g_faceKeySealCost { 1u << 15 };

// The protected key sealed under the owner's password, where the store cannot guard it by presence.
struct FaceKeyPasswordSeal {
    std::int64_t version { 1 };
    std::string kdf { "scrypt" };
    Bytes salt;
    std::uint64_t n { 0 };
    std::uint64_t r { 0 };
    std::uint64_t p { 0 };
    Bytes sealed;

    template <class Self, class V> static void jsonFields(Self& self, V& field) {
        field("version", self.version);
        field("kdf", self.kdf);
        field("salt", self.salt);
        field("n", self.n);
        field("r", self.r);
        field("p", self.p);
        field("sealed", self.sealed);
    }
};

Result<Bytes> faceKeyWrappingKey(const std::string& password, const FaceKeyPasswordSeal& seal) {
    return crypto::scryptDerive(crypto::view(password), seal.salt, seal.n, seal.r, seal.p, 32, kFaceKeySealMaxMemory);
}

std::optional<Bytes> sealFaceKey(const Bytes& key, const std::string& password) {
    auto salt = crypto::randomBytes(16);
    if (!salt) return std::nullopt;
    FaceKeyPasswordSeal seal;
    seal.salt = *salt;
    seal.n = g_faceKeySealCost.load();
    seal.r = kFaceKeySealR;
    seal.p = kFaceKeySealP;
    auto kek = faceKeyWrappingKey(password, seal);
    if (!kek) return std::nullopt;
    auto box = crypto::aesGcmSeal(*kek, key, crypto::view(kFaceKeySealContext));
    crypto::wipe(*kek);
    if (!box) return std::nullopt;
    seal.sealed = box->combined();
    auto text = encodeJson(seal);
    if (!text) return std::nullopt;
    return bytesOf(*text);
}

// The key, or the status that says why not: a damaged item, or a password that does not open it.
Result<Bytes, std::int32_t> openFaceKey(const Bytes& stored, const std::string& password) {
    auto seal = decodeJson<FaceKeyPasswordSeal>(stored);
    if (!seal || seal->version != 1 || seal->kdf != "scrypt") return FaceUnlockKeychain::unreadable;
    auto box = crypto::AesGcmSealedBox::fromCombined(seal->sealed);
    if (!box) return FaceUnlockKeychain::unreadable;
    auto kek = faceKeyWrappingKey(password, *seal);
    if (!kek) return FaceUnlockKeychain::unreadable;
    auto key = crypto::aesGcmOpen(*kek, *box, crypto::view(kFaceKeySealContext));
    crypto::wipe(*kek);
    if (!key) return FaceUnlockKeychain::authenticationFailed;
    return std::move(*key);
}

constexpr KeychainStore kFaceKeychainStores[] = { KeychainStore::dataProtection, KeychainStore::fileBased };

}  // namespace

void FaceUnlockKeychain::setSealCostForTesting(std::uint64_t n) { g_faceKeySealCost = n; }

std::string FaceUnlockKeychain::account(Item item) {
    switch (item) {
    case Item::credential: return "credential";
    case Item::key: return "key";
    case Item::keyCache: return "keyCache";
    case Item::profile: return "profile";
    }
    return {};
}

std::string FaceUnlockKeychain::label(Item item) { return "tarnwick Face Unlock " + account(item); }

FaceUnlockKeychain::Failure FaceUnlockKeychain::failure(const platform::Keychain& keychain, std::int32_t status) {
    return Failure { status, keychain.describe(status) };
}

Result<std::optional<Bytes>, FaceUnlockKeychain::Failure>
FaceUnlockKeychain::read(platform::Keychain& keychain, Item item, const platform::AuthenticationContext* context) {
    for (auto store : kFaceKeychainStores) {
        const bool last = store == KeychainStore::fileBased;
        auto copy = keychain.copyData(store, service, account(item));
        if (copy.status == faceKeyStatus::success) {
            if (!copy.data) return std::optional<Bytes>();
            if (item != Item::key || !sealsPresenceItems(keychain)) return std::optional<Bytes>(std::move(*copy.data));
            if (!context) return failure(keychain, authenticationFailed);
            auto key = openFaceKey(*copy.data, context->password());
            if (!key) return failure(keychain, key.error());
            return std::optional<Bytes>(std::move(*key));
        }
        if (copy.status == faceKeyStatus::itemNotFound) {
            if (last) return std::optional<Bytes>();
            continue;
        }
        if (copy.status == faceKeyStatus::missingEntitlement && !last) continue;
        return failure(keychain, copy.status);
    }
    return std::optional<Bytes>();
}

bool FaceUnlockKeychain::exists(platform::Keychain& keychain, Item item) {
    for (auto store : kFaceKeychainStores) {
        const auto status = keychain.probe(store, service, account(item));
        if (status == faceKeyStatus::success || status == faceKeyStatus::interactionNotAllowed) return true;
    }
    return false;
}

Result<void, FaceUnlockKeychain::Failure> FaceUnlockKeychain::write(platform::Keychain& keychain, const Bytes& data,
                                                                    Item item, bool requiringUserPresence,
                                                                    const platform::AuthenticationContext* context) {
    // Both copies go first, so no older secret stays behind in the store that is not written.
    remove(keychain, item);
    Bytes stored = data;
    if (requiringUserPresence && sealsPresenceItems(keychain)) {
        if (!context) return failure(keychain, authenticationFailed);
        auto sealed = sealFaceKey(data, context->password());
        if (!sealed) return failure(keychain, parameterError);
        stored = std::move(*sealed);
    }
    for (auto store : kFaceKeychainStores) {
        const bool dataProtection = store == KeychainStore::dataProtection;
        const bool whenUnlocked = dataProtection && requiringUserPresence;
        const auto status = keychain.add(store, service, account(item), stored, whenUnlocked, label(item));
        if (status == faceKeyStatus::success) {
            crypto::wipe(stored);
            return {};
        }
        // The file-based store has no access control, so an item that needs presence never goes there.
        if (status == faceKeyStatus::missingEntitlement && dataProtection && !requiringUserPresence) continue;
        crypto::wipe(stored);
        return failure(keychain, status);
    }
    crypto::wipe(stored);
    return failure(keychain, faceKeyStatus::missingEntitlement);
}

void FaceUnlockKeychain::remove(platform::Keychain& keychain, Item item) {
    for (auto store : kFaceKeychainStores) keychain.remove(store, service, account(item));
}

}
