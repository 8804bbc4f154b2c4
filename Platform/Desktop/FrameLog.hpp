#pragma once
#include <charconv>
#include <concepts>
#include <cstddef>
#include <string_view>

namespace tarnwick::platform::desktop {

// With TARNWICK_FRAME_LOG=1, for the benchmarks, each frame a panel draws prints a line on standard error, "frame
// <milliseconds> <width>x<height>" and the stages it spent them in, and so does each posted call or run of due
// timers of a millisecond or more: "turn post|due <milliseconds>". Unset, it costs one look at a flag.
bool logsFrames();

// One line of the frame log, as printf's %d, %.<n>f and %s make it, without printf's cost: each frame makes one.
class FrameLogLine {
public:
    FrameLogLine& operator<<(std::string_view text);
    template <std::integral N>
    FrameLogLine& operator<<(N n) {
        const auto r = std::to_chars(m_text + m_size, m_text + sizeof m_text, n);
        if (r.ec == std::errc {}) m_size = std::size_t(r.ptr - m_text);
        return *this;
    }
    // `value` with `decimals` digits after the point.
    FrameLogLine& fixed(double value, int decimals);
    std::string_view text() const { return { m_text, m_size }; }
    // Ends the line with a newline and hands it to the log.
    void write();

private:
    char m_text[480];
    std::size_t m_size { 0 };
};

// Lines are kept and written together, up to half a second of them at once: a write to the log's file each frame
// cost the kernel more than the bars cost to draw. A line waits at most a second (the next line, or a timer on the
// main loop, writes it), and what is kept is written as the program ends. Main thread only.
void writeFrameLog(std::string_view line);
// Writes what is kept now.
void flushFrameLog();
// Where the lines go, standard error unless a test says otherwise; returns the last.
int setFrameLogDescriptor(int fd);

}
