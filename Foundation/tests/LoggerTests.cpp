/*
 * Checks what the logger hides, what a sink receives, and how plain log files are created on disk.
 * The logger tests read messages back through a LogCapture that is alive while they log, or
 * through a sink they add and remove themselves. The file tests work in the real logs folder below
 * XDG_STATE_HOME and compare contents and permission bits.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Foundation/Logger.hpp"
#include "Tests/Support/FileModes.hpp"

using tarnwick::test::modeOf;

using namespace tarnwick;

namespace {

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}

TEST(Logger, StringsArePrivateAndNumbersPublicUnlessMarked) {
    LogCapture capture;
    Logger log("com.tarnwick.test", "Privacy");
    const std::string path = "/home/someone/secret.txt";
    const std::filesystem::path file = "/home/someone/a.txt";
    log.info("Island start took {} ms", 42);
    log.error("read failed: {}", path);
    // A string literal is hidden too: privacy follows the argument's type, not whether the text is
    // known when compiling.
    log.error("open failed: {}", "literal text");
    log.notice("device {}", publicValue(path));
    // 0.25 is exact in binary, so one decimal is a tie that rounds to the even digit, giving 0.2.
    // The 7 would be shown if it were not wrapped.
    log.notice("level {:.1f} of {}", 0.25, privateValue(7));
    log.info("{} {} {}", true, 'c', publicValue(file));
    // A filesystem path is treated like a string and hidden unless wrapped in publicValue.
    log.info("{}", file);
    const std::vector<std::string> expected {
        "Island start took 42 ms",
        "read failed: <private>",
        "open failed: <private>",
        "device /home/someone/secret.txt",
        "level 0.2 of <private>",
        "true c /home/someone/a.txt",
        "<private>",
    };
    EXPECT_EQ(capture.messages(), expected);
}

TEST(Logger, RecordsCarrySubsystemCategoryAndLevel) {
    LogCapture capture;
    Logger("com.tarnwick.calls", "CallMonitor").fault("lost {}", 1);
    Logger("com.tarnwick.calls", "CallMonitor").debug("detail");
    auto records = capture.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].subsystem, "com.tarnwick.calls");
    EXPECT_EQ(records[0].category, "CallMonitor");
    EXPECT_EQ(records[0].level, LogLevel::fault);
    EXPECT_EQ(records[1].level, LogLevel::debug);
}

TEST(Logger, SinksOnlyReceiveTheirLevelsAndRemovedSinksNothing) {
    struct Counting : LogSink {
        int count { 0 };
        void write(const LogRecord&) override { ++count; }
    };
    auto sink = std::make_shared<Counting>();
    sink->minimumLevel = LogLevel::error;
    logging::addSink(sink);
    Logger log("com.tarnwick.test", "Levels");
    log.info("quiet");
    log.notice("quiet");
    log.error("loud");
    log.fault("loud");
    logging::removeSink(sink);
    log.fault("after removal");
    // The error and the first fault count; info and notice are below the minimum, and the last
    // fault comes after removal.
    EXPECT_EQ(sink->count, 2);
}

TEST(PlainLogFile, CreatesItsFolderAndFilePrivateUnderTheStateHome) {
    const auto logs = logsFolder();
    // XDG_STATE_HOME must be set before this runs, since a path cannot be built from the null that
    // getenv would return.
    EXPECT_EQ(logs, std::filesystem::path(std::getenv("XDG_STATE_HOME")) / "Tarnwick" / "Logs");
    auto file = PlainLogFile::inLogsFolder("volume-audit.log");
    EXPECT_EQ(file.size(), 0u);
    EXPECT_TRUE(file.appendLine("first"));
    EXPECT_TRUE(file.append("second\nthird"));
    EXPECT_EQ(readFile(logs / "volume-audit.log"), "first\nsecond\nthird");
    // appendLine adds a newline and append does not: 6 bytes for the first call and 12 for the
    // second.
    EXPECT_EQ(file.size(), 18u);
    EXPECT_EQ(modeOf(logs), 0700u);
    EXPECT_EQ(modeOf(logs.parent_path()), 0700u);
    EXPECT_EQ(modeOf(logs / "volume-audit.log"), 0600u);
}

TEST(PlainLogFile, RefusesToFollowASymlinkAndReportsFailure) {
    const auto logs = logsFolder();
    std::filesystem::create_directories(logs);
    const auto target = logs.parent_path() / "elsewhere.txt";
    // The link's target does not exist, so an open that followed the link could create it. That is
    // why the test checks both the result and the target.
    std::filesystem::create_symlink(target, logs / "passwords-vault.log");
    EXPECT_FALSE(PlainLogFile(logs / "passwords-vault.log").appendLine("x"));
    EXPECT_FALSE(std::filesystem::exists(target));
}
