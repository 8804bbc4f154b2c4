/*
 * Wraps Linux file calls so that failures come back as Error values built from errno, mostly with
 * the path in the sentence. Writing goes one way: saveLastGood() and the text overload both end in
 * the byte version of writeAtomically(), which uses writeAll() and syncPath(). keepAside() builds
 * on exclusiveRename() to move a document without replacing another. Fd closes its descriptor on
 * each early return, while FileLock keeps one open for as long as the lock is held.
 */
#include "Foundation/FileSystem.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <thread>

#include "Foundation/Paths.hpp"

namespace tarnwick::files {

namespace {

struct Fd {
    int fd { -1 };
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

Status writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    // write() may take fewer bytes than asked: with 100 bytes and a first n of 60, `data` moves on
    // by 60 and 40 remain. An empty buffer succeeds without a call.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error::posix(errno);
        }
        data += n;
        size -= std::size_t(n);
    }
    return {};
}

// Whole seconds in UTC: second 0 gives `1970-01-01T000000Z`. Calls within one second give the same
// text, so keepAside() needs its counter.
std::string utcStamp() {
    const std::time_t t = std::time_t(Date::now().secondsSince1970);
    std::tm tm {};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H%M%SZ", &tm);
    return buf;
}

}

Status syncPath(const std::filesystem::path& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    // O_NOFOLLOW makes the first open fail on a symbolic link; this second try follows one, but
    // only to a folder.
    if (fd.fd < 0) fd.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
    if (fd.fd < 0) return Error::posix(errno, path.string());
    if (::fsync(fd.fd) != 0) return Error::posix(errno, path.string());
    return {};
}

Status writeAtomically(const std::filesystem::path& path, const Bytes& data, unsigned mode) {
    const auto dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0)
        if (auto s = Paths::ensurePrivateDirectory(dir); !s) return s;
    // In the target's own folder, because rename() cannot cross file systems. For `a.plist` the
    // template is `.a.plist.XXXXXX`, and mkostemp() writes the chosen name back into `tmpl`.
    std::string tmpl = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
    Fd fd(::mkostemp(tmpl.data(), O_CLOEXEC));
    if (fd.fd < 0) return Error::posix(errno, path.string());
    // The Error argument is built before the call, so errno is read before unlink() can change it.
    auto fail = [&](Error e) {
        ::unlink(tmpl.c_str());
        return e;
    };
    // Unlike a mode given to open(), fchmod() is not reduced by the umask, so the file gets
    // exactly `mode`.
    if (::fchmod(fd.fd, mode) != 0) return fail(Error::posix(errno, path.string()));
    if (auto s = writeAll(fd.fd, data.data(), data.size()); !s) return fail(s.error());
    // Without this the new name could survive a crash while its contents did not.
    if (::fsync(fd.fd) != 0) return fail(Error::posix(errno, path.string()));
    if (::rename(tmpl.c_str(), path.c_str()) != 0) return fail(Error::posix(errno, path.string()));
    // An error from here comes after the rename: `path` already holds the new bytes.
    return syncPath(dir);
}

Status writeAtomically(const std::filesystem::path& path, const std::string& text, unsigned mode) {
    return writeAtomically(path, Bytes(text.begin(), text.end()), mode);
}

Result<Bytes> readFile(const std::filesystem::path& path, std::uint64_t maxBytes) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.fd < 0) return Error::posix(errno, path.string());
    struct stat st {};
    if (::fstat(fd.fd, &st) != 0) return Error::posix(errno, path.string());
    if (!S_ISREG(st.st_mode)) return Error::posix(EINVAL, path.string());
    if (std::uint64_t(st.st_size) > maxBytes) return Error::posix(EFBIG, path.string());
    Bytes out;
    out.reserve(std::size_t(st.st_size));
    std::uint8_t buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error::posix(errno, path.string());
        }
        if (n == 0) break;
        // The size from fstat() is only a first check: the file may grow while it is read, so the
        // limit is applied again before each append.
        if (out.size() + std::size_t(n) > maxBytes) return Error::posix(EFBIG, path.string());
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

Result<Bytes> readUpTo(int fd, std::size_t limit, const std::string& context) {
    Bytes bytes(limit);
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Error::posix(errno, context);
        if (n == 0) break;
        filled += std::size_t(n);
    }
    bytes.resize(filled);
    return bytes;
}

Result<std::filesystem::path> keepAside(const std::filesystem::path& path) {
    const std::string base = path.string() + ".unreadable-" + utcStamp();
    // Tries the plain name, then `-1` up to `-999`. Only EEXIST leads to another try; the rename
    // itself tests for the name, so no other process can slip in between check and move.
    for (int n = 0; n < 1000; ++n) {
        const std::filesystem::path target = n == 0 ? base : base + "-" + std::to_string(n);
        auto s = exclusiveRename(path, target);
        if (s) return target;
        if (s.error().code != EEXIST) return s.error();
    }
    return Error::posix(EEXIST, path.string());
}

std::filesystem::path lastGoodPath(const std::filesystem::path& path) {
    return path.string() + ".last-good";
}

Status saveLastGood(const std::filesystem::path& path, const std::filesystem::path& lastGood) {
    auto data = readFile(path);
    if (!data) return data.error();
    return writeAtomically(lastGood, *data);
}

Status exclusiveRename(const std::filesystem::path& from, const std::filesystem::path& to) {
    // The system's sentence only: `from` is often a hidden staging name the user never chose.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) return Error::posix(errno);
    return {};
}

Result<Bytes> getXattr(const std::filesystem::path& path, const std::string& name) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::lgetxattr(path.c_str(), name.c_str(), nullptr, 0);
        if (size < 0) return Error::posix(errno, path.string());
        Bytes value(static_cast<std::size_t>(size));
        const ssize_t n = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
        if (n >= 0) {
            value.resize(std::size_t(n));
            return value;
        }
        if (errno != ERANGE) return Error::posix(errno, path.string());  // grew between the calls: retry
    }
    return Error::posix(ERANGE, path.string());
}

Status setXattr(const std::filesystem::path& path, const std::string& name, const Bytes& value) {
    if (::lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) != 0)
        return Error::posix(errno, path.string());
    return {};
}

Status removeXattr(const std::filesystem::path& path, const std::string& name) {
    if (::lremovexattr(path.c_str(), name.c_str()) != 0) return Error::posix(errno, path.string());
    return {};
}

Result<std::vector<std::string>> listXattrs(const std::filesystem::path& path) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::llistxattr(path.c_str(), nullptr, 0);
        if (size < 0) return Error::posix(errno, path.string());
        std::string buf(std::size_t(size), '\0');
        const ssize_t n = ::llistxattr(path.c_str(), buf.data(), buf.size());
        if (n < 0) {
            if (errno == ERANGE) continue;
            return Error::posix(errno, path.string());
        }
        std::vector<std::string> names;
        // Names come back to back, each ended by NUL. `user.a` and `user.b` give n = 14: the ends
        // are at 6 and 13, and `i` goes 0, 7, 14 and stops. Bounding by n and not by the buffer
        // keeps a list that shrank from yielding empty names.
        for (std::size_t i = 0; i < std::size_t(n);) {
            const std::size_t end = buf.find('\0', i);
            names.push_back(buf.substr(i, end - i));
            i = end + 1;
        }
        return names;
    }
    return Error::posix(ERANGE, path.string());
}

std::optional<Date> birthTime(const std::filesystem::path& path) {
    struct statx sx {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) != 0) return std::nullopt;
    // statx() also succeeds where no birth time is recorded; only the mask tells.
    if (!(sx.stx_mask & STATX_BTIME)) return std::nullopt;
    return Date { double(sx.stx_btime.tv_sec) + double(sx.stx_btime.tv_nsec) / 1e9 };
}

// The source must give up the descriptor, or its destructor would release the lock under the new
// owner.
FileLock::FileLock(FileLock&& o) noexcept : m_fd(o.m_fd) { o.m_fd = -1; }

FileLock& FileLock::operator=(FileLock&& o) noexcept {
    if (this != &o) {
        release();
        m_fd = o.m_fd;
        o.m_fd = -1;
    }
    return *this;
}

FileLock::~FileLock() { release(); }

void FileLock::release() {
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
    }
    m_fd = -1;
}

Result<FileLock> FileLock::acquire(const std::filesystem::path& lockFile, Kind kind, double timeoutSeconds) {
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Error::posix(errno, lockFile.string());
    const int op = (kind == Kind::shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    // Negative timeouts count as 0. The steady clock keeps the wait right when the system time is
    // changed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::max(timeoutSeconds, 0.0));
    for (;;) {
        if (::flock(fd, op) == 0) return FileLock(fd);
        const int err = errno;
        if (err != EWOULDBLOCK && err != EINTR) {
            ::close(fd);
            return Error::posix(err, lockFile.string());
        }
        // Tested after the try, so a timeout of 0 still gets one. With 0.02 s and pauses of at
        // least 5 ms there are at most five.
        if (std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            return Error::posix(EWOULDBLOCK, lockFile.string());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}
