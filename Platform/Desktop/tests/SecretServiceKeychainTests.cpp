#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "Platform/Desktop/SecretServiceKeychain.hpp"
#include "Tests/Support/Desktop/DBusFakes.hpp"

extern char** environ;

namespace tarnwick::platform {
namespace {

namespace fs = std::filesystem;
constexpr const char* kService = "HV.Tarnwick.PasswordVault.test";
constexpr const char* kAccount = "vault";

// A keyring daemon of the test's own on a private bus, its keyring opened with a throwaway password.
class PrivateKeyring {
public:
    explicit PrivateKeyring(const std::string& busAddress) {
        char dirTemplate[] = "/tmp/tarnwick-keyring-XXXXXX";
        if (!::mkdtemp(dirTemplate)) return;
        m_dir = dirTemplate;
        std::vector<std::string> env { "DBUS_SESSION_BUS_ADDRESS=" + busAddress, "HOME=" + m_dir.string(),
                                       "XDG_DATA_HOME=" + (m_dir / "data").string(),
                                       "XDG_RUNTIME_DIR=" + m_dir.string(), "PATH=/usr/bin:/bin" };
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        int in[2];
        if (::pipe(in) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const char* argv[] = { "gnome-keyring-daemon", "--foreground", "--components=secrets", "--unlock", nullptr };
        if (::posix_spawnp(&m_pid, "gnome-keyring-daemon", &actions, nullptr, const_cast<char**>(argv),
                           envp.data()) != 0)
            m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        const std::string password = "throwaway keyring password";
        (void)!::write(in[1], password.data(), password.size());
        ::close(in[1]);
    }
    ~PrivateKeyring() {
        if (m_pid) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (!m_dir.empty()) fs::remove_all(m_dir);
    }
    bool started() const { return m_pid != 0; }

private:
    pid_t m_pid { 0 };
    fs::path m_dir;
};

// Waits (real time, generously) until the daemon answers.
bool waitForService(SecretServiceKeychain& keychain) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (keychain.probe(KeychainStore::dataProtection, kService, kAccount) != keychainStatus::missingEntitlement)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(SecretServiceKeychain, WithoutAServiceEveryCallAnswersTheMissingStore) {
    test::PrivateBus bus;
    ASSERT_FALSE(bus.address().empty());
    SecretServiceKeychain keychain(bus.address());
    EXPECT_EQ(keychain.copyData(KeychainStore::dataProtection, kService, kAccount).status,
              keychainStatus::missingEntitlement);
    EXPECT_EQ(keychain.add(KeychainStore::dataProtection, kService, kAccount, bytesOf("x"), true, "l"),
              keychainStatus::missingEntitlement);
    EXPECT_EQ(keychain.remove(KeychainStore::dataProtection, kService, kAccount), keychainStatus::missingEntitlement);
    EXPECT_EQ(keychain.message(keychainStatus::missingEntitlement), SecretServiceKeychain::noServiceMessage);
    EXPECT_TRUE(keychain.itemsReadableByOtherPrograms());
    // No file-based store on this desktop.
    EXPECT_EQ(keychain.copyData(KeychainStore::fileBased, kService, kAccount).status, keychainStatus::itemNotFound);
    EXPECT_EQ(keychain.update(KeychainStore::fileBased, kService, kAccount, bytesOf("x"), false),
              keychainStatus::missingEntitlement);
}

TEST(SecretServiceKeychain, SavesLoadsProbesAndErasesInTheKeyringDaemon) {
    if (::access("/usr/bin/gnome-keyring-daemon", X_OK) != 0)
        GTEST_SKIP() << "gnome-keyring-daemon is not installed (package gnome-keyring)";
    test::PrivateBus bus;
    ASSERT_FALSE(bus.address().empty());
    PrivateKeyring daemon(bus.address());
    ASSERT_TRUE(daemon.started());
    SecretServiceKeychain keychain(bus.address());
    ASSERT_TRUE(waitForService(keychain));

    const auto dp = KeychainStore::dataProtection;
    EXPECT_EQ(keychain.probe(dp, kService, kAccount), keychainStatus::itemNotFound);
    EXPECT_EQ(keychain.update(dp, kService, kAccount, bytesOf("one"), true), keychainStatus::itemNotFound);
    ASSERT_EQ(keychain.add(dp, kService, kAccount, bytesOf("{\"sealed\":1}"), true, "tarnwick Passwords"), 0);
    EXPECT_EQ(keychain.probe(dp, kService, kAccount), 0);
    auto copied = keychain.copyData(dp, kService, kAccount);
    ASSERT_EQ(copied.status, 0);
    EXPECT_EQ(copied.data, bytesOf("{\"sealed\":1}"));
    ASSERT_EQ(keychain.update(dp, kService, kAccount, bytesOf("{\"sealed\":2}"), true), 0);
    EXPECT_EQ(keychain.copyData(dp, kService, kAccount).data, bytesOf("{\"sealed\":2}"));
    // Another account of the same service is another item.
    EXPECT_EQ(keychain.probe(dp, kService, "other"), keychainStatus::itemNotFound);
    EXPECT_EQ(keychain.remove(dp, kService, kAccount), 0);
    EXPECT_EQ(keychain.probe(dp, kService, kAccount), keychainStatus::itemNotFound);
    EXPECT_EQ(keychain.remove(dp, kService, kAccount), keychainStatus::itemNotFound);
}

}
}
