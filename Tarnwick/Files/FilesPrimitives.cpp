#include "Tarnwick/Files/FilesPrimitives.hpp"

#include <acl/libacl.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/acl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <map>
#include <system_error>
#include <vector>

#include "Foundation/FileSystem.hpp"
#include "Foundation/Text.hpp"
#include "Platform/StoredText.hpp"
#include "Platform/Volumes.hpp"
#include "Tarnwick/Files/FilesFailure.hpp"
#include "Tarnwick/Files/FilesOperationRecords.hpp"
#include "Tarnwick/Files/FilesPlatform.hpp"

namespace tarnwick {

namespace fs = std::filesystem;
using namespace filesdetail;

namespace {

FilesItemStatus statusOf(const struct statx& sx) {
    FilesItemStatus s;
    s.mode = sx.stx_mode;
    s.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    s.inode = sx.stx_ino;
    s.linkCount = sx.stx_nlink;
    s.uid = sx.stx_uid;
    s.gid = sx.stx_gid;
    s.size = std::int64_t(sx.stx_size);
    s.blocks = std::int64_t(sx.stx_blocks);
    s.modifiedSeconds = sx.stx_mtime.tv_sec;
    s.modifiedNanoseconds = sx.stx_mtime.tv_nsec;
    if (sx.stx_mask & STATX_BTIME) {
        s.birthSeconds = sx.stx_btime.tv_sec;
        s.birthNanoseconds = sx.stx_btime.tv_nsec;
    }
    return s;
}

constexpr unsigned statxMask = STATX_BASIC_STATS | STATX_BTIME;

FilesStepObserver& stepObserver() {
    static FilesStepObserver observer;
    return observer;
}

void stepDone(std::string_view step) {
    if (stepObserver()) stepObserver()(step);
}

struct Fd {
    int fd { -1 };
    explicit Fd(int f) : fd(f) {}
    ~Fd() { if (fd >= 0) ::close(fd); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

struct Acl {
    acl_t acl { nullptr };
    explicit Acl(acl_t a) : acl(a) {}
    ~Acl() { if (acl) acl_free(acl); }
    Acl(const Acl&) = delete;
    Acl& operator=(const Acl&) = delete;
};

struct CopyState {
    const FilesCancellation& cancellation;
    const FilesProgress& progress;
    fs::path root;
    std::int64_t copied { 0 };
    std::map<std::pair<std::uint64_t, std::uint64_t>, fs::path> links;
};

[[noreturn]] void failCopy(const CopyState& state, int err) {
    if (state.cancellation.isRequested()) fail(FilesBackendError::cancelled());
    fail(Error::posix(err));
}

void checkCancelled(const CopyState& state) {
    if (state.cancellation.isRequested()) fail(FilesBackendError::cancelled());
}

bool isUserAttribute(std::string_view name) { return name.starts_with("user."); }

// The user attributes of an item by descriptor or, for a link, by path without following it.
std::vector<std::string> userAttributeNames(int fd, const fs::path& path) {
    std::vector<char> list;
    for (;;) {
        const ssize_t size = fd >= 0 ? ::flistxattr(fd, nullptr, 0) : ::llistxattr(path.c_str(), nullptr, 0);
        if (size < 0) {
            if (errno == ENOTSUP) return {};
            fail(Error::posix(errno));
        }
        list.resize(std::size_t(size));
        if (size == 0) return {};
        const ssize_t got = fd >= 0 ? ::flistxattr(fd, list.data(), list.size())
                                    : ::llistxattr(path.c_str(), list.data(), list.size());
        if (got == size) break;
        if (got < 0 && errno != ERANGE) fail(Error::posix(errno));
    }
    std::vector<std::string> names;
    for (std::size_t i = 0; i < list.size();) {
        const std::string name(list.data() + i);
        i += name.size() + 1;
        if (isUserAttribute(name)) names.push_back(name);
    }
    return names;
}

void copyAttributes(int from, int to, const fs::path& fromPath, const fs::path& toPath) {
    for (const auto& name : userAttributeNames(from, fromPath)) {
        std::vector<char> value;
        for (;;) {
            const ssize_t size = from >= 0 ? ::fgetxattr(from, name.c_str(), nullptr, 0)
                                           : ::lgetxattr(fromPath.c_str(), name.c_str(), nullptr, 0);
            if (size < 0) {
                if (errno == ENODATA) break;  // removed meanwhile; the verification will tell
                fail(Error::posix(errno));
            }
            value.resize(std::size_t(size));
            const ssize_t got = from >= 0 ? ::fgetxattr(from, name.c_str(), value.data(), value.size())
                                          : ::lgetxattr(fromPath.c_str(), name.c_str(), value.data(), value.size());
            if (got >= 0) {
                value.resize(std::size_t(got));
                const int rc = to >= 0 ? ::fsetxattr(to, name.c_str(), value.data(), value.size(), XATTR_CREATE)
                                       : ::lsetxattr(toPath.c_str(), name.c_str(), value.data(), value.size(),
                                                     XATTR_CREATE);
                if (rc != 0) fail(Error::posix(errno));
                break;
            }
            if (errno != ERANGE) fail(Error::posix(errno));
        }
    }
}

// Access ACLs beyond the mode bits, and a folder's default ACL; the mode was set before, so the mask stays.
void copyAcls(int from, int to, const fs::path& fromPath, const fs::path& toPath, bool isFolder) {
    Acl access(acl_get_fd(from));
    if (!access.acl) {
        if (errno != ENOTSUP) fail(Error::posix(errno));
    } else if (acl_equiv_mode(access.acl, nullptr) != 0) {
        if (acl_set_fd(to, access.acl) != 0) fail(Error::posix(errno));
    }
    if (!isFolder) return;
    Acl defaults(acl_get_file(fromPath.c_str(), ACL_TYPE_DEFAULT));
    if (!defaults.acl) {
        if (errno != ENOTSUP) fail(Error::posix(errno));
        return;
    }
    if (acl_entries(defaults.acl) > 0 && acl_set_file(toPath.c_str(), ACL_TYPE_DEFAULT, defaults.acl) != 0)
        fail(Error::posix(errno));
}

// Owner (where permitted), mode, times: the last touches of a copied item, in an order that keeps each.
void finishItem(int to, const FilesItemStatus& st) {
    if (::fchown(to, st.uid, st.gid) != 0 && errno != EPERM) fail(Error::posix(errno));
    if (::fchmod(to, st.mode & 07777) != 0) fail(Error::posix(errno));
}

void setTimes(int to, const FilesItemStatus& st) {
    struct timespec times[2] {};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = st.modifiedSeconds;
    times[1].tv_nsec = st.modifiedNanoseconds;
    if (::futimens(to, times) != 0) fail(Error::posix(errno));
}

// Copies the bytes of [from, to) at the same offsets; `to` < 0 means to the end of the file.
void copyRange(CopyState& state, int in, int out, off_t from, off_t to, bool& kernelCopy, std::vector<char>& buffer) {
    constexpr std::size_t chunk = 8u << 20;
    off_t inOffset = from, outOffset = from;
    for (;;) {
        checkCancelled(state);
        const std::size_t want = to < 0 ? chunk : std::size_t(std::min<off_t>(to - inOffset, off_t(chunk)));
        if (want == 0) return;
        ssize_t n = -1;
        if (kernelCopy) {
            n = ::copy_file_range(in, &inOffset, out, &outOffset, want, 0);
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                kernelCopy = false;
                continue;
            }
        } else {
            if (buffer.empty()) buffer.resize(chunk);
            n = ::pread(in, buffer.data(), want, inOffset);
            for (ssize_t done = 0; n > 0 && done < n;) {
                const ssize_t w = ::pwrite(out, buffer.data() + done, std::size_t(n - done), outOffset + done);
                if (w < 0) {
                    if (errno == EINTR) continue;
                    failCopy(state, errno);
                }
                done += w;
            }
            if (n > 0) {
                inOffset += n;
                outOffset += n;
            }
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            failCopy(state, errno);
        }
        if (n == 0) return;
        state.copied += n;
        stepDone("copy");
        if (state.progress) state.progress(state.copied);
    }
}

// A clone where the file system shares blocks; otherwise only the data runs are copied, so holes stay holes.
void copyFileData(CopyState& state, int in, int out) {
    if (::ioctl(out, FICLONE, in) == 0) {
        struct stat st {};
        if (::fstat(in, &st) == 0) state.copied += st.st_size;
        if (state.progress) state.progress(state.copied);
        return;
    }
    bool kernelCopy = true;
    std::vector<char> buffer;
    off_t position = 0;
    for (;;) {
        checkCancelled(state);
        const off_t data = ::lseek(in, position, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) break;  // only a hole is left
            // No hole support: copy the rest as one run.
            copyRange(state, in, out, position, -1, kernelCopy, buffer);
            break;
        }
        off_t hole = ::lseek(in, data, SEEK_HOLE);
        if (hole < 0) {
            copyRange(state, in, out, data, -1, kernelCopy, buffer);
            break;
        }
        copyRange(state, in, out, data, hole, kernelCopy, buffer);
        position = hole;
    }
    struct stat st {};
    if (::fstat(in, &st) != 0 || ::ftruncate(out, st.st_size) != 0) failCopy(state, errno);
}

void copyItem(CopyState& state, const fs::path& source, const fs::path& destination) {
    checkCancelled(state);
    stepDone("copy");
    const auto st = must(lstatItem(source));
    if (st.isSymbolicLink()) {
        std::vector<char> target(std::size_t(std::max<std::int64_t>(st.size, 255)) + 1);
        const ssize_t n = ::readlink(source.c_str(), target.data(), target.size());
        if (n < 0) failCopy(state, errno);
        if (::symlink(std::string(target.data(), std::size_t(n)).c_str(), destination.c_str()) != 0)
            failCopy(state, errno);
        if (::lchown(destination.c_str(), st.uid, st.gid) != 0 && errno != EPERM) failCopy(state, errno);
        copyAttributes(-1, -1, source, destination);
        struct timespec times[2] {};
        times[0].tv_nsec = UTIME_OMIT;
        times[1] = { st.modifiedSeconds, long(st.modifiedNanoseconds) };
        if (::utimensat(AT_FDCWD, destination.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) failCopy(state, errno);
        return;
    }
    if (st.isRegularFile()) {
        // A file linked more than once inside the tree is copied once and linked again.
        const std::pair<std::uint64_t, std::uint64_t> key { st.device, st.inode };
        if (st.linkCount > 1) {
            if (const auto it = state.links.find(key); it != state.links.end()) {
                if (::link(it->second.c_str(), destination.c_str()) != 0) failCopy(state, errno);
                return;
            }
        }
        Fd in(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (in.fd < 0) failCopy(state, errno);
        Fd out(::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (out.fd < 0) failCopy(state, errno);
        copyFileData(state, in.fd, out.fd);
        copyAttributes(in.fd, out.fd, source, destination);
        finishItem(out.fd, st);
        copyAcls(in.fd, out.fd, source, destination, false);
        setTimes(out.fd, st);
        if (st.linkCount > 1) state.links.emplace(key, destination);
        return;
    }
    if (st.isDirectory()) {
        if (::mkdir(destination.c_str(), 0700) != 0) failCopy(state, errno);
        const auto names = folderEntryNames(source);
        if (!names) failCopy(state, names.error());
        for (const auto& name : *names) copyItem(state, source / name, destination / name);
        Fd in(::open(source.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        Fd out(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (in.fd < 0 || out.fd < 0) failCopy(state, errno);
        copyAttributes(in.fd, out.fd, source, destination);
        finishItem(out.fd, st);
        copyAcls(in.fd, out.fd, source, destination, true);
        setTimes(out.fd, st);
        return;
    }
    // Devices, sockets and pipes are never carried by the engine.
    failCopy(state, ENOTSUP);
}

}

bool FilesItemStatus::isDirectory() const { return S_ISDIR(mode); }
bool FilesItemStatus::isRegularFile() const { return S_ISREG(mode); }
bool FilesItemStatus::isSymbolicLink() const { return S_ISLNK(mode); }

FilesItemStatus statusFromStatx(const struct statx& sx) { return statusOf(sx); }

namespace {
std::atomic<FilesStatusReadObserver> g_statusReadObserver { nullptr };
}

void setFilesStatusReadObserver(FilesStatusReadObserver observer) { g_statusReadObserver = observer; }

Result<FilesItemStatus> lstatItem(const fs::path& url) {
    if (const auto observer = g_statusReadObserver.load(std::memory_order_relaxed)) observer(url);
    struct statx sx {};
    if (::statx(AT_FDCWD, url.c_str(), AT_SYMLINK_NOFOLLOW, statxMask, &sx) != 0) return Error::posix(errno);
    return statusOf(sx);
}

Result<FilesItemStatus> fstatItem(int fd, const fs::path&) {
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH, statxMask, &sx) != 0) return Error::posix(errno);
    return statusOf(sx);
}

FilesIdentity identityOf(const FilesItemStatus& st, const fs::path& url) {
    FilesIdentity id;
    id.device = st.device;
    id.inode = st.inode;
    id.birthSeconds = st.birthSeconds;
    id.birthNanoseconds = st.birthNanoseconds;
    id.volumeUUID = FilesPlatform::current().volumes->volumeUUID(url);
    return id;
}

Result<FilesIdentity> currentIdentity(const fs::path& url) {
    auto st = lstatItem(url);
    if (!st) return st.error();
    return identityOf(*st, url);
}

std::optional<FilesIdentity::Continuity> readContinuity(const fs::path&, std::uint64_t) { return std::nullopt; }

Result<std::vector<std::string>, int> folderEntryNames(const fs::path& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return errno;
    std::vector<std::string> names;
    errno = 0;
    while (dirent* d = ::readdir(dir)) {
        const std::string name = d->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    const int err = errno;
    ::closedir(dir);
    if (err) return err;
    return names;
}

void setFilesStepObserver(FilesStepObserver observer) { stepObserver() = std::move(observer); }

Status renameExclusive(const fs::path& from, const fs::path& to) {
    auto renamed = files::exclusiveRename(from, to);
    if (renamed) stepDone("rename");
    return renamed;
}

Status syncParentFolders(const fs::path& a, const fs::path& b) {
    const auto sync = [](const fs::path& folder) -> Status {
        Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (fd.fd < 0 || ::fsync(fd.fd) != 0) return Error::posix(errno);
        return {};
    };
    if (auto s = sync(a.parent_path()); !s) return s;
    if (b.parent_path() == a.parent_path()) return {};
    return sync(b.parent_path());
}

Status renameExclusiveDurably(const fs::path& from, const fs::path& to) {
    if (auto s = renameExclusive(from, to); !s) return s;
    return syncParentFolders(from, to);
}

Status copyItemTree(const fs::path& source, const fs::path& destination, const FilesCancellation& cancellation,
                    const FilesProgress& progress) {
    if (cancellation.isRequested()) return FilesBackendError::cancelled();
    CopyState state { cancellation, progress, source, 0, {} };
    auto result = catching([&] { copyItem(state, source, destination); });
    if (cancellation.isRequested()) return FilesBackendError::cancelled();
    return result;
}

Status flushFileSystem(const fs::path& url) {
    Fd fd(::open(url.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.fd < 0) fd.fd = ::open(url.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd.fd < 0 || ::syncfs(fd.fd) != 0) return Error::posix(errno);
    return {};
}

namespace {

// Walks a folder's entries by descriptor: `visit(dirfd, name, status)` for each, no links followed.
template <class Visit> int forEachEntry(int dirfd, Visit&& visit) {
    const int own = ::dup(dirfd);
    if (own < 0) return errno;
    DIR* dir = ::fdopendir(own);
    if (!dir) {
        const int err = errno;
        ::close(own);
        return err;
    }
    std::vector<std::string> names;
    errno = 0;
    while (dirent* d = ::readdir(dir)) {
        const std::string_view name = d->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    const int err = errno;
    ::closedir(dir);
    if (err) return err;
    for (const auto& name : names) {
        struct statx sx {};
        if (::statx(dirfd, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &sx) != 0) return errno;
        if (const int e = visit(name, statusOf(sx))) return e;
    }
    return 0;
}

int checkRemovableFolder(int dirfd, const FilesItemStatus& folder, std::uint64_t device) {
    if (::faccessat(dirfd, ".", W_OK | X_OK | R_OK, AT_EACCESS) != 0) return errno == EROFS ? EROFS : EACCES;
    const bool sticky = folder.mode & S_ISVTX;
    const uid_t me = ::geteuid();
    return forEachEntry(dirfd, [&](const std::string& name, const FilesItemStatus& st) -> int {
        if (st.device != device) return EBUSY;
        if (sticky && me != 0 && st.uid != me && folder.uid != me) return EACCES;
        if (!st.isDirectory()) return 0;
        Fd child(::openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (child.fd < 0) return errno;
        return checkRemovableFolder(child.fd, st, device);
    });
}

int removeFolderContents(int dirfd, std::uint64_t device) {
    return forEachEntry(dirfd, [&](const std::string& name, const FilesItemStatus& st) -> int {
        if (st.device != device) return EBUSY;
        if (st.isDirectory()) {
            Fd child(::openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (child.fd < 0) return errno;
            if (const int e = removeFolderContents(child.fd, device)) return e;
        }
        if (::unlinkat(dirfd, name.c_str(), st.isDirectory() ? AT_REMOVEDIR : 0) != 0) return errno;
        stepDone("remove");
        return 0;
    });
}

}

Status checkRemovableTree(const fs::path& url) {
    const auto root = lstatItem(url);
    if (!root) return root.error();
    if (!root->isDirectory()) return {};
    Fd fd(::open(url.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.fd < 0) return Error::posix(errno);
    if (const int e = checkRemovableFolder(fd.fd, *root, root->device)) return Error::posix(e);
    return {};
}

Status removeTree(const fs::path& url) {
    const auto root = lstatItem(url);
    if (!root) return root.error();
    if (root->isDirectory()) {
        Fd fd(::open(url.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (fd.fd < 0) return Error::posix(errno);
        if (const int e = removeFolderContents(fd.fd, root->device)) return Error::posix(e);
    }
    if (::unlinkat(AT_FDCWD, url.c_str(), root->isDirectory() ? AT_REMOVEDIR : 0) != 0) return Error::posix(errno);
    stepDone("remove");
    return {};
}

void removeStagingContainer(const std::optional<FilesIdentity>& expected, const fs::path& url) {
    if (!expected) return;
    const auto now = currentIdentity(url);
    if (!now || !now->isSameItem(*expected)) return;
    (void)removeTree(url);
}

Result<fs::path> validateDestination(const fs::path& folder, const fs::path& source) {
    return catching([&]() -> fs::path {
        std::error_code ec;
        fs::path resolved = fs::canonical(folder, ec);
        if (ec) resolved = folder.lexically_normal();
        const auto st = must(lstatItem(resolved));
        if (!st.isDirectory()) fail(FilesBackendError::message("Choose a destination folder."));
        const auto src = must(lstatItem(source));
        if (src.isDirectory()) {
            const fs::path s = fs::weakly_canonical(source, ec);
            const std::string S = (ec ? source.lexically_normal() : s).string(), D = resolved.string();
            if (D == S || D.starts_with(S + "/"))
                fail(FilesBackendError::message("A folder cannot be copied or moved into itself."));
        }
        return resolved;
    });
}

Status validateFileName(const std::string& name) {
    const bool bad = name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
                     name.find('\0') != std::string::npos || name.find(':') != std::string::npos ||
                     name.size() >= 256;
    if (bad) return FilesBackendError::message("Enter a single valid filename (up to 255 bytes), without a slash or colon.");
    return {};
}

namespace {

// The longest start of `text` no longer than `room` bytes that ends between two characters; a byte that is not
// UTF-8 counts as a character of its own.
std::string startWithin(const std::string& text, std::size_t room) {
    std::size_t end = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (length > 1 && (i + length > text.size() || !text::isValidUtf8(std::string_view(text).substr(i, length))))
            length = 1;
        if (i + length > room) break;
        i += length;
        end = i;
    }
    return text.substr(0, end);
}

}

fs::path keepBothURL(const fs::path& url) {
    const fs::path folder = url.parent_path();
    const std::string name = url.filename().string();
    // A leading dot starts a hidden name, not an extension.
    const auto dot = name.rfind('.');
    const bool hasExt = dot != std::string::npos && dot > 0 && dot + 1 < name.size();
    const std::string base = hasExt ? name.substr(0, dot) : name, ext = hasExt ? name.substr(dot) : "";
    const long folderLimit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    const std::size_t limit = folderLimit > 0 ? std::size_t(folderLimit) : std::size_t(NAME_MAX);
    fs::path candidate = url;
    for (long n = 2; lstatItem(candidate).ok(); ++n) {
        const std::string number = " " + std::to_string(n);
        // An extension that leaves no room for a stem is shortened with the rest of the name.
        const bool keepsExt = number.size() + ext.size() < limit;
        const std::string stem = keepsExt ? base : name, tail = keepsExt ? ext : "";
        candidate = folder / (startWithin(stem, limit - number.size() - tail.size()) + number + tail);
    }
    return candidate;
}

bool canReplaceDestination(const fs::path& url) {
    if (url == "/" || url.filename().empty()) return false;
    return ::access(url.parent_path().c_str(), W_OK) == 0;
}

bool isItemOrAncestor(const fs::path& url, const fs::path& item) {
    const auto target = lstatItem(url);
    if (!target) return false;
    std::error_code ec;
    fs::path p = fs::weakly_canonical(item, ec);
    if (ec) p = item.lexically_normal();
    for (;;) {
        if (const auto st = lstatItem(p); st && st->device == target->device && st->inode == target->inode) return true;
        if (!p.has_relative_path()) return false;
        p = p.parent_path();
    }
}

bool isCaseOnlyChange(const std::string& from, const std::string& to) {
    // Each byte that is not UTF-8 becomes its own private character, which folds to itself.
    const auto folded = [](const std::string& name) {
        return text::folding(platform::storableText(name), text::caseInsensitive);
    };
    return from != to && folded(from) == folded(to);
}

std::string lastPathComponent(const fs::path& url) {
    auto name = url.filename().string();
    if (name.empty()) name = url.parent_path().filename().string();
    return name;
}

}
