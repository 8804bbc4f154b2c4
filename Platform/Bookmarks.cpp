/*
 * Stores one bookmark in a small file as a magic line followed by the raw bookmark bytes, and
 * reads it back. Both readers share one checked read that tells an I/O error, a file that is no
 * alias and a bookmark apart; they differ in what they make of the second. The size limit holds on
 * writing and again on reading.
 */
#include "Platform/Bookmarks.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "Foundation/FileSystem.hpp"

namespace tarnwick::platform {

namespace {

constexpr std::string_view aliasFileMagic = "tarnwick-alias 1\n";

// The bookmark of the alias file at `file`, none when it is no alias file; read from the descriptor that
// was checked, never through a link.
Result<std::optional<Bytes>> readAliasFile(const std::filesystem::path& file) {
    // O_NOFOLLOW makes a link fail with ELOOP, which counts as no alias below. O_NONBLOCK keeps a
    // FIFO without a writer from blocking the open; the regular-file check then turns it away.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        if (err == ELOOP || err == ENXIO || err == EISDIR) return std::optional<Bytes>();
        return Error::posix(err, file.string());
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        std::size_t(st.st_size) > aliasFileMagic.size() + Bookmarks::aliasBookmarkLimit) {
        ::close(fd);
        return std::optional<Bytes>();
    }
    // Asks for one byte past the limit, so a file that grew after fstat reads as too long rather
    // than as a cut-off bookmark.
    auto read = files::readUpTo(fd, aliasFileMagic.size() + Bookmarks::aliasBookmarkLimit + 1, file.string());
    ::close(fd);
    if (!read) return read.error();
    Bytes bytes = std::move(read.value());
    const std::size_t filled = bytes.size();
    // The magic alone is no alias either, which matches the writer's refusal of an empty bookmark.
    if (filled <= aliasFileMagic.size() || filled > aliasFileMagic.size() + Bookmarks::aliasBookmarkLimit ||
        std::memcmp(bytes.data(), aliasFileMagic.data(), aliasFileMagic.size()) != 0)
        return std::optional<Bytes>();
    return std::optional<Bytes>(Bytes(bytes.begin() + std::ptrdiff_t(aliasFileMagic.size()), bytes.end()));
}

}

Status Bookmarks::writeAliasFile(const std::filesystem::path& file, const Bytes& bookmark) {
    if (bookmark.empty() || bookmark.size() > aliasBookmarkLimit) return Error::posix(EINVAL, file.string());
    Bytes bytes(aliasFileMagic.begin(), aliasFileMagic.end());
    bytes.insert(bytes.end(), bookmark.begin(), bookmark.end());
    return files::writeAtomically(file, bytes, 0600);
}

Result<Bytes> Bookmarks::aliasFileBookmark(const std::filesystem::path& file) {
    auto read = readAliasFile(file);
    if (!read) return read.error();
    if (!*read) return Error::posix(EINVAL, file.string());
    return std::move(**read);
}

Result<std::filesystem::path> Bookmarks::resolveAliasFile(const std::filesystem::path& file) {
    const auto read = readAliasFile(file);
    if (!read) return read.error();
    if (!*read) return file;
    return resolve(**read);
}

}
