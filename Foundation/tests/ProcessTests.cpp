/*
 * Runs real child programs and checks their arguments, output, input, environment, limits and
 * endings. Most tests attach a collector to a Process, start it and turn the run loop until the
 * exit status arrives, which comes after the output lines. Deadlines on a Process follow the
 * loop's virtual clock, so tests move time forward by hand, while the children themselves run in
 * real time. The Process::run tests use no loop of their own and wait for a finished result.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Foundation/Process.hpp"
#include "Foundation/VirtualRunLoop.hpp"

namespace tarnwick {
// GoogleTest finds this by argument-dependent lookup, so it has to be in the namespace of
// ProcessStatus. A failed comparison then prints text such as "exit 3" or "signal 9 (timed out)".
void PrintTo(const ProcessStatus& s, std::ostream* os) {
    *os << (s.terminationReason == ProcessStatus::TerminationReason::exit ? "exit " : "signal ")
        << s.terminationStatus << (s.timedOut ? " (timed out)" : "");
}
}

using namespace tarnwick;
using Reason = ProcessStatus::TerminationReason;

namespace {

// Gathers what one child produces. The callbacks hold a pointer to this object, so it must stay in
// place while the process can still call them.
struct Collected {
    std::vector<std::string> out;
    std::vector<std::string> err;
    std::string data;
    std::optional<ProcessStatus> status;
    // Lines received by the time the exit callback ran; a line delivered later would make this
    // smaller than the final total.
    std::size_t linesAtExit { 0 };

    void attach(Process& p) {
        p.onOutputLine = [this](std::string_view l) { out.emplace_back(l); };
        p.onErrorLine = [this](std::string_view l) { err.emplace_back(l); };
        p.onExit = [this](const ProcessStatus& s) {
            status = s;
            linesAtExit = out.size() + err.size();
        };
    }
};

class ProcessTest : public ::testing::Test {
protected:
    VirtualRunLoop loop;

    // Turns the loop until the exit callback has set the status. The limit is there so that a
    // child that hangs fails the test rather than blocking it.
    void runToExit(const Collected& c, double realLimit = 10) {
        ASSERT_TRUE(loop.runUntil([&] { return c.status.has_value(); }, realLimit));
    }
};

}

TEST_F(ProcessTest, PassesArgumentsLiterallyWithoutAShell) {
    // A shell would expand the variable, run the backquoted command, split at the semicolon and
    // replace the star. Here echo just joins the five arguments with spaces.
    Process p("/bin/echo", { "a b", "$HOME", ";", "`id`", "*" });
    Collected c;
    c.attach(p);
    ASSERT_TRUE(p.start().ok());
    runToExit(c);
    EXPECT_EQ(c.out, std::vector<std::string> { "a b $HOME ; `id` *" });
    EXPECT_TRUE(c.status->succeeded());
}

TEST_F(ProcessTest, DeliversLinesOfBothStreamsBeforeTheExitStatus) {
    // Covers an empty line and a last line without a newline on both streams. Four lines and two
    // lines make the six expected by the time of exit.
    Process p("/bin/sh", { "-c", "printf 'one\\n\\ntwo\\nthr'; printf 'e1\\ne2' >&2; exit 3" });
    Collected c;
    c.attach(p);
    ASSERT_TRUE(p.start().ok());
    runToExit(c);
    EXPECT_EQ(c.out, (std::vector<std::string> { "one", "", "two", "thr" }));
    EXPECT_EQ(c.err, (std::vector<std::string> { "e1", "e2" }));
    EXPECT_EQ(c.linesAtExit, 6u);
    EXPECT_EQ(*c.status, (ProcessStatus { Reason::exit, 3, false }));
    EXPECT_FALSE(p.isRunning());
}

TEST_F(ProcessTest, ReportsTheSignalThatEndedTheChild) {
    // $$ is the shell's own process id, so the shell kills itself.
    Process p("/bin/sh", { "-c", "kill -KILL $$" });
    Collected c;
    c.attach(p);
    ASSERT_TRUE(p.start().ok());
    runToExit(c);
    EXPECT_EQ(*c.status, (ProcessStatus { Reason::uncaughtSignal, SIGKILL, false }));
}

// Error output fills first: a reader that waited on standard output alone would never finish.
TEST_F(ProcessTest, DrainsLargeOutputOnBothStreams) {
    Process p("/bin/sh", { "-c", "yes err | head -n 200000 >&2; yes out | head -n 200000" });
    Collected c;
    c.attach(p);
    ASSERT_TRUE(p.start().ok());
    runToExit(c, 30);
    EXPECT_EQ(c.out.size(), 200000u);
    EXPECT_EQ(c.err.size(), 200000u);
    EXPECT_EQ(c.out.back(), "out");
}

TEST_F(ProcessTest, PipesLargeInputThroughCat) {
    std::string input;
    // Three mebibytes are far more than a pipe holds by default, so the input has to be fed in
    // pieces while cat's output is being read; otherwise both sides would block.
    for (int i = 0; input.size() < 3 * 1024 * 1024; ++i) input += "line " + std::to_string(i) + "\n";
    Process p("/bin/cat", {});
    p.pipesInput = true;
    Collected c;
    c.attach(p);
    p.onOutputData = [&](std::string_view d) { c.data.append(d); };
    // Text written before the start is kept and goes in first; text written after closeInput is
    // dropped.
    p.write("before start\n");
    ASSERT_TRUE(p.start().ok());
    p.write(input);
    p.closeInput();
    p.write("after close\n");
    runToExit(c, 30);
    EXPECT_EQ(c.data, "before start\n" + input);
    EXPECT_TRUE(c.status->succeeded());
}

// A writer learns at once that a line went nowhere, and the test process is not ended by SIGPIPE.
TEST_F(ProcessTest, WriteSaysAtOnceWhenTheChildClosedItsInput) {
    Process unpiped("/bin/cat", {});
    // Without pipesInput there is nowhere to write, so the call reports failure even before a
    // start.
    EXPECT_FALSE(unpiped.write("x\n"));

    // The shell closes its input before it prints the line the test waits for, so the write below
    // surely meets a closed pipe. The sleep keeps the child alive, which shows that the failure
    // comes from the closed input and not from an exit.
    Process p("/bin/sh", { "-c", "exec 0<&-; echo ready; sleep 5" });
    p.pipesInput = true;
    Collected c;
    c.attach(p);
    EXPECT_TRUE(p.write(""));  // queued before the start
    ASSERT_TRUE(p.start().ok());
    ASSERT_TRUE(loop.runUntil([&] { return !c.out.empty(); }));
    EXPECT_FALSE(p.write("a line nobody reads\n"));
    EXPECT_FALSE(p.write("and another\n"));  // the input is closed by now
    p.terminate();
    runToExit(c);

    Process q("/bin/cat", {});
    q.pipesInput = true;
    Collected d;
    d.attach(q);
    ASSERT_TRUE(q.start().ok());
    EXPECT_TRUE(q.write("taken\n"));
    // Closing the input gives cat its end of file after the line it took, so it exits by itself.
    q.closeInput();
    EXPECT_FALSE(q.write("after close\n"));
    runToExit(d);
    EXPECT_EQ(d.out, std::vector<std::string> { "taken" });
}

TEST_F(ProcessTest, InputIsEmptyUnlessPiped) {
    // An input that stayed open would leave cat waiting; it ends at once because it reads end of
    // file.
    Process p("/bin/cat", {});
    Collected c;
    c.attach(p);
    ASSERT_TRUE(p.start().ok());
    runToExit(c);
    EXPECT_TRUE(c.out.empty());
    EXPECT_TRUE(c.status->succeeded());
}

// The child's own children hold the pipes and ignore nothing we send but the group kill.
TEST_F(ProcessTest, DeadlineTerminatesThenKillsAfterTheGrace) {
    // A loop that reads signals through signalfd blocks them; the child must not inherit that.
    sigset_t term, old;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    // A signal mask survives fork and exec. If the child kept this one, SIGTERM would stay pending
    // and the polite sleep would outlast its deadline.
    pthread_sigmask(SIG_BLOCK, &term, &old);

    Process polite("/bin/sleep", { "30" });
    Collected pc;
    pc.attach(polite);
    // This deadline is set before the start and the other one after it, so both orders are
    // covered.
    polite.setDeadline(5);
    ASSERT_TRUE(polite.start().ok());

    Process stubborn("/bin/sh", { "-c", "trap '' TERM; echo ready; while :; do sleep 1; done" });
    stubborn.terminationGrace = 3;
    Collected sc;
    sc.attach(stubborn);
    ASSERT_TRUE(stubborn.start().ok());
    stubborn.setDeadline(5);

    // The line shows that the trap is in place. A SIGTERM that arrived earlier would end the shell
    // before it could ignore anything.
    ASSERT_TRUE(loop.runUntil([&] { return sc.out.size() == 1; }));
    // Stops just short of the five seconds, where both must still run; the next 0.1 reaches the
    // deadline.
    loop.advance(4.9);
    EXPECT_TRUE(polite.isRunning());
    EXPECT_TRUE(stubborn.isRunning());
    loop.advance(0.1);
    runToExit(pc);
    EXPECT_EQ(*pc.status, (ProcessStatus { Reason::uncaughtSignal, SIGTERM, true }));
    // The stubborn shell has had its SIGTERM and lives on, because the grace of 3 has not passed
    // on the virtual clock. Advancing by 3 brings the SIGKILL.
    EXPECT_FALSE(loop.runUntil([&] { return sc.status.has_value(); }, 0.3));
    loop.advance(3);
    runToExit(sc);
    EXPECT_EQ(*sc.status, (ProcessStatus { Reason::uncaughtSignal, SIGKILL, true }));
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

TEST_F(ProcessTest, ControlsTheChildEnvironmentAndDropsInjectionVariables) {
    setenv("LD_AUDIT", "/nonexistent/audit.so", 1);
    setenv("TARNWICK_INHERITED", "yes", 1);
    setenv("TARNWICK_REMOVED", "yes", 1);
    // The process takes its environment from the parent when it is constructed. That is why the
    // inherited variable still reaches the child although the parent removes it before the start.
    Process p("/usr/bin/env", {});
    unsetenv("LD_AUDIT");
    unsetenv("TARNWICK_INHERITED");
    unsetenv("TARNWICK_REMOVED");
    p.environment.set("TARNWICK_SET", "a=b c");
    // Even a loader variable set on purpose is kept from the child.
    p.environment.set("LD_PRELOAD", "/nonexistent/preload.so");
    p.environment.unset("TARNWICK_REMOVED");
    Collected c;
    c.attach(p);
    ASSERT_TRUE(p.start().ok());
    runToExit(c);
    auto has = [&](const std::string& line) { return std::find(c.out.begin(), c.out.end(), line) != c.out.end(); };
    EXPECT_TRUE(has("TARNWICK_INHERITED=yes"));
    EXPECT_TRUE(has("TARNWICK_SET=a=b c"));
    for (const auto& line : c.out) {
        // With a start position of 0, rfind can match just at the beginning of the line, so a
        // result of 0 means the line starts with that name.
        EXPECT_NE(line.rfind("TARNWICK_REMOVED=", 0), 0u) << line;
        EXPECT_NE(line.rfind("LD_PRELOAD=", 0), 0u) << line;
        EXPECT_NE(line.rfind("LD_AUDIT=", 0), 0u) << line;
    }
    // The dynamic loader complains on standard error about a preload file it cannot find, so
    // silence is a second sign that the variable was dropped.
    EXPECT_TRUE(c.err.empty());

    Process bare("/usr/bin/env", {});
    bare.environment.clear();
    bare.environment.set("ONLY", "1");
    Collected b;
    b.attach(bare);
    ASSERT_TRUE(bare.start().ok());
    runToExit(b);
    EXPECT_EQ(b.out, std::vector<std::string> { "ONLY=1" });
}

TEST_F(ProcessTest, ChildSeesOnlyItsStandardDescriptorsInItsFolder) {
    const int leaked = ::open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
    ASSERT_GE(leaked, 0);
    // A copy made by dup2 has no close-on-exec flag either. The high number leaves a gap, so
    // closing descriptors only up to the first unused one would miss it.
    ASSERT_EQ(::dup2(leaked, 77), 77);
    const auto dir = std::filesystem::path(std::getenv("HOME"));
    Process p("/bin/sh", { "-c", "pwd; ls /proc/$$/fd" });
    p.currentDirectory = dir;
    Collected c;
    c.attach(p);
    ASSERT_TRUE(p.start().ok());
    runToExit(c);
    ::close(77);
    ::close(leaked);
    ASSERT_FALSE(c.out.empty());
    // Both sides are resolved first, since the home path may go through a symbolic link and pwd
    // may spell it differently.
    EXPECT_EQ(std::filesystem::canonical(c.out[0]), std::filesystem::canonical(dir));
    std::vector<std::string> fds(c.out.begin() + 1, c.out.end());
    for (const auto& fd : fds) EXPECT_LE(std::stoi(fd), 2) << "descriptor " << fd << " reached the child";
}

TEST_F(ProcessTest, StartFailuresAreErrorValues) {
    const auto plain = std::filesystem::path(std::getenv("HOME")) / "not-executable";
    // A new file gets no execute permission, so starting it fails with EACCES, while the path that
    // does not exist gives ENOENT.
    std::ofstream(plain) << "#!/bin/sh\n";
    struct Case {
        std::filesystem::path executable;
        int code;
    } cases[] = { { "/nonexistent/tool", ENOENT }, { plain, EACCES } };
    for (const auto& tc : cases) {
        Process p(tc.executable, {});
        auto started = p.start();
        ASSERT_FALSE(started.ok()) << tc.executable;
        EXPECT_EQ(started.error().code, tc.code);
        EXPECT_NE(started.error().message.find(tc.executable.string()), std::string::npos);
        EXPECT_FALSE(p.isRunning());
        auto ran = Process::run(tc.executable, {});
        ASSERT_FALSE(ran.ok());
        EXPECT_EQ(ran.error().code, tc.code);
    }
}

TEST_F(ProcessTest, DestroyingARunningProcessEndsAndReapsIt) {
    auto p = std::make_unique<Process>("/bin/sleep", std::vector<std::string> { "30" });
    ASSERT_TRUE(p->start().ok());
    const pid_t pid = p->processIdentifier();
    p.reset();
    // Signal 0 sends nothing and just asks whether the process exists. A child that had ended but
    // was not reaped would still be found, so ESRCH shows that it was reaped as well.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST_F(ProcessTest, OnExitMayDestroyTheProcess) {
    auto p = std::make_unique<Process>("/bin/echo", std::vector<std::string> { "x" });
    bool ended = false;
    p->onExit = [&](const ProcessStatus&) {
        // The running callback belongs to the object it destroys and goes on to use its captures,
        // so the callable has to stay alive until it returns.
        p.reset();
        ended = true;
    };
    ASSERT_TRUE(p->start().ok());
    ASSERT_TRUE(loop.runUntil([&] { return ended; }));
    EXPECT_EQ(p, nullptr);
}

TEST(ProcessRun, CollectsBothOutputsAndFeedsInput) {
    // With 2 MiB going in and coming back through cat, writing all the input before reading would
    // block both sides on full pipes.
    std::string input(2 * 1024 * 1024, 'x');
    Process::RunOptions options;
    options.input = input;
    auto r = Process::run("/bin/sh", { "-c", "cat; echo done >&2; exit 4" }, options);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->standardOutput, input);
    EXPECT_EQ(r->standardError, "done\n");
    EXPECT_EQ(r->status, (ProcessStatus { Reason::exit, 4, false }));
}

// Process::run is for tools that need a real-time limit; a short one keeps this quick.
TEST(ProcessRun, TerminatesAChildPastItsTimeLimit) {
    Process::RunOptions options;
    options.timeLimit = 0.2;
    options.terminationGrace = 0.2;
    // The shell ignores SIGTERM at the 0.2 second limit, so SIGKILL follows after another 0.2. A
    // timeout is still an ok result: the status tells of it, and the output from before the kill
    // is kept.
    auto r = Process::run("/bin/sh", { "-c", "trap '' TERM; echo started; sleep 30" }, options);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->standardOutput, "started\n");
    EXPECT_EQ(r->status, (ProcessStatus { Reason::uncaughtSignal, SIGKILL, true }));
}

namespace {
// 64 MiB on standard output without a single newline.
const std::vector<std::string> kEndlessLine = { "-c", "head -c 67108864 /dev/zero | tr '\\0' x" };
}

TEST_F(ProcessTest, AnUnterminatedLineOverTheLimitEndsTheChildInsteadOfGrowing) {
    Process p("/bin/sh", kEndlessLine, loop);
    Collected c;
    c.attach(p);
    // The child offers 64 MiB against a limit of 1 MiB. The unfinished line is not delivered in
    // part, so no lines arrive and the status carries the reason.
    p.lineLimit = 1u << 20;
    ASSERT_TRUE(p.start());
    runToExit(c, 60);
    EXPECT_TRUE(c.out.empty());
    EXPECT_TRUE(c.status->lineTooLong);
    EXPECT_FALSE(c.status->succeeded());
}

TEST_F(ProcessTest, StreamedOutputIsNeverLimited) {
    Process p("/bin/sh", kEndlessLine, loop);
    std::size_t bytes = 0;
    std::optional<ProcessStatus> status;
    // With a data handler and no line handler nothing has to be held until a newline, so the same
    // line limit does not apply and all 64 MiB pass through.
    p.onOutputData = [&](std::string_view d) { bytes += d.size(); };
    p.onExit = [&](const ProcessStatus& s) { status = s; };
    p.lineLimit = 1u << 20;
    ASSERT_TRUE(p.start());
    ASSERT_TRUE(loop.runUntil([&] { return status.has_value(); }, 60));
    EXPECT_EQ(bytes, 64u << 20);
    EXPECT_TRUE(status->succeeded());
    EXPECT_FALSE(status->lineTooLong);
}

TEST(ProcessRun, OutputOverTheLimitFailsWithAClearError) {
    Process::RunOptions options;
    // 4 << 20 is the 4194304 that appears in the message, which names the program by its file name
    // and not by its full path.
    options.outputLimit = 4u << 20;
    auto r = Process::run("/bin/sh", kEndlessLine, options);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "The output of sh went over 4194304 bytes; the process was ended.");
    // The default limit holds too.
    auto byDefault = Process::run("/bin/sh", kEndlessLine);
    // Unlike a timeout, too much output makes the whole result an error. The failure here also
    // shows that the default limit is below 64 MiB.
    ASSERT_FALSE(byDefault.ok());
}
