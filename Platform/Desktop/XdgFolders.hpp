#pragma once
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace tarnwick::platform::desktop {

// The XDG data folders in the order they are searched: $XDG_DATA_HOME (else ~/.local/share), then each
// absolute folder of $XDG_DATA_DIRS (else /usr/local/share and /usr/share). Inline, for the fuzz targets
// that build the desktop entry parser from its source alone.
inline std::vector<std::filesystem::path> xdgDataFolders() {
    namespace fs = std::filesystem;
    std::vector<fs::path> out;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (dataHome && *dataHome) out.push_back(fs::path(dataHome));
    else if (home && *home) out.push_back(fs::path(home) / ".local/share");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::istringstream parts(dirs && *dirs ? dirs : "/usr/local/share:/usr/share");
    std::string dir;
    while (std::getline(parts, dir, ':'))
        if (!dir.empty() && fs::path(dir).is_absolute()) out.push_back(fs::path(dir));
    return out;
}

}
