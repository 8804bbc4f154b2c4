// Serves a file provider domain as one flat FUSE folder. The host prepares the folders, builds a
// mount with its extension and starts it; libfuse's threads then enter through the operation
// table, and the mount turns requests into extension calls, blocking until an answer or a timeout.
// Reading an item opens the original its alias file leads to, while files copied in and links made
// are staged and offered to the extension as new items. A mount's `lock` guards the state its
// requests share and is let go before any wait on the extension; m_sessionLock keeps kernel
// notices apart from the session's teardown.
#define FUSE_USE_VERSION 312
#include "Platform/Desktop/FuseFileProviderHost.hpp"

#include <fuse3/fuse.h>
#include <fuse3/fuse_lowlevel.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <optional>
#include <system_error>

#include "Foundation/Logger.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/Uuid.hpp"
#include "Platform/LinuxBookmarks.hpp"

extern char** environ;

namespace tarnwick::platform::desktop {

namespace fs = std::filesystem;

namespace {

const Logger fuseHostLog("com.tarnwick.files", "FuseFileProviderHost");

// Longer than a drop's wait for the application.
constexpr double fuseAnswerSeconds = 45;
constexpr const char* fuseAliasContentType = "com.apple.alias-file";

// The answer of one extension call, waited for on a request thread.
template <class Value> struct FuseAnswer {
    // Shared with the callback, which may still be called after the wait has timed out; a late
    // answer then fills a promise nobody reads.
    std::shared_ptr<std::promise<Value>> promise { std::make_shared<std::promise<Value>>() };
    std::function<void(Value)> deliver() {
        auto p = promise;
        // Setting a promise twice throws, so a second answer to the same call is ignored.
        auto once = std::make_shared<std::once_flag>();
        return [p, once](Value v) { std::call_once(*once, [&] { p->set_value(std::move(v)); }); };
    }
    std::optional<Value> wait() {
        // A promise gives out its future once, so wait() can be called once per answer. As this
        // object holds the promise too, a callback dropped without being called isn't noticed
        // early: the wait lasts the full 45 seconds.
        auto future = promise->get_future();
        if (future.wait_for(std::chrono::duration<double>(fuseAnswerSeconds)) != std::future_status::ready) return std::nullopt;
        return future.get();
    }
};

Error fuseTimeout() { return Error::posix(ETIMEDOUT); }

// True for "/a.txt"; false for "/", "/a/b" and an empty path. Callers rely on it before taking
// path + 1 as an item's name.
bool fuseNameInRoot(const char* path) { return path[0] == '/' && path[1] != 0 && std::strchr(path + 1, '/') == nullptr; }

bool runFuseHelperProgram(const std::vector<std::string>& argv) {
    // The pointers lead into argv's strings, which must stay unchanged until the spawn returns;
    // the list ends with a null as exec requires.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // The program is looked up in PATH. The call returns its error number directly, so anything
    // but 0 means no child was started.
    if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}

// One served domain: the FUSE session, its loop thread and what its requests share.
class FuseMount : public FileProviderManager, public std::enable_shared_from_this<FuseMount> {
public:
    FuseMount(fs::path mountPoint, fs::path staging) : mountPoint(std::move(mountPoint)), staging(std::move(staging)) {}
    ~FuseMount() override { stop(); }

    // Off the main thread: the kernel may hold the folder while a request on it waits for the extension.
    Task<Status> signalEnumerator(std::string) override {
        // The queued work holds the mount, so it can't be destroyed before the notice has gone
        // out.
        const auto self = shared_from_this();
        auto signalling = onQueue(*m_signals, [self] {
            self->invalidateListing(true);
            return true;
        });
        co_await signalling;
        co_return Status();
    }
    Task<Result<fs::path>> userVisibleURL(std::string) override { co_return Result<fs::path>(mountPoint); }
    // The same folder in which uploads and link files are staged.
    fs::path temporaryDirectory() override { return staging; }

    Status start();
    void stop();
    // Forgets the listing; `kernel` also drops the kernel's cached entries of the root.
    void invalidateListing(bool kernel = false);

    // Request bodies; each returns 0 or a negative errno.
    int getattr(const char* path, struct stat* st, struct fuse_file_info* fi);
    int readdir(const char* path, void* buffer, fuse_fill_dir_t fill);
    int open(const char* path, struct fuse_file_info* fi);
    int create(const char* path, mode_t mode, struct fuse_file_info* fi);
    int read(char* buffer, size_t size, off_t offset, struct fuse_file_info* fi);
    int write(const char* buffer, size_t size, off_t offset, struct fuse_file_info* fi);
    int flush(const char* path, struct fuse_file_info* fi);
    int release(struct fuse_file_info* fi);
    int symlink(const char* target, const char* path);
    int unlink(const char* path);
    int rename(const char* from, const char* to, unsigned int flags);
    int changeItem(const char* path, std::uint32_t fields, struct fuse_file_info* fi, const std::function<int(int)>& onUpload);
    int setxattr(const char* path, const char* name, const char* value, size_t size, int flags);
    int getxattr(const char* path, const char* name, char* value, size_t size);
    int listxattr(const char* path, char* list, size_t size);
    int removexattr(const char* path, const char* name);
    int makeRefused(const char* path, const char* type);

    // Ids are added and not taken out, so the set also names request threads that have since
    // ended.
    void noteThread() {
        std::lock_guard hold(lock);
        threads.insert(std::this_thread::get_id());
    }

    const fs::path mountPoint;
    const fs::path staging;
    // Set before start() and let go in stop() after the loop thread has been joined. Request
    // threads run only between the two, which is why they read it without the lock.
    std::shared_ptr<FileProviderExtension> extension;
    LinuxBookmarks bookmarks;
    // Guards the thread ids, the listing, the originals, the handles and the links just made.
    mutable std::mutex lock;
    std::set<std::thread::id> threads;

private:
    struct Handle {
        int fd { -1 };
        // Tells who owns `file`: for an upload it is a staged file that is removed with the
        // handle, for a reading handle it is the user's original and must stay.
        bool upload { false };
        // Set by the first flush, so one upload is offered to the extension once.
        bool committed { false };
        std::string name;
        fs::path file;
    };
    // Where an item's alias file led, good as long as the item keeps this version. The target may
    // hold an error, which is then the remembered answer.
    struct Original {
        FileProviderItemVersion version;
        Result<fs::path> target { Error::posix(ENOENT) };
    };

    Result<std::vector<FileProviderItem>> listing();
    std::optional<FileProviderItem> itemNamed(const std::string& name, int* failure);
    Result<fs::path> originalOf(const FileProviderItem& item);
    int commitUpload(Handle& handle);
    int uploadDescriptorNamed(const std::string& name);
    Handle* handleOf(struct fuse_file_info* fi);

    // Set while mounted; the signals' notices and the unmount take m_sessionLock.
    struct fuse* m_fuse { nullptr };
    std::mutex m_sessionLock;
    std::thread m_loop;
    std::optional<std::vector<FileProviderItem>> m_listing;
    std::map<std::string, Original> m_originals;
    std::map<std::uint64_t, Handle> m_handles;
    // Starts at 1, so a file info whose handle was left at 0 finds nothing.
    std::uint64_t m_nextHandle { 1 };
    // A link just made, answered as a link by the lookup that follows its creation.
    std::map<std::string, std::string> m_justLinked;
    std::shared_ptr<SerialQueue> m_signals { std::make_shared<SerialQueue>("Tarnwick.FuseFileProviderHost.signals") };
};

namespace {

// Works only on a thread that is handling a request, since libfuse's context is bound to it. The
// private data is the mount given to fuse_new.
FuseMount* currentMount() {
    auto* mount = static_cast<FuseMount*>(fuse_get_context()->private_data);
    mount->noteThread();
    return mount;
}

void* fuseInit(struct fuse_conn_info*, struct fuse_config* cfg) {
    // Every lookup asks again, so a change of the collection shows at once.
    cfg->entry_timeout = 0;
    cfg->attr_timeout = 0;
    cfg->negative_timeout = 0;
    cfg->kernel_cache = 0;
    // Reads and writes skip the page cache and come straight here, so a reader gets the original's
    // current bytes even when the size it was told is out of date.
    cfg->direct_io = 1;
    // libfuse makes this return value the private data of later requests; another value here would
    // break currentMount().
    return fuse_get_context()->private_data;
}

const struct fuse_operations& fuseOperations() {
    static const struct fuse_operations ops = [] {
        struct fuse_operations o {};
        o.init = fuseInit;
        o.getattr = [](const char* p, struct stat* st, struct fuse_file_info* fi) { return currentMount()->getattr(p, st, fi); };
        o.readdir = [](const char* p, void* buf, fuse_fill_dir_t fill, off_t, struct fuse_file_info*, enum fuse_readdir_flags) {
            return currentMount()->readdir(p, buf, fill);
        };
        o.open = [](const char* p, struct fuse_file_info* fi) { return currentMount()->open(p, fi); };
        o.create = [](const char* p, mode_t m, struct fuse_file_info* fi) { return currentMount()->create(p, m, fi); };
        o.read = [](const char*, char* b, size_t s, off_t off, struct fuse_file_info* fi) { return currentMount()->read(b, s, off, fi); };
        o.write = [](const char*, const char* b, size_t s, off_t off, struct fuse_file_info* fi) {
            return currentMount()->write(b, s, off, fi);
        };
        o.flush = [](const char* p, struct fuse_file_info* fi) { return currentMount()->flush(p, fi); };
        o.release = [](const char*, struct fuse_file_info* fi) { return currentMount()->release(fi); };
        o.symlink = [](const char* target, const char* p) { return currentMount()->symlink(target, p); };
        // Items show as regular files, and EINVAL is what readlink gives for something that isn't
        // a link.
        o.readlink = [](const char*, char*, size_t) { return -EINVAL; };
        o.unlink = [](const char* p) { return currentMount()->unlink(p); };
        o.rmdir = [](const char* p) { return currentMount()->unlink(p); };
        o.rename = [](const char* a, const char* b, unsigned int flags) { return currentMount()->rename(a, b, flags); };
        o.mkdir = [](const char* p, mode_t) { return currentMount()->makeRefused(p, "public.folder"); };
        o.mknod = [](const char* p, mode_t, dev_t) { return currentMount()->makeRefused(p, "public.data"); };
        o.link = [](const char*, const char* p) { return currentMount()->makeRefused(p, "public.data"); };
        // On an upload in progress this resizes the staged file; on a listed item the extension is
        // asked.
        o.truncate = [](const char* p, off_t size, struct fuse_file_info* fi) {
            return currentMount()->changeItem(p, fileProviderField::contents, fi,
                                              [size](int fd) { return ::ftruncate(fd, size) == 0 ? 0 : -errno; });
        };
        o.chmod = [](const char* p, mode_t, struct fuse_file_info* fi) {
            // No field is named: an upload accepts the change and keeps its mode, and for a listed
            // item the extension decides. Changing the owner works the same way.
            return currentMount()->changeItem(p, 0, fi, [](int) { return 0; });
        };
        o.chown = [](const char* p, uid_t, gid_t, struct fuse_file_info* fi) {
            return currentMount()->changeItem(p, 0, fi, [](int) { return 0; });
        };
        o.utimens = [](const char* p, const struct timespec tv[2], struct fuse_file_info* fi) {
            // Only the pointer to the times is captured, which holds because changeItem calls the
            // function before it returns, if at all.
            return currentMount()->changeItem(p, fileProviderField::contentModificationDate, fi,
                                              [tv](int fd) { return ::futimens(fd, tv) == 0 ? 0 : -errno; });
        };
        o.setxattr = [](const char* p, const char* n, const char* v, size_t s, int f) { return currentMount()->setxattr(p, n, v, s, f); };
        o.getxattr = [](const char* p, const char* n, char* v, size_t s) { return currentMount()->getxattr(p, n, v, s); };
        o.listxattr = [](const char* p, char* l, size_t s) { return currentMount()->listxattr(p, l, s); };
        o.removexattr = [](const char* p, const char* n) { return currentMount()->removexattr(p, n); };
        return o;
    }();
    return ops;
}

}

Status FuseMount::start() {
    // With default_permissions the kernel itself checks access against the modes getattr reports:
    // 0700 for the folder and 0400 for an item.
    const char* argv[] = { "tarnwick-files", "-o", "fsname=tarnwick,subtype=tarnwick,default_permissions" };
    struct fuse_args args = FUSE_ARGS_INIT(3, const_cast<char**>(argv));
    m_fuse = fuse_new(&args, &fuseOperations(), sizeof(struct fuse_operations), this);
    fuse_opt_free_args(&args);
    if (!m_fuse) return Error::posix(EIO, "fuse_new");
    if (fuse_mount(m_fuse, mountPoint.c_str()) != 0) {
        // Back to null, so that stop() treats this mount as one that never started.
        fuse_destroy(m_fuse);
        m_fuse = nullptr;
        return Error::posix(EPERM, mountPoint.string());
    }
    // The thread gets the session pointer by value and doesn't read m_fuse, which stop() clears.
    // It must be joined before the session is destroyed.
    struct fuse* f = m_fuse;
    m_loop = std::thread([f] {
        struct fuse_loop_config* config = fuse_loop_cfg_create();
        // Each waiting request occupies a thread, so this is also the limit on requests that wait
        // for the extension at the same time.
        fuse_loop_cfg_set_max_threads(config, 8);
        fuse_loop_mt(f, config);
        fuse_loop_cfg_destroy(config);
    });
    return {};
}

// The order matters: mark the session as ending, release waiting requests, unmount to wake the
// loop, join it, and only then destroy the session its threads were using. A second call finds
// m_fuse null and does nothing.
void FuseMount::stop() {
    if (!m_fuse) return;
    fuse_exit(m_fuse);
    // A request waiting for a drop's answer ends now rather than at the drop's deadline.
    if (extension) extension->invalidate();
    // Unmounting ends the loop's wait for the next request.
    fuse_unmount(m_fuse);
    if (m_loop.joinable()) m_loop.join();
    {
        // A notice from invalidateListing either finishes before the session goes or finds null
        // afterwards.
        std::lock_guard session(m_sessionLock);
        fuse_destroy(m_fuse);
        m_fuse = nullptr;
    }
    // The extension holds this mount as its manager: letting it go ends that cycle.
    extension.reset();
    std::lock_guard hold(lock);
    // Handles the kernel hadn't released by now. Their descriptors are closed, but only uploads
    // lose their file; a reading handle's path is the user's original.
    for (auto& [id, h] : m_handles) {
        if (h.fd >= 0) ::close(h.fd);
        if (h.upload) {
            std::error_code ignored;
            fs::remove(h.file, ignored);
        }
    }
    m_handles.clear();
}

void FuseMount::invalidateListing(bool kernel) {
    {
        std::lock_guard hold(lock);
        m_listing.reset();
    }
    // Request bodies stop here: commitUpload and unlink run while the kernel waits for their
    // reply, and a notice to it from there could deadlock. Only signalEnumerator, on its own
    // queue, asks for the kernel part.
    if (!kernel) return;
    std::lock_guard session(m_sessionLock);
    // Offset 0 with length 0 covers the whole range of the root's cached data.
    if (m_fuse) fuse_lowlevel_notify_inval_inode(fuse_get_session(m_fuse), FUSE_ROOT_ID, 0, 0);
}

// Returns a copy, so callers can go through it without the lock. The first call after an
// invalidation asks the extension; later ones use the kept list.
Result<std::vector<FileProviderItem>> FuseMount::listing() {
    {
        std::lock_guard hold(lock);
        if (m_listing) return *m_listing;
    }
    auto made = extension->enumerator(fileProviderRootContainer);
    if (!made) return made.error();
    const auto enumerator = *made;
    std::vector<FileProviderItem> items;
    // Pages are fetched one after another until one names no next page. The list is kept only once
    // it is complete, so a failure halfway leaves nothing partial behind.
    Bytes page = fileProviderInitialPageSortedByName();
    for (;;) {
        FuseAnswer<Result<FileProviderPage>> answer;
        enumerator->enumerateItems(page, answer.deliver());
        auto listed = answer.wait();
        // The outer value is missing on a timeout, the inner one when the extension answered with
        // an error. The enumerator is invalidated in both cases.
        if (!listed || !*listed) {
            enumerator->invalidate();
            return listed ? listed->error() : fuseTimeout();
        }
        items.insert(items.end(), (*listed)->items.begin(), (*listed)->items.end());
        if (!(*listed)->nextPage) break;
        page = *(*listed)->nextPage;
    }
    enumerator->invalidate();
    std::lock_guard hold(lock);
    m_listing = items;
    return items;
}

// `failure` receives a negative errno, and is written only when nothing is returned. If two items
// share a name, the first in the listing is taken.
std::optional<FileProviderItem> FuseMount::itemNamed(const std::string& name, int* failure) {
    const auto items = listing();
    if (!items) {
        *failure = -FuseFileProviderHost::errnoFor(items.error());
        return std::nullopt;
    }
    for (const auto& item : *items)
        if (item.filename == name) return item;
    *failure = -ENOENT;
    return std::nullopt;
}

// Finds the file an item stands for. The extension hands over an alias file, which is resolved and
// remembered under the item's identifier; a kept target is reused while the version is equal, and
// a new version fetches again and replaces it.
Result<fs::path> FuseMount::originalOf(const FileProviderItem& item) {
    {
        std::lock_guard hold(lock);
        const auto it = m_originals.find(item.identifier);
        if (it != m_originals.end() && it->second.version == item.version) return it->second.target;
    }
    FuseAnswer<Result<FileProviderFetched>> answer;
    extension->fetchContents(item.identifier, item.version, answer.deliver());
    const auto fetched = answer.wait();
    if (!fetched) return fuseTimeout();
    if (!*fetched) return fetched->error();
    // The fetched alias file is ours now: read where it leads, then remove it.
    auto target = bookmarks.resolveAliasFile((*fetched)->file);
    std::error_code ignored;
    fs::remove((*fetched)->file, ignored);
    std::lock_guard hold(lock);
    // A failed resolution is kept like a good one, until the version changes. Timeouts and fetch
    // errors return earlier and are not kept, so the next call asks again.
    m_originals[item.identifier] = Original { item.version, target };
    return target;
}

// Call with `lock` held, and use the pointer only while holding it, since release() erases the
// entry. Requests made by path alone come with a null file info.
FuseMount::Handle* FuseMount::handleOf(struct fuse_file_info* fi) {
    if (!fi) return nullptr;
    const auto it = m_handles.find(fi->fh);
    return it == m_handles.end() ? nullptr : &it->second;
}

// Lets a request made by path reach a file that is still being copied in and isn't listed yet.
// Call with `lock` held. If two uploads share a name, the one with the lower handle number is
// found.
int FuseMount::uploadDescriptorNamed(const std::string& name) {
    for (const auto& [id, h] : m_handles)
        if (h.upload && h.name == name) return h.fd;
    return -1;
}

// The order of the checks decides what a name means: an upload in progress comes first, then a
// link just made, then the extension's listing.
int FuseMount::getattr(const char* path, struct stat* st, struct fuse_file_info* fi) {
    std::memset(st, 0, sizeof *st);
    st->st_uid = ::getuid();
    st->st_gid = ::getgid();
    if (std::strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0700;
        st->st_nlink = 2;
        return 0;
    }
    if (!fuseNameInRoot(path)) return -ENOENT;
    const std::string name = path + 1;
    {
        std::lock_guard hold(lock);
        const Handle* h = handleOf(fi);
        // The request's own upload counts before one found by name; a reading handle falls through
        // to the search by name.
        const int upload = h && h->upload ? h->fd : uploadDescriptorNamed(name);
        if (upload >= 0) {
            if (::fstat(upload, st) != 0) return -errno;
            return 0;
        }
        if (const auto linked = m_justLinked.find(name); linked != m_justLinked.end()) {
            // The kernel checks that what it looks up after symlink() is a link and fails the call
            // otherwise.
            st->st_mode = S_IFLNK | 0777;
            st->st_nlink = 1;
            st->st_size = off_t(linked->second.size());
            // Answered as a link once; from the next lookup on, the name shows as the regular file
            // that the listing gives.
            m_justLinked.erase(linked);
            return 0;
        }
    }
    int failure = 0;
    const auto item = itemNamed(name, &failure);
    if (!item) return failure;
    st->st_mode = S_IFREG | 0400;
    st->st_nlink = 1;
    // If the original can't be resolved or isn't a regular file, the item still shows, with size 0
    // and zero times, so a broken reference can be seen and removed.
    if (const auto original = originalOf(*item)) {
        struct stat target {};
        if (::stat(original->c_str(), &target) == 0 && S_ISREG(target.st_mode)) {
            st->st_size = target.st_size;
            st->st_mtim = target.st_mtim;
            st->st_atim = target.st_atim;
            st->st_ctim = target.st_ctim;
        }
    }
    return 0;
}

int FuseMount::readdir(const char* path, void* buffer, fuse_fill_dir_t fill) {
    if (std::strcmp(path, "/") != 0) return -ENOTDIR;
    const auto items = listing();
    if (!items) return -FuseFileProviderHost::errnoFor(items.error());
    // Offset 0 tells libfuse that the whole folder is given in one pass. No attributes are passed
    // along, so they are asked for through getattr.
    fill(buffer, ".", nullptr, 0, fuse_fill_dir_flags(0));
    fill(buffer, "..", nullptr, 0, fuse_fill_dir_flags(0));
    for (const auto& item : *items) fill(buffer, item.filename.c_str(), nullptr, 0, fuse_fill_dir_flags(0));
    return 0;
}

int FuseMount::open(const char* path, struct fuse_file_info* fi) {
    if (!fuseNameInRoot(path)) return -ENOENT;
    int failure = 0;
    const auto item = itemNamed(path + 1, &failure);
    if (!item) return failure;
    // The mask separates the access mode from the other flags: O_RDWR | O_CLOEXEC counts as
    // writing, O_RDONLY | O_CLOEXEC as reading. O_TRUNC changes the contents even with O_RDONLY.
    if ((fi->flags & O_ACCMODE) != O_RDONLY || (fi->flags & O_TRUNC)) {
        // A change of the contents: the extension's to answer.
        FuseAnswer<Result<FileProviderModified>> answer;
        extension->modifyItem({ item->identifier, item->parentIdentifier, item->filename, item->contentType }, item->version,
                              fileProviderField::contents, std::nullopt, answer.deliver());
        const auto modified = answer.wait();
        if (!modified) return -ETIMEDOUT;
        if (!*modified) return -FuseFileProviderHost::errnoFor(modified->error());
        // A listed item is never opened for writing, even when the extension accepts the change.
        // Its answer only decides which error the caller sees.
        return -EACCES;
    }
    const auto original = originalOf(*item);
    if (!original) return -FuseFileProviderHost::errnoFor(original.error());
    // Reads go through this descriptor, so they carry on if the original is renamed or the item is
    // removed in the meantime.
    const int fd = ::open(original->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -errno;
    std::lock_guard hold(lock);
    fi->fh = m_nextHandle++;
    m_handles[fi->fh] = Handle { fd, false, false, item->filename, *original };
    return 0;
}

// Starts an upload: the bytes go to a staged file, and the name asked for lives only in the handle
// until the flush offers it to the extension. The requested mode is ignored in favour of 0600.
int FuseMount::create(const char* path, mode_t, struct fuse_file_info* fi) {
    if (!fuseNameInRoot(path)) return -EACCES;
    const fs::path file = staging / ("Tarnwick-drop-" + Uuid::random().uuidString());
    // O_EXCL and O_NOFOLLOW make sure the staged file is a new one and not an existing file or a
    // link.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -errno;
    std::lock_guard hold(lock);
    fi->fh = m_nextHandle++;
    m_handles[fi->fh] = Handle { fd, true, false, path + 1, file };
    return 0;
}

// Only the lookup holds the lock; the read itself runs outside it, so a slow disk doesn't hold up
// other requests. The descriptor stays open meanwhile, as the kernel sends the release after the
// last use of the handle.
int FuseMount::read(char* buffer, size_t size, off_t offset, struct fuse_file_info* fi) {
    int fd;
    {
        std::lock_guard hold(lock);
        const Handle* h = handleOf(fi);
        if (!h) return -EBADF;
        fd = h->fd;
    }
    // The offset is passed with the call because several threads may use one descriptor at once.
    // At the end of the file the count is short or 0.
    const ssize_t n = ::pread(fd, buffer, size, offset);
    return n < 0 ? -errno : int(n);
}

int FuseMount::write(const char* buffer, size_t size, off_t offset, struct fuse_file_info* fi) {
    int fd;
    {
        std::lock_guard hold(lock);
        const Handle* h = handleOf(fi);
        // A handle opened for reading belongs to an original, and nothing is written to it from
        // here.
        if (!h || !h->upload) return -EBADF;
        fd = h->fd;
    }
    const ssize_t n = ::pwrite(fd, buffer, size, offset);
    return n < 0 ? -errno : int(n);
}

// Offers a staged file to the extension as a new item and waits for the verdict. Only the name and
// the file of the handle are read, so symlink() can pass one without a descriptor. Call without
// `lock`, which invalidateListing takes. Removing the staged file is left to the caller.
int FuseMount::commitUpload(Handle& handle) {
    // What was copied in is the drop: an alias file of ours pins its original; anything else is the
    // extension's to refuse.
    const bool isAlias = bookmarks.aliasFileBookmark(handle.file).ok();
    FuseAnswer<Result<FileProviderCreated>> answer;
    extension->createItem({ Uuid::random().uuidString(), fileProviderRootContainer, handle.name,
                            std::string(isAlias ? fuseAliasContentType : "public.data") },
                          fileProviderField::contents, handle.file, 0, answer.deliver());
    const auto created = answer.wait();
    if (!created) return -ETIMEDOUT;
    if (!*created) {
        fuseHostLog.notice("A drop on the file manager location was refused: {}", (*created).error().localizedDescription());
        return -FuseFileProviderHost::errnoFor(created->error());
    }
    // The next lookup must list the new item. The kernel is left out, since this runs inside a
    // request.
    invalidateListing();
    return 0;
}

// Commits here rather than in release() because the result of a flush reaches the writer's
// close(), while that of a release is ignored.
int FuseMount::flush(const char*, struct fuse_file_info* fi) {
    Handle copy;
    {
        std::lock_guard hold(lock);
        Handle* h = handleOf(fi);
        if (!h || !h->upload || h->committed) return 0;
        // Each close of a duplicated descriptor sends a flush. Marking the handle under the lock,
        // before the call, lets one of them commit; the others return 0 without learning its
        // result.
        h->committed = true;
        // The commit waits for the extension without the lock, so it works on a copy instead of a
        // pointer into the map.
        copy = *h;
    }
    return commitUpload(copy);
}

int FuseMount::release(struct fuse_file_info* fi) {
    std::lock_guard hold(lock);
    Handle* h = handleOf(fi);
    if (!h) return 0;
    if (h->fd >= 0) ::close(h->fd);
    // The staged file goes whether it was accepted, refused or never flushed.
    if (h->upload) {
        std::error_code ignored;
        fs::remove(h->file, ignored);
    }
    m_handles.erase(fi->fh);
    return 0;
}

// Takes absolute targets only. The link itself isn't stored: an alias file of the target is staged
// and committed like a copied file.
int FuseMount::symlink(const char* target, const char* path) {
    if (!fuseNameInRoot(path)) return -EACCES;
    if (target[0] != '/') return -EINVAL;
    // A link made in the root pins the item it points at, through an alias file of it.
    const auto bookmark = bookmarks.create(target, Bookmarks::Creation::suitableForBookmarkFile);
    if (!bookmark) return -FuseFileProviderHost::errnoFor(bookmark.error());
    // Never enters m_handles, so release() won't clean up after it; the staged file is removed
    // below, after a refusal as well.
    Handle handle;
    handle.name = path + 1;
    handle.file = staging / ("Tarnwick-link-" + Uuid::random().uuidString());
    if (const Status written = bookmarks.writeAliasFile(handle.file, *bookmark); !written)
        return -FuseFileProviderHost::errnoFor(written.error());
    const int result = commitUpload(handle);
    std::error_code ignored;
    fs::remove(handle.file, ignored);
    // Must be in place before this returns, since the lookup of the new link follows at once. A
    // refused link leaves no entry, which would otherwise show a file that isn't there.
    if (result == 0) {
        std::lock_guard hold(lock);
        m_justLinked[handle.name] = target;
    }
    return result;
}

// Deletes the item through the extension and leaves the original alone on this side. rmdir arrives
// here too.
int FuseMount::unlink(const char* path) {
    if (!fuseNameInRoot(path)) return -ENOENT;
    int failure = 0;
    const auto item = itemNamed(path + 1, &failure);
    if (!item) return failure;
    FuseAnswer<Status> answer;
    extension->deleteItem(item->identifier, answer.deliver());
    const auto deleted = answer.wait();
    if (!deleted) return -ETIMEDOUT;
    if (!*deleted) return -FuseFileProviderHost::errnoFor(deleted->error());
    invalidateListing();
    return 0;
}

// The extension is asked about the new name and parent, and its error is passed on. Even if it
// agrees, only a rename that changes nothing returns 0: "/a" to "/a" without flags succeeds, while
// "/a" to "/b" ends in EACCES.
int FuseMount::rename(const char* from, const char* to, unsigned int flags) {
    if (!fuseNameInRoot(from)) return -ENOENT;
    int failure = 0;
    const auto item = itemNamed(from + 1, &failure);
    if (!item) return failure;
    // For a target such as "/x/b.txt" the name sent is "b.txt" and the parent is given as
    // "elsewhere".
    const bool inRoot = fuseNameInRoot(to);
    const std::string name = fs::path(to).filename().string();
    FuseAnswer<Result<FileProviderModified>> answer;
    extension->modifyItem({ item->identifier, inRoot ? std::string(fileProviderRootContainer) : std::string("elsewhere"), name,
                            item->contentType },
                          item->version, fileProviderField::filename | fileProviderField::parentIdentifier, std::nullopt,
                          answer.deliver());
    const auto modified = answer.wait();
    if (!modified) return -ETIMEDOUT;
    if (!*modified) return -FuseFileProviderHost::errnoFor(modified->error());
    // Kept as it was: nothing moved.
    return (flags == 0 && name == item->filename && inRoot) ? 0 : -EACCES;
}

// Shared by the requests that alter a file. An upload in progress is changed directly through
// onUpload, while for a listed item the extension is asked about `fields`. Unlike open() for
// writing, its consent returns 0 here, though nothing is changed on this side.
int FuseMount::changeItem(const char* path, std::uint32_t fields, struct fuse_file_info* fi,
                          const std::function<int(int)>& onUpload) {
    // The path may be null for a request that comes with a handle, so it is tested before use.
    if (std::strcmp(path ? path : "", "/") == 0) return -EACCES;
    {
        std::lock_guard hold(lock);
        const Handle* h = handleOf(fi);
        const int upload = h && h->upload ? h->fd : (path && fuseNameInRoot(path) ? uploadDescriptorNamed(path + 1) : -1);
        // Runs with `lock` held: the descriptor can't be closed meanwhile, but onUpload must not
        // take the lock itself.
        if (upload >= 0) return onUpload(upload);
    }
    if (!path || !fuseNameInRoot(path)) return -ENOENT;
    int failure = 0;
    const auto item = itemNamed(path + 1, &failure);
    if (!item) return failure;
    FuseAnswer<Result<FileProviderModified>> answer;
    extension->modifyItem({ item->identifier, item->parentIdentifier, item->filename, item->contentType }, item->version, fields,
                          std::nullopt, answer.deliver());
    const auto modified = answer.wait();
    if (!modified) return -ETIMEDOUT;
    return *modified ? 0 : -FuseFileProviderHost::errnoFor(modified->error());
}

int FuseMount::setxattr(const char* path, const char* name, const char* value, size_t size, int flags) {
    // Other namespaces, such as "security." or "system.", are refused before an upload or the
    // extension is involved.
    if (std::strncmp(name, "user.", 5) != 0) return -ENOTSUP;
    return changeItem(path, fileProviderField::extendedAttributes, nullptr, [&](int fd) {
        return ::fsetxattr(fd, name, value, size, flags) == 0 ? 0 : -errno;
    });
}

int FuseMount::getxattr(const char* path, const char* name, char* value, size_t size) {
    if (fuseNameInRoot(path)) {
        std::lock_guard hold(lock);
        if (const int upload = uploadDescriptorNamed(path + 1); upload >= 0) {
            // A size of 0 asks for the length needed; fgetxattr follows the same convention, so
            // its result can be passed on unchanged.
            const ssize_t n = ::fgetxattr(upload, name, value, size);
            return n < 0 ? -errno : int(n);
        }
    }
    // The references keep no attributes of their own.
    return -ENODATA;
}

int FuseMount::listxattr(const char* path, char* list, size_t size) {
    if (fuseNameInRoot(path)) {
        std::lock_guard hold(lock);
        if (const int upload = uploadDescriptorNamed(path + 1); upload >= 0) {
            const ssize_t n = ::flistxattr(upload, list, size);
            return n < 0 ? -errno : int(n);
        }
    }
    // An empty list, in keeping with getxattr, which finds no attribute on a listed item.
    return 0;
}

int FuseMount::removexattr(const char* path, const char* name) {
    return changeItem(path, fileProviderField::extendedAttributes, nullptr,
                      [&](int fd) { return ::fremovexattr(fd, name) == 0 ? 0 : -errno; });
}

// For kinds of entries that can't be made here: folders, device nodes and hard links. The
// extension is asked without contents so that its own error reaches the caller; should it accept,
// the answer is still EACCES.
int FuseMount::makeRefused(const char* path, const char* type) {
    if (!fuseNameInRoot(path)) return -EACCES;
    FuseAnswer<Result<FileProviderCreated>> answer;
    extension->createItem({ Uuid::random().uuidString(), fileProviderRootContainer, path + 1, std::string(type) },
                          fileProviderField::contents, std::nullopt, 0, answer.deliver());
    const auto created = answer.wait();
    if (!created) return -ETIMEDOUT;
    if (!*created) return -FuseFileProviderHost::errnoFor(created->error());
    return -EACCES;
}

// ---- The host

FuseFileProviderHost::FuseFileProviderHost(Environment environment)
    : m_env(std::move(environment)),
      m_runtimeFolder(m_env.runtimeFolder.empty() ? defaultRuntimeFolder() : m_env.runtimeFolder) {}

// Each mount and its extension hold each other, so dropping the map alone would leave them
// running.
FuseFileProviderHost::~FuseFileProviderHost() { shutdown(); }

fs::path FuseFileProviderHost::defaultRuntimeFolder() {
    // Only an absolute path is taken: "/run/user/1000" gives "/run/user/1000/Tarnwick", while an
    // unset, empty or relative value falls back to Paths::runtime().
    if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r == '/') return fs::path(r) / "Tarnwick";
    return Paths::runtime() / "Tarnwick";
}

bool FuseFileProviderHost::fuseIsAvailable() {
    // Mounting as an ordinary user needs both access to the device and the fusermount3 helper,
    // which libfuse runs.
    if (::access("/dev/fuse", R_OK | W_OK) != 0) return false;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        // With ":/bin" the first entry is empty and skipped, then start is 1 and end 5, so
        // "/bin/fusermount3" is tried. start becomes 6, past the length of 5, and the loop ends.
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const fs::path candidate = fs::path(dirs.substr(start, end - start)) / "fusermount3";
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Gives a positive errno, which request bodies negate. The result must never be 0, as that would
// read as success; hence the tests for codes above 0 and EIO for the rest.
int FuseFileProviderHost::errnoFor(const Error& error) {
    if (error.domain == fileProviderErrorDomain) {
        switch (error.code) {
        case fileProviderError::noSuchItem: return ENOENT;
        case fileProviderError::deletionRejected: return EPERM;
        case fileProviderError::pageExpired:
        case fileProviderError::versionNoLongerAvailable: return ESTALE;
        default:
            // A provider error without an errno of its own may wrap a system error, which tells
            // the caller more than EIO.
            if (error.underlying && error.underlying->domain == "NSPOSIXErrorDomain" && error.underlying->code > 0)
                return int(error.underlying->code);
            return EIO;
        }
    }
    if (error.domain == "NSCocoaErrorDomain") {
        if (error.code == cocoaFileWriteNoPermission) return EACCES;
        if (error.code == cocoaUserCancelled) return ECANCELED;
        return EIO;
    }
    if (error.domain == "NSPOSIXErrorDomain" && error.code > 0) return int(error.code);
    return EIO;
}

std::set<std::thread::id> FuseFileProviderHost::requestThreads() const {
    // The host's lock is taken before a mount's. Code that holds a mount's lock must not take
    // m_lock, or the two could wait for each other.
    std::set<std::thread::id> all;
    std::lock_guard hold(m_lock);
    for (const auto& [id, mount] : m_mounts) {
        std::lock_guard inner(mount->lock);
        all.insert(mount->threads.begin(), mount->threads.end());
    }
    return all;
}

Status FuseFileProviderHost::mountDomain(const FileProviderDomain& domain) {
    if (!fuseIsAvailable()) return Error("NSPOSIXErrorDomain", ENODEV, unavailableMessage);
    {
        std::lock_guard hold(m_lock);
        // Adding the mounted domain again succeeds without doing anything. A different one is
        // refused, since the single mount point can serve one domain at a time.
        if (m_mounts.count(domain.identifier)) return {};
        if (!m_mounts.empty()) return Error("NSPOSIXErrorDomain", EBUSY, busyMessage);
    }
    if (const Status made = Paths::ensurePrivateDirectory(m_runtimeFolder); !made) return made;
    if (const Status made = Paths::ensurePrivateDirectory(stagingFolder()); !made) return made;
    const fs::path point = mountPoint();
    // A mount left by a crash answers nothing: take it away first.
    struct stat st {};
    // ENOTCONN is what stat gives for a FUSE folder whose serving process is gone. A folder that
    // doesn't exist yet gives ENOENT and needs no unmounting.
    if (::stat(point.c_str(), &st) != 0 && errno == ENOTCONN) {
        // Detaching directly takes privileges an ordinary user lacks; the helper can do it for the
        // user's own mounts. Both detach lazily, so files still open don't block them.
        if (::umount2(point.c_str(), MNT_DETACH) != 0) runFuseHelperProgram({ "fusermount3", "-u", "-z", point.string() });
    }
    // Comes after the unmounting, because a dead mount would make the folder unusable.
    if (const Status made = Paths::ensurePrivateDirectory(point); !made) return made;
    auto mount = std::make_shared<FuseMount>(point, stagingFolder());
    // The extension gets the mount as its manager and must be in place before start(), since
    // requests can arrive at once.
    mount->extension = m_env.extension ? m_env.extension(domain, mount) : nullptr;
    if (!mount->extension) return Error("NSPOSIXErrorDomain", ENODEV, unavailableMessage);
    if (const Status started = mount->start(); !started) {
        // stop() would return early for a mount without a session, so the cycle between mount and
        // extension is ended here.
        mount->extension->invalidate();
        mount->extension.reset();
        return started;
    }
    std::lock_guard hold(m_lock);
    // Recorded only after a successful start, so domains() and managerForDomain() don't show a
    // mount that failed.
    m_mounts[domain.identifier] = mount;
    m_registered.push_back(domain);
    fuseHostLog.info("The file manager location is mounted at {}", publicValue(point.string()));
    return {};
}

Status FuseFileProviderHost::unmountDomain(const FileProviderDomain& domain) {
    std::shared_ptr<FuseMount> mount;
    {
        std::lock_guard hold(m_lock);
        const auto it = m_mounts.find(domain.identifier);
        if (it != m_mounts.end()) {
            mount = it->second;
            m_mounts.erase(it);
        }
        std::erase_if(m_registered, [&](const FileProviderDomain& d) { return d.identifier == domain.identifier; });
    }
    // Stopped outside the lock, because it joins threads that may be in the middle of a request.
    // An unknown domain counts as already unmounted.
    if (mount) mount->stop();
    return {};
}

void FuseFileProviderHost::shutdown() {
    std::map<std::string, std::shared_ptr<FuseMount>> mounts;
    {
        std::lock_guard hold(m_lock);
        // Emptying the map under the lock means a second shutdown, such as the destructor's after
        // an explicit one, has nothing left to stop.
        mounts.swap(m_mounts);
        m_registered.clear();
    }
    for (auto& [id, mount] : mounts) mount->stop();
}

Task<Result<std::vector<FileProviderDomain>>> FuseFileProviderHost::domains() {
    std::vector<FileProviderDomain> listed;
    {
        std::lock_guard hold(m_lock);
        listed = m_registered;
    }
    co_return Result<std::vector<FileProviderDomain>>(std::move(listed));
}

Task<Status> FuseFileProviderHost::addDomain(FileProviderDomain domain) {
    // The queued work and the suspended task both need the host alive, so it must be owned by a
    // shared_ptr. Mounting runs on the queue because it may wait for helper programs.
    const auto self = shared_from_this();
    auto mounting = onQueue(*m_queue, [self, domain] { return self->mountDomain(domain); });
    const Status mounted = co_await mounting;
    co_return mounted;
}

Task<Status> FuseFileProviderHost::removeDomain(FileProviderDomain domain) {
    const auto self = shared_from_this();
    // Queued as well, since stopping a mount waits for its threads to end.
    auto unmounting = onQueue(*m_queue, [self, domain] { return self->unmountDomain(domain); });
    const Status unmounted = co_await unmounting;
    co_return unmounted;
}

std::shared_ptr<FileProviderManager> FuseFileProviderHost::managerForDomain(const FileProviderDomain& domain) {
    std::lock_guard hold(m_lock);
    const auto it = m_mounts.find(domain.identifier);
    if (it == m_mounts.end()) return nullptr;
    // The caller shares ownership, so the manager may outlive its unmounting; signals then only
    // clear the listing, as the session is null.
    return it->second;
}

}
