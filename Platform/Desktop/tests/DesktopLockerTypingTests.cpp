// A real screen locker on the private display, unlocked by typing through XTEST as Face Unlock types.
#include "Platform/Desktop/tests/DesktopFixture.hpp"

#include "Tests/Support/Desktop/Xlib.hpp"

#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Foundation/Utf8.hpp"
#include "Platform/Desktop/X11.hpp"

extern char** environ;

using namespace tarnwick;
using namespace tarnwick::platform;

namespace {

namespace fs = std::filesystem;

const fs::path kLocker = "/usr/bin/i3lock";
const fs::path kPamWrapper = "/usr/lib/x86_64-linux-gnu/libpam_wrapper.so";
const fs::path kPamMatrix = "/usr/lib/x86_64-linux-gnu/pam_wrapper/pam_matrix.so";
// A space and a letter at the shifted level. (Letters the layout lacks go through borrowed keys, which this
// locker does not read reliably: left out here.)
const std::string kLockerPassword = "pass Word";

// i3lock -n on the test display; its PAM answers from a one-user matrix file of the test's own.
class LockerOnTheDisplay {
public:
    LockerOnTheDisplay(const std::string& user, const std::string& password) {
        char pattern[] = "/tmp/tarnwick-locker-XXXXXX";
        if (!mkdtemp(pattern)) return;
        m_dir = pattern;
        fs::create_directories(m_dir / "pam.d");
        std::ofstream(m_dir / "passdb") << user << ":" << password << ":i3lock\n";
        std::ofstream(m_dir / "pam.d" / "i3lock")
            << "auth required " << kPamMatrix.string() << " passdb=" << (m_dir / "passdb").string() << "\n"
            << "account required " << kPamMatrix.string() << " passdb=" << (m_dir / "passdb").string() << "\n";
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::string_view(*e).rfind("DISPLAY=", 0) != 0 && std::string_view(*e).rfind("LD_PRELOAD=", 0) != 0) env.push_back(*e);
        env.push_back("DISPLAY=" + test::privateDisplayName());
        env.push_back("LD_PRELOAD=" + kPamWrapper.string());
        env.push_back("PAM_WRAPPER=1");
        env.push_back("PAM_WRAPPER_SERVICE_DIR=" + (m_dir / "pam.d").string());
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const char* argv[] = { kLocker.c_str(), "-n", nullptr };
        if (posix_spawn(&m_pid, kLocker.c_str(), nullptr, nullptr, const_cast<char**>(argv), envp.data()) != 0) m_pid = 0;
    }
    ~LockerOnTheDisplay() {
        if (m_pid > 0 && !m_status) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (!m_dir.empty()) fs::remove_all(m_dir);
    }
    bool started() const { return m_pid > 0; }
    // The exit status once the locker ended.
    std::optional<int> exitStatus() {
        if (m_status || m_pid <= 0) return m_status;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return m_status;
    }

private:
    fs::path m_dir;
    pid_t m_pid { 0 };
    std::optional<int> m_status;
};

// Whether some other client holds the keyboard: our own grab attempt says so (and is let go at once).
bool keyboardIsGrabbed(Display* d) {
    const int answer = XGrabKeyboard(d, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (answer == GrabSuccess) XUngrabKeyboard(d, CurrentTime);
    XSync(d, False);
    return answer == AlreadyGrabbed;
}

class DesktopLockerTypingTest : public test::DesktopFixture {
protected:
    void typeText(const std::string& text) {
        std::string_view rest = text;
        while (!rest.empty()) {
            const std::size_t n = utf8SequenceLength(rest);
            ASSERT_GT(n, 0u);
            const std::string scalar(rest.substr(0, n));
            rest.remove_prefix(n);
            events.post(Event::key(EventType::keyDown, unicodeKeyCode, scalar));
            events.post(Event::key(EventType::keyUp, unicodeKeyCode, scalar));
        }
    }
};

TEST_F(DesktopLockerTypingTest, TypedPasswordAndReturnUnlockTheLocker) {
    if (!fs::exists(kLocker) || !fs::exists(kPamWrapper) || !fs::exists(kPamMatrix))
        GTEST_SKIP() << "needs i3lock and pam_wrapper";
    Display* probe = XOpenDisplay(test::privateDisplayName().c_str());
    ASSERT_NE(probe, nullptr);
    const passwd* account = getpwuid(getuid());
    ASSERT_NE(account, nullptr);
    LockerOnTheDisplay locker(account->pw_name, kLockerPassword);
    ASSERT_TRUE(locker.started());
    ASSERT_TRUE(waitFor([&] { return keyboardIsGrabbed(probe) || locker.exitStatus(); }, 20));
    ASSERT_FALSE(locker.exitStatus()) << "the locker ended before typing";

    // Keys that arrive while the locker is still setting up after its grab may be dropped, so an attempt
    // that did not unlock is cleared (Escape empties the field) and typed again.
    int attempts = 0;
    while (!locker.exitStatus() && attempts < 4) {
        ++attempts;
        events.post(Event::key(EventType::keyDown, 53));
        events.post(Event::key(EventType::keyUp, 53));
        typeText(kLockerPassword);
        events.post(Event::key(EventType::keyDown, 36));
        events.post(Event::key(EventType::keyUp, 36));
        waitFor([&] { return locker.exitStatus().has_value(); }, 8);
    }
    EXPECT_EQ(locker.exitStatus(), 0) << attempts << " attempts";
    XCloseDisplay(probe);
}

}
