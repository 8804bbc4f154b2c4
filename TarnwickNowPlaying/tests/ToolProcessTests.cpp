/*
 * Runs the built tool as a real child process and speaks to it through its pipes alone: JSON
 * commands go in, and JSON lines, error text and an exit status come out. A test describes the
 * player in a JSON script, starts the tool on it, then runs the loop until the expected lines or
 * the exit arrive.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include <nlohmann/json.hpp>

#include "Foundation/VirtualRunLoop.hpp"
#include "TarnwickNowPlaying/testsupport/TestSupport.hpp"
#include "Tests/Support/TemporaryHome.hpp"

namespace tarnwick {
namespace {

using nlohmann::json;

// The built tool against a scripted player, through its pipes.
struct ToolFixture : testing::Test {
    VirtualRunLoop loop;

    std::unique_ptr<test::RunningChild> startTool(const json& script, std::optional<double> stall = std::nullopt) {
        const auto path = test::TemporaryHome::current()->path() / "player.json";
        // The temporary stream is closed at the end of this statement, so the script is complete
        // on disk before the tool starts.
        std::ofstream(path) << script.dump();
        auto tool = test::startScriptedTool(loop, path, stall);
        EXPECT_TRUE(tool->started.ok());
        return tool;
    }
    // More lines than count also satisfy the wait, so a test that cares about extra ones must
    // check the size itself. Asserting the result keeps a test from indexing a line that did not
    // come.
    bool waitForLines(const test::RunningChild& tool, std::size_t count) {
        return loop.runUntil([&] { return tool.lines.size() >= count; });
    }
    // Gives nullopt both when the tool is still running and when something other than a normal
    // exit ended it, so comparing with a status fails in either case.
    std::optional<int> waitForExit(test::RunningChild& tool) {
        loop.runUntil([&] { return tool.exit.has_value(); });
        if (!tool.exit || tool.exit->terminationReason != ProcessStatus::TerminationReason::exit) return std::nullopt;
        return tool.exit->terminationStatus;
    }
};

TEST_F(ToolFixture, WritesLinesForATrackChangeAPauseAndASeekAndExitsWhenItsInputCloses) {
    auto tool = startTool({ { "bundleID", "org.example.Player" },
                            { "playing", true },
                            { "tracks", { { { "title", "One" }, { "artist", "A" }, { "album", "X" }, { "duration", 180 },
                                            { "artwork", "AQID" } },
                                          { { "title", "Two" }, { "artist", "A" }, { "album", "X" }, { "duration", 200 } } } } });
    const auto& out = *tool;
    ASSERT_TRUE(waitForLines(out, 1));
    json line = json::parse(out.lines[0]);
    EXPECT_EQ(line.at("title"), "One");
    EXPECT_EQ(line.at("isPlaying"), true);
    EXPECT_EQ(line.at("bundleID"), "org.example.Player");
    EXPECT_EQ(line.at("artwork"), "AQID");
    EXPECT_TRUE(line.at("timestamp").is_number_float());

    tool->process.write(R"({"command":"nextTrack"})" "\n");
    ASSERT_TRUE(waitForLines(out, 2));
    line = json::parse(out.lines[1]);
    EXPECT_EQ(line.at("title"), "Two");
    EXPECT_EQ(line.at("duration"), 200);
    EXPECT_EQ(line.at("elapsed"), 0);
    // The script gives the second track no artwork, so that of the first must not carry over.
    EXPECT_FALSE(line.contains("artwork"));

    tool->process.write(R"({"command":"togglePlayPause"})" "\n");
    ASSERT_TRUE(waitForLines(out, 3));
    EXPECT_EQ(json::parse(out.lines[2]).at("isPlaying"), false);

    // Neither an unknown command nor a broken line writes anything; the seek after them still works.
    tool->process.write("{\"command\":\"shuffle\"}\nnot json\n{\"command\":\"seek\",\"seconds\":42}\n");
    // Output keeps its order, so anything written for the first two inputs would take the fourth
    // place and the checks for the seek would fail.
    ASSERT_TRUE(waitForLines(out, 4));
    line = json::parse(out.lines[3]);
    EXPECT_EQ(line.at("title"), "Two");
    // Exactly 42, because the player was paused a step earlier and its position stands still.
    EXPECT_DOUBLE_EQ(line.at("elapsed").get<double>(), 42);

    tool->process.closeInput();
    EXPECT_EQ(waitForExit(*tool), std::optional<int>(0));
    // Counted once more after the exit, so that a line written while closing down would show.
    EXPECT_EQ(out.lines.size(), 4u);
}

// The end of input is watched on a thread of its own: a main loop held up for a minute does not delay it.
TEST_F(ToolFixture, EndsWithinASecondOfItsInputClosingWhateverItsLoopIsDoing) {
    auto tool = startTool({ { "playing", true }, { "tracks", { { { "title", "One" } } } } }, 60);
    // The input may close only once the main loop is known to be held up; closed earlier, a quick
    // exit would prove nothing.
    ASSERT_TRUE(loop.runUntil([&] { return !tool->errorLines.empty(); }, 60));
    EXPECT_EQ(tool->errorLines.front(), "stalling");
    tool->process.closeInput();
    // Taken after the close on the real clock, so the time needed to start the tool does not
    // count.
    const auto closed = std::chrono::steady_clock::now();
    EXPECT_EQ(waitForExit(*tool), std::optional<int>(0));
    EXPECT_LT(std::chrono::steady_clock::now() - closed, std::chrono::seconds(1));
}

TEST_F(ToolFixture, AMissingServiceWritesTheMessageAndExitsWithOne) {
    auto tool = startTool({ { "available", false } });
    // The input is still open here, so the tool has to end by itself.
    ASSERT_EQ(waitForExit(*tool), std::optional<int>(1));
    EXPECT_TRUE(tool->lines.empty());
    EXPECT_EQ(tool->errorLines, (std::vector<std::string> { "tarnwick-nowplaying: MediaRemote unavailable" }));
}

}
}
