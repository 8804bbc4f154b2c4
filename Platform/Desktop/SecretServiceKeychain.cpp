#include "Platform/Desktop/SecretServiceKeychain.hpp"

#include <utility>

#include "Foundation/Logger.hpp"
#include "Foundation/ModuleBesideExecutable.hpp"

namespace tarnwick::platform {

namespace {

constexpr const char* kModule = "tarnwick-keyring.so";

}

SecretServiceKeychain::SecretServiceKeychain(std::filesystem::path module) : m_module(std::move(module)) {}

SecretServiceKeychain::~SecretServiceKeychain() = default;

void SecretServiceKeychain::reconnectForTesting() {
    if (auto entry = moduleEntry(kModule, "tarnwickReconnectKeychainForTesting"))
        reinterpret_cast<void (*)()>(*entry)();
}

Keychain* SecretServiceKeychain::keyring() {
    std::lock_guard lock(m_loading);
    if (!m_keyring && !m_failed) {
        auto entry = moduleEntry(kModule, "tarnwickMakeKeychain", m_module);
        if (entry) {
            reinterpret_cast<void (*)(std::shared_ptr<Keychain>*)>(*entry)(&m_keyring);
        } else {
            static const Logger log("Tarnwick", "Keychain");
            log.error("{}", entry.error().message);
            m_failed = true;
        }
    }
    return m_keyring.get();
}

KeychainCopyResult SecretServiceKeychain::copyData(KeychainStore store, const std::string& service,
                                                   const std::string& account) {
    if (store == KeychainStore::fileBased) return { keychainStatus::itemNotFound, std::nullopt };
    auto* k = keyring();
    if (!k) return { keychainStatus::missingEntitlement, std::nullopt };
    return k->copyData(store, service, account);
}

std::int32_t SecretServiceKeychain::probe(KeychainStore store, const std::string& service, const std::string& account) {
    if (store == KeychainStore::fileBased) return keychainStatus::itemNotFound;
    auto* k = keyring();
    return k ? k->probe(store, service, account) : keychainStatus::missingEntitlement;
}

std::int32_t SecretServiceKeychain::update(KeychainStore store, const std::string& service, const std::string& account,
                                           const Bytes& data, bool whenUnlockedThisDeviceOnly) {
    if (store == KeychainStore::fileBased) return keychainStatus::missingEntitlement;
    const std::int32_t found = probe(store, service, account);
    if (found != keychainStatus::success) return found;
    // Storing under the same attributes replaces the item; the label stays the one it was added with.
    return keyring()->update(store, service, account, data, whenUnlockedThisDeviceOnly);
}

std::int32_t SecretServiceKeychain::add(KeychainStore store, const std::string& service, const std::string& account,
                                        const Bytes& data, bool whenUnlockedThisDeviceOnly, const std::string& label) {
    if (store == KeychainStore::fileBased) return keychainStatus::missingEntitlement;
    auto* k = keyring();
    return k ? k->add(store, service, account, data, whenUnlockedThisDeviceOnly, label) : keychainStatus::missingEntitlement;
}

std::int32_t SecretServiceKeychain::remove(KeychainStore store, const std::string& service, const std::string& account) {
    if (store == KeychainStore::fileBased) return keychainStatus::itemNotFound;
    auto* k = keyring();
    return k ? k->remove(store, service, account) : keychainStatus::missingEntitlement;
}

std::optional<std::string> SecretServiceKeychain::message(std::int32_t status) const {
    if (status == keychainStatus::missingEntitlement) return std::string(noServiceMessage);
    if (status == keychainStatus::interactionNotAllowed) return std::string("The keyring is locked.");
    return Keychain::standardMessage(status);
}

}
