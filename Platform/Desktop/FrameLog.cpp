/*
 * Formats frame log lines in a fixed buffer and collects them in one process-wide store that
 * writes them in batches. A line's write() appends it to the store, which is flushed by age, by
 * size, by a timer, or at exit. The store has no lock.
 */
#include "Platform/Desktop/FrameLog.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "Foundation/RunLoop.hpp"

namespace tarnwick::platform::desktop {

bool logsFrames() {
    // Read once; later changes to the environment have no effect.
    static const bool on = [] {
        const char* value = std::getenv("TARNWICK_FRAME_LOG");
        return value && std::string_view(value) == "1";
    }();
    return on;
}

FrameLogLine& FrameLogLine::operator<<(std::string_view text) {
    // Text beyond the 480 byte buffer is cut off, whereas a number that doesn't fit is left out
    // whole.
    const std::size_t n = std::min(text.size(), sizeof m_text - m_size);
    std::memcpy(m_text + m_size, text.data(), n);
    m_size += n;
    return *this;
}

FrameLogLine& FrameLogLine::fixed(double value, int decimals) {
    const auto r = std::to_chars(m_text + m_size, m_text + sizeof m_text, value, std::chars_format::fixed, decimals);
    if (r.ec == std::errc {}) m_size = std::size_t(r.ptr - m_text);
    return *this;
}

void FrameLogLine::write() {
    *this << "\n";
    writeFrameLog(text());
}

namespace {
constexpr double batchSeconds = 0.5;
constexpr std::size_t batchBytes = std::size_t(16) << 10;

struct Kept {
    std::string text;
    double first { 0 };  // when the oldest line kept was made
    WorkItem tail;       // writes the last lines once no more come
    int fd { STDERR_FILENO };

    ~Kept() { flush(); }
    void flush() {
        tail.cancel();
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            // An error gives up on the batch, and the clear below drops its unwritten rest.
            if (n <= 0) break;
            done += std::size_t(n);
        }
        text.clear();
    }
};

Kept& kept() {
    static Kept k;
    return k;
}
}

void writeFrameLog(std::string_view line) {
    Kept& k = kept();
    k.text += line;
    // Without a main loop there is no timer to write a last line.
    if (!RunLoop::hasMain()) return k.flush();
    RunLoop& loop = RunLoop::main();
    const double now = loop.uptime();
    // Equal sizes mean the store was empty, so this line starts a batch and its timer.
    if (k.text.size() == line.size()) {
        k.first = now;
        k.tail = MainQueue(loop).after(2 * batchSeconds, [] { kept().flush(); });
    }
    if (now - k.first >= batchSeconds || k.text.size() >= batchBytes) k.flush();
}

void flushFrameLog() { kept().flush(); }

int setFrameLogDescriptor(int fd) {
    // Lines already kept belong to the old descriptor.
    flushFrameLog();
    return std::exchange(kept().fd, fd);
}

}
