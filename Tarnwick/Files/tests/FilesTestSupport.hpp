#pragma once
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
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

// A chain of `levels` folders with 240-byte names below the existing `folder`, made one from the other with
// mkdirat so that it can pass PATH_MAX, ending in a file "leaf.txt" that holds `leaf`; the chain's length in bytes.
inline std::size_t makeDeepChain(const std::filesystem::path& folder, int levels, const std::string& leaf = "leaf") {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::size_t length = 0;
    for (int i = 0; fd >= 0 && i < levels; ++i) {
        const std::string name(240, char('a' + i % 26));
        const int next = ::mkdirat(fd, name.c_str(), 0755) == 0 ? ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        ::close(fd);
        fd = next;
        length += name.size() + 1;
    }
    if (fd < 0) return 0;
    const int file = ::openat(fd, "leaf.txt", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ::close(fd);
    if (file < 0) return 0;
    const bool written = ::write(file, leaf.data(), leaf.size()) == ssize_t(leaf.size());
    ::close(file);
    return written ? length + 8 : 0;
}

// Moves the test program into a mount namespace of its own, once: a namespace-scope initializer calls it, before
// any thread starts (the kernel refuses it later). What its tests mount is then seen by it and its children only.
inline bool ownMountNamespace() {
    static const bool entered = [] {
        if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0) return false;
        return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }();
    return entered;
}

// A file system mounted on a new folder for the test's life, in the program's own mount namespace; `error` says
// why not when `mounted` is false.
class ScratchMount {
public:
    ScratchMount(const std::filesystem::path& where, const char* type, const char* source = "none",
                 const char* options = nullptr, unsigned long flags = 0)
        : path(where) {
        if (!ownMountNamespace()) {
            error = "this run has no mount namespace of its own (it needs root)";
            return;
        }
        std::filesystem::create_directories(where);
        mounted = ::mount(source, where.c_str(), type, flags, options) == 0;
        if (!mounted) error = std::string("the kernel refused to mount ") + type + ": " + std::strerror(errno);
    }
    ~ScratchMount() {
        if (mounted) ::umount2(path.c_str(), MNT_DETACH);
    }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    std::filesystem::path path;
    bool mounted { false };
    std::string error;
};

#define SKIP_UNLESS_MOUNTED(scratchMount)                                                                   \
    if (!(scratchMount).mounted) GTEST_SKIP() << "No scratch volume: " << (scratchMount).error << "."

#define SKIP_WITHOUT_OTHER_VOLUME(scratch, var)                                                              \
    auto var##Opt = (scratch).otherVolume();                                                                 \
    if (!var##Opt) GTEST_SKIP() << "No second file system: /dev/shm is absent or on the same device.";       \
    const std::filesystem::path var = *var##Opt

}
