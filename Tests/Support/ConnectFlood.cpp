/*
 * Helpers for tests that bring a listener to its descriptor limit: a forked child that makes the
 * connections, a temporary soft limit and a reading of CPU time. Two pipes tie the child to its
 * parent. One carries a single byte once the connect calls are made, the other keeps the child
 * alive until the parent closes its end.
 */
#include "Tests/Support/ConnectFlood.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

namespace tarnwick::test {

ConnectFlood::ConnectFlood(std::uint16_t port, int count) {
    int done[2], hold[2];
    if (pipe2(done, O_CLOEXEC) != 0) return;
    if (pipe2(hold, O_CLOEXEC) != 0) {
        ::close(done[0]);
        ::close(done[1]);
        return;
    }
    m_child = fork();
    if (m_child == 0) {
        // Only calls that are safe after fork in a threaded process.
        ::close(done[0]);
        ::close(hold[1]);
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < count; ++i) {
            // Non-blocking, so connect returns at once and a full backlog cannot hold up the loop.
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (fd >= 0) connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
        const char byte = 1;
        [[maybe_unused]] auto w = write(done[1], &byte, 1);
        char ignored;
        // Nothing is ever written here: the read returns at end of file, when the parent's end
        // closes.
        [[maybe_unused]] auto r = read(hold[0], &ignored, 1);
        _exit(0);
    }
    ::close(done[1]);
    ::close(hold[0]);
    m_done = done[0];
    m_hold = hold[1];
}

ConnectFlood::~ConnectFlood() {
    // Must come before waitpid, as the child exits only once this pipe closes.
    if (m_hold >= 0) ::close(m_hold);
    if (m_done >= 0) ::close(m_done);
    if (m_child > 0) {
        int status = 0;
        waitpid(m_child, &status, 0);
    }
}

bool ConnectFlood::waitUntilSent() {
    if (m_child <= 0 || m_done < 0) return false;
    pollfd p { m_done, POLLIN, 0 };
    // Waits ten seconds at most. A child that died early also wakes the poll, but then the read
    // gives 0 bytes and the result is false.
    if (poll(&p, 1, 10'000) != 1) return false;
    char byte = 0;
    return read(m_done, &byte, 1) == 1 && byte == 1;
}

DescriptorLimit::DescriptorLimit(int spare) {
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    m_saved = limit.rlim_cur;
    int open = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end; it.increment(error)) ++open;
    limit.rlim_cur = rlim_t(open + spare);
    m_applied = setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

DescriptorLimit::~DescriptorLimit() {
    if (!m_applied) return;
    // Read afresh, so that only the soft limit is put back.
    rlimit limit {};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = rlim_t(m_saved);
    setrlimit(RLIMIT_NOFILE, &limit);
}

double processCpuSeconds() {
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

}
