#include "Tarnwick/LockScreen/FaceUnlockSecrets.hpp"

#include "Foundation/Crypto.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/JsonWriter.hpp"
#include "Foundation/Logger.hpp"
#include "Foundation/Utf8.hpp"
#include "Foundation/Uuid.hpp"
#include "Platform/OwnerAuthentication.hpp"

namespace tarnwick {

namespace {

using SecretsItem = FaceUnlockKeychain::Item;

const Logger& faceSecretsLog() {
    static const Logger log("com.tarnwick.faceunlock", "secrets");
    return log;
}

// Invalid sequences become U+FFFD, one per byte that starts none.
std::string faceSecretUtf8(const Bytes& bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::string_view rest(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    while (!rest.empty()) {
        const auto n = utf8SequenceLength(rest);
        if (n == 0) {
            appendUtf8(out, U'\uFFFD');
            rest.remove_prefix(1);
        } else {
            out.append(rest.substr(0, n));
            rest.remove_prefix(n);
        }
    }
    return out;
}

template <class T> std::optional<T> decodedFaceItem(const Result<std::optional<Bytes>, FaceUnlockKeychain::Failure>& read) {
    if (!read || !*read) return std::nullopt;
    auto decoded = decodeJson<T>(**read);
    if (!decoded) return std::nullopt;
    return std::move(*decoded);
}

void wipeFaceKeyCache(FaceUnlockKeyCache& cache) { crypto::wipe(cache.key); }

}  // namespace

Error makeError(FaceUnlockSecretsFailure failure) {
    const auto code = static_cast<long>(failure);
    switch (failure) {
    case FaceUnlockSecretsFailure::keychain: return Error(kFaceUnlockKeychainErrorDomain, 0, "Keyring error 0");
    case FaceUnlockSecretsFailure::wrongPassword:
        return Error(kFaceUnlockSecretsErrorDomain, code, "That isn’t this account’s login password.");
    case FaceUnlockSecretsFailure::directoryUnavailable:
        return Error(kFaceUnlockSecretsErrorDomain, code, "Couldn’t check the password with the system.");
    case FaceUnlockSecretsFailure::notAuthorized:
        return Error(kFaceUnlockSecretsErrorDomain, code, "Your password is needed first.");
    case FaceUnlockSecretsFailure::nothingStored:
        return Error(kFaceUnlockSecretsErrorDomain, code, "No password is stored for Face Unlock.");
    case FaceUnlockSecretsFailure::corrupt:
        return Error(kFaceUnlockSecretsErrorDomain, code, "The stored Face Unlock data couldn’t be read.");
    }
    return {};
}

Error makeKeychainError(const FaceUnlockKeychain::Failure& failure) {
    return Error(kFaceUnlockKeychainErrorDomain, failure.status, failure.description);
}

struct FaceUnlockSecrets::Stored {
    FaceUnlockSealedCredential credential;
    FaceUnlockKeyCache cache;
    bool cacheInMemory { false };
    ~Stored() { wipeFaceKeyCache(cache); }
};

FaceUnlockSecrets::FaceUnlockSecrets(std::shared_ptr<platform::Keychain> keychain) : m_keychain(std::move(keychain)) {}

FaceUnlockSecrets::~FaceUnlockSecrets() {
    if (m_memoryCache) wipeFaceKeyCache(*m_memoryCache);
}

bool FaceUnlockSecrets::keepsKeyCacheInMemory() const { return FaceUnlockKeychain::sealsPresenceItems(*m_keychain); }

void FaceUnlockSecrets::verifyLoginPassword(platform::OwnerAuthentication& check, std::string password,
                                            std::function<void(Result<std::shared_ptr<const Context>>)> done) {
    check.check(std::move(password), [done = std::move(done)](platform::OwnerAuthentication::Answer answer) {
        if (answer) return done(std::move(*answer));
        if (answer.error().code == platform::ownerAuthenticationError::failed)
            return done(makeError(FaceUnlockSecretsFailure::wrongPassword));
        faceSecretsLog().error("password check unavailable: {}", publicValue(answer.error().message));
        done(makeError(FaceUnlockSecretsFailure::directoryUnavailable));
    });
}

Result<void> FaceUnlockSecrets::storeCredential(const std::string& password, int days, const Context* context, Date now) {
    auto& keychain = *m_keychain;
    // Without the owner's confirmation the key could not be kept where it needs it.
    if (FaceUnlockKeychain::sealsPresenceItems(keychain) && !context)
        return makeError(FaceUnlockSecretsFailure::notAuthorized);
    auto key = crypto::randomBytes(32);
    if (!key) return makeError(FaceUnlockSecretsFailure::corrupt);
    const std::string keyID = Uuid::random().uuidString();
    auto box = crypto::aesGcmSeal(*key, crypto::view(password));
    if (!box) {
        crypto::wipe(*key);
        return makeError(FaceUnlockSecretsFailure::corrupt);
    }
    const auto undo = [&](const FaceUnlockKeychain::Failure& failure) {
        crypto::wipe(*key);
        for (auto item : { SecretsItem::credential, SecretsItem::key, SecretsItem::keyCache }) FaceUnlockKeychain::remove(keychain, item);
        {
            std::lock_guard lock(m_mutex);
            if (m_memoryCache) wipeFaceKeyCache(*m_memoryCache);
            m_memoryCache.reset();
        }
        return Result<void>(makeKeychainError(failure));
    };
    if (auto written = FaceUnlockKeychain::write(keychain, *key, SecretsItem::key, true, context); !written)
        return undo(written.error());
    auto text = encodeJson(FaceUnlockSealedCredential { box->combined(), keyID, now });
    if (!text) {
        crypto::wipe(*key);
        return text.error();
    }
    if (auto written = FaceUnlockKeychain::write(keychain, bytesOf(*text), SecretsItem::credential, false); !written)
        return undo(written.error());
    if (auto cached = storeKeyCache(*key, keyID, days, now); !cached) {
        if (cached.error().domain == kFaceUnlockKeychainErrorDomain)
            return undo({ static_cast<std::int32_t>(cached.error().code), cached.error().message });
        crypto::wipe(*key);
        return cached.error();
    }
    crypto::wipe(*key);
    faceSecretsLog().notice("credential stored; authorised for {} days", publicValue(days));
    return {};
}

Result<void> FaceUnlockSecrets::storeKeyCache(const Bytes& key, const std::string& keyID, int days, Date now) {
    FaceUnlockKeyCache cache { key, keyID, now, now.addingTimeInterval(std::max(1, days) * 86400.0) };
    if (keepsKeyCacheInMemory()) {
        // Nothing of the key reaches the store; an item left from before goes.
        FaceUnlockKeychain::remove(*m_keychain, SecretsItem::keyCache);
        std::lock_guard lock(m_mutex);
        if (m_memoryCache) wipeFaceKeyCache(*m_memoryCache);
        m_memoryCache = std::move(cache);
        return {};
    }
    auto text = encodeJson(cache);
    wipeFaceKeyCache(cache);
    if (!text) return text.error();
    Bytes data = bytesOf(*text);
    platform::wipeText(*text);
    auto written = FaceUnlockKeychain::write(*m_keychain, data, SecretsItem::keyCache, false);
    crypto::wipe(data);
    if (!written) return makeKeychainError(written.error());
    return {};
}

Result<void> FaceUnlockSecrets::reauthorize(int days, const Context& context, Date now) {
    auto& keychain = *m_keychain;
    auto credentialData = FaceUnlockKeychain::read(keychain, SecretsItem::credential);
    if (!credentialData) return makeKeychainError(credentialData.error());
    if (!*credentialData) return makeError(FaceUnlockSecretsFailure::nothingStored);
    auto credential = decodeJson<FaceUnlockSealedCredential>(**credentialData);
    if (!credential) return credential.error().toError();
    auto key = FaceUnlockKeychain::read(keychain, SecretsItem::key, &context);
    if (!key) {
        const auto status = key.error().status;
        if (status == platform::keychainStatus::userCanceled || status == FaceUnlockKeychain::authenticationFailed)
            return makeError(FaceUnlockSecretsFailure::notAuthorized);
        return makeKeychainError(key.error());
    }
    if (!*key) return makeError(FaceUnlockSecretsFailure::nothingStored);
    auto cached = storeKeyCache(**key, credential->keyID, days, now);
    crypto::wipe(**key);
    if (!cached) return cached;
    faceSecretsLog().notice("re-authorised for {} days", publicValue(days));
    return {};
}

std::optional<FaceUnlockSecrets::Stored> FaceUnlockSecrets::readStored() {
    auto credential = decodedFaceItem<FaceUnlockSealedCredential>(FaceUnlockKeychain::read(*m_keychain, SecretsItem::credential));
    if (!credential) return std::nullopt;
    std::optional<Stored> stored;
    if (keepsKeyCacheInMemory()) {
        std::lock_guard lock(m_mutex);
        if (!m_memoryCache) return std::nullopt;
        stored.emplace(Stored { std::move(*credential), *m_memoryCache, true });
    } else {
        auto read = FaceUnlockKeychain::read(*m_keychain, SecretsItem::keyCache);
        auto cache = decodedFaceItem<FaceUnlockKeyCache>(read);
        if (read && *read) crypto::wipe(**read);
        if (!cache) return std::nullopt;
        stored.emplace(Stored { std::move(*credential), std::move(*cache), false });
    }
    if (stored->cache.keyID != stored->credential.keyID) return std::nullopt;
    return stored;
}

void FaceUnlockSecrets::writeLapsed(const FaceUnlockKeyCache& cache) {
    if (cache.key.empty()) return;
    if (keepsKeyCacheInMemory()) {
        std::lock_guard lock(m_mutex);
        if (m_memoryCache && m_memoryCache->keyID == cache.keyID) wipeFaceKeyCache(*m_memoryCache);
        return;
    }
    FaceUnlockKeyCache lapsed { {}, cache.keyID, cache.authorizedAt, cache.authorizedUntil };
    if (auto text = encodeJson(lapsed); text)
        if (!FaceUnlockKeychain::write(*m_keychain, bytesOf(*text), SecretsItem::keyCache, false))
            faceSecretsLog().error("could not empty the lapsed key cache");
}

std::optional<std::string> FaceUnlockSecrets::unsealPassword(Date now) {
    auto stored = readStored();
    if (!stored) return std::nullopt;
    if (!(stored->cache.authorizedUntil > now)) {
        writeLapsed(stored->cache);
        return std::nullopt;
    }
    if (stored->credential.sealed.size() < 28) return std::nullopt;
    auto box = crypto::AesGcmSealedBox::fromCombined(stored->credential.sealed);
    if (!box) return std::nullopt;
    auto plain = crypto::aesGcmOpen(stored->cache.key, *box);
    if (!plain) return std::nullopt;
    auto password = faceSecretUtf8(*plain);
    crypto::wipe(*plain);
    return password;
}

std::optional<Date> FaceUnlockSecrets::authorizedUntil(Date now) {
    auto stored = readStored();
    if (!stored) return std::nullopt;
    if (!(stored->cache.authorizedUntil > now)) writeLapsed(stored->cache);
    return stored->cache.authorizedUntil;
}

void FaceUnlockSecrets::lapseKeyCacheIfDue(Date now) { (void)authorizedUntil(now); }

std::optional<FaceUnlockProfile> FaceUnlockSecrets::loadProfile() {
    return decodedFaceItem<FaceUnlockProfile>(FaceUnlockKeychain::read(*m_keychain, SecretsItem::profile));
}

Result<void, FaceUnlockKeychain::Failure> FaceUnlockSecrets::saveProfile(const FaceUnlockProfile& profile) {
    auto text = encodeJson(profile);
    if (!text) return FaceUnlockKeychain::failure(*m_keychain, FaceUnlockKeychain::parameterError);
    return FaceUnlockKeychain::write(*m_keychain, bytesOf(*text), SecretsItem::profile, false);
}

void FaceUnlockSecrets::removeAll() {
    for (auto item : { SecretsItem::credential, SecretsItem::key, SecretsItem::keyCache, SecretsItem::profile })
        FaceUnlockKeychain::remove(*m_keychain, item);
    std::lock_guard lock(m_mutex);
    if (m_memoryCache) wipeFaceKeyCache(*m_memoryCache);
    m_memoryCache.reset();
}

}
