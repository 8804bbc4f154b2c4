#include "Platform/LinuxVolumes.hpp"

#include <sys/stat.h>

#include <system_error>
#include <vector>

namespace tarnwick::platform {

namespace fs = std::filesystem;

std::optional<std::string> LinuxVolumes::volumeUUID(const fs::path& url) {
    struct stat st {};
    if (::lstat(url.c_str(), &st) != 0) return std::nullopt;
    std::lock_guard lock(m_mutex);
    if (auto it = m_byDevice.find(st.st_dev); it != m_byDevice.end()) return it->second;
    std::optional<std::string> found;
    std::error_code ec;
    for (fs::directory_iterator it("/dev/disk/by-uuid", ec), end; !ec && it != end; it.increment(ec)) {
        struct stat dev {};
        if (::stat(it->path().c_str(), &dev) == 0 && S_ISBLK(dev.st_mode) && dev.st_rdev == st.st_dev) {
            found = it->path().filename().string();
            break;
        }
    }
    m_byDevice[st.st_dev] = found;
    return found;
}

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

bool LinuxVolumes::isMounted(const fs::path& folder) {
    struct stat st {}, parent {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (::lstat(folder.parent_path().c_str(), &parent) != 0) return false;
    return st.st_dev != parent.st_dev;
}

}
