#pragma once
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/Keychain.hpp"

namespace tarnwick::platform {

// The data-protection store is the desktop's Secret Service (the keyring daemon), through libsecret; the
// service and account are the item's attributes. Linux has no file-based keychain: that store reads and
// deletes as not found and refuses writes as a missing store. Any program of the user can read an item once
// the keyring is open, so what is kept here needs a seal of its own. Calls block; make them on a worker.
// libsecret, and gio and gcrypt below it, are in a module beside the executable (tarnwick-keyring.so), loaded
// by the first call; without it every call answers as without a service, and the reason is logged once.
class SecretServiceKeychain final : public Keychain {
public:
    // On the session bus; `module` is the module's file, by default the one beside the executable.
    explicit SecretServiceKeychain(std::filesystem::path module = {});
    ~SecretServiceKeychain() override;

    KeychainCopyResult copyData(KeychainStore store, const std::string& service, const std::string& account) override;
    std::int32_t probe(KeychainStore store, const std::string& service, const std::string& account) override;
    std::int32_t update(KeychainStore store, const std::string& service, const std::string& account,
                        const Bytes& data, bool whenUnlockedThisDeviceOnly) override;
    std::int32_t add(KeychainStore store, const std::string& service, const std::string& account, const Bytes& data,
                     bool whenUnlockedThisDeviceOnly, const std::string& label) override;
    std::int32_t remove(KeychainStore store, const std::string& service, const std::string& account) override;
    std::optional<std::string> message(std::int32_t status) const override;
    bool canRequireUserPresence() const override { return false; }
    bool itemsReadableByOtherPrograms() const override { return true; }

    // Forgets the service found so far and keeps the process running when the session bus closes: a test
    // points DBUS_SESSION_BUS_ADDRESS at a private bus first, and that bus ends before the test program.
    static void reconnectForTesting();

    static constexpr const char* noServiceMessage =
        "No keyring service is running, so the island can't keep its copy of your passwords.";

private:
    // The module's keyring, loaded by the first call; none when the module did not load.
    Keychain* keyring();
    std::filesystem::path m_module;
    std::mutex m_loading;
    std::shared_ptr<Keychain> m_keyring;
    bool m_failed { false };
};

}
