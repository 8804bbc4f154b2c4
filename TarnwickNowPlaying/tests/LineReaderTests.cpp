#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "TarnwickNowPlaying/LineReader.hpp"

namespace tarnwick {
namespace {

TEST(LineReader, SplitsChunksIntoLinesAndDropsAnOverlongOne) {
    LineReader::Splitter splitter;
    std::vector<std::string> lines;
    const auto feed = [&](std::string_view data) { splitter.feed(data, [&](std::string l) { lines.push_back(l); }); };
    feed("one\ntw");
    feed("o\n");
    const std::string tooLong(LineReader::maximumLineLength + 10, 'x');
    for (std::size_t i = 0; i < tooLong.size(); i += 60000) feed(std::string_view(tooLong).substr(i, 60000));
    feed("\nthree\n\nlast without newline");
    EXPECT_EQ(lines, (std::vector<std::string> { "one", "two", "three", "" }));
}

// The reader's own thread sees the end of input however long the thread that made it is busy.
TEST(LineReader, ReadsOnItsOwnThreadAndEndsAtEndOfInput) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> lines;
    bool ended = false;
    {
        LineReader reader(
            fds[0],
            [&](std::string l) {
                std::lock_guard lock(mutex);
                lines.push_back(std::move(l));
                changed.notify_all();
            },
            [&] {
                std::lock_guard lock(mutex);
                ended = true;
                changed.notify_all();
            });
        const std::string text = "first\nsecond\nunfinished";
        ASSERT_EQ(write(fds[1], text.data(), text.size()), ssize_t(text.size()));
        close(fds[1]);
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return ended; }));
        EXPECT_EQ(lines, (std::vector<std::string> { "first", "second" }));
    }

    // Destroyed while waiting for input, it stops without calling anything.
    ASSERT_EQ(pipe(fds), 0);
    bool called = false;
    { LineReader idle(fds[0], [&](std::string) { called = true; }, [&] { called = true; }); }
    EXPECT_FALSE(called);
    close(fds[0]);
    close(fds[1]);
}

}
}
