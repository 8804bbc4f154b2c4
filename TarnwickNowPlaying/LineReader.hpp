#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "Foundation/RunLoop.hpp"

namespace tarnwick {

// Reads a descriptor line by line on the run loop. A line longer than maximumLineLength is dropped whole.
class LineReader {
public:
    static constexpr std::size_t maximumLineLength = 1024 * 1024;

    // onLine gets each line without its line feed; onEnd runs once at end of input or on a read error.
    LineReader(RunLoop& loop, int fd, std::function<void(std::string_view)> onLine, std::function<void()> onEnd);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

private:
    void readAvailable();
    RunLoop& m_loop;
    int m_fd;
    RunLoop::Id m_watch { 0 };
    std::string m_buffer;
    bool m_discarding { false };  // inside a line that was too long
    std::function<void(std::string_view)> m_onLine;
    std::function<void()> m_onEnd;
};

}
