/*
 * Builds the list of data folders from environment variables, putting the user's own folder ahead
 * of the system ones.
 */
#include "Platform/Desktop/XdgFolders.hpp"

#include <cstdlib>
#include <sstream>
#include <string>

namespace tarnwick::platform::desktop {

std::vector<std::filesystem::path> xdgDataFolders() {
    namespace fs = std::filesystem;
    std::vector<fs::path> out;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // A variable set to an empty string counts as unset.
    if (dataHome && *dataHome) out.push_back(fs::path(dataHome));
    else if (home && *home) out.push_back(fs::path(home) / ".local/share");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::istringstream parts(dirs && *dirs ? dirs : "/usr/local/share:/usr/share");
    std::string dir;
    // Empty and relative entries are dropped: /a::b:/c gives /a and /c. Duplicates stay.
    while (std::getline(parts, dir, ':'))
        if (!dir.empty() && fs::path(dir).is_absolute()) out.push_back(fs::path(dir));
    return out;
}

}
