/*
 * Checks the status codes of SecretServiceKeychain in three settings: its module cannot be loaded,
 * the session bus has no secret service, and a real keyring daemon runs on a private bus. The bus
 * tests build the bus first, then the session that uses its address, then the keychain.
 * Destruction runs in reverse, so the keychain goes before the daemon and the bus it talks to.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "Foundation/Logger.hpp"
#include "Platform/Desktop/SecretServiceKeychain.hpp"
#include "Tests/Support/Desktop/PrivateKeyring.hpp"
#include <fstream>

extern char** environ;

namespace tarnwick::platform {
namespace {

namespace fs = std::filesystem;
constexpr const char* kService = "HV.Tarnwick.PasswordVault.test";
constexpr const char* kAccount = "vault";

using test::BusWithoutActivation;
using test::PrivateKeyring;
using test::SessionBusOfTest;

bool waitForService(SecretServiceKeychain& keychain) { return test::waitForKeyring(keychain, kService, kAccount); }

// Without its module every call answers as without a service, and the reason is logged once.
TEST(SecretServiceKeychain, WithoutItsModuleEveryCallAnswersTheMissingStoreAndSaysWhyOnce) {
    // Set up before the keychain, so an error logged as early as its constructor would be counted
    // too.
    LogCapture log;
    SecretServiceKeychain keychain("/nonexistent/tarnwick-keyring.so");
    EXPECT_EQ(keychain.copyData(KeychainStore::dataProtection, kService, kAccount).status, keychainStatus::missingEntitlement);
    EXPECT_EQ(keychain.add(KeychainStore::dataProtection, kService, kAccount, bytesOf("x"), true, "l"),
              keychainStatus::missingEntitlement);
    EXPECT_EQ(keychain.update(KeychainStore::dataProtection, kService, kAccount, bytesOf("x"), true),
              keychainStatus::missingEntitlement);
    EXPECT_EQ(keychain.remove(KeychainStore::dataProtection, kService, kAccount), keychainStatus::missingEntitlement);
    // The file-based store reads as empty rather than missing, even when the module cannot be
    // loaded.
    EXPECT_EQ(keychain.copyData(KeychainStore::fileBased, kService, kAccount).status, keychainStatus::itemNotFound);
    EXPECT_EQ(keychain.message(keychainStatus::missingEntitlement), SecretServiceKeychain::noServiceMessage);
    const auto records = log.records();
    // Five store calls were made above, yet one error is expected. Other levels and categories are
    // left out of the count.
    EXPECT_EQ(std::count_if(records.begin(), records.end(),
                            [](const LogRecord& r) { return r.level == LogLevel::error && r.category == "Keychain"; }),
              1);
}

TEST(SecretServiceKeychain, WithoutAServiceEveryCallAnswersTheMissingStore) {
    BusWithoutActivation bus;
    // Stops here if the bus gave no address, before a session is built on it.
    ASSERT_FALSE(bus.address().empty());
    SessionBusOfTest session(bus.address());
    SecretServiceKeychain keychain;
    EXPECT_EQ(keychain.copyData(KeychainStore::dataProtection, kService, kAccount).status,
              keychainStatus::missingEntitlement);
    EXPECT_EQ(keychain.add(KeychainStore::dataProtection, kService, kAccount, bytesOf("x"), true, "l"),
              keychainStatus::missingEntitlement);
    EXPECT_EQ(keychain.remove(KeychainStore::dataProtection, kService, kAccount), keychainStatus::missingEntitlement);
    EXPECT_EQ(keychain.message(keychainStatus::missingEntitlement), SecretServiceKeychain::noServiceMessage);
    // The answer is true even with no service to ask.
    EXPECT_TRUE(keychain.itemsReadableByOtherPrograms());
    // No file-based store on this desktop.
    EXPECT_EQ(keychain.copyData(KeychainStore::fileBased, kService, kAccount).status, keychainStatus::itemNotFound);
    // Reading the file-based store finds no item, but writing to it reports the store as missing,
    // so callers see two different codes for one store.
    EXPECT_EQ(keychain.update(KeychainStore::fileBased, kService, kAccount, bytesOf("x"), false),
              keychainStatus::missingEntitlement);
}

TEST(SecretServiceKeychain, SavesLoadsProbesAndErasesInTheKeyringDaemon) {
    // Only this fixed path is tried; a daemon installed elsewhere leaves the test skipped, not
    // failed.
    if (::access("/usr/bin/gnome-keyring-daemon", X_OK) != 0)
        GTEST_SKIP() << "gnome-keyring-daemon is not installed (package gnome-keyring)";
    BusWithoutActivation bus;
    ASSERT_FALSE(bus.address().empty());
    SessionBusOfTest session(bus.address());
    PrivateKeyring daemon(bus.address());
    ASSERT_TRUE(daemon.started());
    SecretServiceKeychain keychain;
    // The daemon is a separate process, so having started does not mean it answers yet. The status
    // checks below would mean nothing before it does.
    ASSERT_TRUE(waitForService(keychain));

    const auto dp = KeychainStore::dataProtection;
    EXPECT_EQ(keychain.probe(dp, kService, kAccount), keychainStatus::itemNotFound);
    // An update does not create a missing item; the caller has to use add() for that, as the next
    // step does.
    EXPECT_EQ(keychain.update(dp, kService, kAccount, bytesOf("one"), true), keychainStatus::itemNotFound);
    ASSERT_EQ(keychain.add(dp, kService, kAccount, bytesOf("{\"sealed\":1}"), true, "tarnwick Passwords"), 0);
    EXPECT_EQ(keychain.probe(dp, kService, kAccount), 0);
    auto copied = keychain.copyData(dp, kService, kAccount);
    // Zero is success. The data is compared only after that, since a failed copy has none worth
    // checking.
    ASSERT_EQ(copied.status, 0);
    EXPECT_EQ(copied.data, bytesOf("{\"sealed\":1}"));
    ASSERT_EQ(keychain.update(dp, kService, kAccount, bytesOf("{\"sealed\":2}"), true), 0);
    // Reading back shows that update() replaced the old value under the same service and account.
    EXPECT_EQ(keychain.copyData(dp, kService, kAccount).data, bytesOf("{\"sealed\":2}"));
    // Another account of the same service is another item.
    EXPECT_EQ(keychain.probe(dp, kService, "other"), keychainStatus::itemNotFound);
    EXPECT_EQ(keychain.remove(dp, kService, kAccount), 0);
    EXPECT_EQ(keychain.probe(dp, kService, kAccount), keychainStatus::itemNotFound);
    // Removing twice is reported, not ignored: the second call answers itemNotFound where the
    // first gave 0.
    EXPECT_EQ(keychain.remove(dp, kService, kAccount), keychainStatus::itemNotFound);
}

}
}
