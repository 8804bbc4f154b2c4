#pragma once
#include <sys/types.h>
#include <sys/un.h>

#include <filesystem>
#include <optional>
#include <string_view>

#include "Foundation/Result.hpp"

namespace tarnwick::localSocket {

// The Unix-socket code every local service of ours shares: the single-instance rule, the distributed
// notifications and the low-power daemon. Each checks its peer here.

struct PeerCredentials {
    pid_t pid { 0 };
    uid_t uid { 0 };
};

// The peer's process and user as the kernel recorded them at connect (SO_PEERCRED).
std::optional<PeerCredentials> peerOf(int fd);
// The peer's process when it runs as this user.
std::optional<pid_t> peerOfThisUser(int fd);
// Whether `pid` runs this process's own executable file (the same device and inode).
bool runsOurExecutable(pid_t pid);

std::optional<sockaddr_un> addressOf(const std::filesystem::path& path);

// A stream socket listening at `path` that only this user can reach (0600; the folder must be private).
// Replaces whatever is at `path`.
Result<int> listenAt(const std::filesystem::path& path, int backlog, bool nonBlocking);
// A connected stream socket; a non-blocking one never waits for a busy listener.
Result<int> connectTo(const std::filesystem::path& path, bool nonBlocking);

// Where the service of that name listens: its name in the runtime folder.
std::filesystem::path servicePath(std::string_view serviceName);

}
