#pragma once
// A private session bus that starts no service by itself, a keyring daemon of the test's own on it, and the
// session bus pointed at it for a test's lifetime: for tests against the desktop's Secret Service.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Desktop/SecretServiceKeychain.hpp"

extern char** environ;

namespace tarnwick::test {

// A session bus of the test's own that starts no service by itself: the installed keyring's activation
// file would otherwise start one.
class BusWithoutActivation {
public:
    BusWithoutActivation() {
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
    ~BusWithoutActivation() {
        if (m_pid) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (!m_dir.empty()) std::filesystem::remove_all(m_dir);
    }
    const std::string& address() const { return m_address; }

private:
    pid_t m_pid { 0 };
    std::filesystem::path m_dir;
    std::string m_address;
};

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
        if (!m_dir.empty()) std::filesystem::remove_all(m_dir);
    }
    bool started() const { return m_pid != 0; }

private:
    pid_t m_pid { 0 };
    std::filesystem::path m_dir;
};

// Points the session bus at the test's own for the test's lifetime.
class SessionBusOfTest {
public:
    explicit SessionBusOfTest(const std::string& address) {
        if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) m_saved = old;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        platform::SecretServiceKeychain::reconnectForTesting();
    }
    ~SessionBusOfTest() {
        if (m_saved) ::setenv("DBUS_SESSION_BUS_ADDRESS", m_saved->c_str(), 1);
        else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

private:
    std::optional<std::string> m_saved;
};

// Waits (real time: the daemon is a process of its own, generously) until it answers for the entry.
inline bool waitForKeyring(platform::SecretServiceKeychain& keychain, const char* service, const char* account) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (keychain.probe(platform::KeychainStore::dataProtection, service, account) != platform::keychainStatus::missingEntitlement)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}
