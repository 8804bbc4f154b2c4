#include "Tarnwick/Files/FilesFingerprint.hpp"

#include <acl/libacl.h>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "Foundation/CryptoBackend.hpp"
#include "Foundation/Sha256.hpp"
#include "Tarnwick/Files/FilesFailure.hpp"
#include "Tarnwick/Files/FilesOperationRecords.hpp"
#include "Tarnwick/Files/FilesPrimitives.hpp"

namespace tarnwick {

namespace fs = std::filesystem;
using namespace filesdetail;

// The crypto module's SHA-256 is several times faster over a file; without the module, our own gives the same.
struct FilesHasher::State {
    std::unique_ptr<crypto::StreamingDigest> digest;
    crypto::Sha256 fallback;
};

FilesHasher::FilesHasher() : m_state(std::make_unique<State>()) {
    if (auto* backend = crypto::cryptoBackend()) m_state->digest = backend->sha256Stream();
}
FilesHasher::~FilesHasher() = default;

void FilesHasher::update(const void* data, std::size_t size) {
    if (!size) return;
    if (m_state->digest) m_state->digest->update(data, size);
    else m_state->fallback.update(data, size);
}

std::array<std::uint8_t, 32> FilesHasher::finish() {
    std::array<std::uint8_t, 32> digest {};
    if (m_state->digest) m_state->digest->finish(digest.data());
    else digest = m_state->fallback.finish();
    return digest;
}

std::string sha256HexString(const std::array<std::uint8_t, 32>& digest) {
    return hexString(Bytes(digest.begin(), digest.end()));
}

void hashString(std::string_view text, FilesHasher& hasher) {
    hasher.update(text);
    const char zero = 0;
    hasher.update(&zero, 1);
}

namespace {

struct Acl {
    acl_t acl { nullptr };
    explicit Acl(acl_t a) : acl(a) {}
    ~Acl() { if (acl) acl_free(acl); }
};

// A short path to an open item, or to `name` in an open folder, for the calls that take only a path.
std::string openItemPath(int fd, const char* name = nullptr) {
    std::string p = "/proc/self/fd/" + std::to_string(fd);
    if (name) p += std::string("/") + name;
    return p;
}

// One fixed text form: numeric ids, one entry a line, effective rights not shown; empty for none.
std::string aclText(int fd, const std::string& path, acl_type_t type, std::string_view label) {
    errno = 0;
    Acl acl(fd >= 0 && type == ACL_TYPE_ACCESS ? acl_get_fd(fd)
                                               : acl_get_file(fd >= 0 ? openItemPath(fd).c_str() : path.c_str(), type));
    if (!acl.acl) {
        if (errno == ENOENT || errno == ENOTSUP || errno == ENODATA || errno == 0) return {};
        fail(Error::posix(errno));
    }
    if (type == ACL_TYPE_ACCESS ? acl_equiv_mode(acl.acl, nullptr) == 0 : acl_entries(acl.acl) <= 0) return {};
    char* text = acl_to_any_text(acl.acl, nullptr, '\n', TEXT_NUMERIC_IDS);
    if (!text) fail(Error::posix(errno));
    std::string out(label);
    out += text;
    acl_free(text);
    return out;
}

// The metadata part of the stream read through an open descriptor (files and folders) or, for a link, by
// path: the sorted user attributes and file capability, then the ACLs, read only when the attribute list names
// them. Read once, appended to one buffer for each of `kinds` with only what that kind keeps.
void metadataOfItem(int fd, const std::string& path, const fs::path& itemURL, bool isLink, bool isFolder,
                    const std::vector<FilesVolumeCapabilities>& kinds, std::vector<Bytes>& buffers) {
    bool attributes = false, capability = false, acls = false;
    for (const auto& k : kinds) {
        attributes = attributes || k.extendedAttributes;
        capability = capability || k.fileCapabilities;
        acls = acls || k.accessControlLists;
    }
    buffers.resize(kinds.size());
    const auto list = [&](char* data, std::size_t size) {
        return fd >= 0 ? ::flistxattr(fd, data, size) : ::llistxattr(path.c_str(), data, size);
    };
    const auto get = [&](const std::string& name, void* data, std::size_t size) {
        return fd >= 0 ? ::fgetxattr(fd, name.c_str(), data, size) : ::lgetxattr(path.c_str(), name.c_str(), data, size);
    };
    const ssize_t size = list(nullptr, 0);
    if (size < 0 && errno != ENOTSUP) fail(Error::posix(errno));
    std::vector<std::string> names;
    bool accessAcl = false, defaultAcl = false;
    if (size > 0) {
        std::vector<char> all(std::size_t(size), 0);
        if (list(all.data(), all.size()) != size) fail(FilesBackendError::changed(itemURL));
        for (std::size_t i = 0; i < all.size();) {
            const std::string name(all.data() + i, strnlen(all.data() + i, all.size() - i));
            i += name.size() + 1;
            // Only what a copy carries takes part: security labels and the like differ by system.
            if (!name.empty() && ((attributes && name.starts_with("user.")) ||
                                  (capability && name == "security.capability")))
                names.push_back(name);
            accessAcl = accessAcl || name == "system.posix_acl_access";
            defaultAcl = defaultAcl || name == "system.posix_acl_default";
        }
    }
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        const ssize_t valueSize = get(name, nullptr, 0);
        if (valueSize < 0) fail(FilesBackendError::changed(itemURL));
        if (std::size_t(valueSize) > filesMaximumAttributeSize)
            fail(FilesBackendError::message(lastPathComponent(itemURL) +
                                            " has metadata too large to verify safely; its original was retained."));
        std::vector<std::uint8_t> value(static_cast<std::size_t>(valueSize));
        if (valueSize > 0 && get(name, value.data(), value.size()) != valueSize) fail(FilesBackendError::changed(itemURL));
        const std::string decimal = std::to_string(valueSize);
        const bool isCapability = name == "security.capability";
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            if (isCapability ? !kinds[k].fileCapabilities : !kinds[k].extendedAttributes) continue;
            auto& buffer = buffers[k];
            buffer.insert(buffer.end(), name.begin(), name.end());
            buffer.push_back(0);
            buffer.insert(buffer.end(), decimal.begin(), decimal.end());
            buffer.push_back(0);
            buffer.insert(buffer.end(), value.begin(), value.end());
        }
    }
    // Links carry no ACLs here, and the ACL calls would follow them.
    if (isLink || !acls || !(accessAcl || (isFolder && defaultAcl))) return;
    std::string text;
    if (accessAcl) text += aclText(fd, path, ACL_TYPE_ACCESS, "access:\n");
    if (isFolder && defaultAcl) text += aclText(fd, path, ACL_TYPE_DEFAULT, "default:\n");
    for (std::size_t k = 0; k < kinds.size(); ++k)
        if (kinds[k].accessControlLists) buffers[k].insert(buffers[k].end(), text.begin(), text.end());
}

struct Fd {
    int fd { -1 };
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(Fd&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
    Fd& operator=(Fd&& o) noexcept {
        std::swap(fd, o.fd);
        return *this;
    }
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

constexpr std::size_t readChunk = 8u << 20;
// Files up to this size are read whole by the helper threads; larger ones are streamed in order.
constexpr std::int64_t wholeFileLimit = 1 << 20;
constexpr std::size_t helperWindow = 64;

// One item of the stream, in stream order: the walk fills in folders and links, the helpers files.
struct StreamItem {
    std::string relativePath;
    fs::path path;
    std::string beneath;  // the path from the folder that holds the walked item
    FilesItemStatus status;
    std::vector<Bytes> metadata;  // one for each kind of digest
    std::string linkTarget;
    bool special { false };
    // Files only, set once done:
    bool done { false };
    std::optional<Error> error;
    Bytes content;
    Fd stream;  // a large file, left open for the stream
};

FilesItemStatus statusAt(int dirfd, const char* name) {
    struct statx sx {};
    if (::statx(dirfd, name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) fail(Error::posix(errno));
    return statusFromStatx(sx);
}

// Reads to the end. The first read asks for one byte more than the size the walk saw: when it comes back short
// with exactly that size the end is reached, so a file that kept its size takes one read and no zeroed slack.
void readWhole(int fd, Bytes& out, std::size_t expected, const FilesCancellation& cancellation) {
    std::size_t want = expected + 1;
    for (;;) {
        const std::size_t at = out.size();
        out.resize(at + want);
        const ssize_t n = ::read(fd, out.data() + at, want);
        if (n < 0 && errno == EINTR) {
            out.resize(at);
            continue;
        }
        if (n < 0) fail(Error::posix(errno));
        out.resize(at + std::size_t(n));
        if (n == 0) return;
        if (cancellation.isRequested()) fail(FilesBackendError::cancelled());
        if (at == 0 && std::size_t(n) == expected) return;
        want = std::max<std::size_t>(65536, out.size());
    }
}

// Opens `beneath` from the folder `base`; a path past PATH_MAX through its folders, a run of whole components
// shorter than PATH_MAX at a time.
int openBeneath(int base, const std::string& beneath, int flags) {
    if (beneath.size() < PATH_MAX) return ::openat(base, beneath.c_str(), flags);
    int folder = ::dup(base);
    if (folder < 0) return -1;
    std::size_t start = 0;
    while (beneath.size() - start >= PATH_MAX) {
        const std::size_t cut = beneath.rfind('/', start + PATH_MAX - 1);
        if (cut == std::string::npos || cut <= start) {
            ::close(folder);
            errno = ENAMETOOLONG;
            return -1;
        }
        const int next = ::openat(folder, beneath.substr(start, cut - start).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        const int err = errno;
        ::close(folder);
        if (next < 0) {
            errno = err;
            return -1;
        }
        folder = next;
        start = cut + 1;
    }
    const int fd = ::openat(folder, beneath.c_str() + start, flags);
    const int err = errno;
    ::close(folder);
    errno = err;
    return fd;
}

// Lists the tree in stream order: folders' entries sorted by raw bytes, each child stat'ed once from its folder.
void listTree(int dirfd, const char* name, const fs::path& path, const std::string& relativePath,
              const std::string& beneath, const FilesCancellation& cancellation,
              const std::vector<FilesVolumeCapabilities>& kinds, std::vector<StreamItem>& items) {
    if (cancellation.isRequested()) fail(FilesBackendError::cancelled());
    StreamItem item;
    item.relativePath = relativePath;
    item.path = path;
    item.beneath = beneath;
    item.status = statusAt(dirfd, name);
    const auto& st = item.status;
    if (st.isDirectory()) {
        Fd folder(::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (folder.fd < 0) fail(Error::posix(errno));
        metadataOfItem(folder.fd, {}, path, false, true, kinds, item.metadata);
        std::vector<std::string> names;
        {
            const int own = ::dup(folder.fd);
            DIR* dir = own >= 0 ? ::fdopendir(own) : nullptr;
            if (!dir) {
                const int err = errno;
                if (own >= 0) ::close(own);
                fail(Error::posix(err));
            }
            errno = 0;
            while (dirent* d = ::readdir(dir)) {
                const std::string_view entry = d->d_name;
                if (entry != "." && entry != "..") names.emplace_back(entry);
            }
            const int err = errno;
            ::closedir(dir);
            if (err) fail(Error::posix(err));
        }
        std::sort(names.begin(), names.end());  // raw bytes
        items.push_back(std::move(item));
        for (const auto& child : names)
            listTree(folder.fd, child.c_str(), path / child, relativePath + "/" + child, beneath + "/" + child,
                     cancellation, kinds, items);
        return;
    }
    if (st.isSymbolicLink()) {
        metadataOfItem(-1, openItemPath(dirfd, name), path, true, false, kinds, item.metadata);
        std::vector<char> target(std::size_t(std::max<std::int64_t>(st.size, 255)) + 1);
        const ssize_t n = ::readlinkat(dirfd, name, target.data(), target.size());
        if (n < 0) fail(Error::posix(errno));
        item.linkTarget.assign(target.data(), std::size_t(n));
    } else if (!st.isRegularFile()) {
        metadataOfItem(-1, openItemPath(dirfd, name), path, false, false, kinds, item.metadata);
        item.special = true;
    }
    items.push_back(std::move(item));
}

// A file's metadata and, when small, its whole content: one open per file.
void prepareFile(StreamItem& item, int base, const FilesCancellation& cancellation,
                 const std::vector<FilesVolumeCapabilities>& kinds) {
    try {
        Fd fd(openBeneath(base, item.beneath, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (fd.fd < 0) fail(Error::posix(errno));
        metadataOfItem(fd.fd, {}, item.path, false, false, kinds, item.metadata);
        if (item.status.size <= wholeFileLimit) {
            readWhole(fd.fd, item.content, std::size_t(item.status.size), cancellation);
        } else {
            ::posix_fadvise(fd.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
            item.stream = std::move(fd);
        }
    } catch (FilesFailure& f) {
        item.error = std::move(f.error);
    } catch (...) {
        item.error = errorFromException(std::current_exception());
    }
}

// One digest of a walk and what it takes in.
struct WalkDigest {
    FilesHasher& hasher;
    bool includeTimes;
    FilesVolumeCapabilities keeps;
};

// Streams a large file into the hashers, reading the next chunk while the current one is hashed.
void hashStream(int fd, std::vector<WalkDigest>& digests, const FilesCancellation& cancellation) {
    const auto readInto = [fd](std::vector<char>& buffer) -> ssize_t {
        std::size_t got = 0;
        while (got < buffer.size()) {
            const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return -errno;
            if (n == 0) break;
            got += std::size_t(n);
        }
        return ssize_t(got);
    };
    std::vector<char> current(readChunk), next(readChunk);
    ssize_t n = readInto(current);
    while (n > 0) {
        auto reading = std::async(std::launch::async, [&] { return readInto(next); });
        const bool cancelled = cancellation.isRequested();
        if (!cancelled)
            for (auto& d : digests) d.hasher.update(current.data(), std::size_t(n));
        n = reading.get();
        if (cancelled) fail(FilesBackendError::cancelled());
        std::swap(current, next);
    }
    if (n < 0) fail(Error::posix(int(-n)));
}

// The processors this process may run on (its affinity), at least one.
unsigned usableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return unsigned(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// The walks running now, in this process.
std::atomic<int> g_walksRunning { 0 };

// Helper threads prepare the files of the list ahead of the hasher, in order, within a window. Each side wakes
// the other only when it waits, so a tree of small files costs no wake-up per file.
class FilePreparers {
public:
    FilePreparers(std::vector<StreamItem>& items, int base, const FilesCancellation& cancellation,
                  const std::vector<FilesVolumeCapabilities>& kinds)
        : m_items(items), m_base(base), m_cancellation(cancellation), m_kinds(kinds) {
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].status.isRegularFile()) m_files.push_back(i);
        // Walks that run side by side share the processors: each takes its part for the hasher and its helpers.
        const unsigned share = usableProcessors() / unsigned(std::max(1, g_walksRunning.load()));
        const unsigned threads = m_files.size() < 16 || share < 2 ? 0 : std::min(4u, share / 2);
        for (unsigned t = 0; t < threads; ++t) m_threads.emplace_back([this] { work(); });
    }
    ~FilePreparers() {
        {
            std::lock_guard lock(m_lock);
            m_stopping = true;
        }
        m_room.notify_all();
        for (auto& t : m_threads) t.join();
    }

    // Waits until item i (a file) is prepared, preparing it here when no helper runs.
    StreamItem& file(std::size_t i) {
        if (m_threads.empty()) {
            prepareFile(m_items[i], m_base, m_cancellation, m_kinds);
            return m_items[i];
        }
        std::unique_lock lock(m_lock);
        m_consumed = i;
        if (m_helpersWaiting > 0 && m_next < m_files.size() && m_files[m_next] < m_consumed + helperWindow)
            m_room.notify_all();
        if (!m_items[i].done) {
            // Small files are hashed faster than they are read: waiting for one at a time would cost the hasher
            // a sleep and a wake-up per file, so it waits for a short run of them.
            m_waitingFor = i;
            m_waitingUntil = runEnd(i);
            m_ready.wait(lock, [&] { return runReady(); });
            m_waitingFor = m_waitingUntil = noItem;
        }
        return m_items[i];
    }

private:
    static constexpr std::size_t noItem = std::size_t(-1);
    static constexpr std::size_t runFiles = 16;
    static constexpr std::int64_t runBytes = 256 << 10;

    // The last file of the run that starts at item i: at most runFiles files of runBytes in all, inside the
    // helpers' window so that they reach it.
    std::size_t runEnd(std::size_t i) const {
        auto at = std::size_t(std::lower_bound(m_files.begin(), m_files.end(), i) - m_files.begin());
        std::size_t end = i;
        std::int64_t bytes = 0;
        for (std::size_t n = 0; at < m_files.size() && n < runFiles; ++at, ++n) {
            const std::size_t f = m_files[at];
            bytes += m_items[f].status.size;
            if (f >= i + helperWindow || (n > 0 && bytes > runBytes)) break;
            end = f;
        }
        return end;
    }
    bool runReady() const { return m_items[m_waitingFor].done && m_items[m_waitingUntil].done; }

    void work() {
        for (;;) {
            std::size_t index;
            {
                std::unique_lock lock(m_lock);
                ++m_helpersWaiting;
                m_room.wait(lock, [&] {
                    return m_stopping || m_next >= m_files.size() || m_files[m_next] < m_consumed + helperWindow;
                });
                --m_helpersWaiting;
                if (m_stopping || m_next >= m_files.size()) return;
                index = m_files[m_next++];
            }
            prepareFile(m_items[index], m_base, m_cancellation, m_kinds);
            bool wake = false;
            {
                std::lock_guard lock(m_lock);
                m_items[index].done = true;
                wake = m_waitingFor != noItem && runReady();
            }
            if (wake) m_ready.notify_one();
        }
    }

    std::vector<StreamItem>& m_items;
    int m_base;
    const FilesCancellation& m_cancellation;
    const std::vector<FilesVolumeCapabilities>& m_kinds;
    std::vector<std::size_t> m_files;
    std::vector<std::thread> m_threads;
    std::mutex m_lock;
    std::condition_variable m_room;   // helpers wait for the window to move
    std::condition_variable m_ready;  // the hasher waits for its file
    std::size_t m_next { 0 };
    std::size_t m_consumed { 0 };
    std::size_t m_waitingFor { noItem };
    std::size_t m_waitingUntil { noItem };
    int m_helpersWaiting { 0 };
    bool m_stopping { false };
};

// Walks the tree once, feeding each digest its own stream.
void walk(const fs::path& url, const std::string& relativePath, const FilesCancellation& cancellation,
          std::vector<WalkDigest>& digests, const fs::path& root) {
    ++g_walksRunning;
    struct Finished {
        ~Finished() { --g_walksRunning; }
    } finished;
    std::vector<FilesVolumeCapabilities> kinds;
    for (const auto& d : digests) kinds.push_back(d.keeps);
    const fs::path item = url.filename().empty() ? url.parent_path() : url;
    const fs::path folder = item.parent_path().empty() ? fs::path(".") : item.parent_path();
    const std::string name = item.filename().string();
    Fd base(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (base.fd < 0) fail(Error::posix(errno));
    std::vector<StreamItem> items;
    listTree(base.fd, name.c_str(), url, relativePath, name, cancellation, kinds, items);
    FilePreparers preparers(items, base.fd, cancellation, kinds);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (cancellation.isRequested()) fail(FilesBackendError::cancelled());
        StreamItem& item = items[i].status.isRegularFile() ? preparers.file(i) : items[i];
        const auto& st = item.status;
        const std::string type = std::to_string(st.mode & S_IFMT), permissions = std::to_string(st.mode & 07777);
        const std::string times = std::to_string(st.modifiedSeconds) + ":" + std::to_string(st.modifiedNanoseconds);
        for (std::size_t k = 0; k < digests.size(); ++k) {
            auto& d = digests[k];
            hashString(item.relativePath, d.hasher);
            hashString(type, d.hasher);
            // A volume that keeps no modes leaves them out of a comparison with it.
            if (d.keeps.modes) hashString(permissions, d.hasher);
            if (item.error) fail(*item.error);
            if (k < item.metadata.size()) d.hasher.update(item.metadata[k].data(), item.metadata[k].size());
            if (d.includeTimes) hashString(times, d.hasher);
        }
        if (st.isSymbolicLink()) {
            for (auto& d : digests) hashString(item.linkTarget, d.hasher);
        } else if (st.isRegularFile()) {
            if (item.stream.fd >= 0) {
                hashStream(item.stream.fd, digests, cancellation);
                item.stream = Fd();
            } else {
                for (auto& d : digests) d.hasher.update(item.content.data(), item.content.size());
                Bytes().swap(item.content);
            }
        } else if (item.special) {
            fail(FilesBackendError::message("Unsupported special file in " + lastPathComponent(root) + "."));
        }
    }
}

}

Status hashItemMetadata(const fs::path& path, const fs::path& itemURL, Bytes& buffer) {
    return catching([&] {
        const auto st = must(lstatItem(path));
        std::vector<Bytes> buffers;
        metadataOfItem(-1, path.string(), itemURL, st.isSymbolicLink(), st.isDirectory(), { FilesVolumeCapabilities {} },
                       buffers);
        buffer.insert(buffer.end(), buffers[0].begin(), buffers[0].end());
    });
}

Status walkItemTree(const fs::path& url, const std::string& relativePath, const FilesCancellation& cancellation,
                    FilesHasher& hasher, bool includeTimes, const fs::path& root, const FilesVolumeCapabilities& keeps) {
    std::vector<WalkDigest> digests { WalkDigest { hasher, includeTimes, keeps } };
    return catching([&] { walk(url, relativePath, cancellation, digests, root); });
}

Result<std::string> fingerprintItem(const fs::path& url, const FilesCancellation& cancellation, bool includeTimes,
                                    const FilesVolumeCapabilities& keeps) {
    auto prints = fingerprintItemAs(url, cancellation, { FilesFingerprintKind { includeTimes, keeps } });
    if (!prints) return prints.error();
    return std::move((*prints)[0]);
}

Result<std::vector<std::string>> fingerprintItemAs(const fs::path& url, const FilesCancellation& cancellation,
                                                   const std::vector<FilesFingerprintKind>& kinds) {
    std::vector<std::unique_ptr<FilesHasher>> hashers;
    std::vector<WalkDigest> digests;
    for (const auto& kind : kinds) {
        hashers.push_back(std::make_unique<FilesHasher>());
        digests.push_back(WalkDigest { *hashers.back(), kind.includeTimes, kind.keeps });
    }
    if (auto s = catching([&] { walk(url, "", cancellation, digests, url); }); !s) return s.error();
    std::vector<std::string> prints;
    for (auto& h : hashers) prints.push_back(sha256HexString(h->finish()));
    return prints;
}

}
