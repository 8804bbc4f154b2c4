/*
 * Seals the vault document and keeps data in the keychain, two halves that do not call each other.
 * A random vault key encrypts the document, and a key derived from the password by scrypt encrypts
 * only the vault key. The envelope carries both results, so the password alone leads back to the
 * document. While a VaultSealKey holds its key, it seals and unseals without the password. Loading
 * and saving try the data-protection store first and the file-based one second.
 */
#include "Tarnwick/Passwords/VaultKeychain.hpp"

#include <atomic>

#include "Foundation/Crypto.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/JsonWriter.hpp"

namespace tarnwick {

namespace {

using platform::KeychainStore;
namespace status = platform::keychainStatus;

constexpr std::uint64_t kSealR = 8;
constexpr std::uint64_t kSealP = 1;
// scrypt needs about 128 * n * r bytes: 128 * 32768 * 8 is 32 MiB, half this limit. Doubling the
// default n would already use all of it.
constexpr std::uint64_t kSealMaxMemory = 64ull << 20;
constexpr std::size_t kVaultKeyBytes = 32;
constexpr std::string_view kWrapContext = "tarnwick.vault.key.1";
constexpr std::string_view kSnapshotContext = "tarnwick.vault.snapshot.1";
std::atomic<std::uint64_t> g_sealCost { 1u << 15 };

// The stored envelope: version, scrypt salt and cost, the wrapped vault key, the sealed document.
struct VaultEnvelope {
    std::int64_t version { 1 };
    std::string kdf { "scrypt" };
    Bytes salt;
    std::uint64_t n { 0 };
    std::uint64_t r { 0 };
    std::uint64_t p { 0 };
    Bytes wrappedKey;
    Bytes sealed;

    // These names are the stored format, for reading and for writing, so renaming one cuts off
    // existing copies.
    template <class Self, class V> static void jsonFields(Self& self, V& field) {
        field("version", self.version);
        field("kdf", self.kdf);
        field("salt", self.salt);
        field("n", self.n);
        field("r", self.r);
        field("p", self.p);
        field("key", self.wrappedKey);
        field("data", self.sealed);
    }
};

Result<VaultEnvelope> readEnvelope(const Bytes& data) {
    auto envelope = decodeJson<VaultEnvelope>(data);
    if (!envelope || envelope->version != 1 || envelope->kdf != "scrypt") return makeError(VaultSealError::damaged);
    return *envelope;
}

// The salt and costs come from the header, not from the constants, so a copy wrapped at another
// cost can still be opened.
Result<Bytes> wrappingKey(std::string_view password, const VaultSealKey::Header& header) {
    auto key = crypto::scryptDerive(crypto::view(password), header.salt, header.n, header.r, header.p,
                                    kVaultKeyBytes, kSealMaxMemory);
    if (!key) return makeError(VaultSealError::damaged);
    return key;
}

Result<VaultSealKey::Header> wrap(const Bytes& vaultKey, std::string_view password) {
    auto salt = crypto::randomBytes(16);
    if (!salt) return salt.error();
    // The wrapped key is left empty at first, because the salt and costs are needed to derive the
    // key that wraps it.
    VaultSealKey::Header header { *salt, g_sealCost.load(), kSealR, kSealP, {} };
    auto kek = wrappingKey(password, header);
    if (!kek) return kek.error();
    auto box = crypto::aesGcmSeal(*kek, vaultKey, crypto::view(kWrapContext));
    // Wiped before the result is checked, so the failure path does not skip it.
    crypto::wipe(*kek);
    if (!box) return box.error();
    header.wrappedKey = box->combined();
    return header;
}

}  // namespace

Error makeError(VaultSealError error) {
    switch (error) {
    case VaultSealError::otherPassword:
        return Error(kVaultSealErrorDomain, 1, "The island's copy was sealed with another password.");
    case VaultSealError::damaged: return Error(kVaultSealErrorDomain, 2, "The island's copy is damaged.");
    case VaultSealError::needsPassword:
        return Error(kVaultSealErrorDomain, 3, "The island's copy needs your password first.");
    }
    return {};
}

VaultSealKey::~VaultSealKey() { wipe(); }

void VaultSealKey::wipe() { crypto::wipe(m_vaultKey); }

void VaultSealKey::setCostForTesting(std::uint64_t n) { g_sealCost = n; }

Result<std::shared_ptr<VaultSealKey>> VaultSealKey::create(std::string_view password) {
    auto vaultKey = crypto::randomBytes(kVaultKeyBytes);
    if (!vaultKey) return vaultKey.error();
    auto header = wrap(*vaultKey, password);
    if (!header) {
        crypto::wipe(*vaultKey);
        return header.error();
    }
    return std::make_shared<VaultSealKey>(std::move(*vaultKey), std::move(*header));
}

// Unwraps only the vault key; the document stays sealed until unseal. The stored header is kept,
// so later seals repeat it without a new derivation.
Result<std::shared_ptr<VaultSealKey>> VaultSealKey::open(const Bytes& data, std::string_view password) {
    auto envelope = readEnvelope(data);
    if (!envelope) return envelope.error();
    Header header { envelope->salt, envelope->n, envelope->r, envelope->p, envelope->wrappedKey };
    auto kek = wrappingKey(password, header);
    if (!kek) return kek.error();
    auto box = crypto::AesGcmSealedBox::fromCombined(header.wrappedKey);
    if (!box) {
        crypto::wipe(*kek);
        return makeError(VaultSealError::damaged);
    }
    auto vaultKey = crypto::aesGcmOpen(*kek, *box, crypto::view(kWrapContext));
    crypto::wipe(*kek);
    // The GCM check fails in the same way for a wrong key and for altered bytes; here it is
    // reported as another password.
    if (!vaultKey) return makeError(VaultSealError::otherPassword);
    return std::make_shared<VaultSealKey>(std::move(*vaultKey), std::move(header));
}

// The vault key stays the same, so documents sealed before still unseal. The new password counts
// for the stored copy only once a document sealed with the returned object is saved.
Result<std::shared_ptr<VaultSealKey>> VaultSealKey::rewrapped(std::string_view password) const {
    if (isWiped()) return makeError(VaultSealError::needsPassword);
    auto header = wrap(m_vaultKey, password);
    if (!header) return header.error();
    return std::make_shared<VaultSealKey>(m_vaultKey, std::move(*header));
}

// Each envelope repeats the wrapping header, so it can be opened later with nothing but the
// password.
Result<Bytes> VaultSealKey::seal(const Bytes& plaintext) const {
    if (isWiped()) return makeError(VaultSealError::needsPassword);
    auto box = crypto::aesGcmSeal(m_vaultKey, plaintext, crypto::view(kSnapshotContext));
    if (!box) return box.error();
    VaultEnvelope envelope;
    envelope.salt = m_header.salt;
    envelope.n = m_header.n;
    envelope.r = m_header.r;
    envelope.p = m_header.p;
    envelope.wrappedKey = m_header.wrappedKey;
    envelope.sealed = box->combined();
    auto text = encodeJson(envelope);
    if (!text) return text.error();
    return bytesOf(*text);
}

// Uses the key in memory and ignores the envelope's own wrapping. No password is involved, so a
// failed check means damage, which is also the answer for a document sealed under another vault
// key.
Result<Bytes> VaultSealKey::unseal(const Bytes& data) const {
    if (isWiped()) return makeError(VaultSealError::needsPassword);
    auto envelope = readEnvelope(data);
    if (!envelope) return envelope.error();
    auto box = crypto::AesGcmSealedBox::fromCombined(envelope->sealed);
    if (!box) return makeError(VaultSealError::damaged);
    auto plain = crypto::aesGcmOpen(m_vaultKey, *box, crypto::view(kSnapshotContext));
    if (!plain) return makeError(VaultSealError::damaged);
    return plain;
}

namespace VaultKeychain {

std::string failureDescription(const platform::Keychain& keychain, std::int32_t s) {
    return keychain.describe(s);
}

Error failure(const platform::Keychain& keychain, std::int32_t s) {
    return Error(kVaultKeychainErrorDomain, s, failureDescription(keychain, s));
}

Result<std::optional<Bytes>> loadData(platform::Keychain& keychain) {
    for (auto store : { KeychainStore::dataProtection, KeychainStore::fileBased }) {
        auto copied = keychain.copyData(store, service, account);
        if (copied.status == status::success) return std::move(copied.data);
        // Only an absent item, or a missing entitlement for the data-protection store, leads on to
        // the next store. Any other status is an error, so a failing store is not taken for an
        // empty one.
        if (copied.status == status::itemNotFound) continue;
        if (copied.status == status::missingEntitlement && store == KeychainStore::dataProtection) continue;
        return failure(keychain, copied.status);
    }
    return std::optional<Bytes>();
}

// Stops at the first store that takes the data. The file-based one is tried only when the
// entitlement for the first is missing; other failures end the save.
Status saveData(platform::Keychain& keychain, const Bytes& data) {
    for (auto store : { KeychainStore::dataProtection, KeychainStore::fileBased }) {
        const bool dataProtection = store == KeychainStore::dataProtection;
        std::int32_t s = keychain.update(store, service, account, data, dataProtection);
        // Updating comes first so that an existing item is replaced; adding is left for when there
        // is none.
        if (s == status::itemNotFound) s = keychain.add(store, service, account, data, dataProtection, label);
        if (s == status::success) return {};
        if (s == status::missingEntitlement && dataProtection) continue;
        return failure(keychain, s);
    }
    return {};
}

// A probe that fails for any reason counts as no item in that store.
bool hasStoredSnapshot(platform::Keychain& keychain) {
    for (auto store : { KeychainStore::dataProtection, KeychainStore::fileBased })
        if (keychain.probe(store, service, account) == status::success) return true;
    return false;
}

// Works on one store only, so clearing both takes two calls; the caller gets the raw status.
std::int32_t deleteItem(platform::Keychain& keychain, bool dataProtection) {
    return keychain.remove(dataProtection ? KeychainStore::dataProtection : KeychainStore::fileBased, service,
                           account);
}

// A missing item is a success with an empty optional, distinct from the error of a failed read or
// decode.
Result<std::optional<VaultSnapshot>> loadSnapshot(platform::Keychain& keychain) {
    auto data = loadData(keychain);
    if (!data) return data.error();
    if (!*data) return std::optional<VaultSnapshot>();
    auto snapshot = VaultSnapshot::decode(**data);
    if (!snapshot) return snapshot.error().toError();
    return std::optional<VaultSnapshot>(std::move(*snapshot));
}

Status saveSnapshot(platform::Keychain& keychain, const VaultSnapshot& snapshot) {
    auto data = snapshot.encoded();
    if (!data) return data.error();
    return saveData(keychain, *data);
}

}  // namespace VaultKeychain

}
