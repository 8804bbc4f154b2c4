#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "Foundation/Bytes.hpp"
#include "Foundation/Result.hpp"
#include "Platform/Keychain.hpp"

namespace tarnwick {

namespace platform {
class AuthenticationContext;
}

// The four Face Unlock items of the keyring, each asked of the data-protection store first and of the
// file-based one after. An item that needs the owner's presence is never written where it would lack it:
// on a store that cannot guard one item by presence, it is sealed under a key derived from the password
// the owner just confirmed (the context), and reading it needs that confirmation again. Calls block.
class FaceUnlockKeychain {
public:
    enum class Item { credential, key, keyCache, profile };

    struct Failure {
        std::int32_t status { 0 };
        std::string description;
        bool operator==(const Failure& o) const { return status == o.status; }
    };

    static constexpr const char* service = "HV.Tarnwick.FaceUnlock";
    // The owner's confirmation failed, or none was given for an item that needs it.
    static constexpr std::int32_t authenticationFailed = -25293;
    static constexpr std::int32_t unreadable = -26275;
    static constexpr std::int32_t parameterError = -50;

    static std::string account(Item item);
    static std::string label(Item item);
    // The store's sentence for the status, else "Keyring error " and the number.
    static Failure failure(const platform::Keychain& keychain, std::int32_t status);

    // None when neither store has the item.
    static Result<std::optional<Bytes>, Failure> read(platform::Keychain& keychain, Item item,
                                                      const platform::AuthenticationContext* context = nullptr);
    // Never prompts, never fails: an item that would need the owner to read it still exists.
    static bool exists(platform::Keychain& keychain, Item item);
    // Removes the item from both stores, then adds it.
    static Result<void, Failure> write(platform::Keychain& keychain, const Bytes& data, Item item,
                                       bool requiringUserPresence,
                                       const platform::AuthenticationContext* context = nullptr);
    // From both stores; statuses ignored.
    static void remove(platform::Keychain& keychain, Item item);

    // Whether items that need presence are sealed under the owner's password here.
    static bool sealsPresenceItems(const platform::Keychain& keychain) { return !keychain.canRequireUserPresence(); }
    // The scrypt cost of that seal (a power of two); tests lower it.
    static void setSealCostForTesting(std::uint64_t n);
};

}
