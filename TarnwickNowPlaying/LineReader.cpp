/*
 * A thread sleeps in poll on two descriptors, the input and a stop pipe, and feeds what it reads
 * to a Splitter that calls back once per finished line; the destructor closes the pipe to end it.
 */
#include "TarnwickNowPlaying/LineReader.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace tarnwick {

LineReader::LineReader(int fd, std::function<void(std::string)> onLine, std::function<void()> onEnd)
    : m_fd(fd), m_onLine(std::move(onLine)), m_onEnd(std::move(onEnd)) {
    if (::pipe2(m_stop, O_CLOEXEC) != 0) m_stop[0] = m_stop[1] = -1;
    m_thread = std::thread([this] { run(); });
}

LineReader::~LineReader() {
    // Closing the write end raises a hang-up on the read end and wakes poll; the read end must
    // stay open until the thread is joined.
    if (m_stop[1] >= 0) ::close(m_stop[1]);
    m_thread.join();
    if (m_stop[0] >= 0) ::close(m_stop[0]);
}

void LineReader::run() {
    Splitter splitter;
    char chunk[65536];
    for (;;) {
        pollfd fds[2] { { m_fd, POLLIN, 0 }, { m_stop[0], POLLIN, 0 } };
        if (::poll(fds, m_stop[0] >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents) return;  // being destroyed
        if (!fds[0].revents) continue;
        const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        splitter.feed(std::string_view(chunk, std::size_t(n)), m_onLine);
    }
    if (m_onEnd) m_onEnd();
}

}
