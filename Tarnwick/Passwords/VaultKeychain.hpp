#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Foundation/Bytes.hpp"
#include "Foundation/Error.hpp"
#include "Foundation/Result.hpp"
#include "Platform/Keychain.hpp"
#include "Tarnwick/Passwords/VaultRecords.hpp"

namespace tarnwick {

inline constexpr const char* kVaultKeychainErrorDomain = "tarnwick.vault.keychain";
inline constexpr const char* kVaultSealErrorDomain = "tarnwick.vault.seal";

// Why a sealed copy did not open.
enum class VaultSealError {
    // The key was wrapped under another password (the login password changed, or the wrong one was given).
    otherPassword = 1,
    // The sealed document is damaged or was changed.
    damaged = 2,
    // A save on a sealing store with no vault key in memory.
    needsPassword = 3,
};
Error makeError(VaultSealError error);

// The vault key and the way it is wrapped, held in memory while the vault is open; wiped when let go.
class VaultSealKey {
public:
    ~VaultSealKey();
    VaultSealKey(const VaultSealKey&) = delete;
    VaultSealKey& operator=(const VaultSealKey&) = delete;

    // A fresh random vault key wrapped under the password.
    static Result<std::shared_ptr<VaultSealKey>> create(std::string_view password);
    // The key of a sealed document, unwrapped with the password.
    static Result<std::shared_ptr<VaultSealKey>> open(const Bytes& envelope, std::string_view password);
    // The same vault key wrapped under another password.
    Result<std::shared_ptr<VaultSealKey>> rewrapped(std::string_view password) const;

    Result<Bytes> seal(const Bytes& plaintext) const;
    Result<Bytes> unseal(const Bytes& envelope) const;
    // Wipes the vault key now; the key seals and opens nothing afterwards.
    void wipe();
    bool isWiped() const { return m_vaultKey.empty(); }

    // The scrypt cost of new wrappings (a power of two); tests make it small.
    static void setCostForTesting(std::uint64_t n);

    struct Header {
        Bytes salt;
        std::uint64_t n { 0 };
        std::uint64_t r { 0 };
        std::uint64_t p { 0 };
        Bytes wrappedKey;
    };
    VaultSealKey(Bytes vaultKey, Header header) : m_vaultKey(std::move(vaultKey)), m_header(std::move(header)) {}

private:
    Bytes m_vaultKey;
    Header m_header;
};

// What the island keeps: one generic-password item. These calls block on the keychain and are made on the
// storage worker only.
namespace VaultKeychain {
inline constexpr const char* service = "HV.Tarnwick.PasswordVault";
inline constexpr const char* account = "vault";
inline constexpr const char* label = "tarnwick Passwords";

// The store's message for the status, else "Keyring error " and the number.
std::string failureDescription(const platform::Keychain& keychain, std::int32_t status);
Error failure(const platform::Keychain& keychain, std::int32_t status);

// The item's data, preferring the data-protection store; none when it is in neither (or is not data).
Result<std::optional<Bytes>> loadData(platform::Keychain& keychain);
Status saveData(platform::Keychain& keychain, const Bytes& data);
bool hasStoredSnapshot(platform::Keychain& keychain);
std::int32_t deleteItem(platform::Keychain& keychain, bool dataProtection);

// The plain forms, for a store that no other program of the user can read.
Result<std::optional<VaultSnapshot>> loadSnapshot(platform::Keychain& keychain);
Status saveSnapshot(platform::Keychain& keychain, const VaultSnapshot& snapshot);
}

}
