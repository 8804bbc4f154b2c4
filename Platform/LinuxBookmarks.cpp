/*
 * Writes a bookmark as a magic line followed by JSON, and turns such bytes back into a path.
 * `create` records the path with the device, inode and birth time that `markOf` reads; `resolve`
 * checks the magic and the fields, then compares the recorded mark with what stands at the path
 * now. Nothing is kept between calls, so all that `resolve` knows comes from the bytes and the
 * file system.
 */
#include "Platform/LinuxBookmarks.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include <nlohmann/json.hpp>

#include "Foundation/Json.hpp"
#include "Platform/StoredText.hpp"

namespace tarnwick::platform {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::string_view magic = "tarnwick-bookmark-1\n";

struct Mark {
    std::uint64_t device { 0 };
    std::uint64_t inode { 0 };
    // The birth time tells a new file from a deleted one whose inode number was given out again.
    std::int64_t birthSeconds { 0 };
    std::int64_t birthNanoseconds { 0 };
    bool operator==(const Mark&) const = default;
};

// Links are not followed, so a symbolic link has a mark of its own. Where the file system reports
// no birth time both birth fields stay 0, and two such marks compare by device and inode alone.
std::optional<Mark> markOf(const fs::path& p) {
    struct statx sx {};
    if (::statx(AT_FDCWD, p.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &sx) != 0) return std::nullopt;
    Mark m;
    m.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    m.inode = sx.stx_ino;
    if (sx.stx_mask & STATX_BTIME) {
        m.birthSeconds = sx.stx_btime.tv_sec;
        m.birthNanoseconds = sx.stx_btime.tv_nsec;
    }
    return m;
}

Error unreadableBookmark() { return Error("NSCocoaErrorDomain", 259, "The bookmark data could not be read."); }

}

Result<Bytes> LinuxBookmarks::create(const fs::path& url, Creation creation) {
    if (!url.is_absolute()) return Error::posix(EINVAL, url.string());
    const auto mark = markOf(url);
    if (!mark) return Error::posix(errno, url.string());
    json j = { { "path", storableText(url.lexically_normal().string()) }, { "device", mark->device }, { "inode", mark->inode },
               { "birthSeconds", mark->birthSeconds }, { "birthNanoseconds", mark->birthNanoseconds },
               { "bookmarkFile", creation == Creation::suitableForBookmarkFile } };
    std::string text(magic);
    // `dump` throws on a string that is not valid UTF-8; the caller gets EILSEQ instead of an
    // exception.
    try {
        text += j.dump();
    } catch (const std::exception&) {
        return Error::posix(EILSEQ, "");
    }
    return Bytes(text.begin(), text.end());
}

Result<fs::path> LinuxBookmarks::resolve(const Bytes& bookmark, bool* isStale) {
    if (isStale) *isStale = false;
    const std::string text(bookmark.begin(), bookmark.end());
    if (!text.starts_with(magic)) return unreadableBookmark();
    fs::path path;
    Mark recorded;
    try {
        // Every number is checked for kind and range: a damaged tray must not read an arbitrary identity.
        const json j = json::parse(text.substr(magic.size()));
        const JsonReader r(j);
        if (!r.isObject()) return unreadableBookmark();
        path = restoreStoredText(r.get<std::string>("path"));
        recorded = { r.get<std::uint64_t>("device"), r.get<std::uint64_t>("inode"), r.get<std::int64_t>("birthSeconds"),
                     r.get<std::int64_t>("birthNanoseconds") };
    } catch (...) {
        return unreadableBookmark();
    }
    // A NUL would end the path early at every system call: it names some other item.
    if (!path.is_absolute() || path.native().find('\0') != std::string::npos) return unreadableBookmark();
    const auto current = markOf(path);
    if (current && *current == recorded) return path;
    // Renamed within its folder: look for the same identity beside the old name.
    std::error_code ec;
    // A folder that cannot be read sets `ec` and ends the search without throwing; the fallbacks
    // below then answer.
    for (fs::directory_iterator it(path.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        if (const auto m = markOf(it->path()); m && *m == recorded) {
            if (isStale) *isStale = true;
            return it->path();
        }
    }
    // `isStale` stays false here: it is set only for a rename, not for another item at the same
    // path.
    if (current) return path;
    return Error::posix(ENOENT, path.string());
}

}
