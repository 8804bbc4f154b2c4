#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace tarnwick {

// Reads a descriptor line by line on a thread of its own, so the end of input is seen at once whatever the
// main loop is busy with. A line longer than maximumLineLength is dropped whole.
class LineReader {
public:
    static constexpr std::size_t maximumLineLength = 1024 * 1024;

    // Both run on the reader's thread: onLine with each line without its line feed, onEnd once at end of
    // input or on a read error. Neither runs after the destructor has returned.
    LineReader(int fd, std::function<void(std::string)> onLine, std::function<void()> onEnd);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // Splits what arrived into lines; what the thread calls, kept apart for the tests.
    class Splitter {
    public:
        template <class F> void feed(std::string_view data, F&& onLine) {
            while (!data.empty()) {
                const auto newline = data.find('\n');
                if (!m_discarding) m_buffer.append(data.substr(0, newline));
                if (m_buffer.size() > maximumLineLength) {
                    m_buffer.clear();
                    m_discarding = true;
                }
                if (newline == std::string_view::npos) break;
                data.remove_prefix(newline + 1);
                std::string line = std::exchange(m_buffer, {});
                if (!std::exchange(m_discarding, false)) onLine(std::move(line));
            }
        }

    private:
        std::string m_buffer;
        bool m_discarding { false };  // inside a line that was too long
    };

private:
    void run();
    int m_fd;
    int m_stop[2] { -1, -1 };  // a pipe whose closing wakes the thread for the destructor
    std::function<void(std::string)> m_onLine;
    std::function<void()> m_onEnd;
    std::thread m_thread;
};

}
