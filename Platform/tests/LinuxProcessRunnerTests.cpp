// The process contract against real children, and what only a real child shows.
#include <unistd.h>

#include <filesystem>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/LinuxProcessRunner.hpp"
#include "Tests/Support/Platform/PlatformContract.hpp"

namespace tarnwick::platform {

// Drives the real runner behind the interface the shared process contract expects. Timeouts follow
// the loop's clock while the children run in real time, so a test may advance the clock first and
// then wait for the child's end.
class LinuxProcessBackend {
public:
    LinuxProcessBackend() { m_services.processes = std::make_shared<LinuxProcessRunner>(loop); }
    Services& services() { return m_services; }
    void advance(double seconds) { loop.advance(seconds); }
    bool runUntil(const std::function<bool()>& condition, double seconds) { return loop.runUntil(condition, seconds); }
    // Real tools answer for themselves.
    void provideCommand(std::filesystem::path, std::vector<std::string>, int, std::string) {}

    // Declared before m_services, so it is built before the runner that uses it and destroyed
    // after it.
    VirtualRunLoop loop;

private:
    Services m_services;
};

namespace contract {
using LinuxProcessBackends = testing::Types<LinuxProcessBackend>;
INSTANTIATE_TYPED_TEST_SUITE_P(Linux, ProcessContract, LinuxProcessBackends);
}

namespace {

class LinuxProcessRunnerTest : public ::testing::Test {
protected:
    LinuxProcessBackend backend;
    // Empty until the completion runs, which tells a missing answer from a reported failure.
    std::optional<Result<ProcessOutput>> result;
    Cancellable token;

    void run(ProcessRequest request) {
        token = backend.services().processes->run(request, [this](Result<ProcessOutput> r) { result = std::move(r); });
    }
};

TEST_F(LinuxProcessRunnerTest, StandardInputAndTheGivenEnvironmentReachTheChild) {
    // cat ends only when its input is closed, so the later echo also shows that the runner closes
    // the pipe after writing.
    ProcessRequest request("/bin/sh", { "-c", "cat; echo \"$ONLY\"; echo warn >&2" });
    request.standardInput = bytesOf("from stdin\n");
    request.environment = std::map<std::string, std::string> { { "ONLY", "this" } };
    run(request);
    ASSERT_TRUE(backend.loop.runUntil([&] { return bool(result); }, 5));
    ASSERT_TRUE(result->ok()) << result->error().message;
    EXPECT_EQ(result->value().standardOutputText(), "from stdin\nthis\n");
    EXPECT_EQ(stringOf(result->value().standardError), "warn\n");
}

TEST_F(LinuxProcessRunnerTest, AChildPastItsTimeoutIsEndedAndReportedAsTimedOut) {
    ProcessRequest request("/bin/sleep", { "30" });
    request.timeout = 0.5;
    run(request);
    // Passes the 0.5 s timeout; the wait below leaves real time for the child to end.
    backend.loop.advance(0.6);
    ASSERT_TRUE(backend.loop.runUntil([&] { return bool(result); }, 5));
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->error().code, long(ProcessErrorCode::timedOut));
}

TEST_F(LinuxProcessRunnerTest, AChildThatIgnoresTerminationIsKilledAfterItsGrace) {
    // The process id keeps parallel runs apart, and a leftover file would signal readiness too
    // early.
    const auto ready = std::filesystem::temp_directory_path() / ("tarnwick-ignores-term-" + std::to_string(::getpid()));
    std::filesystem::remove(ready);
    // The first argument after the script becomes $0, so the path needs no quoting inside it. The
    // trap precedes touch, so the file proves that TERM is already ignored.
    ProcessRequest request("/bin/sh", { "-c", "trap '' TERM; touch \"$0\"; sleep 30", ready.string() });
    request.timeout = 0.5;
    request.terminationGrace = 0.5;
    run(request);
    // Advancing the clock before the trap is set could let TERM end the child at once.
    ASSERT_TRUE(backend.loop.runUntil([&] { return std::filesystem::exists(ready); }, 5));
    backend.loop.advance(0.6);
    // 0.3 s stays within the 0.5 s grace, so no kill is due yet.
    EXPECT_FALSE(backend.loop.runUntil([&] { return bool(result); }, 0.3));  // told to terminate, and ignored it
    backend.loop.advance(0.5);
    ASSERT_TRUE(backend.loop.runUntil([&] { return bool(result); }, 5));
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->error().code, long(ProcessErrorCode::timedOut));
    std::filesystem::remove(ready);
}

TEST_F(LinuxProcessRunnerTest, DiscardedStandardOutputIsReadButNotKept) {
    // 300000 bytes exceed a pipe's usual capacity, so head would block if nobody read its output.
    ProcessRequest request("/bin/sh", { "-c", "head -c 300000 /dev/zero; echo err >&2" });
    request.discardsStandardOutput = true;
    run(request);
    ASSERT_TRUE(backend.loop.runUntil([&] { return bool(result); }, 5));
    ASSERT_TRUE(result->ok()) << result->error().message;
    EXPECT_EQ(result->value().terminationStatus, 0);
    EXPECT_TRUE(result->value().standardOutput.empty());
    EXPECT_EQ(stringOf(result->value().standardError), "err\n");
}

TEST_F(LinuxProcessRunnerTest, CancellingEndsTheChildAndDropsTheCompletion) {
    run({ "/bin/sleep", { "30" } });
    token.cancel();
    // A condition that stays false makes this a plain wait, giving a stray completion time to
    // show.
    backend.loop.runUntil([] { return false; }, 0.2);
    EXPECT_FALSE(result);
}

}
}
