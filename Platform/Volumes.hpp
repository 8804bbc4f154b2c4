#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace tarnwick::platform {

class Volumes {
public:
    virtual ~Volumes() = default;
    // The UUID of the file system holding the item: present or absent alike for every item of one volume.
    virtual std::optional<std::string> volumeUUID(const std::filesystem::path& url) = 0;
    // The folder where a removable volume that would hold this path is mounted (the place of "/Volumes/<name>"),
    // or nothing for a path outside such folders.
    virtual std::optional<std::filesystem::path> removableVolumeFolder(const std::filesystem::path& url) = 0;
    // Whether a volume is mounted at that folder now.
    virtual bool isMounted(const std::filesystem::path& volumeFolder) = 0;
    // A folder the platform shows as a single file.
    virtual bool isPackage(const std::filesystem::path& url) = 0;
};

}
