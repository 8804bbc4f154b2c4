/*
 * Starts child processes with piped output and follows them to their end, either from a run loop
 * or, in the static run(), with a poll loop of its own on the calling thread. Both ways go through
 * spawn(), which gives the child its own process group and returns non-blocking pipe ends and a
 * pidfd that turns readable when the child exits. In the loop-driven form, stream watches feed
 * lines to the handlers while the pidfd watch drains what is left, records the status and calls
 * onExit. An m_status that is set marks the end: from then on no signal is sent and no input is
 * taken.
 */
#include "Foundation/Process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace tarnwick {

namespace {

constexpr const char* kInjectionVariables[] = { "LD_PRELOAD", "LD_AUDIT" };
constexpr std::size_t kReadChunk = 64 * 1024;
// With 64 KiB chunks this lets one stream take at most 1 MiB in a turn of the loop.
constexpr int kChunksPerTurn = 16;

int pidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Resetting the descriptor to -1 makes a second call harmless, so cleanup paths may overlap
// without closing a number that has since been reused.
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Writes without letting a reader that went away raise SIGPIPE in this process: the signal is blocked
// for the call and, if the write raised it, taken off the thread again.
ssize_t writeWithoutSigpipe(int fd, const char* data, std::size_t size) {
    sigset_t pipeOnly, old, pending;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    // A SIGPIPE that was pending before the write belongs to someone else and must stay pending,
    // so this is asked before the write can add its own.
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &old);
    ssize_t n;
    do n = ::write(fd, data, size);
    while (n < 0 && errno == EINTR);
    // sigtimedwait may overwrite errno, and the callers decide by it between a full pipe and a
    // closed one.
    const int err = errno;
    if (n < 0 && err == EPIPE && !wasPending) {
        const timespec zero {};
        while (sigtimedwait(&pipeOnly, nullptr, &zero) < 0 && errno == EINTR) {}
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = err;
    return n;
}

// Splits a byte stream into lines.
class LineSplitter {
public:
    // Feeding "ab\ncd" hands over "ab" and keeps "cd"; feeding "e\n" next hands over "cde". The
    // views point into m_partial, so a callback must copy what it wants to keep and must not feed
    // the same splitter.
    template <class Fn> void feed(std::string_view data, Fn&& line) {
        m_partial.append(data);
        std::size_t start = 0;
        for (std::size_t nl; (nl = m_partial.find('\n', start)) != std::string::npos; start = nl + 1)
            line(std::string_view(m_partial).substr(start, nl - start));
        m_partial.erase(0, start);
    }
    template <class Fn> void finish(Fn&& line) {
        if (!m_partial.empty()) line(std::string_view(m_partial));
        m_partial.clear();
    }
    // The bytes of a line still waiting for its newline.
    std::size_t pending() const { return m_partial.size(); }
    // Clearing alone may keep the capacity, so the memory of an oversized line is given back
    // explicitly.
    void drop() {
        m_partial.clear();
        m_partial.shrink_to_fit();
    }

private:
    std::string m_partial;
};

struct Spawned {
    pid_t pid { -1 };
    int pidFd { -1 };
    int in { -1 };
    int out { -1 };
    int err { -1 };
};

// An exit with code 3 gives reason exit and status 3; a child ended by SIGKILL gives
// uncaughtSignal and 9.
ProcessStatus statusFromWait(int wstatus) {
    ProcessStatus s;
    if (WIFSIGNALED(wstatus)) {
        s.terminationReason = ProcessStatus::TerminationReason::uncaughtSignal;
        s.terminationStatus = WTERMSIG(wstatus);
    } else {
        s.terminationStatus = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    }
    return s;
}

// Reaps the child without blocking; nullopt while it still runs.
std::optional<ProcessStatus> reap(pid_t pid, bool block = false) {
    // With WNOHANG a result of 0 means that the child has not ended. A blocking call does not
    // return 0, so callers that pass true always get a status.
    int wstatus = 0;
    pid_t r;
    do r = ::waitpid(pid, &wstatus, block ? 0 : WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r == 0) return std::nullopt;
    // ECHILD: someone else reaped it (SIGCHLD ignored); the code is lost.
    if (r < 0) return ProcessStatus { ProcessStatus::TerminationReason::exit, -1, false };
    return statusFromWait(wstatus);
}

// Creates the pipes, describes the child's descriptors, signals and group, starts it and keeps
// only the parent's ends. On success the caller owns the descriptors and must reap the pid; on
// failure everything opened here is closed and no child remains.
Result<Spawned> spawn(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                      const ProcessEnvironment& environment, const std::filesystem::path& currentDirectory,
                      bool pipesInput) {
    int inPipe[2] { -1, -1 }, outPipe[2] { -1, -1 }, errPipe[2] { -1, -1 };
    auto closeAll = [&] {
        for (int* p : { inPipe, outPipe, errPipe }) {
            closeFd(p[0]);
            closeFd(p[1]);
        }
    };
    if ((pipesInput && ::pipe2(inPipe, O_CLOEXEC) != 0) || ::pipe2(outPipe, O_CLOEXEC) != 0
        || ::pipe2(errPipe, O_CLOEXEC) != 0) {
        const int err = errno;
        closeAll();
        return Error::posix(err, "Could not create pipes for " + executable.string());
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The pipes are close-on-exec, but the copies that dup2 makes are not, so just the standard
    // descriptors survive into the program. These copies have to be made before the closefrom
    // action below removes the originals.
    if (pipesInput) posix_spawn_file_actions_adddup2(&actions, inPipe[0], STDIN_FILENO);
    else posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    // Whatever a library opened without close-on-exec stays out of the child too.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // File actions run before the exec, so a relative executable path is looked up from the new
    // directory.
    if (!currentDirectory.empty()) posix_spawn_file_actions_addchdir_np(&actions, currentDirectory.c_str());

    // A loop that takes signals through signalfd blocks them; the child gets a clean mask and defaults.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    // Group 0 means a new group whose id equals the child's pid; this is what lets kill(-pid)
    // reach the child and its descendants in that group.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<std::string> argStore;
    argStore.reserve(arguments.size() + 1);
    argStore.push_back(executable.string());
    argStore.insert(argStore.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into the strings of argStore, so that vector must not change until posix_spawn
    // has returned. The same holds for envp and envStore.
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore = environment.entries();
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, executable.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The parent has to let go of the child's ends: while it held a write end, reading would never
    // report the end of the stream, and while it held the input's read end, a write would never
    // fail with EPIPE.
    closeFd(inPipe[0]);
    closeFd(outPipe[1]);
    closeFd(errPipe[1]);
    // posix_spawn returns its error number instead of setting errno. The ends closed just above
    // are already -1, so closeAll() skips them.
    if (rc != 0) {
        closeAll();
        return Error::posix(rc, "Could not start " + executable.string());
    }

    // The pid cannot have been reused yet, even if the child has already exited, because nobody
    // has waited for it here.
    Spawned s { pid, pidfdOpen(pid), inPipe[1], outPipe[0], errPipe[0] };
    if (s.pidFd < 0) {
        // Taken before the kill and the wait, which may change errno.
        const int err = errno;
        ::kill(-pid, SIGKILL);
        reap(pid, true);
        closeAll();
        return Error::posix(err, "Could not watch " + executable.string());
    }
    // Just the parent's ends become non-blocking. The two ends of a pipe have separate status
    // flags, so the child still sees ordinary blocking streams.
    for (int fd : { s.in, s.out, s.err })
        if (fd >= 0) setNonBlocking(fd);
    return s;
}

double monotonicNow() {
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

}

std::filesystem::path helperOfExecutable(std::string_view name) {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    // For /opt/t/bin/app and the name "tool" this gives /opt/t/libexec/app/tool.
    return self.parent_path().parent_path() / "libexec" / self.filename() / name;
}

ProcessEnvironment::ProcessEnvironment() {
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        const auto eq = entry.find('=');
        // Splitting at the first '=' turns "A=b=c" into the name A and the value "b=c". Entries
        // without a name are skipped, and of duplicate names the first is kept, since emplace does
        // not overwrite.
        if (eq == std::string_view::npos || eq == 0) continue;
        m_vars.emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
    }
}

ProcessEnvironment ProcessEnvironment::empty() { return ProcessEnvironment(Empty {}); }

std::optional<std::string> ProcessEnvironment::get(const std::string& name) const {
    auto it = m_vars.find(name);
    if (it == m_vars.end()) return std::nullopt;
    return it->second;
}

std::vector<std::string> ProcessEnvironment::entries() const {
    std::vector<std::string> out;
    for (const auto& [name, value] : m_vars) {
        bool injected = false;
        for (const char* v : kInjectionVariables) injected = injected || name == v;
        // A name that contains '=' is left out because the child would split it elsewhere: the
        // name "A=B" with the value "c" would arrive as A with "B=c". It would also slip past the
        // comparison with the injection names.
        if (!injected && name.find('=') == std::string::npos) out.push_back(name + "=" + value);
    }
    return out;
}

// The reading side of one output pipe. The watch callback holds a plain pointer to it, so it lives
// on the heap and its watch has to go before it does.
struct Process::Stream {
    int fd { -1 };
    RunLoop::Id watch { 0 };
    LineSplitter lines;
    bool isOutput { true };
    bool overflowed { false };  // lines of this stream are no longer gathered
};

Process::Process(std::filesystem::path executable, std::vector<std::string> arguments, RunLoop& loop)
    : m_loop(loop), m_executable(std::move(executable)), m_arguments(std::move(arguments)) {}

// Timers and watches go first, since their callbacks capture this, and a watch is removed before
// its descriptor is closed. A child still running is killed and then waited for, which blocks
// briefly but leaves no zombie; onExit is not called in that case.
Process::~Process() {
    m_deadline.cancel();
    m_killTimer.cancel();
    if (m_pidWatch) m_loop.unwatchFd(m_pidWatch);
    for (auto* s : { m_out.get(), m_err.get() }) {
        if (!s) continue;
        if (s->watch) m_loop.unwatchFd(s->watch);
        closeFd(s->fd);
    }
    if (m_inWatch) m_loop.unwatchFd(m_inWatch);
    closeFd(m_inFd);
    if (isRunning()) {
        signalGroup(SIGKILL);
        reap(m_pid, true);
    }
    closeFd(m_pidFd);
}

Status Process::start() {
    // m_pid is set only after a successful spawn, so start() may be tried again after a failure
    // but not after a child has run.
    if (m_pid > 0) return Error("NSCocoaErrorDomain", 0, "The process was already started.");
    auto spawned = spawn(m_executable, m_arguments, environment, currentDirectory, pipesInput);
    if (!spawned) return spawned.error();
    m_pid = spawned->pid;
    m_pidFd = spawned->pidFd;
    m_inFd = spawned->in;
    m_out = std::make_unique<Stream>();
    m_out->fd = spawned->out;
    m_err = std::make_unique<Stream>();
    m_err->fd = spawned->err;
    m_err->isOutput = false;
    for (Stream* s : { m_out.get(), m_err.get() })
        s->watch = m_loop.watchFd(s->fd, fdReadable, [this, s](unsigned) { readStream(*s); });
    m_pidWatch = m_loop.watchFd(m_pidFd, fdReadable, [this](unsigned) { onPidReady(); });
    if (m_deadlineAfter) setDeadline(*m_deadlineAfter);
    // Sends what write() queued before the start and carries out an earlier closeInput(). Without
    // piped input it returns false at once, which is of no interest here.
    flushInput();
    return {};
}

void Process::setDeadline(double seconds) {
    if (m_pid <= 0) {
        // Before the start there is nothing to time; start() calls this again with the stored
        // seconds, so they count from the launch.
        m_deadlineAfter = seconds;
        return;
    }
    if (!isRunning()) return;
    m_deadline = MainQueue(m_loop).after(seconds, [this] {
        m_timedOut = true;
        terminate();
    });
}

// Reads until the pipe is empty, the stream ends or the turn's share is used up. With toTheEnd set
// the share does not apply, because after the child's exit no later turn will come back for the
// rest.
void Process::readStream(Stream& s, bool toTheEnd) {
    char buffer[kReadChunk];
    // A few chunks per turn, so a chatty child cannot starve the loop; the watch fires again.
    for (int chunks = 0; toTheEnd || chunks < kChunksPerTurn; ++chunks) {
        const ssize_t n = ::read(s.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n <= 0) {
            closeStream(s);
            return;
        }
        const std::string_view chunk(buffer, static_cast<std::size_t>(n));
        if (s.isOutput && onOutputData) onOutputData(chunk);
        auto& handler = s.isOutput ? onOutputLine : onErrorLine;
        if (!handler || s.overflowed) continue;  // nobody takes lines: nothing is gathered
        s.lines.feed(chunk, [&](std::string_view line) {
            // Tested again for each line, as the callback for the line before may have cleared the
            // handler.
            if (handler) handler(line);
        });
        // Measured after the complete lines have been handed over, so it is the unterminated rest
        // that counts. Once overflowed, the stream is still read, which keeps the child from
        // blocking on a full pipe while it ends.
        if (s.lines.pending() > lineLimit) {
            s.overflowed = true;
            s.lines.drop();
            m_lineTooLong = true;
            terminate();
        }
    }
}

// Delivers a last line without a newline, then removes the watch and closes the descriptor. The
// test of fd makes it run once per stream, whether the end of the stream or the child's exit comes
// first.
void Process::closeStream(Stream& s) {
    if (s.fd < 0) return;
    auto& handler = s.isOutput ? onOutputLine : onErrorLine;
    s.lines.finish([&](std::string_view line) {
        if (handler) handler(line);
    });
    if (s.watch) m_loop.unwatchFd(s.watch);
    s.watch = 0;
    closeFd(s.fd);
}

bool Process::write(std::string_view data) {
    // After the start a negative m_inFd means closed input, but before it the descriptor is
    // negative as well; hence the test of m_pid, which lets early writes queue.
    if (m_closeInputWhenDrained || (m_pid > 0 && m_inFd < 0) || !pipesInput || m_status) return false;
    m_pendingInput.append(data);
    if (m_pid <= 0) return true;
    return flushInput();
}

void Process::closeInput() {
    if (!pipesInput) return;
    m_closeInputWhenDrained = true;
    if (m_pid > 0) flushInput();
}

bool Process::flushInput() {
    if (m_inFd < 0) return false;
    while (!m_pendingInput.empty()) {
        const ssize_t n = writeWithoutSigpipe(m_inFd, m_pendingInput.data(), m_pendingInput.size());
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The pipe is full: one watch continues the queue when there is room again. True tells
            // the caller that the bytes are accepted, not that they have been sent.
            if (!m_inWatch) m_inWatch = m_loop.watchFd(m_inFd, fdWritable, [this](unsigned) { flushInput(); });
            return true;
        }
        if (n <= 0) {  // the child closed its end; what it did not read is dropped
            m_pendingInput.clear();
            closeInputNow();
            return false;
        }
        m_pendingInput.erase(0, static_cast<std::size_t>(n));
    }
    // An empty queue must drop the watch, since a pipe with room is always writable and would wake
    // the loop on every turn.
    if (m_inWatch) m_loop.unwatchFd(m_inWatch);
    m_inWatch = 0;
    if (m_closeInputWhenDrained) closeInputNow();
    return true;
}

void Process::closeInputNow() {
    if (m_inWatch) m_loop.unwatchFd(m_inWatch);
    m_inWatch = 0;
    closeFd(m_inFd);
}

void Process::onPidReady() {
    auto status = reap(m_pid);
    if (!status) return;
    // Everything the child wrote is in the pipes by now; take it before announcing the end.
    for (Stream* s : { m_out.get(), m_err.get() }) {
        if (s->fd >= 0) readStream(*s, true);
        // Needed although readStream closes a stream at its end: a descendant that still holds the
        // pipe makes the read stop with EAGAIN instead, and the last partial line would never be
        // delivered.
        closeStream(*s);
    }
    m_pendingInput.clear();
    closeInputNow();
    m_loop.unwatchFd(m_pidWatch);
    m_pidWatch = 0;
    closeFd(m_pidFd);
    m_deadline.cancel();
    m_killTimer.cancel();
    status->timedOut = m_timedOut;
    // Copied after the final drain, because that drain can still find a line that is too long.
    status->lineTooLong = m_lineTooLong;
    m_status = status;
    // Calls a copy, because the handler may destroy this Process and onExit with it. Nothing may
    // touch a member after this call.
    if (auto done = onExit) done(*m_status);
}

void Process::signalGroup(int signal) {
    // A negative pid addresses the whole group. The guard matters at both ends: before the start
    // m_pid is -1, which would signal process 1, and after the status is set the number may belong
    // to another process.
    if (isRunning()) ::kill(-m_pid, signal);
}

void Process::terminate() {
    if (!isRunning()) return;
    signalGroup(SIGTERM);
    // Repeated calls send SIGTERM again but do not postpone a kill that is already pending.
    if (!m_killTimer.isPending()) m_killTimer = MainQueue(m_loop).after(terminationGrace, [this] { kill(); });
}

void Process::kill() { signalGroup(SIGKILL); }

Result<ProcessOutput> Process::run(const std::filesystem::path& executable, const std::vector<std::string>& arguments) {
    return run(executable, arguments, RunOptions {});
}

Result<ProcessOutput> Process::run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                                   const RunOptions& options) {
    auto spawned = spawn(executable, arguments, options.environment, options.currentDirectory, true);
    if (!spawned) return spawned.error();
    Spawned& child = *spawned;
    ProcessOutput output;
    std::size_t inputOffset = 0;
    // With nothing to send, the child sees the end of its input at once instead of waiting for it.
    if (options.input.empty()) closeFd(child.in);

    const double start = monotonicNow();
    double killAt = -1;
    bool timedOut = false;
    std::optional<ProcessStatus> status;
    char buffer[kReadChunk];
    bool tooMuch = false;
    auto drain = [&](int& fd, std::string& into) {
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (n <= 0) {
                closeFd(fd);
                return;
            }
            // The sum covers both streams. A total equal to the limit is accepted; the chunk that
            // would pass it is dropped whole.
            if (output.standardOutput.size() + output.standardError.size() + std::size_t(n) > options.outputLimit) {
                // Nothing more is gathered; the child is ended rather than left blocked on a full pipe.
                tooMuch = true;
                closeFd(fd);
                ::kill(-child.pid, SIGKILL);
                return;
            }
            into.append(buffer, static_cast<std::size_t>(n));
        }
    };

    while (!status) {
        const double now = monotonicNow();
        if (!timedOut && now - start >= options.timeLimit) {
            timedOut = true;
            ::kill(-child.pid, SIGTERM);
            killAt = now + options.terminationGrace;
        }
        // With a grace of 0 this follows SIGTERM in the same pass. Setting killAt back to -1 makes
        // sure that SIGKILL is sent once.
        if (killAt >= 0 && now >= killAt) {
            ::kill(-child.pid, SIGKILL);
            killAt = -1;
        }
        // The next moment to wake is the kill if one is due, one second from now once the kill has
        // been sent, and otherwise the time limit.
        const double nextEvent = killAt >= 0 ? killAt : (timedOut ? now + 1 : start + options.timeLimit);
        // Adding 1 rounds up, so the poll does not wake just short of the deadline and spin; 0.5 s
        // gives 501 ms. The minimum of 1 keeps a moment already past from becoming a negative
        // timeout, which would wait forever.
        const int timeoutMs = std::max(1, static_cast<int>((nextEvent - now) * 1000) + 1);

        pollfd fds[4];
        nfds_t count = 0;
        fds[count++] = { child.pidFd, POLLIN, 0 };
        // When a stream is closed its index equals that of the next entry, so the tests of the
        // descriptor below are needed before revents is read.
        const nfds_t outIndex = count;
        if (child.out >= 0) fds[count++] = { child.out, POLLIN, 0 };
        const nfds_t errIndex = count;
        if (child.err >= 0) fds[count++] = { child.err, POLLIN, 0 };
        const nfds_t inIndex = count;
        if (child.in >= 0) fds[count++] = { child.in, POLLOUT, 0 };
        const int ready = ::poll(fds, count, timeoutMs);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;

        if (child.out >= 0 && fds[outIndex].revents) drain(child.out, output.standardOutput);
        if (child.err >= 0 && fds[errIndex].revents) drain(child.err, output.standardError);
        if (child.in >= 0 && fds[inIndex].revents) {
            const ssize_t n = writeWithoutSigpipe(child.in, options.input.data() + inputOffset,
                                                  options.input.size() - inputOffset);
            if (n > 0) inputOffset += static_cast<std::size_t>(n);
            // A full pipe just waits for the next pass. Any other failure means that the child
            // will not read the rest, which is no error for the run.
            if ((n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) || inputOffset >= options.input.size())
                closeFd(child.in);
        }
        if (fds[0].revents) status = reap(child.pid);
    }
    if (!status) {  // poll failed: end the child rather than leave it behind
        ::kill(-child.pid, SIGKILL);
        status = reap(child.pid, true);
    }
    // The exit can be noticed while output is still in the pipes. The reads do not block, so a
    // descendant that holds a pipe open cannot delay the return.
    if (child.out >= 0) drain(child.out, output.standardOutput);
    if (child.err >= 0) drain(child.err, output.standardError);
    for (int* fd : { &child.in, &child.out, &child.err, &child.pidFd }) closeFd(*fd);
    if (tooMuch)
        return Error("NSCocoaErrorDomain", 0,
                     "The output of " + executable.filename().string() + " went over "
                         + std::to_string(options.outputLimit) + " bytes; the process was ended.");
    status->timedOut = timedOut;
    output.status = *status;
    return output;
}

}
