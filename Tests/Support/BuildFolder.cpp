/*
 * Looks for the build folder in the environment, then upwards from the running program's real
 * path, and settles for a relative path.
 */
#include "Tests/Support/BuildFolder.hpp"

#include <cstdlib>
#include <system_error>

namespace tarnwick::test {

std::filesystem::path buildFolder() {
    if (const char* build = std::getenv("TARNWICK_BUILD_DIR"); build && *build) return build;
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error)
        for (auto folder = program.parent_path(); !folder.empty(); folder = folder.parent_path()) {
            if (std::filesystem::exists(folder / "CMakeCache.txt", error)) return folder;
            // The root is its own parent, so the walk would never end without this.
            if (folder == folder.root_path()) break;
        }
    return "build/dev";
}

}
