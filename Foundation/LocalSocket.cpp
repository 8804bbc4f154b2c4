/*
 * Opens, connects and identifies the peers of Unix stream sockets. listenAt() and connectTo() both
 * build their address with addressOf() and return a descriptor the caller must close; on failure
 * they close it themselves. The peer checks work on a connected descriptor, or on the pid taken
 * from it.
 */
#include "Foundation/LocalSocket.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "Foundation/Paths.hpp"

namespace tarnwick::localSocket {

std::optional<PeerCredentials> peerOf(int fd) {
    ucred credentials {};
    socklen_t length = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return std::nullopt;
    return PeerCredentials { credentials.pid, credentials.uid };
}

// A failed lookup and another user's process both give nullopt.
std::optional<pid_t> peerOfThisUser(int fd) {
    const auto peer = peerOf(fd);
    if (!peer || peer->uid != geteuid()) return std::nullopt;
    return peer->pid;
}

bool runsOurExecutable(pid_t pid) {
    if (pid <= 0) return false;
    struct stat ours {}, theirs {};
    // stat() follows the /proc link to the file itself, so the comparison does not depend on path
    // names.
    if (stat("/proc/self/exe", &ours) != 0) return false;
    const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
    if (stat(exe.c_str(), &theirs) != 0) return false;
    return ours.st_dev == theirs.st_dev && ours.st_ino == theirs.st_ino;
}

std::optional<sockaddr_un> addressOf(const std::filesystem::path& path) {
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    // Room is needed for the ending zero: with Linux's 108-byte sun_path, 107 bytes fit and 108
    // are refused.
    if (text.size() >= sizeof address.sun_path) return std::nullopt;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

Result<int> listenAt(const std::filesystem::path& path, int backlog, bool nonBlocking) {
    const auto address = addressOf(path);
    if (!address) return Error::posix(ENAMETOOLONG, path.string());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
    if (fd < 0) return Error::posix(errno, "socket");
    // bind() fails if the path exists. The result is ignored, as nothing may be there.
    unlink(path.c_str());
    // bind() creates the file, so the mask must be set before it. The mask belongs to the whole
    // process and is restored at once.
    const mode_t old = umask(077);
    const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0;
    umask(old);
    if (!bound || listen(fd, backlog) != 0) {
        // close() may overwrite errno, so it is saved first.
        const int err = errno;
        close(fd);
        return Error::posix(err, path.string());
    }
    return fd;
}

Result<int> connectTo(const std::filesystem::path& path, bool nonBlocking) {
    const auto address = addressOf(path);
    if (!address) return Error::posix(ENAMETOOLONG, path.string());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
    if (fd < 0) return Error::posix(errno, "socket");
    if (connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        const int err = errno;
        close(fd);
        return Error::posix(err, path.string());
    }
    return fd;
}

std::filesystem::path servicePath(std::string_view serviceName) { return Paths::runtime() / std::string(serviceName); }

}
