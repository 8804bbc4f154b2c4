#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Bytes.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/Result.hpp"

namespace tarnwick::files {

// Writes through a temporary file in the same folder, fsyncs it, renames it over `path`, then fsyncs the
// folder: a crash leaves the old or the new bytes, never a mixture. The folder is created 0700 if missing.
Status writeAtomically(const std::filesystem::path& path, const Bytes& data, unsigned mode = 0600);
Status writeAtomically(const std::filesystem::path& path, const std::string& text, unsigned mode = 0600);

// Reads a whole regular file, refusing one larger than `maxBytes`.
Result<Bytes> readFile(const std::filesystem::path& path, std::uint64_t maxBytes = 256ull << 20);

// Reads an open descriptor to its end or to `limit` bytes, whichever comes first (the caller keeps the
// descriptor); `context` names it in an error.
Result<Bytes> readUpTo(int fd, std::size_t limit, const std::string& context = {});

// Keeps a document that could not be read: renames it beside itself to "<name>.unreadable-<UTC date>"
// (with a counter if that exists), and returns the new path.
Result<std::filesystem::path> keepAside(const std::filesystem::path& path);

// The "last good" copy beside a document: "<name>.last-good" unless the caller's format names its own.
std::filesystem::path lastGoodPath(const std::filesystem::path& path);
// Copies the current document to its last-good path atomically (only call after it was read successfully).
Status saveLastGood(const std::filesystem::path& path, const std::filesystem::path& lastGood);

// Renames only if `to` does not exist (renameat2 with RENAME_NOREPLACE); fails with EEXIST otherwise,
// and with EXDEV across file systems. Never falls back to a plain rename. The error carries no path.
Status exclusiveRename(const std::filesystem::path& from, const std::filesystem::path& to);

// fsync of a file or folder by path.
Status syncPath(const std::filesystem::path& path);

// Extended attributes of the item itself (symbolic links are not followed).
Result<Bytes> getXattr(const std::filesystem::path& path, const std::string& name);
Status setXattr(const std::filesystem::path& path, const std::string& name, const Bytes& value);
Status removeXattr(const std::filesystem::path& path, const std::string& name);
Result<std::vector<std::string>> listXattrs(const std::filesystem::path& path);

// The birth time from statx, where the file system records one (the item itself, links not followed).
std::optional<Date> birthTime(const std::filesystem::path& path);

// An advisory lock (flock) on a lock file, held until destroyed.
class FileLock {
public:
    enum class Kind { shared, exclusive };
    FileLock() = default;
    FileLock(FileLock&& o) noexcept;
    FileLock& operator=(FileLock&& o) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    // Tries without blocking until `timeoutSeconds` of real time pass (0: one try). The lock file is created
    // 0600 if missing. Fails with EWOULDBLOCK when another holder kept it.
    static Result<FileLock> acquire(const std::filesystem::path& lockFile, Kind kind, double timeoutSeconds);

    bool isHeld() const { return m_fd >= 0; }
    void release();

private:
    explicit FileLock(int fd) : m_fd(fd) {}
    int m_fd { -1 };
};

}
