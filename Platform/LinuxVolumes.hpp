#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "Platform/Volumes.hpp"

namespace tarnwick::platform {

// Volume UUIDs from /dev/disk/by-uuid, matched through the item's mount entry (so btrfs subvolumes, whose
// device number is anonymous, find their disk) or directly by device number; a network volume is known by
// its file system type and source, an overlay by its upper folder (or its lower ones when it has none):
// an overlay's device number is handed out afresh at each mount. The cache is dropped whenever the mount
// table changes. Removable volumes live under /media, /run/media and /mnt. Linux has no packages.
class LinuxVolumes final : public Volumes {
public:
    LinuxVolumes();
    ~LinuxVolumes() override;
    LinuxVolumes(const LinuxVolumes&) = delete;
    LinuxVolumes& operator=(const LinuxVolumes&) = delete;

    std::optional<std::string> volumeUUID(const std::filesystem::path& url) override;
    std::optional<std::filesystem::path> removableVolumeFolder(const std::filesystem::path& url) override;
    bool isMounted(const std::filesystem::path& volumeFolder) override;
    bool isPackage(const std::filesystem::path&) override { return false; }

    struct MountEntry {
        std::uint64_t device { 0 };
        std::string fileSystemType;
        std::string source;
        // The overlay's layers from its options; empty for other file systems.
        std::string upperFolder;
        std::string lowerFolders;
    };
    // The entries of a mountinfo text by device number (the last mount of a device wins).
    static std::map<std::uint64_t, MountEntry> parseMountInfo(std::string_view text);

private:
    void refreshIfMountsChanged();
    std::optional<std::string> lookUp(std::uint64_t device);

    std::mutex m_mutex;
    int m_mountInfo { -1 };
    bool m_mountsRead { false };
    std::map<std::uint64_t, MountEntry> m_mounts;
    std::map<std::uint64_t, std::optional<std::string>> m_byDevice;
};

}
