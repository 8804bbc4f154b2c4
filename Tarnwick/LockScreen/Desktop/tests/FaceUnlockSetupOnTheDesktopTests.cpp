// On this desktop with a Secret Service: the login password stored through the setup's operations is sealed
// in the keyring, and a service started afresh finds it there.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Desktop/SecretServiceKeychain.hpp"
#include "Platform/OwnerAuthentication.hpp"
#include "Tarnwick/LockScreen/FaceUnlockKeychain.hpp"
#include "Tarnwick/LockScreen/FaceUnlockService.hpp"
#include "Tests/Support/TemporaryHome.hpp"

extern char** environ;

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// A session bus of the test's own that starts no service by itself: the installed keyring's activation
// file would otherwise start one.
class FaceTrialBus {
public:
    FaceTrialBus() {
        char dirTemplate[] = "/tmp/tarnwick-bus-XXXXXX";
        if (!::mkdtemp(dirTemplate)) return;
        m_dir = dirTemplate;
        std::ofstream(m_dir / "bus.conf")
            << "<busconfig><type>session</type><listen>unix:dir=" << m_dir.string() << "</listen>"
            << "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
            << "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const std::string config = "--config-file=" + (m_dir / "bus.conf").string();
        const char* argv[] = { "dbus-daemon", config.c_str(), "--nofork", "--nopidfile", "--print-address=1", nullptr };
        if (::posix_spawnp(&m_pid, "dbus-daemon", &actions, nullptr, const_cast<char**>(argv), environ) != 0) m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        char c = 0;
        while (m_pid && ::read(out[0], &c, 1) == 1 && c != '\n') m_address += c;
        ::close(out[0]);
    }
    ~FaceTrialBus() {
        if (m_pid) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (!m_dir.empty()) fs::remove_all(m_dir);
    }
    const std::string& address() const { return m_address; }

private:
    pid_t m_pid { 0 };
    fs::path m_dir;
    std::string m_address;
};

// A keyring daemon of the test's own on a private bus, its keyring opened with a throwaway password.
class FaceTrialKeyring {
public:
    explicit FaceTrialKeyring(const std::string& busAddress) {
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
    ~FaceTrialKeyring() {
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

// Points the session bus at the test's own for the test's lifetime.
class FaceTrialSessionBus {
public:
    explicit FaceTrialSessionBus(const std::string& address) {
        if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) m_saved = old;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        platform::SecretServiceKeychain::reconnectForTesting();
    }
    ~FaceTrialSessionBus() {
        if (m_saved) ::setenv("DBUS_SESSION_BUS_ADDRESS", m_saved->c_str(), 1);
        else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

private:
    std::optional<std::string> m_saved;
};

// The account's check as the desktop's PAM answers it for the trial's own password; answers on the main loop.
class FaceTrialOwnerCheck final : public platform::OwnerAuthentication {
public:
    void check(std::string password, std::function<void(Answer)> done) override {
        Answer answer = password == "trial login password"
                            ? Answer(std::shared_ptr<const platform::AuthenticationContext>(std::make_shared<platform::AuthenticationContext>(password)))
                            : Answer(Error(platform::ownerAuthenticationError::domain, platform::ownerAuthenticationError::failed, "The password is not correct."));
        platform::wipeText(password);
        RunLoop::main().post([done, answer] { done(answer); });
    }
};

TEST(FaceUnlockSetupOnTheDesktop, TheStoredPasswordIsInTheKeyringAfterARestart) {
    if (::access("/usr/bin/gnome-keyring-daemon", X_OK) != 0)
        GTEST_SKIP() << "gnome-keyring-daemon is not installed (package gnome-keyring)";
    VirtualRunLoop loop;
    test::TemporaryHome home;
    FaceTrialBus bus;
    ASSERT_FALSE(bus.address().empty());
    FaceTrialSessionBus session(bus.address());
    FaceTrialKeyring daemon(bus.address());
    ASSERT_TRUE(daemon.started());
    auto keychain = std::make_shared<platform::SecretServiceKeychain>();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (keychain->probe(platform::KeychainStore::dataProtection, "HV.Tarnwick.FaceUnlock", "credential") ==
               platform::keychainStatus::missingEntitlement &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

    const auto make = [&] {
        FaceUnlockService::Dependencies d;
        d.defaults = UserDefaults::suite("test.faceUnlockSetupOnTheDesktop");
        d.keychain = keychain;
        d.ownerAuthentication = std::make_shared<FaceTrialOwnerCheck>();
        return std::make_unique<FaceUnlockService>(std::move(d));
    };
    {
        auto service = make();
        std::optional<Status> stored;
        service->storePassword("trial login password", [&](Status s) { stored = s; });
        ASSERT_TRUE(loop.runUntil([&] { return stored.has_value(); }, 30));
        ASSERT_TRUE(*stored) << stored->error().localizedDescription();
        EXPECT_TRUE(service->hasCredential.get());
    }
    auto copied = keychain->copyData(platform::KeychainStore::dataProtection, "HV.Tarnwick.FaceUnlock", "credential");
    ASSERT_EQ(copied.status, 0);
    ASSERT_TRUE(copied.data);
    const std::string text(copied.data->begin(), copied.data->end());
    EXPECT_EQ(text.find("trial login password"), std::string::npos) << "sealed, never in the clear";

    auto restarted = make();
    bool loaded = false;
    restarted->loadStoredState([&] { loaded = true; });
    ASSERT_TRUE(loop.runUntil([&] { return loaded; }, 30));
    EXPECT_TRUE(restarted->hasCredential.get());
    restarted->removeEverything();
    EXPECT_FALSE(FaceUnlockKeychain::exists(*keychain, FaceUnlockKeychain::Item::credential));
}

}
}
