#pragma once
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Process.hpp"
#include "Foundation/Result.hpp"

namespace tarnwick::platform::desktop {

// A program started on its own, as a launcher starts an application: in a session of its own, not our
// child (it outlives us and needs no reaping), with a plain signal state and none of our descriptors. No
// shell is involved: the arguments reach the program as they are.
struct DetachedLaunch {
    std::filesystem::path executable;
    // After argv[0], which is the executable's path.
    std::vector<std::string> arguments;
    ProcessEnvironment environment;
    // A variable set to the started process's own identifier (a launcher's "which process I started").
    std::optional<std::string> pidVariable;
    // Empty: ours.
    std::filesystem::path currentDirectory;
};

// The started process's identifier once it runs the program; an error when it could not.
Result<pid_t> launchDetached(const DetachedLaunch& launch);

// A program that ends with us: our own child, sent SIGTERM when the thread that started it ends, and handed
// one end of a socket pair as descriptor 3 (named by `tiedSocketVariable` in its environment) whose other end
// we keep without passing it on, so that our end closing, however we end, reaches it as a hangup. Returned
// once the program runs; the caller reaps it.
struct TiedChild {
    pid_t pid { -1 };
    int ourEnd { -1 };
};
inline constexpr const char* tiedSocketVariable = "TARNWICK_PARENT_SOCKET";
Result<TiedChild> launchTiedChild(const DetachedLaunch& launch);

// A program name looked up in PATH (a name with a slash is taken as it is); nothing when none is executable.
std::optional<std::filesystem::path> findExecutable(const std::string& name);

}
