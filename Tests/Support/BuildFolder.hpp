#pragma once
#include <filesystem>

namespace tarnwick::test {

// The build folder the running test program belongs to: TARNWICK_BUILD_DIR when set, else the nearest folder
// above the program that holds a CMakeCache.txt, so a test started by hand finds the tools it runs.
std::filesystem::path buildFolder();

}
