#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "Foundation/Bytes.hpp"

namespace tarnwick::platform {

// Statuses of the keychain calls.
namespace keychainStatus {
inline constexpr std::int32_t success = 0;
inline constexpr std::int32_t itemNotFound = -25300;
inline constexpr std::int32_t missingEntitlement = -34018;
inline constexpr std::int32_t interactionNotAllowed = -25308;
inline constexpr std::int32_t userCanceled = -128;
}

// The two stores an item can live in: the preferred data-protection store and the older file-based one.
enum class KeychainStore { dataProtection, fileBased };

// What a copy of an item's data answered: the status, and the data when the item gave data.
struct KeychainCopyResult {
    std::int32_t status { keychainStatus::itemNotFound };
    std::optional<Bytes> data;
};

// Generic-password items found by service and account. Every call may block (a daemon, a prompt), so it is
// made on a worker thread only; implementations are safe to call from any one thread at a time.
class Keychain {
public:
    virtual ~Keychain() = default;

    virtual KeychainCopyResult copyData(KeychainStore store, const std::string& service,
                                        const std::string& account) = 0;
    // Whether the item exists, without reading its data.
    virtual std::int32_t probe(KeychainStore store, const std::string& service, const std::string& account) = 0;
    // Replaces the data of an existing item; `whenUnlockedThisDeviceOnly` sets that accessibility.
    virtual std::int32_t update(KeychainStore store, const std::string& service, const std::string& account,
                                const Bytes& data, bool whenUnlockedThisDeviceOnly) = 0;
    virtual std::int32_t add(KeychainStore store, const std::string& service, const std::string& account,
                             const Bytes& data, bool whenUnlockedThisDeviceOnly, const std::string& label) = 0;
    virtual std::int32_t remove(KeychainStore store, const std::string& service, const std::string& account) = 0;

    // The store's sentence for a status; none when it has none.
    virtual std::optional<std::string> message(std::int32_t status) const { return standardMessage(status); }
    // What a failure says: the store's sentence for the status, else "Keyring error " and the number.
    std::string describe(std::int32_t status) const {
        if (auto sentence = message(status)) return *sentence;
        return "Keyring error " + std::to_string(status);
    }
    // Whether one item can be guarded by the user's presence at each read.
    virtual bool canRequireUserPresence() const = 0;
    // Whether any other program of the user can read the items once the store is open; then what is kept
    // in it needs sealing of its own.
    virtual bool itemsReadableByOtherPrograms() const = 0;

    // The sentences of the statuses above; none for the others.
    static std::optional<std::string> standardMessage(std::int32_t status) {
        switch (status) {
        case keychainStatus::success: return "No error.";
        case keychainStatus::itemNotFound: return "The specified item could not be found in the keyring.";
        case keychainStatus::missingEntitlement:
            return "A required entitlement isn't present.";
        case keychainStatus::interactionNotAllowed: return "User interaction is not allowed.";
        case keychainStatus::userCanceled: return "The operation was cancelled by the user.";
        }
        return std::nullopt;
    }
};

}
