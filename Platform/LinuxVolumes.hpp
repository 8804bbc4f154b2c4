#pragma once
#include <cstdint>
#include <map>
#include <mutex>

#include "Platform/Volumes.hpp"

namespace tarnwick::platform {

// Volume UUIDs from /dev/disk/by-uuid, matched by device number; removable volumes under /media,
// /run/media and /mnt. Linux has no packages.
class LinuxVolumes final : public Volumes {
public:
    std::optional<std::string> volumeUUID(const std::filesystem::path& url) override;
    std::optional<std::filesystem::path> removableVolumeFolder(const std::filesystem::path& url) override;
    bool isMounted(const std::filesystem::path& volumeFolder) override;
    bool isPackage(const std::filesystem::path&) override { return false; }

private:
    std::mutex m_mutex;
    std::map<std::uint64_t, std::optional<std::string>> m_byDevice;
};

}
