/*
 * Runs Xcode scripts against a simulated process runner on a virtual clock, so waits of seconds or
 * hours cost no real time; one case uses the Linux runner instead. The fixture sets the program's
 * answer, starts a script, drains the loop and hands back what the callback delivered. A command
 * script gets a time limit and yields an optional error text, while an action script has no
 * deadline and yields a completion read from its output. The handle a start returns must be kept
 * while the answer is awaited, because dropping it stops the run.
 */
#include <gtest/gtest.h>

#include <csignal>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/LinuxProcessRunner.hpp"
#include "Platform/Sim/SimProcessRunner.hpp"
#include "Tarnwick/Xcode/XcodeScriptRunner.hpp"

namespace tarnwick {
namespace {

using Sim = platform::sim::SimProcessRunner;

struct XcodeScriptRunnerTest : ::testing::Test {
    VirtualRunLoop loop;
    // The runner is built from the loop, so the loop has to stay declared first.
    Sim runner { loop };

    // The answer stays in force for later runs of the program until another call replaces it. The
    // delay is counted on the virtual clock, from the start of a run to its exit.
    void answer(int status, std::string out, std::string err = {}, double delay = 0) {
        runner.respond(xcodeScriptProgram, std::nullopt, platform::ProcessOutput { status, bytesOf(out), bytesOf(err) }, delay);
    }
    std::optional<std::string> command(const std::string& script = "beep") {
        // The outer optional tells whether the callback came at all; the inner one is the error
        // text, empty on success. Without both layers a run that never answered would look like a
        // success.
        std::optional<std::optional<std::string>> got;
        // Held in a local until the loop has drained, since a dropped run never calls back.
        auto run = runXcodeCommandScript(runner, script, [&](std::optional<std::string> e) { got = std::move(e); });
        loop.runUntilIdle();
        EXPECT_TRUE(got) << "answered";
        return got ? *got : std::nullopt;
    }
    XcodeActionCompletion action(const std::string& script = "build") {
        std::optional<XcodeActionCompletion> got;
        auto run = runXcodeActionScript(runner, script, [&](XcodeActionCompletion c) { got = std::move(c); });
        loop.runUntilIdle();
        EXPECT_TRUE(got) << "answered";
        return got.value_or(XcodeActionCompletion::error("no answer"));
    }
};

// Rules are tried in a fixed order, and that order decides, not the position in the text. For
// example "-1712 then -600" gives the "isn’t running" text although the timeout code is written
// first. Text that fits no rule, including empty text, gets the general failure.
TEST_F(XcodeScriptRunnerTest, TheErrorTextTableTakesTheFirstMatchInOrder) {
    const std::vector<std::pair<std::string, std::string>> cases {
        { "execution error: not allowed (-1743) and (-2700)", "Allow Automation in Settings" },
        { "xcode got an error: not authorized to send apple events", "Allow Automation in Settings" },
        { "script error (-2700)", "No project open in Xcode" },
        { "error: no project open.", "No project open in Xcode" },
        { "application isn’t running. (-600)", "Xcode isn’t running" },
        { "xcode isn’t running", "Xcode isn’t running" },
        { "xcode isn't running", "Xcode isn’t running" },
        { "appleevent timed out. (-1712)", "Xcode didn’t respond" },
        { "the request timed out", "Xcode didn’t respond" },
        { "-1712 then -600", "Xcode isn’t running" },
        { "something else", "Xcode action failed" },
        { "", "Xcode action failed" },
    };
    for (const auto& [output, text] : cases) EXPECT_EQ(xcodeErrorText(output), text) << output;
}

// Two limits are nested: AppleScript gives up on an Apple event after 8 seconds, and the process
// is terminated after 10. The inner one has to be shorter, or the script could not report its own
// timeout before it is stopped.
TEST_F(XcodeScriptRunnerTest, ABoundedRunWrapsTheScriptAndPassesItAsOneArgument) {
    answer(0, "");
    EXPECT_EQ(command("tell application \"Xcode\"\nend tell"), std::nullopt);
    ASSERT_EQ(runner.runs().size(), 1u);
    const auto& request = runner.runs()[0];
    EXPECT_EQ(request.executable, "/usr/bin/osascript");
    // The script travels as a single argument with its newlines and quotes untouched, as no shell
    // parses it.
    EXPECT_EQ(request.arguments, (std::vector<std::string> { "-e", "with timeout of 8 seconds\ntell application \"Xcode\"\nend tell\nend timeout" }));
    EXPECT_EQ(request.timeout, 10.0);
    EXPECT_EQ(request.terminationGrace, 1.0);

    answer(1, "", "Execution error: Not Authorized (-1743)\n");
    EXPECT_EQ(command(), "Allow Automation in Settings") << "the error output is lowercased first";
    // The byte 0xff cannot occur in UTF-8, so the whole output is dropped and the -1743 in it is
    // not seen.
    answer(1, "", "\xff\xfe -1743");
    EXPECT_EQ(command(), "Xcode action failed") << "undecodable output counts as empty";
}

// The program would exit after 100 seconds, far beyond the 10 second limit. The first run gives
// way to SIGTERM at 10 seconds; the second ignores it and needs SIGKILL one grace second later, at
// 11.
TEST_F(XcodeScriptRunnerTest, ARunOutlivingItsWaitIsTerminatedThenKilled) {
    answer(0, "late", {}, 100);
    std::optional<XcodeAppleScriptExecution> got;
    const double began = loop.uptime();
    auto run = runAppleScript(runner, "delay 100", 8, 10.0, [&](XcodeAppleScriptExecution e) { got = std::move(e); });
    // 9.9 seconds is just short of the limit, and the next step to 10.1 passes it.
    loop.advance(9.9);
    EXPECT_FALSE(got);
    loop.advance(0.2);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->kind, XcodeAppleScriptExecution::Kind::timedOut);
    EXPECT_TRUE(got->standardOutput.empty()) << "nothing printed is used";
    ASSERT_EQ(runner.signals().size(), 1u);
    EXPECT_EQ(runner.signals()[0].number, SIGTERM);
    EXPECT_DOUBLE_EQ(runner.signals()[0].at, began + 10.0);

    // From here on SIGTERM has no effect on the program, so only the kill can end the second run.
    runner.ignoreTermination(xcodeScriptProgram);
    std::optional<std::optional<std::string>> error;
    auto again = runXcodeCommandScript(runner, "delay 100", [&](std::optional<std::string> e) { error = e; });
    const double start = loop.uptime();
    // 10.5 lies between the SIGTERM at 10 and the SIGKILL at 11: the answer waits for the process
    // to end, not for the first signal.
    loop.advance(10.5);
    EXPECT_FALSE(error) << "still waiting for the kill";
    loop.advance(0.6);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "Xcode didn’t respond");
    // One signal came from the first run and two from the second, as the record is kept across
    // runs.
    ASSERT_EQ(runner.signals().size(), 3u);
    EXPECT_EQ(runner.signals()[1].number, SIGTERM);
    EXPECT_EQ(runner.signals().back().number, SIGKILL);
    EXPECT_DOUBLE_EQ(runner.signals().back().at, start + 11.0);
}

// The same failed start is seen at three levels: as a kind from the plain run, as error text from
// a command and as an error completion from an action.
TEST_F(XcodeScriptRunnerTest, ALaunchFailureIsCouldNotReachXcode) {
    // Nothing answers for the program: it is not installed.
    std::optional<XcodeAppleScriptExecution> got;
    auto run = runAppleScript(runner, "beep", 8, 10.0, [&](XcodeAppleScriptExecution e) { got = std::move(e); });
    loop.runUntilIdle();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->kind, XcodeAppleScriptExecution::Kind::couldNotStart);
    EXPECT_EQ(command(), "Couldn’t reach Xcode");
    EXPECT_EQ(action(), XcodeActionCompletion::error("Couldn’t reach Xcode"));
}

TEST_F(XcodeScriptRunnerTest, OnThisDesktopTheProgramCannotStart) {
    // Where the program exists the script would really run, so the expected launch failure could
    // not be observed.
    if (std::filesystem::exists(xcodeScriptProgram)) GTEST_SKIP() << "this machine has the program";
    platform::LinuxProcessRunner desktopRunner(loop);
    std::optional<std::optional<std::string>> error;
    auto run = runXcodeCommandScript(desktopRunner, "beep", [&](std::optional<std::string> e) { error = e; });
    ASSERT_TRUE(loop.runUntil([&] { return error.has_value(); }));
    EXPECT_EQ(*error, "Couldn’t reach Xcode");
}

// The first line, trimmed and compared without regard to case, is the status word; the second,
// trimmed, is the message, and later lines are ignored. A word that is not recognised counts as
// failed. So "\nsucceeded" has an empty status word and "succeeded" becomes its failure message.
TEST_F(XcodeScriptRunnerTest, AnActionRunReadsTheStatusWordAndMessage) {
    const std::vector<std::pair<std::string, XcodeActionCompletion>> cases {
        { "", XcodeActionCompletion::failed(std::nullopt) },
        { "  SucCeeded \t\n", XcodeActionCompletion::succeeded() },
        { "cancelled\n", XcodeActionCompletion::cancelled() },
        { "failed\n  Build input file cannot be found \nmore", XcodeActionCompletion::failed("Build input file cannot be found") },
        { "failed", XcodeActionCompletion::failed(std::nullopt) },
        { "failed\n   \n", XcodeActionCompletion::failed(std::nullopt) },
        { "error occurred\nBoom", XcodeActionCompletion::failed("Boom") },
        { "\nsucceeded", XcodeActionCompletion::failed("succeeded") },
        { "\xff\xfe", XcodeActionCompletion::failed(std::nullopt) },
    };
    for (const auto& [out, expected] : cases) {
        answer(0, out);
        EXPECT_EQ(action(), expected) << out;
    }
    // A non-zero exit outranks the output: "succeeded" is ignored and the error output picks the
    // text.
    answer(1, "succeeded", "Xcode got an error: No project open.");
    EXPECT_EQ(action(), XcodeActionCompletion::error("No project open in Xcode"));
    const auto& request = runner.runs().back();
    EXPECT_EQ(request.arguments, (std::vector<std::string> { "-e", "build" })) << "no timeout wrapper";
    EXPECT_EQ(request.timeout, 0.0) << "no deadline";
}

TEST_F(XcodeScriptRunnerTest, AnActionRunThatNeverEndsKeepsWaitingAndDroppingItStopsIt) {
    // The exit is due after 1e9 seconds, so an hour of waiting must bring no answer.
    answer(0, "succeeded", {}, 1e9);
    std::optional<XcodeActionCompletion> got;
    {
        auto run = runXcodeActionScript(runner, "build", [&](XcodeActionCompletion c) { got = c; });
        loop.advance(3600);
        EXPECT_FALSE(got);
    }
    // The clock now stands at 1e9 + 3600 seconds, past the planned exit, so a run that was still
    // alive would have answered by now.
    loop.advance(1e9);
    EXPECT_FALSE(got) << "a dropped run answers nothing";
}

}
}
