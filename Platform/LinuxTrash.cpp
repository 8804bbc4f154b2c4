#include "Platform/LinuxTrash.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "Foundation/FileSystem.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/Url.hpp"

namespace tarnwick::platform {

namespace fs = std::filesystem;

namespace {

std::string localDeletionDate() {
    const std::time_t now = std::time(nullptr);
    std::tm tm {};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    return buf;
}

// A folder of ours inside a trash: a real folder, not a link, owned by this user.
Status ensureOwnFolder(const fs::path& dir) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return Error::posix(errno, dir.string());
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return Error::posix(errno, dir.string());
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return Error::posix(EPERM, dir.string());
    return {};
}

// Creates the folders of a path that are missing, private; an existing folder keeps its mode: it is the user's.
Status createMissingFolders(const fs::path& dir) {
    fs::path prefix;
    for (const auto& part : dir.lexically_normal()) {
        prefix /= part;
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return Error::posix(errno, prefix.string());
    }
    return {};
}

struct TrashPlace {
    fs::path root;      // holds files/ and info/
    fs::path relativeTo; // empty for the home trash: its Path keys are absolute
};

Result<TrashPlace> trashFor(const fs::path& item, dev_t device) {
    const fs::path dataHome = Paths::applicationSupport();
    if (auto s = createMissingFolders(dataHome); !s) return s.error();
    struct stat home {};
    if (::stat(dataHome.c_str(), &home) == 0 && home.st_dev == device) return TrashPlace { dataHome / "Trash", {} };

    // The top of the item's volume: the highest folder above it on the same device.
    fs::path top = item.parent_path();
    while (top.has_relative_path()) {
        struct stat up {};
        if (::lstat(top.parent_path().c_str(), &up) != 0 || up.st_dev != device) break;
        top = top.parent_path();
    }
    const std::string uid = std::to_string(::getuid());
    struct stat shared {};
    const fs::path sharedTrash = top / ".Trash";
    if (::lstat(sharedTrash.c_str(), &shared) == 0 && S_ISDIR(shared.st_mode) && (shared.st_mode & S_ISVTX)) {
        if (ensureOwnFolder(sharedTrash / uid)) return TrashPlace { sharedTrash / uid, top };
    }
    const fs::path own = top / (".Trash-" + uid);
    if (auto s = ensureOwnFolder(own); !s) return s.error();
    return TrashPlace { own, top };
}

}

Result<std::optional<fs::path>> LinuxTrash::trashItem(const fs::path& url) {
    const fs::path item = url.lexically_normal();
    struct stat st {};
    if (::lstat(item.c_str(), &st) != 0) return Error::posix(errno, item.string());
    auto place = trashFor(item, st.st_dev);
    if (!place) return place.error();
    const fs::path files = place->root / "files", info = place->root / "info";
    for (const auto& dir : { place->root, files, info })
        if (auto s = ensureOwnFolder(dir); !s) return s.error();

    const std::string recorded = place->relativeTo.empty() ? item.string()
                                                           : item.lexically_relative(place->relativeTo).string();
    const std::string text = "[Trash Info]\nPath=" + Url::percentEncode(recorded, "/") + "\nDeletionDate=" +
                             localDeletionDate() + "\n";
    const std::string base = item.filename().string();
    for (int n = 1; n < 10000; ++n) {
        const std::string name = n == 1 ? base : base + "." + std::to_string(n);
        const fs::path infoFile = info / (name + ".trashinfo");
        // The info file reserves the name; it is written before the item moves, as the format asks.
        const int fd = ::open(infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return Error::posix(errno, infoFile.string());
        }
        const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size()) && ::fsync(fd) == 0;
        ::close(fd);
        if (!written) {
            ::unlink(infoFile.c_str());
            return Error::posix(EIO, infoFile.string());
        }
        const fs::path destination = files / name;
        if (auto s = files::exclusiveRename(item, destination); !s) {
            ::unlink(infoFile.c_str());
            if (s.error().code == EEXIST) continue;
            return s.error();
        }
        files::syncPath(files);
        return std::optional<fs::path>(destination);
    }
    return Error::posix(EEXIST, item.string());
}

}

namespace tarnwick::platform {

bool LinuxTrash::isInTrash(const fs::path& url) {
    // Judged by the path as given, the way the system's own containment query judges it.
    const fs::path item = url.lexically_normal();
    const std::string uid = std::to_string(::getuid());
    const auto below = [&](const fs::path& folder) {
        const fs::path f = folder.lexically_normal();
        auto [fe, ie] = std::mismatch(f.begin(), f.end(), item.begin(), item.end());
        return fe == f.end() && ie != item.end() && !ie->empty();
    };
    if (below(Paths::applicationSupport() / "Trash" / "files")) return true;
    // A volume's trash sits at the volume's top, which may be any folder above the item.
    for (fs::path top = item.parent_path(); ; top = top.parent_path()) {
        if (below(top / (".Trash-" + uid) / "files") || below(top / ".Trash" / uid / "files")) return true;
        if (!top.has_relative_path()) break;
    }
    return false;
}

}
