#include "TarnwickNowPlaying/LineReader.hpp"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace tarnwick {

LineReader::LineReader(RunLoop& loop, int fd, std::function<void(std::string_view)> onLine,
                       std::function<void()> onEnd)
    : m_loop(loop), m_fd(fd), m_onLine(std::move(onLine)), m_onEnd(std::move(onEnd)) {
    m_watch = m_loop.watchFd(m_fd, fdReadable, [this](unsigned) { readAvailable(); });
}

LineReader::~LineReader() {
    if (m_watch) m_loop.unwatchFd(m_watch);
}

void LineReader::readAvailable() {
    char chunk[65536];
    const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
        m_loop.unwatchFd(m_watch);
        m_watch = 0;
        if (auto end = std::move(m_onEnd)) end();
        return;
    }
    std::string_view data(chunk, std::size_t(n));
    while (!data.empty()) {
        const auto newline = data.find('\n');
        const std::string_view part = data.substr(0, newline);
        if (!m_discarding) m_buffer.append(part);
        if (m_buffer.size() > maximumLineLength) {
            m_buffer.clear();
            m_discarding = true;
        }
        if (newline == std::string_view::npos) break;
        data.remove_prefix(newline + 1);
        const bool wasDiscarding = std::exchange(m_discarding, false);
        std::string line = std::move(m_buffer);
        m_buffer.clear();
        if (!wasDiscarding) m_onLine(line);
    }
}

}
