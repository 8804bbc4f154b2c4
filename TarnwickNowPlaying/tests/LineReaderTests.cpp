#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <unistd.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "TarnwickNowPlaying/LineReader.hpp"

namespace tarnwick {
namespace {

TEST(LineReader, SplitsChunksIntoLinesDropsAnOverlongOneAndEndsAtEndOfInput) {
    VirtualRunLoop loop;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::vector<std::string> lines;
    bool ended = false;
    LineReader reader(loop, fds[0], [&](std::string_view l) { lines.emplace_back(l); }, [&] { ended = true; });
    auto send = [&](const std::string& text) {
        ASSERT_EQ(write(fds[1], text.data(), text.size()), ssize_t(text.size()));
        // until the reader has taken everything
        ASSERT_TRUE(loop.runUntil([&] {
            int pending = 0;
            return ioctl(fds[0], FIONREAD, &pending) == 0 && pending == 0;
        }));
    };
    send("one\ntw");
    send("o\n");
    const std::string tooLong(LineReader::maximumLineLength + 10, 'x');
    for (std::size_t i = 0; i < tooLong.size(); i += 60000) send(tooLong.substr(i, 60000));
    send("\nthree\n\nlast without newline");
    close(fds[1]);
    ASSERT_TRUE(loop.runUntil([&] { return ended; }));
    EXPECT_EQ(lines, (std::vector<std::string> { "one", "two", "three", "" }));
    close(fds[0]);
}

}
}
