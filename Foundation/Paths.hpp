#pragma once
#include <filesystem>
#include <string>

#include "Foundation/Result.hpp"

namespace tarnwick {

// The user's folders, following HOME and the XDG variables (so tests point them at a temporary folder).
struct Paths {
    static std::filesystem::path home();
    // Application Support: $XDG_DATA_HOME ("Tarnwick/Files" lives at <this>/Tarnwick/Files).
    static std::filesystem::path applicationSupport();
    // Caches: $XDG_CACHE_HOME.
    static std::filesystem::path caches();
    // "Library/Logs/Tarnwick": $XDG_STATE_HOME/Tarnwick/Logs.
    static std::filesystem::path logs();
    // An app group's shared folder: $XDG_DATA_HOME/Tarnwick/Groups/<group>.
    static std::filesystem::path appGroup(const std::string& group);
    // The user defaults of a suite: $XDG_CONFIG_HOME/tarnwick/<suite>.plist.
    static std::filesystem::path userDefaults(const std::string& suite);
    static std::filesystem::path configHome();
    // The user's download folder: XDG_DOWNLOAD_DIR of $XDG_CONFIG_HOME/user-dirs.dirs ("$HOME/..." or an
    // absolute path), else ~/Downloads.
    static std::filesystem::path downloads();
    // Sockets and locks: $XDG_RUNTIME_DIR/tarnwick, else <caches>/Tarnwick/Runtime.
    static std::filesystem::path runtime();
    static std::filesystem::path temporary();

    // Creates `dir` and any missing parents that belong to us as 0700. Whoever made it, the folder must then
    // be a real folder (not a link) owned by this user that no one else can write into; it is left 0700.
    static Status ensurePrivateDirectory(const std::filesystem::path& dir);
};

}
