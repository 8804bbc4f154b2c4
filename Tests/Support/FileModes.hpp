#pragma once
#include <filesystem>

#include <sys/stat.h>

namespace tarnwick::test {

// The permission bits of `path` itself (a symbolic link is not followed); 0 when it does not exist.
inline unsigned modeOf(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 0777;
}

}
