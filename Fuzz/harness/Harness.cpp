// One libFuzzer program per target: the target's name comes from the build.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Fuzz/FuzzTargets.hpp"

namespace {
const tarnwick::fuzz::Target* chosen = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    chosen = tarnwick::fuzz::target(TARNWICK_FUZZ_TARGET);
    if (!chosen) std::abort();
    // Readers that touch the user's folders get a private home of their own.
    const auto home = std::filesystem::temp_directory_path() / ("tarnwick-fuzz-home-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    // Gone again when the run ends (a crash leaves it for a look).
    std::atexit([] {
        std::error_code error;
        std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                        ("tarnwick-fuzz-home-" + std::to_string(::getpid())), error);
    });
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home / ".local/state").c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    if (const auto finding = chosen->check(input)) {
        std::fprintf(stderr, "finding in %s: %s\n", std::string(chosen->name).c_str(), finding->c_str());
        std::abort();
    }
    return 0;
}
