#pragma once
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "Tests/Support/TemporaryHome.hpp"

namespace tarnwick::test {

// Runs `body` as an unprivileged user: in a child that drops root for nobody, or here when not root.
inline void asUnprivilegedUser(const std::function<void()>& body) {
    if (::geteuid() != 0) return body();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) std::_Exit(2);
        body();
        std::_Exit(testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the unprivileged run failed (status " << status << ")";
}

// A scratch folder inside the test's own home, and optionally one on a second file system (/dev/shm).
class FilesScratch {
public:
    FilesScratch() : root(TemporaryHome::current()->path() / "scratch") { std::filesystem::create_directories(root); }
    ~FilesScratch() {
        std::error_code ec;
        if (m_other) std::filesystem::remove_all(*m_other, ec);
    }

    // Null when /dev/shm is absent or on the scratch folder's own device.
    std::optional<std::filesystem::path> otherVolume() {
        if (m_other) return m_other;
        struct stat a {}, b {};
        if (::stat("/dev/shm", &a) != 0 || ::stat(root.c_str(), &b) != 0 || a.st_dev == b.st_dev) return std::nullopt;
        std::string templ = "/dev/shm/tarnwick-files-XXXXXX";
        if (!::mkdtemp(templ.data())) return std::nullopt;
        m_other = templ;
        return m_other;
    }

    std::filesystem::path file(const std::string& relative, const std::string& contents = "data") const {
        const auto p = root / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << contents;
        return p;
    }
    std::filesystem::path folder(const std::string& relative) const {
        const auto p = root / relative;
        std::filesystem::create_directories(p);
        return p;
    }

    std::filesystem::path root;

private:
    std::optional<std::filesystem::path> m_other;
};

inline std::string readText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

#define SKIP_WITHOUT_OTHER_VOLUME(scratch, var)                                                              \
    auto var##Opt = (scratch).otherVolume();                                                                 \
    if (!var##Opt) GTEST_SKIP() << "No second file system: /dev/shm is absent or on the same device.";       \
    const std::filesystem::path var = *var##Opt

}
