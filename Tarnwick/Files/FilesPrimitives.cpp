/*
 * Linux primitives for reading, copying, renaming, removing and naming items, with the tree walks
 * done relative to open folder descriptors. `copyItemTree` starts the recursive `copyItem`, and
 * one `CopyState` carries cancellation, progress, hard links already copied and metadata left out
 * through the whole tree. What the destination can store is passed in as capabilities, which
 * `destinationCapabilities` finds with a probe file and caches. Errors inside a copy leave through
 * `fail` and become a result at `catching`, while the removal walks hand plain errno values
 * upwards. `checkRemovableTree` tests a tree without changing it; `removeTree` deletes it.
 */
#include "Tarnwick/Files/FilesPrimitives.hpp"

#include <acl/libacl.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/acl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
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
    // Not every file system records a birth time. The kernel reports in the returned mask whether
    // it filled the field; otherwise the struct's defaults stay.
    if (sx.stx_mask & STATX_BTIME) {
        s.birthSeconds = sx.stx_btime.tv_sec;
        s.birthNanoseconds = sx.stx_btime.tv_nsec;
    }
    return s;
}

constexpr unsigned statxMask = STATX_BASIC_STATS | STATX_BTIME;

// A function-local static, so the observer is constructed on first use, whichever caller comes
// first.
FilesStepObserver& stepObserver() {
    static FilesStepObserver observer;
    return observer;
}

void stepDone(std::string_view step) {
    if (stepObserver()) stepObserver()(step);
}

// Owns a descriptor and closes it on scope exit; a negative value stands for a failed open and is
// left alone. In `return Error::posix(errno)` the error is built before this destructor runs, so
// the close cannot disturb the errno being reported.
struct Fd {
    int fd { -1 };
    explicit Fd(int f) : fd(f) {}
    ~Fd() { if (fd >= 0) ::close(fd); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// Owns an ACL from libacl, which must be released with `acl_free`. Null means that the call
// producing it failed, with the reason in errno.
struct Acl {
    acl_t acl { nullptr };
    explicit Acl(acl_t a) : acl(a) {}
    ~Acl() { if (acl) acl_free(acl); }
    Acl(const Acl&) = delete;
    Acl& operator=(const Acl&) = delete;
};

// Lives for one `copyItemTree` call and is shared by all levels of the recursion. The first three
// members are references, so the caller's objects must outlive the copy.
struct CopyState {
    const FilesCancellation& cancellation;
    const FilesProgress& progress;
    const FilesVolumeCapabilities& keeps;
    FilesMetadataLeft left;
    std::int64_t copied { 0 };
    // The copied root folder: files linked more than once are linked again from there.
    int destinationRoot { -1 };
    // Cleared once the volumes turn out not to share blocks, or not to copy in the kernel.
    bool tryClone { true };
    // Both flags go from true to false and never back, so an unsupported method isn't tried again
    // for each later file in the tree.
    bool kernelCopy { true };
    std::vector<char> buffer;
    // Device and inode of a source file mapped to the path, below the copied root, of its first
    // copy.
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> links;
};

// A cancellation takes precedence over the errno, so a call that fails after the user has
// cancelled is reported as cancelled and not as a disk error.
[[noreturn]] void failCopy(const CopyState& state, int err) {
    if (state.cancellation.isRequested()) fail(FilesBackendError::cancelled());
    fail(Error::posix(err));
}

void checkCancelled(const CopyState& state) {
    if (state.cancellation.isRequested()) fail(FilesBackendError::cancelled());
}

constexpr const char* capabilityAttribute = "security.capability";
constexpr const char* accessAclAttribute = "system.posix_acl_access";
constexpr const char* defaultAclAttribute = "system.posix_acl_default";

// A short path to `name` in the folder open as `dirfd`, whatever the folder's depth; for the calls that take
// only a path (the attributes of a link, a folder's default ACL).
std::string descriptorPath(int dirfd, const std::string& name = {}) {
    // Descriptor 7 and the name `a` give `/proc/self/fd/7/a`. The path is usable only while that
    // descriptor stays open, and it needs `/proc` to be mounted.
    std::string p = "/proc/self/fd/" + std::to_string(dirfd);
    if (!name.empty()) p += "/" + name;
    return p;
}

// The attribute names of an item by descriptor or, for a link, by path without following it.
std::vector<std::string> attributeNames(int fd, const std::string& path) {
    std::vector<char> list;
    for (;;) {
        // The first call, with no buffer, asks for the size and the second reads. The list can
        // change between the two, so any result of another size, or ERANGE when it grew, starts
        // the round again.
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
    // The kernel returns the names one after another, each ended by a zero byte: for `user.a` and
    // `user.b`, the first name is read at 0 and the next at 7.
    for (std::size_t i = 0; i < list.size();) {
        const std::string name(list.data() + i, strnlen(list.data() + i, list.size() - i));
        i += name.size() + 1;
        if (!name.empty()) names.push_back(name);
    }
    return names;
}

// One attribute's value; none when it went meanwhile (the verification will tell).
std::optional<std::vector<char>> attributeValue(int fd, const std::string& path, const std::string& name) {
    std::vector<char> value;
    for (;;) {
        const ssize_t size = fd >= 0 ? ::fgetxattr(fd, name.c_str(), nullptr, 0)
                                     : ::lgetxattr(path.c_str(), name.c_str(), nullptr, 0);
        if (size < 0) {
            if (errno == ENODATA) return std::nullopt;
            fail(Error::posix(errno));
        }
        value.resize(std::size_t(size));
        const ssize_t got = fd >= 0 ? ::fgetxattr(fd, name.c_str(), value.data(), value.size())
                                    : ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
        if (got >= 0) {
            value.resize(std::size_t(got));
            return value;
        }
        // ERANGE means the value grew after its size was asked for, so the loop asks again; other
        // errors end the copy.
        if (errno != ERANGE) fail(Error::posix(errno));
    }
}

void setAttribute(int fd, const std::string& path, const std::string& name, const std::vector<char>& value) {
    // XATTR_CREATE makes the call fail with EEXIST if the attribute is already there, so nothing
    // set on the destination by other means is replaced. A negative `fd` selects the path variant,
    // which acts on a link itself.
    const int rc = fd >= 0 ? ::fsetxattr(fd, name.c_str(), value.data(), value.size(), XATTR_CREATE)
                           : ::lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), XATTR_CREATE);
    if (rc != 0) fail(Error::posix(errno));
}

// What an item carries beyond its status, read from the source before the copy sets anything.
struct SourceAttributes {
    std::vector<std::string> names;
    bool capability { false };
    bool accessAcl { false };
    bool defaultAcl { false };
};

// Names beginning with `user.` are collected for copying. The capability and the two ACL
// attributes are only noted as flags, since they have their own copy steps; names from other
// namespaces are neither copied nor reported.
SourceAttributes readSourceAttributes(int fd, const std::string& path) {
    SourceAttributes a;
    for (auto& name : attributeNames(fd, path)) {
        a.capability = a.capability || name == capabilityAttribute;
        a.accessAcl = a.accessAcl || name == accessAclAttribute;
        a.defaultAcl = a.defaultAcl || name == defaultAclAttribute;
        if (name.starts_with("user.")) a.names.push_back(std::move(name));
    }
    return a;
}

void copyUserAttributes(CopyState& state, const SourceAttributes& a, int from, int to, const std::string& fromPath,
                        const std::string& toPath) {
    if (a.names.empty()) return;
    // The loss is recorded only when the item has such attributes, so a tree without them gives no
    // message even on a volume that cannot store them. The capability and ACL steps follow the
    // same rule.
    if (!state.keeps.extendedAttributes) {
        state.left.extendedAttributes = true;
        return;
    }
    for (const auto& name : a.names)
        if (const auto value = attributeValue(from, fromPath, name)) setAttribute(to, toPath, name, *value);
}

// Set after the owner, whose change clears it.
void copyFileCapability(CopyState& state, const SourceAttributes& a, int from, int to) {
    if (!a.capability) return;
    if (!state.keeps.fileCapabilities) {
        state.left.fileCapabilities = true;
        return;
    }
    if (const auto value = attributeValue(from, {}, capabilityAttribute)) setAttribute(to, {}, capabilityAttribute, *value);
}

// Access ACLs beyond the mode bits, and a folder's default ACL; the mode was set before, so the mask stays.
void copyAcls(CopyState& state, const SourceAttributes& a, int from, int to, bool isFolder) {
    const bool defaults = isFolder && a.defaultAcl;
    if (!a.accessAcl && !defaults) return;
    if (!state.keeps.accessControlLists) {
        state.left.accessControlLists = true;
        return;
    }
    if (a.accessAcl) {
        Acl access(acl_get_fd(from));
        if (!access.acl) {
            if (errno != ENOTSUP) fail(Error::posix(errno));
        } else if (acl_equiv_mode(access.acl, nullptr) != 0) {
            if (acl_set_fd(to, access.acl) != 0) fail(Error::posix(errno));
        }
    }
    if (!defaults) return;
    // libacl has no descriptor call for default ACLs, hence the path through `/proc`. These are
    // the entries that new items in the folder inherit, and files have none.
    Acl inherited(acl_get_file(descriptorPath(from).c_str(), ACL_TYPE_DEFAULT));
    if (!inherited.acl) {
        if (errno != ENOTSUP) fail(Error::posix(errno));
        return;
    }
    // An ACL without entries means that the folder has no default ACL, so there is nothing to set.
    if (acl_entries(inherited.acl) > 0 && acl_set_file(descriptorPath(to).c_str(), ACL_TYPE_DEFAULT, inherited.acl) != 0)
        fail(Error::posix(errno));
}

// Owner (where permitted and kept), then mode: the order keeps set-id bits that a change of owner clears.
void finishItem(CopyState& state, int to, const FilesItemStatus& st) {
    // EPERM is tolerated: an ordinary user usually can't give files away, and the copy then stays
    // with the user who made it. Other errors end the copy.
    if (state.keeps.owners && ::fchown(to, st.uid, st.gid) != 0 && errno != EPERM) fail(Error::posix(errno));
    // 07777 takes the permission bits along with set-user-ID, set-group-ID and sticky, and drops
    // the file type bits that `st.mode` also holds.
    if (state.keeps.modes && ::fchmod(to, st.mode & 07777) != 0) fail(Error::posix(errno));
    if (state.keeps.owners && state.keeps.modes) return;
    // Reached only when the volume doesn't keep owners or modes. The result is compared with the
    // source, so a loss is recorded only if the values really differ, not when the volume's fixed
    // owner happens to match.
    struct stat now {};
    if (::fstat(to, &now) != 0) fail(Error::posix(errno));
    if (!state.keeps.owners && (now.st_uid != st.uid || now.st_gid != st.gid)) state.left.owners = true;
    if (!state.keeps.modes && (now.st_mode & 07777) != (st.mode & 07777)) state.left.modes = true;
}

// Sets the modification time and leaves the access time as it is. Writing data or adding entries
// would move the modification time again, so callers do this last.
void setTimes(int to, const FilesItemStatus& st) {
    struct timespec times[2] {};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = st.modifiedSeconds;
    times[1].tv_nsec = st.modifiedNanoseconds;
    if (::futimens(to, times) != 0) fail(Error::posix(errno));
}

// Copies the bytes of [from, to) at the same offsets; `to` < 0 means to the end of the file.
void copyRange(CopyState& state, int in, int out, off_t from, off_t to) {
    constexpr std::size_t chunk = 8u << 20;
    off_t inOffset = from, outOffset = from;
    for (;;) {
        checkCancelled(state);
        // Work goes in pieces of at most 8 MiB, so cancellation and progress are handled between
        // them. A range of 20 MiB asks for 8, 8 and 4; then `want` is 0 and the loop ends.
        const std::size_t want = to < 0 ? chunk : std::size_t(std::min<off_t>(to - inOffset, off_t(chunk)));
        if (want == 0) return;
        ssize_t n = -1;
        if (state.kernelCopy) {
            n = ::copy_file_range(in, &inOffset, out, &outOffset, want, 0);
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                // A failed call has not advanced the offsets, so the next round repeats the same
                // piece through the buffer. The flag lives in the shared state, so later files go
                // straight to the buffer too.
                state.kernelCopy = false;
                continue;
            }
        } else {
            auto& buffer = state.buffer;
            // Allocated on the first fallback and then reused for the whole tree; copies done in
            // the kernel never pay for it.
            if (buffer.empty()) buffer.resize(chunk);
            n = ::pread(in, buffer.data(), want, inOffset);
            // `pwrite` may take fewer bytes than offered, so the rest is offered again from
            // `done`. The offsets move on only once the whole piece has been written.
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
        // Zero bytes means the end of the source, which ends the loop for a range without an upper
        // bound and for a file that has become shorter than `to`.
        if (n == 0) return;
        state.copied += n;
        stepDone("copy");
        if (state.progress) state.progress(state.copied);
    }
}

// A clone where the file system shares blocks; otherwise only the data runs are copied, so holes stay holes.
void copyFileData(CopyState& state, int in, int out, const FilesItemStatus& st) {
    // A successful clone carries the whole content at once, holes included, so the full size is
    // added to the progress in one step. When the clone fails, the file is copied in one of the
    // ways below.
    if (state.tryClone) {
        if (::ioctl(out, FICLONE, in) == 0) {
            state.copied += st.size;
            if (state.progress) state.progress(state.copied);
            return;
        }
        // These errors hold for the pair of volumes, so cloning is given up for the whole tree.
        // After any other error only this file falls back and the next one is tried again.
        if (errno == EOPNOTSUPP || errno == ENOTTY || errno == EXDEV) state.tryClone = false;
    }
    if (st.size == 0) return;
    // As many blocks as bytes: no holes to keep, so one run of the size read at the start.
    if (st.blocks * 512 >= st.size) {
        copyRange(state, in, out, 0, st.size);
        return;
    }
    off_t position = 0;
    for (;;) {
        checkCancelled(state);
        // Finds the next data at or after `position`, and SEEK_HOLE below finds its end. With data
        // in the first 4 KiB and from 1 MiB onwards, the first round copies 0 to 4096 and the
        // second begins at 1 MiB. The seeks move the descriptor's own position, which doesn't
        // matter because `copyRange` passes explicit offsets.
        const off_t data = ::lseek(in, position, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) break;  // only a hole is left
            // No hole support: copy the rest as one run.
            copyRange(state, in, out, position, -1);
            break;
        }
        off_t hole = ::lseek(in, data, SEEK_HOLE);
        if (hole < 0) {
            copyRange(state, in, out, data, -1);
            break;
        }
        copyRange(state, in, out, data, hole);
        position = hole;
    }
    struct stat now {};
    // A hole at the end is never written, so the output would stop after the last data run.
    // Setting the length restores the trailing hole without using blocks.
    if (::fstat(in, &now) != 0 || ::ftruncate(out, now.st_size) != 0) failCopy(state, errno);
}

FilesItemStatus copiedStatusAt(int dirfd, const std::string& name) {
    struct statx sx {};
    if (::statx(dirfd, name.c_str(), AT_SYMLINK_NOFOLLOW, statxMask, &sx) != 0) fail(Error::posix(errno));
    return statusOf(sx);
}

// The folder at `relative` (components split by "/") beneath the folder open as `root`, one component at a time.
int openFolderBeneath(int root, const std::string& relative) {
    // Works on a duplicate, so the loop can close each folder once the next is open while `root`
    // stays with the caller. The descriptor returned belongs to the caller; an empty `relative`
    // yields the duplicate of the root itself.
    int current = ::dup(root);
    if (current < 0) return -1;
    for (std::size_t start = 0; start < relative.size();) {
        // Without a further slash `find` gives npos, which `min` turns into the length. For `a/b`
        // the parts are 0 to 1 and 2 to 3.
        const std::size_t end = std::min(relative.find('/', start), relative.size());
        const std::string part = relative.substr(start, end - start);
        start = end + 1;
        if (part.empty()) continue;
        // O_NOFOLLOW on each component keeps the walk inside the copied tree: if a folder has been
        // replaced by a link, the open fails instead of leading elsewhere.
        const int next = ::openat(current, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // `close` may change errno, so the result of `openat` is saved first and put back for the
        // caller.
        const int err = errno;
        ::close(current);
        if (next < 0) {
            errno = err;
            return -1;
        }
        current = next;
    }
    return current;
}

// Reads and closes `dir`: its entry names but "." and "..", or the errno of a failed read.
Result<std::vector<std::string>, int> readFolderNames(DIR* dir) {
    std::vector<std::string> names;
    // `readdir` returns null both at the end and on an error, and only errno tells them apart, so
    // it has to be zero beforehand.
    errno = 0;
    while (dirent* d = ::readdir(dir)) {
        const std::string_view name = d->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    const int err = errno;
    ::closedir(dir);
    if (err) return err;
    return names;
}

// The entry names of an open folder but "." and "..".
std::vector<std::string> entryNamesOf(const CopyState& state, int folder) {
    // `fdopendir` takes over its descriptor and `closedir` closes it, so it gets a duplicate and
    // `folder` stays open for the copy. Both share one read position: after this call `folder`
    // stands at its end, and a second listing through it would find nothing unless rewound.
    const int own = ::dup(folder);
    DIR* dir = own >= 0 ? ::fdopendir(own) : nullptr;
    if (!dir) {
        const int err = errno;
        if (own >= 0) ::close(own);
        failCopy(state, err);
    }
    auto names = readFolderNames(dir);
    if (!names) failCopy(state, names.error());
    return std::move(*names);
}

// Copies `name` in the folder `from` to `name` in the folder `to`; `relative` is its place below the copied root.
void copyItem(CopyState& state, int from, const std::string& fromName, int to, const std::string& toName,
              const std::string& relative) {
    // Handles one item by type and calls itself for the entries of a folder. The destination name
    // must be free: links, files and folders are all created with calls that fail when something
    // is already there, so nothing is merged or overwritten.
    checkCancelled(state);
    stepDone("copy");
    const auto st = copiedStatusAt(from, fromName);
    if (st.isSymbolicLink()) {
        // `readlinkat` adds no terminating zero, so the string is built from the returned length.
        // The lower limit of 256 bytes covers file systems that report a link's size as 0.
        std::vector<char> target(std::size_t(std::max<std::int64_t>(st.size, 255)) + 1);
        const ssize_t n = ::readlinkat(from, fromName.c_str(), target.data(), target.size());
        if (n < 0) failCopy(state, errno);
        if (::symlinkat(std::string(target.data(), std::size_t(n)).c_str(), to, toName.c_str()) != 0)
            failCopy(state, errno);
        if (state.keeps.owners && ::fchownat(to, toName.c_str(), st.uid, st.gid, AT_SYMLINK_NOFOLLOW) != 0 &&
            errno != EPERM)
            failCopy(state, errno);
        // A link can't be opened for its attributes, so these go by path, with -1 as descriptor to
        // select the calls that don't follow links.
        const std::string fromPath = descriptorPath(from, fromName), toPath = descriptorPath(to, toName);
        copyUserAttributes(state, readSourceAttributes(-1, fromPath), -1, -1, fromPath, toPath);
        struct timespec times[2] {};
        times[0].tv_nsec = UTIME_OMIT;
        times[1] = { st.modifiedSeconds, long(st.modifiedNanoseconds) };
        if (::utimensat(to, toName.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) failCopy(state, errno);
        return;
    }
    if (st.isRegularFile()) {
        // A file linked more than once inside the tree is copied once and linked again.
        const std::pair<std::uint64_t, std::uint64_t> key { st.device, st.inode };
        // `destinationRoot` is negative when the copied item is itself a file; links are then
        // neither looked up nor recorded. A link count above 1 may also come from names outside
        // the tree, in which case no second match turns up and the file is simply copied.
        if (st.linkCount > 1 && state.destinationRoot >= 0) {
            if (const auto it = state.links.find(key); it != state.links.end()) {
                // For a first copy at `docs/a.txt`, the folder `docs` is opened beneath the root
                // and `a.txt` is linked from there. A name without a slash lies directly in the
                // root folder.
                const auto slash = it->second.rfind('/');
                Fd folder(openFolderBeneath(state.destinationRoot,
                                            slash == std::string::npos ? std::string() : it->second.substr(0, slash)));
                if (folder.fd < 0) failCopy(state, errno);
                const std::string first = slash == std::string::npos ? it->second : it->second.substr(slash + 1);
                if (::linkat(folder.fd, first.c_str(), to, toName.c_str(), 0) != 0) failCopy(state, errno);
                return;
            }
        }
        Fd in(::openat(from, fromName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (in.fd < 0) failCopy(state, errno);
        // Created with rights for its owner alone, so others can't open a half-written copy
        // through looser final permissions; `finishItem` sets the real mode once the content is in
        // place.
        Fd out(::openat(to, toName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (out.fd < 0) failCopy(state, errno);
        copyFileData(state, in.fd, out.fd, st);
        const auto attributes = readSourceAttributes(in.fd, {});
        // The order from here on matters. User attributes come before the mode, because a
        // read-only mode would refuse them to an ordinary user. The owner precedes the mode and
        // the capability, both of which a change of owner can affect; ACLs follow the mode, and
        // the time comes last.
        copyUserAttributes(state, attributes, in.fd, out.fd, {}, {});
        finishItem(state, out.fd, st);
        copyFileCapability(state, attributes, in.fd, out.fd);
        copyAcls(state, attributes, in.fd, out.fd, false);
        setTimes(out.fd, st);
        // Recorded only after the copy is complete, so a later link never points to a file still
        // lacking data or metadata.
        if (st.linkCount > 1 && state.destinationRoot >= 0) state.links.emplace(key, relative);
        return;
    }
    if (st.isDirectory()) {
        // The folder starts as 0700 so that entries can be created in it. The source's mode may
        // forbid writing and is therefore set only after the contents are copied.
        if (::mkdirat(to, toName.c_str(), 0700) != 0) failCopy(state, errno);
        Fd in(::openat(from, fromName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (in.fd < 0) failCopy(state, errno);
        Fd out(::openat(to, toName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (out.fd < 0) failCopy(state, errno);
        // Set by the outermost folder alone. The descriptor is borrowed from that call's `out`,
        // which stays open until the whole recursion beneath it has returned.
        if (state.destinationRoot < 0) state.destinationRoot = out.fd;
        for (const auto& name : entryNamesOf(state, in.fd))
            copyItem(state, in.fd, name, out.fd, name, relative.empty() ? name : relative + "/" + name);
        const auto attributes = readSourceAttributes(in.fd, {});
        copyUserAttributes(state, attributes, in.fd, out.fd, {}, {});
        finishItem(state, out.fd, st);
        copyAcls(state, attributes, in.fd, out.fd, true);
        // Adding entries changes a folder's modification time, so it is set after all the children
        // are in place.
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
    // Called before the read and also when the read then fails. The observer is held in an atomic,
    // so it can be replaced while other threads read statuses.
    if (const auto observer = g_statusReadObserver.load(std::memory_order_relaxed)) observer(url);
    struct statx sx {};
    if (::statx(AT_FDCWD, url.c_str(), AT_SYMLINK_NOFOLLOW, statxMask, &sx) != 0) return Error::posix(errno);
    return statusOf(sx);
}

Result<FilesItemStatus> fstatItem(int fd, const fs::path&) {
    struct statx sx {};
    // An empty name with AT_EMPTY_PATH reads the item behind the descriptor itself, so the result
    // doesn't depend on what its path names by now.
    if (::statx(fd, "", AT_EMPTY_PATH, statxMask, &sx) != 0) return Error::posix(errno);
    return statusOf(sx);
}

FilesIdentity identityOf(const FilesItemStatus& st, const fs::path& url) {
    FilesIdentity id;
    id.device = st.device;
    id.inode = st.inode;
    // A file system may give a deleted file's inode number to a new file; the birth time helps to
    // tell the two apart where it is recorded.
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

// No continuity value is read on this platform, so callers always get none.
std::optional<FilesIdentity::Continuity> readContinuity(const fs::path&, std::uint64_t) { return std::nullopt; }

Result<std::vector<std::string>, int> folderEntryNames(const fs::path& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return errno;
    return readFolderNames(dir);
}

void setFilesStepObserver(FilesStepObserver observer) { stepObserver() = std::move(observer); }

Status renameExclusive(const fs::path& from, const fs::path& to) {
    auto renamed = files::exclusiveRename(from, to);
    // Reported only after a successful rename; a failed one produces no step.
    if (renamed) stepDone("rename");
    return renamed;
}

Status syncParentFolders(const fs::path& a, const fs::path& b) {
    // A rename changes folder entries, not the file, so it is the folder that has to be synced for
    // the new name to survive a power loss.
    const auto sync = [](const fs::path& folder) -> Status {
        Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (fd.fd < 0 || ::fsync(fd.fd) != 0) return Error::posix(errno);
        return {};
    };
    if (auto s = sync(a.parent_path()); !s) return s;
    // From `/a/x` to `/a/y` one sync is enough; from `/a/x` to `/b/x` both folders have changed
    // and both are synced.
    if (b.parent_path() == a.parent_path()) return {};
    return sync(b.parent_path());
}

Status renameExclusiveDurably(const fs::path& from, const fs::path& to) {
    if (auto s = renameExclusive(from, to); !s) return s;
    // An error from here comes after the rename has taken effect. A caller must not conclude from
    // a failure that the item is still at `from`.
    return syncParentFolders(from, to);
}

Status copyItemTree(const fs::path& source, const fs::path& destination, const FilesCancellation& cancellation,
                    const FilesProgress& progress, const FilesVolumeCapabilities& keeps, FilesMetadataLeft* left) {
    // Checked before the destination is touched, so a copy cancelled in advance creates nothing.
    // If the copy stops later, what was written so far stays at the destination and is left to the
    // caller.
    if (cancellation.isRequested()) return FilesBackendError::cancelled();
    CopyState state { cancellation, progress, keeps };
    auto result = catching([&] {
        const auto parentAndName = [](const fs::path& p) {
            // A trailing slash leaves the filename empty, so `/a/b/` is split as `/a` and `b`,
            // like `/a/b`. A bare `b` gets the folder `.`.
            const fs::path item = p.filename().empty() ? p.parent_path() : p;
            return std::pair { item.parent_path().empty() ? fs::path(".") : item.parent_path(), item.filename().string() };
        };
        const auto [fromFolder, fromName] = parentAndName(source);
        const auto [toFolder, toName] = parentAndName(destination);
        Fd from(::open(fromFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (from.fd < 0) failCopy(state, errno);
        Fd to(::open(toFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (to.fd < 0) failCopy(state, errno);
        copyItem(state, from.fd, fromName, to.fd, toName, {});
    });
    // Filled in on failure too, with what had been left out up to that point.
    if (left) *left = state.left;
    // A request made during the last steps still counts: the result is then cancelled, even if the
    // tree has been copied completely.
    if (cancellation.isRequested()) return FilesBackendError::cancelled();
    return result;
}

namespace {

// A volume as the probe knows it: the mount (a remount is probed afresh), its file system type and the user
// whose rights the probe tried.
struct ProbedVolume {
    std::uint64_t device { 0 };
    std::uint64_t mount { 0 };
    std::int64_t type { 0 };
    uid_t user { 0 };
    // Compares all four fields in order, which lets the struct serve as a map key. A change of
    // effective user therefore leads to a new probe on the same mount.
    auto operator<=>(const ProbedVolume&) const = default;
};

std::mutex g_probedLock;
std::map<ProbedVolume, FilesVolumeCapabilities> g_probed;

bool isUnsupported(int err) { return err == ENOTSUP || err == EOPNOTSUPP; }

// Tries each kind of metadata on a temporary file in `folder`, since a file system's type alone
// doesn't tell what a mount accepts. An answer of "unsupported" clears a flag; an unexpected error
// ends the probe, so that a passing fault isn't taken for a property of the volume.
FilesVolumeCapabilities probeVolume(int folder) {
    FilesVolumeCapabilities keeps;
    const std::string name = ".tarnwick-probe-" + Uuid::random().uuidString();
    Fd probe(::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (probe.fd < 0) fail(Error::posix(errno));
    // Removes the probe file on every way out, including a failure. It holds a reference to
    // `name`, which is declared earlier and so outlives it.
    struct Removal {
        int folder;
        const std::string& name;
        ~Removal() { ::unlinkat(folder, name.c_str(), 0); }
    } removal { folder, name };

    if (::fsetxattr(probe.fd, "user.tarnwick-probe", "1", 1, 0) != 0) {
        if (!isUnsupported(errno)) fail(Error::posix(errno));
        keeps.extendedAttributes = false;
    }
    // For user 1000 this reads `u::rw-,u:1000:r--,g::---,m::r--,o::---`. The entry for a named
    // user goes beyond what mode bits can express, so a volume can't accept it by storing a mode,
    // and such an entry requires a mask.
    const std::string aclText = "u::rw-,u:" + std::to_string(::geteuid()) + ":r--,g::---,m::r--,o::---";
    Acl acl(acl_from_text(aclText.c_str()));
    if (!acl.acl) fail(Error::posix(errno));
    if (acl_set_fd(probe.fd, acl.acl) != 0) {
        if (!isUnsupported(errno)) fail(Error::posix(errno));
        keeps.accessControlLists = false;
    }
    struct stat st {};
    // 0751 differs from the 0600 used at creation, and it is read back because some volumes accept
    // the call without storing the mode.
    if (::fchmod(probe.fd, 0751) != 0) {
        if (errno != EPERM && !isUnsupported(errno)) fail(Error::posix(errno));
        keeps.modes = false;
    } else if (::fstat(probe.fd, &st) != 0) {
        fail(Error::posix(errno));
    } else if ((st.st_mode & 07777) != 0751) {
        keeps.modes = false;
    }
    // Only a privileged process can tell a volume that keeps no owners; others keep their own as before.
    if (::geteuid() == 0) {
        // Ownership is also read back, since a mount with a fixed owner may report success and
        // change nothing.
        if (::fchown(probe.fd, 1, 1) != 0) {
            if (errno != EPERM && !isUnsupported(errno)) fail(Error::posix(errno));
            keeps.owners = false;
        } else if (::fstat(probe.fd, &st) != 0) {
            fail(Error::posix(errno));
        } else if (st.st_uid != 1 || st.st_gid != 1) {
            keeps.owners = false;
        }
    }
    // An empty capability set of the second revision, in the kernel's little-endian layout.
    unsigned char none[20] {};
    none[3] = 0x02;
    if (::fsetxattr(probe.fd, "security.capability", none, sizeof none, 0) != 0) {
        // EPERM concerns the rights of the process rather than the volume. The capability counts
        // as not kept either way, but the separate flag lets `metadataNotKeptLine` give the right
        // reason.
        if (errno == EPERM) keeps.fileCapabilitiesNeedPrivilege = true;
        else if (!isUnsupported(errno) && errno != EINVAL) fail(Error::posix(errno));
        keeps.fileCapabilities = false;
    }
    return keeps;
}

}

Result<FilesVolumeCapabilities> destinationCapabilities(const fs::path& folder) {
    return catching([&] {
        Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.fd < 0) fail(Error::posix(errno));
        struct statx sx {};
        if (::statx(dir.fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_MNT_ID, &sx) != 0) fail(Error::posix(errno));
        struct statfs sf {};
        if (::fstatfs(dir.fd, &sf) != 0) fail(Error::posix(errno));
        const ProbedVolume volume { makedev(sx.stx_dev_major, sx.stx_dev_minor),
                                    (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0, std::int64_t(sf.f_type),
                                    ::geteuid() };
        {
            // The lock is released before the probe, so slow disk work doesn't hold up lookups for
            // other volumes. Two threads may then probe the same volume at once; `emplace` keeps
            // the entry that came first.
            std::lock_guard lock(g_probedLock);
            if (const auto it = g_probed.find(volume); it != g_probed.end()) return it->second;
        }
        const auto keeps = probeVolume(dir.fd);
        std::lock_guard lock(g_probedLock);
        // Reached only after a successful probe. A failure isn't stored, so the next call tries
        // again.
        g_probed.emplace(volume, keeps);
        return keeps;
    });
}

std::optional<std::string> metadataNotKeptLine(const FilesMetadataLeft& left, const FilesVolumeCapabilities& keeps) {
    std::vector<std::string> kinds;
    if (left.extendedAttributes) kinds.emplace_back("extended attributes");
    if (left.accessControlLists) kinds.emplace_back("access control lists");
    if (left.modes) kinds.emplace_back("permissions");
    if (left.owners) kinds.emplace_back("owners");
    // Lack of privilege gets a sentence of its own, because the one for the other kinds blames the
    // destination.
    const bool capabilitiesNeedPrivilege = left.fileCapabilities && keeps.fileCapabilitiesNeedPrivilege;
    if (left.fileCapabilities && !capabilitiesNeedPrivilege) kinds.emplace_back("file capabilities");
    std::string line;
    // Joins the kinds as a list: two give `permissions and owners`, three give `extended
    // attributes, permissions and owners`. The first letter is raised afterwards.
    for (std::size_t i = 0; i < kinds.size(); ++i)
        line += (i == 0 ? "" : i + 1 == kinds.size() ? " and " : ", ") + kinds[i];
    if (!line.empty()) {
        line[0] = char(std::toupper(static_cast<unsigned char>(line[0])));
        line += " weren't kept: the destination doesn't support them.";
    }
    if (capabilitiesNeedPrivilege)
        line += std::string(line.empty() ? "" : " ") + "File capabilities weren't kept: only an administrator can set them.";
    if (line.empty()) return std::nullopt;
    return line;
}

Status flushFileSystem(const fs::path& url) {
    Fd fd(::open(url.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    // `syncfs` needs just some descriptor on the file system. An item that can't be opened, such
    // as a link refused by O_NOFOLLOW, is replaced by its parent folder.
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
    // All names are read before the first visit, so a visitor may delete entries without
    // disturbing the listing.
    const auto names = readFolderNames(dir);
    if (!names) return names.error();
    for (const auto& name : *names) {
        struct statx sx {};
        if (::statx(dirfd, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &sx) != 0) return errno;
        // A nonzero value from `visit` stops the walk and is passed on unchanged, so in the
        // recursive walks the first error reaches the top.
        if (const int e = visit(name, statusOf(sx))) return e;
    }
    return 0;
}

int checkRemovableFolder(int dirfd, const FilesItemStatus& folder, std::uint64_t device) {
    // Listing needs read, reaching the entries needs search, and deleting them needs write
    // permission on the folder. AT_EACCESS tests the effective user, whose rights apply to the
    // deletion itself. A read-only file system keeps its own error; other refusals become EACCES.
    if (::faccessat(dirfd, ".", W_OK | X_OK | R_OK, AT_EACCESS) != 0) return errno == EROFS ? EROFS : EACCES;
    const bool sticky = folder.mode & S_ISVTX;
    const uid_t me = ::geteuid();
    return forEachEntry(dirfd, [&](const std::string& name, const FilesItemStatus& st) -> int {
        // An entry on another device is a mount point, whose contents belong to a different
        // volume. The walk reports EBUSY instead of entering it.
        if (st.device != device) return EBUSY;
        // In a sticky folder such as `/tmp`, write permission isn't enough: an entry can be
        // removed by its owner, the folder's owner or root. User 1000 is refused for a file of
        // user 1001 in a folder owned by root.
        if (sticky && me != 0 && st.uid != me && folder.uid != me) return EACCES;
        if (!st.isDirectory()) return 0;
        Fd child(::openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (child.fd < 0) return errno;
        return checkRemovableFolder(child.fd, st, device);
    });
}

// Deletes depth first, because a folder can be removed only once it is empty. It stops at the
// first error, and what was deleted before that stays deleted.
int removeFolderContents(int dirfd, std::uint64_t device) {
    return forEachEntry(dirfd, [&](const std::string& name, const FilesItemStatus& st) -> int {
        if (st.device != device) return EBUSY;
        if (st.isDirectory()) {
            // If the entry has been exchanged for a link since its status was read, O_NOFOLLOW
            // makes the open fail, so the contents of the link's target aren't deleted.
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
    // Files and links pass at once, as there are no contents to test. The right to remove the item
    // itself from its parent folder isn't examined here.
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
    // A link is removed as a link, since `lstatItem` doesn't follow it and so doesn't report a
    // folder.
    if (::unlinkat(AT_FDCWD, url.c_str(), root->isDirectory() ? AT_REMOVEDIR : 0) != 0) return Error::posix(errno);
    stepDone("remove");
    return {};
}

void removeStagingContainer(const std::optional<FilesIdentity>& expected, const fs::path& url) {
    if (!expected) return;
    const auto now = currentIdentity(url);
    // The path may by now name something else. Without a recorded identity, or with one that no
    // longer matches, nothing is deleted.
    if (!now || !now->isSameItem(*expected)) return;
    (void)removeTree(url);
}

Result<fs::path> validateDestination(const fs::path& folder, const fs::path& source) {
    return catching([&]() -> fs::path {
        std::error_code ec;
        fs::path resolved = fs::canonical(folder, ec);
        // If the folder can't be resolved, the tidied path is used and the status read below
        // reports the actual error.
        if (ec) resolved = folder.lexically_normal();
        const auto st = must(lstatItem(resolved));
        if (!st.isDirectory()) fail(FilesBackendError::message("Choose a destination folder."));
        const auto src = must(lstatItem(source));
        if (src.isDirectory()) {
            const fs::path s = fs::weakly_canonical(source, ec);
            const std::string S = (ec ? source.lexically_normal() : s).string(), D = resolved.string();
            // The added slash keeps siblings apart: for the source `/a/b`, the destination
            // `/a/b/c` is refused and `/a/bc` is allowed.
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
        // The lead byte tells how long the character should be. If that many bytes aren't there or
        // aren't valid UTF-8, the byte is taken alone, so the loop always advances.
        std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (length > 1 && (i + length > text.size() || !text::isValidUtf8(std::string_view(text).substr(i, length))))
            length = 1;
        // With `aé`, which is 3 bytes, and room for 2, `a` fits and `é` would end at 3, so the
        // result is `a` rather than half a character.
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
    // `.profile` and `name.` have no extension by this rule, and `archive.tar.gz` has `.gz`, which
    // makes its next name `archive.tar 2.gz`.
    const bool hasExt = dot != std::string::npos && dot > 0 && dot + 1 < name.size();
    const std::string base = hasExt ? name.substr(0, dot) : name, ext = hasExt ? name.substr(dot) : "";
    const long folderLimit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    const std::size_t limit = folderLimit > 0 ? std::size_t(folderLimit) : std::size_t(NAME_MAX);
    fs::path candidate = url;
    // Starts with the name as it is, so a free name comes back unchanged; then `report.pdf`
    // becomes `report 2.pdf`, `report 3.pdf` and so on. A link with a missing target counts as
    // taken. The result was free only at the moment of the check, so the item still has to be
    // created exclusively.
    for (long n = 2; lstatItem(candidate).ok(); ++n) {
        const std::string number = " " + std::to_string(n);
        // An extension that leaves no room for a stem is shortened with the rest of the name.
        const bool keepsExt = number.size() + ext.size() < limit;
        const std::string stem = keepsExt ? base : name, tail = keepsExt ? ext : "";
        // With a limit of 255, a stem of 250 letters and `.txt`, the number takes 2 bytes and the
        // extension 4. The stem is cut to 249 and the name is exactly 255 bytes long.
        candidate = folder / (startWithin(stem, limit - number.size() - tail.size()) + number + tail);
    }
    return candidate;
}

bool canReplaceDestination(const fs::path& url) {
    if (url == "/" || url.filename().empty()) return false;
    // Replacing an item changes the entry in its folder, so the folder's write permission is
    // tested and not the item's.
    return ::access(url.parent_path().c_str(), W_OK) == 0;
}

bool isItemOrAncestor(const fs::path& url, const fs::path& item) {
    const auto target = lstatItem(url);
    if (!target) return false;
    std::error_code ec;
    fs::path p = fs::weakly_canonical(item, ec);
    if (ec) p = item.lexically_normal();
    for (;;) {
        // Compares device and inode instead of text, so different spellings of one folder still
        // match. For `/a/b/c` the walk tests that path, then `/a/b`, `/a` and `/`; a part that
        // doesn't exist is passed over.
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
    // `Readme` to `README` is such a change, while two identical names are not, because they
    // differ in nothing.
    return from != to && folded(from) == folded(to);
}

std::string lastPathComponent(const fs::path& url) {
    auto name = url.filename().string();
    // A trailing slash leaves the filename empty, so `/a/b/` gives `b` through its parent. The
    // root has no name and yields an empty string.
    if (name.empty()) name = url.parent_path().filename().string();
    return name;
}

}
