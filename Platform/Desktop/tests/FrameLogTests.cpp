/*
 * The tests check how the frame log writes numbers and when the lines it holds reach its
 * descriptor. LogPipe puts a pipe in the descriptor's place and VirtualRunLoop moves time by hand,
 * so a test can tell lines still held from lines written.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Desktop/FrameLog.hpp"

using namespace tarnwick;
using namespace tarnwick::platform::desktop;

namespace {
std::string printed(const char* format, double value) {
    char text[128];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The log's descriptor is a pipe while a test runs, read without waiting.
struct LogPipe {
    int fds[2] { -1, -1 };
    int previous { -1 };
    LogPipe() {
        // Without O_NONBLOCK, reading a pipe with nothing in it would hang the test; here it ends
        // the loop in read.
        EXPECT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
        previous = setFrameLogDescriptor(fds[1]);
    }
    ~LogPipe() {
        // The earlier descriptor goes back before the pipe closes, so the log is not left with a
        // closed one.
        setFrameLogDescriptor(previous);
        close(fds[0]);
        close(fds[1]);
    }
    std::string read() const {
        std::string text;
        char buffer[256];
        for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
        return text;
    }
};
}

TEST(FrameLog, NumbersReadAsPrintfWritesThem) {
    // Halves that lie exactly in binary, ones just below, carries through every digit, zeros of both signs.
    for (double v : { 0.0, -0.0, 0.125, 0.375, 2.675, 1.005, 0.0049999, 0.005, 9.995, 999.9995, 1e-7, 12345.6789, 1e9 + 0.5, 3.14159265 }) {
        for (int decimals : { 2, 3 }) {
            const std::string format = "%." + std::to_string(decimals) + "f";
            FrameLogLine line;
            line.fixed(v, decimals);
            EXPECT_EQ(line.text(), printed(format.c_str(), v)) << v << " to " << decimals;
        }
    }
    FrameLogLine line;
    // Numbers add no space of their own: 1 followed by 40 reads "140". The last is the largest
    // 64-bit value.
    line << "frame " << 0 << "x" << -12 << " " << std::size_t(1) << 40 << " px" << 18446744073709551615ull;
    EXPECT_EQ(line.text(), "frame 0x-12 140 px18446744073709551615");
}

TEST(FrameLog, LinesAreWrittenTogetherInOrderAndNoneWaitsMoreThanASecond) {
    VirtualRunLoop loop;
    LogPipe log;
    (FrameLogLine() << "frame ").fixed(1.5, 3).write();
    loop.advance(0.3);
    writeFrameLog("turn due 2.000\n");
    EXPECT_EQ(log.read(), "");
    loop.advance(0.25);
    // At 0.55 s after the first line, this write sends all three out; at 0.3 s they were still
    // held.
    writeFrameLog("frame 2\n");
    EXPECT_EQ(log.read(), "frame 1.500\nturn due 2.000\nframe 2\n");
    // The last lines before drawing stops are written by the main loop.
    writeFrameLog("frame 3\n");
    loop.advance(0.9);
    EXPECT_EQ(log.read(), "");
    // 1.1 s after the line, with no further write to push it out.
    loop.advance(0.2);
    EXPECT_EQ(log.read(), "frame 3\n");
    writeFrameLog("frame 4\n");
    flushFrameLog();
    EXPECT_EQ(log.read(), "frame 4\n");
}
