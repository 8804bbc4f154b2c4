#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Foundation/Bytes.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/Result.hpp"
#include "Tarnwick/LockScreen/FacePrint.hpp"
#include "Tarnwick/LockScreen/FaceUnlockKeychain.hpp"

namespace tarnwick {

namespace platform {
class AuthenticationContext;
class OwnerAuthentication;
}

// The login password sealed with AES-256-GCM, the key that sealed it and when it was stored.
struct FaceUnlockSealedCredential {
    Bytes sealed;
    std::string keyID;
    Date createdAt;

    template <class Self, class V> static void jsonFields(Self& self, V& field) {
        field("sealed", self.sealed);
        field("keyID", self.keyID);
        field("createdAt", self.createdAt);
    }
};

// A copy of the key that opens the credential without asking the owner until `authorizedUntil`; once that
// has passed the key is emptied, the dates stay.
struct FaceUnlockKeyCache {
    Bytes key;
    std::string keyID;
    Date authorizedAt;
    Date authorizedUntil;

    template <class Self, class V> static void jsonFields(Self& self, V& field) {
        field("key", self.key);
        field("keyID", self.keyID);
        field("authorizedAt", self.authorizedAt);
        field("authorizedUntil", self.authorizedUntil);
    }
};

enum class FaceUnlockSecretsFailure { keychain, wrongPassword, directoryUnavailable, notAuthorized, nothingStored, corrupt };

inline constexpr const char* kFaceUnlockSecretsErrorDomain = "tarnwick.faceunlock.secrets";
// A keyring failure: the code is the status.
inline constexpr const char* kFaceUnlockKeychainErrorDomain = "tarnwick.faceunlock.keychain";

// The error of a case other than `keychain`.
Error makeError(FaceUnlockSecretsFailure failure);
Error makeKeychainError(const FaceUnlockKeychain::Failure& failure);

// The login password Face Unlock types, kept only in the keyring: sealed under a random key (`credential`),
// the key behind the owner's confirmation (`key`), and a copy of the key usable until a chosen date
// (`keyCache`); and the enrolled face (`profile`). Where the store cannot guard one item by the owner's
// presence, the key cache lives in this object's memory only (any program of the user could read a keyring
// item), so after a restart the first unlock asks the owner once. Every call blocks: a worker's.
class FaceUnlockSecrets {
public:
    using Context = platform::AuthenticationContext;

    explicit FaceUnlockSecrets(std::shared_ptr<platform::Keychain> keychain);
    ~FaceUnlockSecrets();
    FaceUnlockSecrets(const FaceUnlockSecrets&) = delete;
    FaceUnlockSecrets& operator=(const FaceUnlockSecrets&) = delete;

    // The account's password checked by the owner check; the answer (on the check's loop) is its context,
    // or `wrongPassword` / `directoryUnavailable`.
    static void verifyLoginPassword(platform::OwnerAuthentication& check, std::string password,
                                    std::function<void(Result<std::shared_ptr<const Context>>)> done);

    // Stores credential, key and key cache under a new key; on a keyring failure the three are removed.
    Result<void> storeCredential(const std::string& password, int days, const Context* context, Date now);
    Result<void> storeKeyCache(const Bytes& key, const std::string& keyID, int days, Date now);
    // Renews the key cache from the protected key, which the context opens.
    Result<void> reauthorize(int days, const Context& context, Date now);
    // The password while authorised (the caller wipes it with `platform::wipeText`); a lapsed cache is
    // emptied here.
    std::optional<std::string> unsealPassword(Date now);
    // The end of the authorisation, past or not; a lapsed cache is emptied here.
    std::optional<Date> authorizedUntil(Date now);
    // Empties the key cache once its time is up (the service calls it at the end of the authorisation).
    void lapseKeyCacheIfDue(Date now);
    std::optional<FaceUnlockProfile> loadProfile();
    Result<void, FaceUnlockKeychain::Failure> saveProfile(const FaceUnlockProfile& profile);
    // The four items, and the cache in memory.
    void removeAll();

    bool keepsKeyCacheInMemory() const;
    platform::Keychain& keychain() const { return *m_keychain; }

private:
    struct Stored;
    std::optional<Stored> readStored();
    void writeLapsed(const FaceUnlockKeyCache& cache);

    std::shared_ptr<platform::Keychain> m_keychain;
    std::mutex m_mutex;
    std::optional<FaceUnlockKeyCache> m_memoryCache;
};

}
