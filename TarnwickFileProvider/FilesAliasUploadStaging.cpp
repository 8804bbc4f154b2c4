/*
 * Reads an upload through one descriptor, copies what it read into a new file, and has the
 * bookmark made from that copy, not from the upload's own path. stage opens and closes the upload,
 * and stageOpenedUpload does the work between and may return early. The order matters: fstat,
 * attributes, data, then a second fstat that must agree with the first before anything is written
 * to disk. Errors from the folder and bookmark calls are passed on as they are.
 */
#include "TarnwickFileProvider/FilesAliasUploadStaging.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "Foundation/Uuid.hpp"
#include "TarnwickFileProvider/FilesFinderProviderItem.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

using UploadStaging = FilesAliasUploadStaging;

// Asks fgetxattr for the length first, so an oversized value is refused before memory is allocated
// for it. An attribute that is absent or unsupported by the file system gives an empty optional,
// which is not the same as one present with zero bytes.
Result<std::optional<Bytes>> readUploadAttribute(int fd, const char* name, std::size_t bound) {
    const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
    if (size < 0) {
        if (errno == ENODATA || errno == ENOTSUP) return std::optional<Bytes>();
        return permissionDeniedError(UploadStaging::oversizedAttributeMessage);
    }
    if (std::size_t(size) > bound) return permissionDeniedError(UploadStaging::oversizedAttributeMessage);
    Bytes value(static_cast<std::size_t>(size));
    const ssize_t read = ::fgetxattr(fd, name, value.data(), value.size());
    // A value that grew between the two calls makes the second fail with ERANGE, and one that
    // shrank returns fewer bytes.
    if (read != size) return permissionDeniedError(UploadStaging::attributeChangedMessage);
    return std::optional<Bytes>(std::move(value));
}

Result<Bytes> readUploadExactly(int fd, std::size_t size) {
    Bytes data(size);
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t n = ::read(fd, data.data() + filled, size - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return permissionDeniedError(UploadStaging::changedWhileReadingMessage);
        filled += std::size_t(n);
    }
    // Only a read that returns zero proves the end was reached; one more byte means the file is
    // now longer than size.
    std::uint8_t extra = 0;
    ssize_t n;
    do {
        n = ::read(fd, &extra, 1);
    } while (n < 0 && errno == EINTR);
    if (n != 0) return permissionDeniedError(UploadStaging::grewMessage);
    return data;
}

Status writeStagedBytes(const Bytes& bytes, int fd) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return permissionDeniedError(UploadStaging::notStagedMessage);
        written += std::size_t(n);
    }
    return {};
}

Status writeStagedAttribute(const Bytes& value, const char* name, int fd) {
    if (::fsetxattr(fd, name, value.data(), value.size(), 0) != 0)
        return permissionDeniedError(UploadStaging::attributeNotStagedMessage);
    return {};
}

void discardStagedUpload(int fd, const fs::path& file) {
    ::close(fd);
    std::error_code ignored;
    fs::remove(file, ignored);
}

// The change time is compared beside the modification time because rewriting an extended attribute
// moves only the former.
bool sameUploadState(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Everything after the upload was opened; the caller closes it.
Result<Bytes> stageOpenedUpload(const UploadStaging& staging, int fd,
                                const std::function<Result<fs::path>()>& temporaryDirectory, platform::Bookmarks& bookmarks) {
    struct stat first {};
    if (::fstat(fd, &first) != 0 || !S_ISREG(first.st_mode) || std::size_t(first.st_size) > UploadStaging::aliasByteLimit)
        return permissionDeniedError(UploadStaging::notSmallRegularMessage);
    if (staging.afterFirstCheck) staging.afterFirstCheck();
    const std::size_t size = std::size_t(first.st_size);
    // Data and resource fork share one budget: a file of 1000000 bytes leaves 48576 for the fork.
    // The size check above keeps this subtraction from wrapping.
    auto fork = readUploadAttribute(fd, finderResourceForkAttribute, UploadStaging::aliasByteLimit - size);
    if (!fork) return fork.error();
    auto info = readUploadAttribute(fd, finderInfoAttribute, UploadStaging::finderInfoByteLimit);
    if (!info) return info.error();
    auto data = readUploadExactly(fd, size);
    if (!data) return data.error();
    struct stat second {};
    if (::fstat(fd, &second) != 0 || !sameUploadState(first, second))
        return permissionDeniedError(UploadStaging::changedWhileCheckedMessage);
    auto folder = temporaryDirectory();
    if (!folder) return folder.error();
    const fs::path staged = *folder / (std::string(finderStagedUploadPrefix) + Uuid::random().uuidString());
    const int out = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) return permissionDeniedError(UploadStaging::notStagedForValidationMessage);
    Status written = writeStagedBytes(*data, out);
    if (written && *fork) written = writeStagedAttribute(**fork, finderResourceForkAttribute, out);
    if (written && *info) written = writeStagedAttribute(**info, finderInfoAttribute, out);
    if (!written) {
        discardStagedUpload(out, staged);
        return written.error();
    }
    // The copy has to exist while the bookmark is made from its path. It is removed before the
    // result is looked at, so both outcomes clean up.
    auto bookmark = bookmarks.aliasFileBookmark(staged);
    discardStagedUpload(out, staged);
    if (!bookmark) return bookmark.error();
    if (bookmark->empty() || bookmark->size() > UploadStaging::aliasByteLimit) return permissionDeniedError(UploadStaging::bookmarkSizeMessage);
    return bookmark;
}

}

Result<Bytes> FilesAliasUploadStaging::stage(const fs::path& upload, const std::function<Result<fs::path>()>& temporaryDirectory,
                                             platform::Bookmarks& bookmarks) const {
    if (upload.empty() || !upload.is_absolute()) return permissionDeniedError(notLocalMessage);
    // O_NONBLOCK keeps open from hanging on a FIFO, which the S_ISREG check then rejects, and
    // O_NOFOLLOW refuses a symbolic link as the last path component.
    const int fd = ::open(upload.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return permissionDeniedError(notReadableMessage);
    auto bookmark = stageOpenedUpload(*this, fd, temporaryDirectory, bookmarks);
    ::close(fd);
    return bookmark;
}

}
