#include "TarnwickKit/RemoteClipboardFileTransfer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include "Foundation/Paths.hpp"
#include "Foundation/TypeIdentifier.hpp"
#include "Platform/SecurityScopedAccess.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {
constexpr std::string_view kChooseCount = "Choose between 1 and 32 files to copy.";
constexpr std::string_view kNoLongerAvailable = "That file is no longer available on your computer.";
constexpr std::string_view kNoFolders = "Copy individual files; folders aren’t supported yet.";
constexpr std::string_view kTooLarge = "Files over 512 MB can’t be copied.";
constexpr std::string_view kInvalid = "That file transfer is invalid.";
constexpr std::string_view kTotalTooLarge = "Copy files totaling up to 512 MB at a time.";
constexpr std::string_view kBusy = "Another file copy is still finishing. Try again.";
constexpr std::string_view kNoStorage = "There isn’t enough available storage to receive that file.";
constexpr std::string_view kInterrupted = "That file copy was interrupted. Try copying it again.";
constexpr std::string_view kNotSaved = "That file couldn’t be saved on this device.";
constexpr std::string_view kIncomplete = "The file arrived incomplete. Try copying it again.";
constexpr std::size_t kMaxFiles = 32;
constexpr std::size_t kMaxTransfers = 4;

Error clipboardError(std::string_view message) { return Error(kClipboardFilesErrorDomain, 1, std::string(message)); }

void closeQuietly(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// The root, once it is a private folder of the user (made so when missing), opened as what was checked.
int openPrivateRoot(const fs::path& root) {
    if (!Paths::ensurePrivateDirectory(root)) return -1;
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 0077) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool writeAll(int fd, const Bytes& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

// Only what this receiver makes: a folder (not a link to one) named by an upper-case UUID.
bool isTransferFolderName(const std::string& name) {
    const auto uuid = Uuid::parse(name);
    return uuid && uuid->uuidString() == name;
}

std::optional<double> birthTime(const fs::path& path) {
    struct statx st {};
    if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_TYPE, &st) != 0) return std::nullopt;
    if (!(st.stx_mask & STATX_BTIME)) return std::nullopt;
    return double(st.stx_btime.tv_sec) + double(st.stx_btime.tv_nsec) / 1e9;
}
}

std::optional<std::string> RemoteClipboardFiles::rejectionReason() const {
    if (files.empty() || files.size() > kMaxFiles) return std::string(kChooseCount);
    std::set<Uuid> ids;
    for (const auto& header : files)
        if (!ids.insert(header.id).second) return std::string(kChooseCount);
    std::int64_t total = 0;
    for (const auto& header : files) {
        if (header.kind != ShareItemKind::file) return std::string(kInvalid);
        if (auto reason = header.rejectionReason()) return reason;
        const std::int64_t count = header.byteCount.value_or(0);
        if (count > ShareLimits::maxFileBytes - total) return std::string(kTotalTooLarge);
        total += count;
    }
    return std::nullopt;
}

std::optional<RemoteClipboardItemProvider> RemoteClipboardReceivedFile::itemProvider() const {
    std::error_code error;
    if (!fs::exists(url, error)) return std::nullopt;
    std::optional<TypeIdentifier> type;
    if (typeIdentifier) type = TypeIdentifier::withIdentifier(*typeIdentifier);
    if (!type) type = TypeIdentifier::fromFileName(url.filename(), TypeIdentifier::data());
    if (!type) type = TypeIdentifier::data();
    return RemoteClipboardItemProvider { url.filename().string(), type->identifier(), url };
}

Result<std::unique_ptr<RemoteClipboardFileSource>> RemoteClipboardFileSource::make(std::string clipID,
                                                                                   const std::vector<Url>& urls,
                                                                                   platform::SecurityScopedAccess& access) {
    if (urls.empty() || urls.size() > kMaxFiles) return clipboardError(kChooseCount);
    std::unique_ptr<RemoteClipboardFileSource> source(new RemoteClipboardFileSource(access));
    const auto failed = [&](Error error) -> Result<std::unique_ptr<RemoteClipboardFileSource>> {
        source->release();
        return error;
    };
    std::vector<ShareTransferHeader> headers;
    for (const auto& url : urls) {
        if (!url.isFileUrl()) return failed(clipboardError(kNoLongerAvailable));
        const fs::path path = url.filePath();
        if (access.startAccessing(path)) source->m_scopedURLs.push_back(path);
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) return failed(Error::posix(errno, path.string()));
        if (!S_ISREG(st.st_mode)) return failed(clipboardError(kNoFolders));
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) return failed(Error::posix(errno, path.string()));
        source->m_handles.push_back(fd);
        // What was opened is what was checked.
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return failed(clipboardError(kNoFolders));
        const off_t size = lseek(fd, 0, SEEK_END);
        if (size < 0) return failed(Error::posix(errno, path.string()));
        if (size > ShareLimits::maxFileBytes) return failed(clipboardError(kTooLarge));
        if (lseek(fd, 0, SEEK_SET) < 0) return failed(Error::posix(errno, path.string()));
        const auto type = TypeIdentifier::fromFileName(path.filename());
        ShareTransferHeader header;
        header.id = Uuid::random();
        header.kind = ShareItemKind::file;
        header.fileName = ShareFileName::sanitized(path.filename().string());
        if (type) header.typeIdentifier = type->identifier();
        header.byteCount = std::int64_t(size);
        headers.push_back(std::move(header));
    }
    source->m_manifest = RemoteClipboardFiles { Uuid::random(), std::move(clipID), std::move(headers) };
    if (auto reason = source->m_manifest.rejectionReason()) return failed(clipboardError(*reason));
    return source;
}

RemoteClipboardFileSource::~RemoteClipboardFileSource() { release(); }

void RemoteClipboardFileSource::release() {
    for (int& fd : m_handles) closeQuietly(fd);
    m_handles.clear();
    for (const auto& path : m_scopedURLs) m_access.stopAccessing(path);
    m_scopedURLs.clear();
}

Result<Bytes> RemoteClipboardFileSource::read(std::size_t file, std::size_t count) {
    const std::size_t wanted = std::min<std::size_t>(count, std::size_t(ShareLimits::chunkBytes));
    Bytes out(wanted);
    std::size_t got = 0;
    while (got < wanted) {
        const ssize_t n = ::read(m_handles.at(file), out.data() + got, wanted - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Error::posix(errno, "read");
        if (n == 0) break;
        got += std::size_t(n);
    }
    out.resize(got);
    return out;
}

RemoteClipboardFileReceiver::RemoteClipboardFileReceiver(fs::path directory, std::function<Date()> now)
    : m_root(std::move(directory)), m_now(std::move(now)) {}

// Releasing the receiver deletes nothing; it only lets go of what it holds open.
RemoteClipboardFileReceiver::~RemoteClipboardFileReceiver() {
    for (auto& [id, transfer] : m_transfers)
        for (auto& file : transfer.files) closeQuietly(file.handle);
}

std::optional<RemoteClipboardCopyResult> RemoteClipboardFileReceiver::begin(const RemoteClipboardFiles& manifest) {
    const auto failure = [&](std::string_view message) {
        return RemoteClipboardCopyResult::failure(manifest.clipID, RemoteClipboardKind::file, std::string(message));
    };
    if (auto reason = manifest.rejectionReason()) return failure(*reason);
    bool busy = m_transfers.contains(manifest.id) || m_transfers.size() >= kMaxTransfers;
    for (const auto& [id, transfer] : m_transfers)
        for (const auto& file : transfer.files)
            for (const auto& header : manifest.files) busy = busy || file.header.id == header.id;
    if (busy) return failure(kBusy);

    // Everything inside is made relative to the opened folders, so nothing can be swapped in between.
    int rootFd = openPrivateRoot(m_root);
    if (rootFd < 0) return failure(kNoStorage);
    pruneExpired();
    const std::string folderName = Uuid::random().uuidString();
    Transfer transfer { manifest, m_root / folderName, {} };
    int folderFd = -1;
    bool ok = mkdirat(rootFd, folderName.c_str(), 0700) == 0;
    if (ok) folderFd = ::openat(rootFd, folderName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ok = ok && folderFd >= 0;
    std::set<std::string> names;
    for (const auto& header : manifest.files) {
        if (!ok) break;
        const std::string name = ShareFileName::unique(ShareFileName::sanitized(header.fileName), names);
        names.insert(name);
        FileState state { header, transfer.directory / name };
        state.handle = ::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        ok = state.handle >= 0 && fchmod(state.handle, 0600) == 0;
        if (state.handle >= 0) transfer.files.push_back(std::move(state));
    }
    if (!ok) {
        for (auto& file : transfer.files) {
            closeQuietly(file.handle);
            if (folderFd >= 0) unlinkat(folderFd, file.url.filename().c_str(), 0);
        }
        closeQuietly(folderFd);
        unlinkat(rootFd, folderName.c_str(), AT_REMOVEDIR);
        closeQuietly(rootFd);
        return failure(kNoStorage);
    }
    closeQuietly(folderFd);
    closeQuietly(rootFd);
    m_transfers.emplace(manifest.id, std::move(transfer));
    return std::nullopt;
}

std::optional<RemoteClipboardCopyResult> RemoteClipboardFileReceiver::append(const ShareChunk& chunk) {
    for (auto& [id, transfer] : m_transfers) {
        for (auto& file : transfer.files) {
            if (file.header.id != chunk.id) continue;
            const std::int64_t size = std::int64_t(chunk.data.size());
            if (chunk.index != file.nextIndex || size == 0 || size > ShareLimits::chunkBytes ||
                size > file.header.byteCount.value_or(0) - file.received) {
                const Uuid failing = id;
                return failTransfer(failing, kInterrupted);
            }
            if (!writeAll(file.handle, chunk.data)) {
                const Uuid failing = id;
                return failTransfer(failing, kNotSaved);
            }
            file.received += size;
            file.nextIndex = chunk.index + 1;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<RemoteClipboardCopyResult> RemoteClipboardFileReceiver::finish(const Uuid& id) {
    const auto found = m_transfers.find(id);
    if (found == m_transfers.end()) return std::nullopt;
    Transfer& transfer = found->second;
    for (const auto& file : transfer.files)
        if (!file.header.byteCount || file.received != *file.header.byteCount) return failTransfer(id, kIncomplete);
    for (auto& file : transfer.files) {
        const int fd = std::exchange(file.handle, -1);
        if (::close(fd) != 0) return failTransfer(id, kNotSaved);
    }
    RemoteClipboardCopyResult result { RemoteClipboardContent { transfer.manifest.clipID, RemoteClipboardKind::file,
                                                                std::nullopt, std::nullopt, std::nullopt },
                                       {} };
    for (const auto& file : transfer.files) result.files.push_back({ file.url, file.header.typeIdentifier });
    m_transfers.erase(found);
    return result;
}

void RemoteClipboardFileReceiver::discardTransfer(const Uuid& id) {
    const auto found = m_transfers.find(id);
    if (found == m_transfers.end()) return;
    for (auto& file : found->second.files) closeQuietly(file.handle);
    std::error_code ignored;
    fs::remove_all(found->second.directory, ignored);
    m_transfers.erase(found);
}

std::optional<RemoteClipboardCopyResult> RemoteClipboardFileReceiver::failTransfer(const Uuid& id, std::string_view message) {
    const auto found = m_transfers.find(id);
    if (found == m_transfers.end()) return std::nullopt;
    const std::string clipID = found->second.manifest.clipID;
    discardTransfer(id);
    return RemoteClipboardCopyResult::failure(clipID, RemoteClipboardKind::file, std::string(message));
}

void RemoteClipboardFileReceiver::cancel(const std::string& clipID) {
    std::vector<Uuid> matching;
    for (const auto& [id, transfer] : m_transfers)
        if (transfer.manifest.clipID == clipID) matching.push_back(id);
    for (const auto& id : matching) discardTransfer(id);
}

void RemoteClipboardFileReceiver::cancelAll() {
    while (!m_transfers.empty()) discardTransfer(m_transfers.begin()->first);
}

void RemoteClipboardFileReceiver::discardReceived(const std::vector<RemoteClipboardReceivedFile>& files) {
    const fs::path root = m_root.lexically_normal();
    std::set<fs::path> folders;
    for (const auto& file : files) folders.insert(file.url.parent_path().lexically_normal());
    for (const auto& folder : folders) {
        if (folder.parent_path() != root) continue;
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
}

void RemoteClipboardFileReceiver::pruneExpired() {
    const double cutoff = m_now().secondsSince1970 - retention;
    std::error_code error;
    fs::directory_iterator entries(m_root, error);
    if (error) return;
    std::set<fs::path> active;
    for (const auto& [id, transfer] : m_transfers) active.insert(transfer.directory);
    for (const auto& entry : entries) {
        const fs::path path = entry.path();
        if (active.contains(path)) continue;
        // Only the receiver's own folders: a caller's files beside them are never touched.
        if (!isTransferFolderName(path.filename().string())) continue;
        if (!entry.is_directory(error) || entry.is_symlink(error)) continue;
        const auto born = birthTime(path);
        if (!born || *born >= cutoff) continue;
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
}

}
