/*
 * Exchanges requests and replies between two processes as small JSON files in a private directory,
 * one pair of names per key. The submitting side uses submit, readReply and discardExchange; the
 * host takes a lease, lists with pendingRequests, claims with markCommitting and answers with
 * writeReply. Each of these runs under withInboxLock, so a sequence of reads and writes is not
 * interleaved with the other side's. A request can expire or be discarded until it is marked as
 * committing; after that only a reply removes it.
 */
#include "Tarnwick/Files/FilesFinderImportInbox.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <nlohmann/json.hpp>

#include "Foundation/Crypto.hpp"
#include "Foundation/FileSystem.hpp"
#include "Foundation/Logger.hpp"
#include "Foundation/Paths.hpp"
#include "Tarnwick/Files/FilesJson.hpp"
#include "Tarnwick/Files/FilesOperationRecords.hpp"

namespace tarnwick {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace filesjson;

namespace {

const Logger inboxLog("com.tarnwick.files", "FinderImportInbox");

// Creates the file on first use, readable and writable by its owner alone. A link in its place is
// refused, and the descriptor is not passed on to a program started by exec, which would otherwise
// keep the lock held.
int openInboxLockFile(const fs::path& path) {
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// A signal can interrupt a waiting flock, which is no failure, so the call is repeated. With
// LOCK_NB a held lock comes back at once as EWOULDBLOCK.
int flockRetrying(int fd, int operation) {
    int locked;
    do {
        locked = ::flock(fd, operation);
    } while (locked != 0 && errno == EINTR);
    return locked;
}

// The reading rule on one descriptor: no link followed, a regular file of at most the limit, read from the
// descriptor that was checked. Nothing there gives none.
Result<std::optional<Bytes>> readRecordBytes(const fs::path& url) {
    // O_NONBLOCK so that a FIFO planted under a record's name cannot hold the open.
    const int fd = ::open(url.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // Saved at once, since later calls may overwrite errno.
        const int err = errno;
        if (err == ENOENT) return std::optional<Bytes>();
        // ELOOP is what O_NOFOLLOW gives for a symbolic link, so a link counts as an unsupported
        // record and not as a system error.
        if (err == ELOOP || err == ENXIO) return FilesBackendError::message(FilesFinderImportInbox::unsupportedRecordMessage);
        return Error::posix(err);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return Error::posix(err);
    }
    if (!S_ISREG(st.st_mode) || std::uint64_t(st.st_size) > FilesFinderImportInbox::recordByteLimit) {
        ::close(fd);
        return FilesBackendError::message(FilesFinderImportInbox::unsupportedRecordMessage);
    }
    // One byte more than the limit is asked for, so that a file that has grown shows up as too
    // large instead of being cut off unnoticed.
    auto read = files::readUpTo(fd, FilesFinderImportInbox::recordByteLimit + 1);
    ::close(fd);
    if (!read) return read.error();
    Bytes bytes = std::move(read.value());
    // It grew past the limit after the check.
    if (bytes.size() > FilesFinderImportInbox::recordByteLimit)
        return FilesBackendError::message(FilesFinderImportInbox::unsupportedRecordMessage);
    return std::optional<Bytes>(std::move(bytes));
}

// A file that is already gone counts as removed, so a cleanup can be repeated.
Status removeIfPresent(const fs::path& url) {
    if (::unlink(url.c_str()) == 0 || errno == ENOENT) return {};
    return Error::posix(errno, url.string());
}

}

// Closing the descriptor also gives up its flock, so the lease ends with the last shared pointer
// to it, or with the process.
FilesFinderImportInbox::HostLease::~HostLease() {
    if (descriptor >= 0) ::close(descriptor);
}

// The lock member orders the threads of this process, the file lock orders the processes. The body
// must not call a method that enters here again: a second descriptor's LOCK_EX would wait for the
// first one without end.
Status FilesFinderImportInbox::withInboxLock(const std::function<Status()>& body) {
    std::lock_guard hold(m_lock);
    if (auto made = Paths::ensurePrivateDirectory(directory); !made) return made;
    const int fd = openInboxLockFile(inboxLockURL());
    if (fd < 0) return Error::posix(errno);
    if (flockRetrying(fd, LOCK_EX) != 0) {
        const int err = errno;
        ::close(fd);
        return Error::posix(err);
    }
    Status result = body();
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return result;
}

// A key is the hexadecimal form of a SHA-256 digest: 32 bytes, two digits each. As it becomes a
// file name, allowing only these characters also keeps separators and dots out, so no key can lead
// outside the directory.
bool FilesFinderImportInbox::isValidKey(const std::string& key) {
    if (key.size() != 64) return false;
    for (const char c : key)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

Result<fs::path> FilesFinderImportInbox::fileURL(const std::string& key, const std::string& pathExtension) const {
    if (!isValidKey(key)) return FilesBackendError::message(invalidKeyMessage);
    return directory / (key + "." + pathExtension);
}

// Success without a value means that there is no such file; a bad key, an unreadable file or a
// broken document is an error. Called with the inbox lock held, as is readReplyRecord.
Result<std::optional<FilesFinderImportInbox::Request>> FilesFinderImportInbox::readRequest(const std::string& key) const {
    const auto url = fileURL(key, "request");
    if (!url) return url.error();
    const auto bytes = readRecordBytes(*url);
    if (!bytes) return bytes.error();
    if (!*bytes) return std::optional<Request>();
    auto decoded = decodeDocument<Request>(**bytes, [](const JsonReader& root) {
        requireRecordObject(root);
        Request r;
        r.key = root["key"].string();
        r.bookmark = root["bookmark"].data();
        r.expiresAt = root["expiresAt"].date();
        r.committing = root["committing"].boolean();
        return r;
    });
    if (!decoded) return decoded.error();
    return std::optional<Request>(std::move(*decoded));
}

Result<std::optional<FilesFinderImportInbox::Reply>> FilesFinderImportInbox::readReplyRecord(const std::string& key) const {
    const auto url = fileURL(key, "reply");
    if (!url) return url.error();
    const auto bytes = readRecordBytes(*url);
    if (!bytes) return bytes.error();
    if (!*bytes) return std::optional<Reply>();
    auto decoded = decodeDocument<Reply>(**bytes, [](const JsonReader& root) {
        requireRecordObject(root);
        Reply r;
        r.bookmarkDigest = root["bookmarkDigest"].string();
        if (auto id = root.ifPresent("entryID")) r.entryID = id->uuid();
        r.error = getOptionalText(root, "error");
        return r;
    });
    if (!decoded) return decoded.error();
    return std::optional<Reply>(std::move(*decoded));
}

std::string FilesFinderImportInbox::bookmarkDigest(const Bytes& bookmark) { return hexString(crypto::sha256(bookmark)); }

// Hashing gives a valid key for an identifier of whatever length or characters, and the same one
// each time.
std::string FilesFinderImportInbox::requestKey(const std::string& itemIdentifier) {
    return hexString(crypto::sha256(std::string_view(itemIdentifier)));
}

Result<std::string> FilesFinderImportInbox::encodeRequest(const Request& request) {
    json j = json::object();
    j["key"] = request.key;
    j["bookmark"] = base64::encode(request.bookmark);
    putDate(j, "expiresAt", request.expiresAt);
    j["committing"] = request.committing;
    return dumpDocument(j);
}

Result<std::string> FilesFinderImportInbox::encodeReply(const Reply& reply) {
    json j = json::object();
    j["bookmarkDigest"] = reply.bookmarkDigest;
    if (reply.entryID) j["entryID"] = reply.entryID->uuidString();
    putOptionalText(j, "error", reply.error);
    return dumpDocument(j);
}

// The lease is a shared flock, which isHostRunning detects by trying for an exclusive one. Both
// work under the inbox lock, so a probe's brief exclusive lock cannot make a starting host fail.
Result<std::shared_ptr<FilesFinderImportInbox::HostLease>> FilesFinderImportInbox::acquireHostLease() {
    std::shared_ptr<HostLease> lease;
    const Status locked = withInboxLock([&]() -> Status {
        const int fd = openInboxLockFile(hostLockURL());
        if (fd < 0) return Error::posix(errno);
        if (flockRetrying(fd, LOCK_SH | LOCK_NB) != 0) {
            ::close(fd);
            return FilesBackendError::message(intakeStartingMessage);
        }
        // From here the lease owns the descriptor and closes it.
        lease = std::make_shared<HostLease>(fd);
        return {};
    });
    if (!locked) return locked.error();
    return lease;
}

Result<std::vector<FilesFinderImportInbox::Request>> FilesFinderImportInbox::pendingRequests(Date now) {
    std::vector<Request> pending;
    const Status locked = withInboxLock([&]() -> Status {
        std::error_code ec;
        fs::directory_iterator it(directory, ec);
        if (ec) return Error::posix(ec.value(), directory.string());
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            const fs::path name = it->path().filename();
            if (name.extension() != ".request") continue;
            const std::string stem = name.stem().string();
            // The key is the file's name without the extension, so a badly named request file also
            // fails here and is logged.
            const auto read = readRequest(stem);
            // One bad file is set aside in the log, not allowed to stop every other drop.
            if (!read) {
                const Error& e = read.error();
                inboxLog.error("Tarnwick file manager reference intake: {} ({} {})", e.localizedDescription(),
                               publicValue(e.domain), e.code);
                continue;
            }
            if (!*read) continue;
            const Request& request = **read;
            // Claims and replies are addressed by the key inside the record. If that differs from
            // the file's name they would go to other files, so the record is passed over.
            if (request.key != stem) continue;
            // Only an unclaimed request expires, and only once its time is strictly past: with
            // expiresAt equal to now it is still listed. A committing one is listed however old it
            // is, because its pin may already be saved and still needs an answer.
            if (!request.committing && request.expiresAt < now) {
                if (auto removed = removeIfPresent(it->path()); !removed) return removed;
                continue;
            }
            pending.push_back(request);
        }
        // A failed increment also ends the loop, so the error is tested here; otherwise a partial
        // listing would pass for a full one.
        if (ec) return Error::posix(ec.value(), directory.string());
        return {};
    });
    if (!locked) return locked.error();
    return pending;
}

Result<bool> FilesFinderImportInbox::markCommitting(const Request& request, Date now) {
    bool claimed = false;
    const Status locked = withInboxLock([&]() -> Status {
        // Read again because the lock was released after the listing, and the file may have been
        // removed, rewritten or expired since. Those cases return false without an error. A
        // request that is already committing can be claimed again, which lets a later run finish
        // it.
        const auto read = readRequest(request.key);
        if (!read) return read.error();
        if (!*read) return {};
        Request current = **read;
        if (current.bookmark != request.bookmark) return {};
        if (!current.committing && current.expiresAt < now) return {};
        current.committing = true;
        const auto encoded = encodeRequest(current);
        if (!encoded) return encoded.error();
        const auto url = fileURL(request.key, "request");
        if (!url) return url.error();
        if (auto written = files::writeAtomically(*url, *encoded); !written) return written;
        // Set only after the write, so true means that the mark is on disk.
        claimed = true;
        return {};
    });
    if (!locked) return locked.error();
    return claimed;
}

// The reply is written before the request is removed. A failure in between leaves both files, and
// the answer is not lost; in the other order the request could vanish unanswered. The replyWritten
// flag tells the caller which of the two steps failed.
FilesFinderImportInbox::ReplyOutcome FilesFinderImportInbox::writeReply(const Request& request, std::optional<Uuid> entryID,
                                                                        std::optional<std::string> error) {
    ReplyOutcome outcome;
    outcome.status = withInboxLock([&]() -> Status {
        const auto encoded = encodeReply({ bookmarkDigest(request.bookmark), entryID, std::move(error) });
        if (!encoded) return encoded.error();
        const auto replyURL = fileURL(request.key, "reply");
        if (!replyURL) return replyURL.error();
        if (auto written = files::writeAtomically(*replyURL, *encoded); !written) return written;
        outcome.replyWritten = true;
        const auto requestURL = fileURL(request.key, "request");
        if (!requestURL) return requestURL.error();
        return removeIfPresent(*requestURL);
    });
    return outcome;
}

Result<bool> FilesFinderImportInbox::isHostRunning() {
    bool running = false;
    const Status locked = withInboxLock([&]() -> Status {
        const int fd = openInboxLockFile(hostLockURL());
        if (fd < 0) return Error::posix(errno);
        // Getting the exclusive lock means that no host holds its shared one. Closing the
        // descriptor right after gives it up again.
        const int probed = flockRetrying(fd, LOCK_EX | LOCK_NB);
        const int err = errno;
        ::close(fd);
        if (probed == 0) return {};
        // Only a lock held elsewhere counts as a running host; other failures are reported as
        // errors.
        if (err == EWOULDBLOCK) {
            running = true;
            return {};
        }
        return Error::posix(err);
    });
    if (!locked) return locked.error();
    return running;
}

Status FilesFinderImportInbox::submit(const std::string& key, const Bytes& bookmark, Date now) {
    // Checked before the lock is taken, so a bookmark that is empty or too large touches no file.
    if (bookmark.empty() || bookmark.size() > bookmarkByteLimit) return FilesBackendError::message(invalidBookmarkMessage);
    return withInboxLock([&] { return writeRequest(key, bookmark, now); });
}

// Settles what an earlier exchange left under this key before writing. An old error reply is
// removed and the request made anew. A reply with an entry for the same bookmark is left to be
// read, and one for another bookmark refuses the request.
Status FilesFinderImportInbox::writeRequest(const std::string& key, const Bytes& bookmark, Date now) {
    const auto reply = readReplyRecord(key);
    if (!reply) return reply.error();
    if (*reply) {
        if (!(*reply)->entryID) {
            const auto url = fileURL(key, "reply");
            // The URL can be used unchecked, because readReplyRecord has already accepted the same
            // key.
            if (auto removed = removeIfPresent(*url); !removed) return removed;
        } else if ((*reply)->bookmarkDigest == bookmarkDigest(bookmark)) {
            return {};
        } else {
            return FilesBackendError::message(differentOriginalMessage);
        }
    }
    const auto existing = readRequest(key);
    if (!existing) return existing.error();
    if (*existing) {
        if ((*existing)->bookmark != bookmark) return FilesBackendError::message(aliasChangedMessage);
        // A claimed request is left as it is, since writing it again would reset the committing
        // mark. An unclaimed one with the same bookmark is rewritten below and so gets a fresh
        // expiry.
        if ((*existing)->committing) return {};
    }
    const auto encoded = encodeRequest({ key, bookmark, now.addingTimeInterval(requestLifetime), false });
    if (!encoded) return encoded.error();
    const auto url = fileURL(key, "request");
    if (!url) return url.error();
    return files::writeAtomically(*url, *encoded);
}

// Reading takes the reply away, so it is handed out once. If the file cannot be removed the caller
// gets the error and the reply stays for another try.
Result<std::optional<FilesFinderImportInbox::Reply>> FilesFinderImportInbox::readReply(const std::string& key) {
    std::optional<Reply> reply;
    const Status locked = withInboxLock([&]() -> Status {
        const auto read = readReplyRecord(key);
        if (!read) return read.error();
        if (!*read) return {};
        if (auto removed = removeIfPresent(*fileURL(key, "reply")); !removed) return removed;
        reply = **read;
        return {};
    });
    if (!locked) return locked.error();
    return reply;
}

// True only if a request file was there and unclaimed. False covers both no request and one that
// the host has claimed, whose reply is still to come.
Result<bool> FilesFinderImportInbox::discardExchange(const std::string& key) {
    bool removed = false;
    const Status locked = withInboxLock([&]() -> Status {
        const auto read = readRequest(key);
        if (!read) return read.error();
        if (!*read || (*read)->committing) return {};
        if (auto gone = removeIfPresent(*fileURL(key, "request")); !gone) return gone;
        removed = true;
        return {};
    });
    if (!locked) return locked.error();
    return removed;
}

}
