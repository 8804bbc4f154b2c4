/*
 * Loads, saves, changes and erases the stored vault on one serial worker, and posts each result
 * back to the main loop. The public calls wrap the synchronous steps loadNow, readNow and saveNow,
 * which also decide between plain JSON and a sealed document by asking the keychain whether other
 * programs can read its items. On such a store a load comes first: it turns a password into the
 * vault key that later reads and saves need. Operations that read and then write do both within
 * one queued job, so no other queued work comes between.
 */
#include "Tarnwick/Passwords/VaultStorage.hpp"

#include "Foundation/Crypto.hpp"
#include "Foundation/RunLoop.hpp"
#include "Platform/OwnerAuthentication.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Passwords/VaultImportMatching.hpp"

namespace tarnwick {

namespace {

namespace keychainStatus = platform::keychainStatus;

// Where no keyring is installed at all, every call answers the missing store.
class AbsentKeychain final : public platform::Keychain {
public:
    platform::KeychainCopyResult copyData(platform::KeychainStore, const std::string&, const std::string&) override {
        return { keychainStatus::missingEntitlement, std::nullopt };
    }
    std::int32_t probe(platform::KeychainStore, const std::string&, const std::string&) override {
        return keychainStatus::missingEntitlement;
    }
    std::int32_t update(platform::KeychainStore, const std::string&, const std::string&, const Bytes&, bool) override {
        return keychainStatus::missingEntitlement;
    }
    std::int32_t add(platform::KeychainStore, const std::string&, const std::string&, const Bytes&, bool,
                     const std::string&) override {
        return keychainStatus::missingEntitlement;
    }
    std::int32_t remove(platform::KeychainStore, const std::string&, const std::string&) override {
        return keychainStatus::missingEntitlement;
    }
    bool canRequireUserPresence() const override { return false; }
    bool itemsReadableByOtherPrograms() const override { return true; }
};

// Bytes that don't decode are an error here and never an empty optional, which would pass a
// damaged vault off as no vault.
Result<std::optional<VaultSnapshot>> decodeStored(const Bytes& data) {
    auto snapshot = VaultSnapshot::decode(data);
    if (!snapshot) return snapshot.error().toError();
    return std::optional<VaultSnapshot>(std::move(*snapshot));
}

}  // namespace

VaultPasswords::~VaultPasswords() {
    // Passwords are shared by pointer, so this runs when the last holder lets go; a queued load
    // holds its share until its work is done with.
    platform::wipeText(current);
    if (earlier) platform::wipeText(*earlier);
}

VaultStorage::VaultStorage(std::shared_ptr<platform::Keychain> keychain) : m_keychain(std::move(keychain)) {}

VaultStorage& VaultStorage::shared() {
    // Allocated and never deleted, so the worker queue isn't torn down during static destruction
    // while late callers may still use it.
    static auto* storage = new VaultStorage();
    return *storage;
}

// A keychain given to the constructor wins, then the installed services, then the absent one;
// callers therefore always get a usable pointer.
std::shared_ptr<platform::Keychain> VaultStorage::keychain() const {
    if (m_keychain) return m_keychain;
    if (platform::Services::isInstalled())
        if (auto k = platform::services().keychain) return k;
    static auto absent = std::make_shared<AbsentKeychain>();
    return absent;
}

bool VaultStorage::seals() const { return keychain()->itemsReadableByOtherPrograms(); }

template <class R> void VaultStorage::run(std::function<R(platform::Keychain&)> work, std::function<void(R)> done) {
    const RunLoop* loop = &RunLoop::main();
    // The keychain is chosen when the job is queued, not when it runs, and the captured pointer
    // keeps it alive until then.
    m_queue.async([keychain = keychain(), work = std::move(work), done = std::move(done), loop]() mutable {
        // The shared pointer lets the closure be copied without copying the result. The result is
        // moved out into done, so the posted closure may run only once.
        auto result = std::make_shared<R>(work(*keychain));
        RunLoop::postIfAlive(loop, [done = std::move(done), result] { done(std::move(*result)); });
    });
}

void VaultStorage::perform(std::function<void(platform::Keychain&)> work) {
    m_queue.async([keychain = keychain(), work = std::move(work)] { work(*keychain); });
}

// Opens whatever is stored and returns it with the key for later saves. Without sealing the key is
// null; with sealing an existing document is opened by the current password, or by the earlier one
// and then moved to the current.
Result<VaultOpened> VaultStorage::loadNow(platform::Keychain& keychain, const VaultPasswords* passwords) {
    auto data = VaultKeychain::loadData(keychain);
    if (!data) return data.error();
    if (!keychain.itemsReadableByOtherPrograms()) {
        if (!*data) return VaultOpened {};
        auto snapshot = decodeStored(**data);
        if (!snapshot) return snapshot.error();
        return VaultOpened { std::move(*snapshot), nullptr };
    }
    // Asked for even when nothing is stored, because the first key is made from the password.
    if (!passwords) return makeError(VaultSealError::needsPassword);
    if (!*data) {
        // Nothing is written yet: the new key reaches the store with the first document sealed
        // under it.
        auto key = VaultSealKey::create(passwords->current);
        if (!key) return key.error();
        return VaultOpened { std::nullopt, *key };
    }
    auto key = VaultSealKey::open(**data, passwords->current);
    // Only a password mismatch leads to the earlier password. Any other failure is returned as it
    // is, since another password wouldn't cure it.
    if (!key && key.error() == makeError(VaultSealError::otherPassword) && passwords->earlier) {
        auto earlier = VaultSealKey::open(**data, *passwords->earlier);
        // The first error is reported, so the caller still learns that the current password
        // doesn't fit.
        if (!earlier) return key.error();
        // Wrapped again under the current password; the sealed document itself stays as it was.
        auto plain = (*earlier)->unseal(**data);
        if (!plain) return plain.error();
        auto current = (*earlier)->rewrapped(passwords->current);
        if (!current) return current.error();
        auto resealed = (*current)->seal(*plain);
        crypto::wipe(*plain);
        if (!resealed) return resealed.error();
        // When this save fails the load fails too, and the caller gets no key.
        if (auto saved = VaultKeychain::saveData(keychain, *resealed); !saved) return saved.error();
        key = std::move(current);
    }
    if (!key) return key.error();
    // After a move to the current password, data still holds the bytes read at the start. This
    // step relies on the rewrapped key opening the same document as the earlier one.
    auto plain = (*key)->unseal(**data);
    if (!plain) return plain.error();
    auto snapshot = decodeStored(*plain);
    // Wiped before the decode result is looked at, so a document that doesn't decode is cleared
    // from memory as well.
    crypto::wipe(*plain);
    if (!snapshot) return snapshot.error();
    return VaultOpened { std::move(*snapshot), *key };
}

Result<std::optional<VaultSnapshot>> VaultStorage::readNow(platform::Keychain& keychain, const VaultSealKey* key) {
    auto data = VaultKeychain::loadData(keychain);
    if (!data) return data.error();
    // Unlike loadNow, an empty store is answered before the key is asked for: there is nothing to
    // unseal and no key to make.
    if (!*data) return std::optional<VaultSnapshot>();
    if (!keychain.itemsReadableByOtherPrograms()) return decodeStored(**data);
    if (!key) return makeError(VaultSealError::needsPassword);
    auto plain = key->unseal(**data);
    if (!plain) return plain.error();
    auto snapshot = decodeStored(*plain);
    crypto::wipe(*plain);
    return snapshot;
}

Status VaultStorage::saveNow(platform::Keychain& keychain, const VaultSnapshot& snapshot, const VaultSealKey* key) {
    // A store that needs no seal ignores the key, so null is fine there; below this line a missing
    // key is refused rather than saving plain text.
    if (!keychain.itemsReadableByOtherPrograms()) return VaultKeychain::saveSnapshot(keychain, snapshot);
    if (!key) return makeError(VaultSealError::needsPassword);
    auto plain = snapshot.encoded();
    if (!plain) return plain.error();
    auto sealed = key->seal(*plain);
    crypto::wipe(*plain);
    if (!sealed) return sealed.error();
    return VaultKeychain::saveData(keychain, *sealed);
}

void VaultStorage::load(std::shared_ptr<const VaultPasswords> passwords, std::function<void(Result<VaultOpened>)> done) {
    // The closure owns a share of the passwords, which keeps the raw pointer given to loadNow
    // valid on the worker.
    run<Result<VaultOpened>>(
        [passwords = std::move(passwords)](platform::Keychain& k) { return loadNow(k, passwords.get()); },
        std::move(done));
}

void VaultStorage::exists(std::function<void(bool)> done) {
    run<bool>([](platform::Keychain& k) { return VaultKeychain::hasStoredSnapshot(k); }, std::move(done));
}

void VaultStorage::save(VaultSnapshot snapshot, std::shared_ptr<VaultSealKey> key, std::function<void(Status)> done) {
    run<Status>([snapshot = std::move(snapshot), key = std::move(key)](platform::Keychain& k) {
        return saveNow(k, snapshot, key.get());
    }, std::move(done));
}

// Reads, changes and saves in one job, so the change is applied to what is stored now and not to
// the caller's older copy.
void VaultStorage::modify(std::shared_ptr<VaultSealKey> key, Change change,
                          std::function<void(Result<std::pair<VaultSnapshot, int>>)> done) {
    using Answer = Result<std::pair<VaultSnapshot, int>>;
    run<Answer>([key = std::move(key), change = std::move(change)](platform::Keychain& k) -> Answer {
        auto stored = readNow(k, key.get());
        if (!stored) return stored.error();
        // The caller was working from a vault that has since gone, so this is reported as a
        // changed import.
        if (!*stored) return makeError(VaultReviewError::changed);
        VaultSnapshot snapshot = std::move(**stored);
        auto count = change(snapshot);
        // The change works on a local copy; when it fails, the store keeps its earlier content.
        if (!count) return count.error();
        if (auto saved = saveNow(k, snapshot, key.get()); !saved) return saved.error();
        return std::pair { std::move(snapshot), *count };
    }, std::move(done));
}

void VaultStorage::storeImport(std::vector<VaultItem> items, std::string exporterName, Date importedAt,
                               std::shared_ptr<VaultSealKey> key, std::shared_ptr<const VaultPasswords> passwords,
                               std::function<void(Result<VaultOpened>)> done) {
    run<Result<VaultOpened>>([items = std::move(items), exporterName = std::move(exporterName), importedAt,
                              key = std::move(key), passwords = std::move(passwords)](platform::Keychain& k) mutable
                             -> Result<VaultOpened> {
        std::optional<VaultSnapshot> stored;
        // With no key in memory on a sealing store, the passwords must open the vault or make its
        // first key. Otherwise the key at hand, or none on a plain store, is enough to read.
        if (k.itemsReadableByOtherPrograms() && !key) {
            auto opened = loadNow(k, passwords.get());
            if (!opened) return opened.error();
            stored = std::move(opened->snapshot);
            key = opened->key;
        } else {
            auto read = readNow(k, key.get());
            if (!read) return read.error();
            stored = std::move(*read);
        }
        // A first import has nothing to merge with and starts from an empty snapshot.
        VaultSnapshot snapshot = stored.value_or(VaultSnapshot {});
        applyImport(snapshot, items, exporterName, importedAt);
        if (auto saved = saveNow(k, snapshot, key.get()); !saved) return saved.error();
        return VaultOpened { std::move(snapshot), key };
    }, std::move(done));
}

void VaultStorage::erase(std::function<void(std::int32_t, std::string)> done) {
    using Answer = std::pair<std::int32_t, std::string>;
    run<Answer>([](platform::Keychain& k) -> Answer {
        Answer first { 0, {} };
        // Both copies are tried even after one fails, so one failure can't keep the other copy in
        // place.
        for (bool dataProtection : { true, false }) {
            const auto s = VaultKeychain::deleteItem(k, dataProtection);
            const bool harmless = s == keychainStatus::success || s == keychainStatus::itemNotFound ||
                                  s == keychainStatus::missingEntitlement;
            // Only the first real failure is kept: a refused first delete followed by a not-found
            // second still answers the refusal.
            if (!harmless && first.first == 0) first = { s, VaultKeychain::failureDescription(k, s) };
        }
        return first;
    }, [done = std::move(done)](Answer a) { done(a.first, std::move(a.second)); });
}

}
