#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "Platform/LinuxPamAuthentication.hpp"

extern char** environ;

namespace tarnwick::platform {
namespace {

namespace fs = std::filesystem;
constexpr const char* kPamWrapper = "/usr/lib/x86_64-linux-gnu/libpam_wrapper.so";
constexpr const char* kPamMatrix = "/usr/lib/x86_64-linux-gnu/pam_wrapper/pam_matrix.so";

// PAM answers from a matrix file of one user only when the wrapper is preloaded, so the test runs itself
// again in a child with the wrapper and a service file of its own.
TEST(LinuxPamAuthentication, ChecksTheRightWrongAndEmptyPasswordsOfTheMatrixUser) {
    if (std::getenv("TARNWICK_PAM_CHILD")) {
        const std::string user = LinuxPamAuthentication::currentUserName();
        ASSERT_FALSE(user.empty());
        EXPECT_EQ(LinuxPamAuthentication::authenticate("tarnwick", user, "right horse battery"), 0);
        EXPECT_NE(LinuxPamAuthentication::authenticate("tarnwick", user, "wrong"), 0);
        EXPECT_NE(LinuxPamAuthentication::authenticate("tarnwick", user, ""), 0);
        EXPECT_NE(LinuxPamAuthentication::authenticate("tarnwick", user + "-other", "right horse battery"), 0);
        return;
    }
    if (!fs::exists(kPamWrapper) || !fs::exists(kPamMatrix))
        GTEST_SKIP() << "pam_wrapper and pam_matrix are not installed (package libpam-wrapper)";
    char dirTemplate[] = "/tmp/tarnwick-pam-XXXXXX";
    ASSERT_TRUE(::mkdtemp(dirTemplate));
    const fs::path dir = dirTemplate;
    const fs::path matrix = dir / "matrix";
    std::ofstream(matrix) << LinuxPamAuthentication::currentUserName() << ":right horse battery:tarnwick\n";
    fs::create_directory(dir / "services");
    std::ofstream(dir / "services" / "tarnwick") << "auth required " << kPamMatrix << " passdb=" << matrix.string()
                                                  << "\naccount required " << kPamMatrix << " passdb="
                                                  << matrix.string() << "\n";

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        if (!entry.starts_with("ASAN_OPTIONS=") && !entry.starts_with("LD_PRELOAD=")) env.emplace_back(entry);
    }
    env.push_back(std::string("LD_PRELOAD=") + kPamWrapper);
    env.push_back("PAM_WRAPPER=1");
    // The sanitizers cannot run a library opened with deep binding (the wrapper reads this name).
    env.push_back("UID_WRAPPER_DISABLE_DEEPBIND=1");
    env.push_back("PAM_WRAPPER_SERVICE_DIR=" + (dir / "services").string());
    env.push_back("TARNWICK_PAM_CHILD=1");
    // The sanitizer's link-order check refuses a preloaded library ahead of it; this child only.
    env.push_back("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0");
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = fs::read_symlink("/proc/self/exe");
    std::string filter = "--gtest_filter=LinuxPamAuthentication.ChecksTheRightWrongAndEmptyPasswordsOfTheMatrixUser";
    char* argv[] = { self.data(), filter.data(), nullptr };
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    fs::remove_all(dir);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the check under pam_wrapper failed (see its output above)";
}

}
}
