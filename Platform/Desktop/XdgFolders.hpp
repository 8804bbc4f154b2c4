#pragma once
#include <filesystem>
#include <vector>

namespace tarnwick::platform::desktop {

// The XDG data folders in the order they are searched: $XDG_DATA_HOME (else ~/.local/share), then each
// absolute folder of $XDG_DATA_DIRS (else /usr/local/share and /usr/share).
std::vector<std::filesystem::path> xdgDataFolders();

}
