/*
 * Gives a path's volume an identity that lasts across mounts, and tells where removable volumes
 * sit and whether a folder is a mount point. An identity look-up takes the path's device number,
 * refreshes the parsed mount table if the kernel reports a change, and then asks a cache kept per
 * device. On a miss it uses the network source, the overlay's folders or the matching entry in
 * /dev/disk/by-uuid. The mount table and the cache are shared between calls and used under the
 * mutex.
 */
#include "Platform/LinuxVolumes.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <system_error>
#include <vector>

namespace tarnwick::platform {

namespace fs = std::filesystem;

namespace {

// mountinfo escapes space, tab, newline and backslash as octal.
std::string unescapeMountField(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Needs three more characters after the backslash; otherwise it is copied as it is.
        // "My\040Disk" becomes "My Disk", as 0*64 + 4*8 + 0 = 32, a space.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const auto octal = field.substr(i + 1, 3);
            if (std::all_of(octal.begin(), octal.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                out += char((octal[0] - '0') * 64 + (octal[1] - '0') * 8 + (octal[2] - '0'));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// The fields are views into the line, so its text must outlive them. Runs of spaces count as one
// separator.
std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

std::string readAll(int fd) {
    std::string text;
    char buffer[16384];
    // The descriptor stays open between reads, so each read has to go back to the start.
    if (::lseek(fd, 0, SEEK_SET) != 0) return text;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read broken off by a signal is tried again; any other error ends the loop with what
        // was read so far.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, std::size_t(n));
    }
    return text;
}

// One option's value from a mountinfo options field (commas inside values come escaped).
std::string optionValue(std::string_view options, std::string_view name) {
    // Splits at commas before unescaping, so an escaped comma stays inside its value. The check
    // for "=" right after the name keeps a longer option with the same beginning from matching.
    while (!options.empty()) {
        const auto end = options.find(',');
        const auto option = options.substr(0, end);
        options = end == std::string_view::npos ? std::string_view() : options.substr(end + 1);
        if (option.size() > name.size() && option.starts_with(name) && option[name.size()] == '=')
            return unescapeMountField(option.substr(name.size() + 1));
    }
    return {};
}

bool isNetworkFileSystem(std::string_view type) {
    return type == "nfs" || type == "nfs4" || type == "cifs" || type == "smb3" || type == "smbfs" ||
           type.starts_with("fuse.sshfs");
}

}

// Held open for the object's life, because poll reports mount changes on an open descriptor. If
// opening fails, look-ups go on with the device number alone.
LinuxVolumes::LinuxVolumes() : m_mountInfo(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC)) {}

LinuxVolumes::~LinuxVolumes() {
    if (m_mountInfo >= 0) ::close(m_mountInfo);
}

// Keys each mount by device number. From "36 25 8:17 / /media/x rw shared:1 - ext4 /dev/sdb1 rw"
// comes device 8:17, type ext4 and source /dev/sdb1. When several mounts share a device, the last
// line wins.
std::map<std::uint64_t, LinuxVolumes::MountEntry> LinuxVolumes::parseMountInfo(std::string_view text) {
    std::map<std::uint64_t, MountEntry> entries;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const auto line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const auto fields = fieldsOf(line);
        // id parent major:minor root mountpoint options [optional fields…] - type source super-options
        const auto dash = std::find(fields.begin(), fields.end(), "-");
        // The number of optional fields varies, so type and source are found from the dash; the
        // last test makes dash[1] and dash[2] valid.
        if (fields.size() < 6 || dash == fields.end() || fields.end() - dash < 3) continue;
        unsigned major = 0, minor = 0;
        if (std::sscanf(std::string(fields[2]).c_str(), "%u:%u", &major, &minor) != 2) continue;
        // makedev gives the same form as st_dev, which the look-ups use as key.
        MountEntry entry { makedev(major, minor), unescapeMountField(dash[1]), unescapeMountField(dash[2]), {}, {} };
        if (entry.fileSystemType == "overlay" && fields.end() - dash >= 4) {
            entry.upperFolder = optionValue(dash[3], "upperdir");
            entry.lowerFolders = optionValue(dash[3], "lowerdir");
        }
        entries[entry.device] = std::move(entry);
    }
    return entries;
}

// A zero-timeout poll on mountinfo reports a change of the mount table since it was last read: no timer,
// no thread, one system call per look-up.
void LinuxVolumes::refreshIfMountsChanged() {
    if (m_mountInfo < 0) return;
    // The first call has to read the table even though nothing has changed since opening.
    bool changed = !m_mountsRead;
    if (!changed) {
        struct pollfd p { m_mountInfo, POLLPRI, 0 };
        changed = ::poll(&p, 1, 0) > 0 && (p.revents & (POLLPRI | POLLERR));
    }
    if (!changed) return;
    m_mounts = parseMountInfo(readAll(m_mountInfo));
    m_mountsRead = true;
    // A device number can be given to another volume after an unmount, so old answers, including
    // empty ones, are dropped.
    m_byDevice.clear();
}

// Works out the identity without the cache; the caller holds the mutex and has refreshed m_mounts.
std::optional<std::string> LinuxVolumes::lookUp(std::uint64_t device) {
    std::optional<std::uint64_t> disk = device;
    if (const auto mount = m_mounts.find(device); mount != m_mounts.end()) {
        const auto& entry = mount->second;
        // These have no local disk to match, so type and source serve instead, as in
        // "nfs4:host:/export".
        if (isNetworkFileSystem(entry.fileSystemType)) return entry.fileSystemType + ":" + entry.source;
        // Only one overlay can use an upper folder at a time, and it names the same overlay after a remount.
        if (entry.fileSystemType == "overlay") {
            if (!entry.upperFolder.empty()) return "overlay:" + entry.upperFolder;
            if (!entry.lowerFolders.empty()) return "overlay:" + entry.lowerFolders;
            return std::nullopt;
        }
        struct stat source {};
        // Some file systems, btrfs among them, give files a device number that isn't the disk's.
        // The mounted source's own number is then the one that matches a by-uuid entry.
        if (entry.source.starts_with("/dev/") && ::stat(entry.source.c_str(), &source) == 0 && S_ISBLK(source.st_mode))
            disk = source.st_rdev;
    }
    std::error_code ec;
    // Entries are links named by UUID, and stat follows them to the block device. If the folder
    // can't be opened, the loop ends at once and there is no identity.
    for (fs::directory_iterator it("/dev/disk/by-uuid", ec), end; !ec && it != end; it.increment(ec)) {
        struct stat dev {};
        if (::stat(it->path().c_str(), &dev) == 0 && S_ISBLK(dev.st_mode) && (dev.st_rdev == *disk || dev.st_rdev == device))
            return it->path().filename().string();
    }
    return std::nullopt;
}

std::optional<std::string> LinuxVolumes::volumeUUID(const fs::path& url) {
    struct stat st {};
    // lstat makes a symbolic link count for the volume it lies on, not its target's.
    if (::lstat(url.c_str(), &st) != 0) return std::nullopt;
    std::lock_guard lock(m_mutex);
    // Has to come before the cache is searched, since it may empty it.
    refreshIfMountsChanged();
    if (auto it = m_byDevice.find(st.st_dev); it != m_byDevice.end()) return it->second;
    const auto found = lookUp(st.st_dev);
    // A missing identity is stored too, so the by-uuid folder isn't scanned again until the mounts
    // change.
    m_byDevice[st.st_dev] = found;
    return found;
}

// Judges by the path's text alone and doesn't check that anything is mounted there.
// "/run/media/ann/disk/a.jpg" gives "/run/media/ann/disk", and "/mnt/disk/a.jpg" gives
// "/mnt/disk".
std::optional<fs::path> LinuxVolumes::removableVolumeFolder(const fs::path& url) {
    std::vector<std::string> parts;
    for (const auto& c : url.lexically_normal()) parts.push_back(c.string());
    // parts[0] is "/".
    auto prefix = [&](std::size_t count) {
        fs::path p;
        for (std::size_t i = 0; i < count; ++i) p /= parts[i];
        return p;
    };
    if (parts.size() >= 5 && parts[1] == "run" && parts[2] == "media") return prefix(5);
    if (parts.size() >= 4 && parts[1] == "media") return prefix(4);
    if (parts.size() >= 3 && parts[1] == "mnt") return prefix(3);
    return std::nullopt;
}

// A mounted file system shows a different device number from the folder above it. The root is its
// own parent and so gives false, as does a folder that can't be examined.
bool LinuxVolumes::isMounted(const fs::path& folder) {
    struct stat st {}, parent {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (::lstat(folder.parent_path().c_str(), &parent) != 0) return false;
    return st.st_dev != parent.st_dev;
}

}
