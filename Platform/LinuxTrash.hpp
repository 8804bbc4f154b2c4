#pragma once
#include "Platform/Trash.hpp"

namespace tarnwick::platform {

// The freedesktop Trash: $XDG_DATA_HOME/Trash for items on the home volume, "$topdir/.Trash/$uid" or
// "$topdir/.Trash-$uid" at the top of any other volume. Items are only ever renamed, never copied.
class LinuxTrash final : public Trash {
public:
    Result<std::optional<std::filesystem::path>> trashItem(const std::filesystem::path& url) override;
    // Below "$XDG_DATA_HOME/Trash/files", or a volume's ".Trash-$uid/files" or ".Trash/$uid/files".
    bool isInTrash(const std::filesystem::path& url) override;
};

}
