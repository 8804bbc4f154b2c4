/*
 * Starts programs with fork and execve in two ways and looks up program names in PATH. A detached
 * launch forks twice, so the program is not the caller's child; a tied launch forks once and keeps
 * one end of a socket pair. Both build their strings and pointer arrays before forking, then leave
 * the last steps in the child to startProgram. A close-on-exec pipe brings back the outcome: an
 * errno value when chdir or execve failed, end of file once the program runs.
 */
#include "Platform/Desktop/DetachedLaunch.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

namespace tarnwick::platform::desktop {

namespace fs = std::filesystem;

namespace {

// How long the program may take to start before we stop waiting for its word.
constexpr int kStartTimeoutMs = 5000;

// Gives true only when all `size` bytes arrived. End of file, an error and a timeout all give
// false, so a caller cannot tell them apart. The time limit applies to each wait, and starts again
// after a partial read or an interrupted call.
bool readFully(int fd, void* buffer, std::size_t size) {
    auto* p = static_cast<char*>(buffer);
    std::size_t got = 0;
    while (got < size) {
        pollfd pfd { fd, POLLIN, 0 };
        const int ready = poll(&pfd, 1, kStartTimeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t n = read(fd, p + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += std::size_t(n);
    }
    return true;
}

// Async-signal-safe: writes the decimal form of `value` at `out`, NUL-terminated.
void writeDecimal(char* out, long value) {
    // Digits come out last first and are then copied backwards: 4071 is stored as 1, 7, 0, 4 and
    // written as "4071". At most 23 digits plus the NUL are written, so `out` needs room for 24
    // bytes.
    char digits[24];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0 && n < 23);
    while (n > 0) *out++ = digits[--n];
    *out = '\0';
}

[[noreturn]] void startProgram(const char* executable, char* const* argv, char* const* envp, const char* directory,
                               char* pidDigits, int reportFd, unsigned firstClosed = 3U) {
    // A blocked-signal mask and ignored signals both survive execve, so each is put back here;
    // otherwise the program would start deaf to signals that our process blocks or ignores. The
    // calls that sigaction refuses, as for SIGKILL, are harmless.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s) sigaction(s, &plain, nullptr);
    // When descriptor 0 was closed, open itself returns 0; closing it then would leave the program
    // without standard input.
    if (const int in = open("/dev/null", O_RDONLY); in >= 0) {
        dup2(in, STDIN_FILENO);
        if (in != STDIN_FILENO) close(in);
    }
    // Nothing of ours reaches the program (but descriptors below `firstClosed`); the report pipe closes too
    // once the program runs.
    syscall(SYS_close_range, firstClosed, ~0U, CLOSE_RANGE_CLOEXEC);
    // The directory changes before execve, so a relative executable path is resolved against the
    // new directory, not the caller's.
    if (directory && chdir(directory) != 0) {
        const int err = errno;
        (void)!write(reportFd, &err, sizeof err);
        // _exit rather than exit: the child must not run the parent's exit handlers or flush its
        // copied stdio buffers.
        _exit(127);
    }
    // execve keeps the process identifier, so the number written here is still right in the
    // running program. The digits land in the child's own copy of the buffer, to which envp
    // already points.
    if (pidDigits) writeDecimal(pidDigits, long(getpid()));
    execve(executable, argv, envp);
    // Reached only when execve failed, as it does not return on success.
    const int err = errno;
    (void)!write(reportFd, &err, sizeof err);
    _exit(127);
}

// A launch's program and arguments as execve takes them, made before the fork.
struct ArgumentVector {
    explicit ArgumentVector(const DetachedLaunch& launch) : args { launch.executable.string() } {
        args.insert(args.end(), launch.arguments.begin(), launch.arguments.end());
        // Pointers are taken only after `args` is complete: a later insertion could move the
        // strings and leave `argv` dangling.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
    }
    // A copy would hold pointers into the strings of the object it was copied from.
    ArgumentVector(const ArgumentVector&) = delete;
    std::vector<std::string> args;
    std::vector<char*> argv;
};

}

Result<pid_t> launchDetached(const DetachedLaunch& launch) {
    // Everything the children use is made before the fork: after it only async-signal-safe calls are allowed.
    const std::string executable = launch.executable.string();
    const ArgumentVector arguments(launch);
    char* const* argv = arguments.argv.data();
    ProcessEnvironment environment = launch.environment;
    // An inherited value is removed first, so that the variable does not appear twice in the
    // program's environment.
    if (launch.pidVariable) environment.unset(*launch.pidVariable);
    std::vector<std::string> entries = environment.entries();
    std::vector<char> pidEntry;
    char* pidDigits = nullptr;
    if (launch.pidVariable) {
        const std::string head = *launch.pidVariable + "=";
        pidEntry.assign(head.begin(), head.end());
        // Room for the longest output of writeDecimal, 23 digits and the NUL. The buffer must not
        // be resized after `pidDigits` is taken.
        pidEntry.resize(head.size() + 24, '\0');
        pidDigits = pidEntry.data() + head.size();
    }
    std::vector<char*> envp;
    for (auto& e : entries) envp.push_back(e.data());
    if (pidDigits) envp.push_back(pidEntry.data());
    envp.push_back(nullptr);
    const std::string directory = launch.currentDirectory.string();
    const char* dir = directory.empty() ? nullptr : directory.c_str();

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return Error::posix(errno, "pipe");
    const pid_t middle = fork();
    if (middle < 0) {
        const int err = errno;
        close(report[0]);
        close(report[1]);
        return Error::posix(err, "fork");
    }
    if (middle == 0) {
        // The middle process leaves at once, so the program is nobody's child but init's.
        setsid();
        const pid_t program = fork();
        if (program == 0) startProgram(executable.c_str(), argv, envp.data(), dir, pidDigits, report[1]);
        (void)!write(report[1], &program, sizeof program);
        _exit(program < 0 ? 1 : 0);
    }
    // Our copy of the write end has to go before reading, or end of file would never come and each
    // successful start would wait out the timeout.
    close(report[1]);
    int status = 0;
    // Reaps the middle process, which exits right after its fork, so this wait is short and leaves
    // no zombie.
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {}
    pid_t program = -1;
    const bool told = readFully(report[0], &program, sizeof program);
    int err = 0;
    // Nothing more arrives (the pipe closes at exec) unless the program could not start.
    const bool failed = told && program > 0 && readFully(report[0], &err, sizeof err);
    close(report[0]);
    if (!told || program <= 0) return Error::posix(EAGAIN, "fork");
    if (failed) return Error::posix(err, executable);
    return program;
}

Result<TiedChild> launchTiedChild(const DetachedLaunch& launch) {
    const std::string executable = launch.executable.string();
    const ArgumentVector arguments(launch);
    char* const* argv = arguments.argv.data();
    ProcessEnvironment environment = launch.environment;
    // The number must match the descriptor that the child sets up with dup2 below.
    environment.set(tiedSocketVariable, "3");
    std::vector<std::string> entries = environment.entries();
    std::vector<char*> envp;
    for (auto& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string directory = launch.currentDirectory.string();
    const char* dir = directory.empty() ? nullptr : directory.c_str();

    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return Error::posix(errno, "socketpair");
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        const int err = errno;
        close(pair[0]);
        close(pair[1]);
        return Error::posix(err, "pipe");
    }
    // Taken before the fork, so the child can compare it with getppid and notice that the parent
    // ended before the death signal was set.
    const pid_t parent = getpid();
    const pid_t program = fork();
    if (program < 0) {
        const int err = errno;
        for (int fd : { pair[0], pair[1], report[0], report[1] }) close(fd);
        return Error::posix(err, "fork");
    }
    if (program == 0) {
        // Ended with us, and not left running when we ended before this line.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(0);
        // Out of the way of descriptor 3, which becomes the program's end of the pair.
        const int reportFd = fcntl(report[1], F_DUPFD_CLOEXEC, 10);
        const int tied = fcntl(pair[1], F_DUPFD_CLOEXEC, 10);
        // dup2 clears close-on-exec on the new descriptor, so 3 stays open in the program. Had the
        // report pipe still been at 3, this call would have closed it. Passing 4 as `firstClosed`
        // below keeps descriptor 3 out of the range marked for closing.
        if (reportFd < 0 || tied < 0 || dup2(tied, 3) != 3) _exit(127);
        startProgram(executable.c_str(), argv, envp.data(), dir, nullptr, reportFd, 4U);
    }
    // Once the child's end is closed here, the program's exit shows as a hangup on `pair[0]`.
    close(pair[1]);
    close(report[1]);
    // The pipe closes at exec, or carries the reason the program did not start.
    int err = 0;
    const bool failed = readFully(report[0], &err, sizeof err);
    close(report[0]);
    if (failed) {
        close(pair[0]);
        // A program that failed to start is reaped here, since the caller receives no identifier
        // to wait for.
        while (waitpid(program, nullptr, 0) < 0 && errno == EINTR) {}
        return Error::posix(err, executable);
    }
    return TiedChild { program, pair[0] };
}

std::optional<fs::path> findExecutable(const std::string& name) {
    if (name.empty()) return std::nullopt;
    if (name.find('/') != std::string::npos) {
        if (access(name.c_str(), X_OK) == 0 && !fs::is_directory(name)) return fs::path(name);
        return std::nullopt;
    }
    const char* path = std::getenv("PATH");
    // An unset and an empty PATH both fall back to the fixed list.
    std::istringstream dirs(path && *path ? path : "/usr/local/bin:/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // Empty entries are skipped and do not stand for the current directory: with
        // "/opt/bin::/usr/bin", "tool" is tried as /opt/bin/tool, then /usr/bin/tool.
        if (dir.empty()) continue;
        const fs::path candidate = fs::path(dir) / name;
        std::error_code ec;
        // Directories also pass the X_OK test, so they are ruled out separately. The first match
        // in PATH order wins.
        if (access(candidate.c_str(), X_OK) == 0 && !fs::is_directory(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

}
