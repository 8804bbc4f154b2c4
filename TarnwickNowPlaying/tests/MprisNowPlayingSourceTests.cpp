#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "Foundation/VirtualRunLoop.hpp"
#include "TarnwickNowPlaying/MprisNowPlayingSource.hpp"
#include "TarnwickNowPlaying/NowPlayingHelper.hpp"
#include "TarnwickNowPlaying/tests/FakeMprisPlayer.hpp"
#include "TarnwickNowPlaying/tests/TestSupport.hpp"
#include "Tests/Support/TemporaryHome.hpp"

namespace tarnwick {
namespace {

using nlohmann::json;
using platform::desktop::MprisNowPlayingSource;
using test::FakeMprisPlayer;

FakeMprisPlayer::Track track(std::string id, std::string title, std::string artUrl = "") {
    return { std::move(id), title, { "Artist", "Guest" }, "Album", 240, std::move(artUrl) };
}

// The MPRIS source and the helper in this process, two players on a private bus, all on the virtual clock.
struct MprisFixture : testing::Test {
    VirtualRunLoop loop;
    test::PrivateBus bus { loop };
    std::function<double()> clock = [this] { return loop.uptime(); };
    FakeMprisPlayer alpha { loop, bus.address(), "alpha", "alpha-player", clock };
    FakeMprisPlayer beta { loop, bus.address(), "beta.instance42", "", clock };
    std::unique_ptr<MprisNowPlayingSource> source;
    std::vector<json> lines;
    std::unique_ptr<NowPlayingHelper> helper;

    void SetUp() override {
        ASSERT_FALSE(bus.address().empty());
        ASSERT_TRUE(loop.runUntil([&] { return alpha.hasName() && beta.hasName(); }));
    }
    void startHelper() {
        source = std::make_unique<MprisNowPlayingSource>(loop, bus.address());
        helper = std::make_unique<NowPlayingHelper>(*source, [this](std::string l) { lines.push_back(json::parse(l)); });
        helper->start();
        settle();
    }
    // Lets every message in flight arrive and be answered.
    void settle() {
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(loop.runUntil([&] { return source->isSettled(); }));
    }
    bool waitForLines(std::size_t count) {
        return loop.runUntil([&] { return lines.size() >= count; });
    }
    bool waitForLine(const char* member, const json& value) {
        return loop.runUntil([&] { return !lines.empty() && lines.back().value(member, json()) == value; });
    }
    void poll() {
        loop.advance(NowPlayingHelper::pollInterval);
        settle();
    }
};

TEST_F(MprisFixture, ThePlayingPlayerIsActiveAndSteadyPlaybackWritesNothing) {
    alpha.setTrack(track("/track/a1", "Alpha"));
    alpha.setStatus("Paused");
    beta.setTrack(track("/track/b1", "Beta"));
    beta.setStatus("Playing");
    startHelper();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(source->activePlayerName(), std::optional<std::string>("org.mpris.MediaPlayer2.beta.instance42"));
    json line = lines.back();
    EXPECT_EQ(line.at("title"), "Beta");
    EXPECT_EQ(line.at("artist"), "Artist, Guest");
    EXPECT_EQ(line.at("album"), "Album");
    EXPECT_EQ(line.at("duration"), 240);
    EXPECT_EQ(line.at("isPlaying"), true);
    EXPECT_EQ(line.at("bundleID"), "beta");  // no desktop entry: the bus name without its instance
    const std::size_t before = lines.size();

    for (int i = 0; i < 5; ++i) poll();
    EXPECT_EQ(lines.size(), before);

    // Drift under a second keeps the sample; a jump beyond it writes the new position.
    beta.jumpTo(beta.position() + 0.5, false);
    poll();
    EXPECT_EQ(lines.size(), before);
    beta.jumpTo(100, false);
    poll();
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_DOUBLE_EQ(lines.back().at("elapsed").get<double>(), 102);  // sampled two seconds after the jump
    EXPECT_DOUBLE_EQ(lines.back().at("timestamp").get<double>(), loop.wallDate().secondsSince1970);
}

TEST_F(MprisFixture, WithNothingPlayingTheLastPlayerToChangeIsActiveAndCommandsReachIt) {
    alpha.setTrack(track("/track/a1", "Alpha"));
    alpha.setStatus("Paused");
    beta.setTrack(track("/track/b1", "Beta"));
    beta.setStatus("Playing");
    startHelper();
    ASSERT_EQ(lines.size(), 1u);  // the first line already knows the players
    EXPECT_EQ(lines.back().at("title"), "Beta");

    helper->handleCommandLine(R"({"command":"togglePlayPause"})");  // beta pauses, and changed last
    ASSERT_TRUE(waitForLine("isPlaying", false));
    EXPECT_EQ(beta.calls, (std::vector<std::string> { "PlayPause" }));
    EXPECT_EQ(lines.back().at("title"), "Beta");

    helper->handleCommandLine(R"({"command":"seek","seconds":42})");
    ASSERT_TRUE(waitForLine("elapsed", 42.0));
    EXPECT_EQ(beta.calls.back(), "SetPosition /track/b1 42.000000");
    EXPECT_EQ(lines.back().at("title"), "Beta");

    alpha.setStatus("Playing");
    ASSERT_TRUE(waitForLine("title", "Alpha"));
    EXPECT_EQ(lines.back().at("bundleID"), "alpha-player");
    helper->handleCommandLine(R"({"command":"nextTrack"})");
    ASSERT_TRUE(loop.runUntil([&] { return alpha.calls.size() == 1; }));
    EXPECT_EQ(alpha.calls.back(), "Next");
}

TEST_F(MprisFixture, ArtworkComesOnlyFromASmallLocalRegularFile) {
    const auto home = test::TemporaryHome::current()->path();
    const auto small = home / "cover.png";
    std::ofstream(small) << "PNGDATA";
    const auto large = home / "large.png";
    std::ofstream(large) << std::string(MprisNowPlayingSource::maximumArtworkBytes + 1, 'x');
    const auto fifo = home / "fifo.png";
    mkfifo(fifo.c_str(), 0600);
    struct Case {
        std::string url;
        std::optional<std::string> artwork;
    };
    const std::vector<Case> cases {
        { "file://" + small.string(), "UE5HREFUQQ==" },
        { "file://" + large.string(), std::nullopt },
        { "file://" + fifo.string(), std::nullopt },
        { "file://" + home.string(), std::nullopt },
        { "file://" + (home / "missing.png").string(), std::nullopt },
        { "http://127.0.0.1:9/cover.png", std::nullopt },
        { "cover.png", std::nullopt },
    };
    beta.setStatus("Playing");
    startHelper();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const std::size_t before = lines.size();
        const std::string number = std::to_string(++n);
        beta.setTrack(track("/track/" + number, "Track " + number, c.url));
        ASSERT_TRUE(waitForLines(before + 1));
        settle();
        const json& line = lines.back();
        EXPECT_EQ(line.contains("artwork") ? std::optional<std::string>(line.at("artwork")) : std::nullopt, c.artwork);
    }
}

TEST_F(MprisFixture, APlayerThatLeavesTheBusLeavesNothingPlaying) {
    auto gamma = std::make_unique<FakeMprisPlayer>(loop, bus.address(), "gamma", "", clock);
    ASSERT_TRUE(loop.runUntil([&] { return gamma->hasName(); }));
    gamma->setTrack(track("/track/g", "Gamma"));
    gamma->setStatus("Playing");
    startHelper();
    ASSERT_TRUE(waitForLines(1));
    EXPECT_EQ(lines.back().at("title"), "Gamma");
    gamma.reset();
    // alpha and beta have no track: the active one of them reports an empty title
    ASSERT_TRUE(loop.runUntil([&] { return lines.back().at("title") == ""; }));
    EXPECT_NE(source->activePlayerName(), std::optional<std::string>("org.mpris.MediaPlayer2.gamma"));
}

TEST(MprisNowPlayingSource, WithoutASessionBusNothingIsPlaying) {
    VirtualRunLoop loop;
    MprisNowPlayingSource source(loop, "unix:path=/nonexistent/bus");
    std::vector<json> lines;
    NowPlayingHelper helper(source, [&](std::string l) { lines.push_back(json::parse(l)); });
    helper.start();
    loop.runUntilIdle();
    loop.advance(4);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], json::parse(R"({"title":"","artist":"","album":"","duration":0,"elapsed":0,
                                         "isPlaying":false,"bundleID":""})"));
}

// The built tool on the private bus, real time: the playing player of two is chosen and a command reaches it.
TEST(NowPlayingTool, ReadsThePlayingPlayerOfTwoOnTheSessionBus) {
    VirtualRunLoop loop;
    test::PrivateBus bus(loop);
    ASSERT_FALSE(bus.address().empty());
    auto realClock = [] {
        timespec ts {};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
    };
    FakeMprisPlayer alpha(loop, bus.address(), "alpha", "alpha-player", realClock);
    FakeMprisPlayer beta(loop, bus.address(), "beta", "beta-player", realClock);
    ASSERT_TRUE(loop.runUntil([&] { return alpha.hasName() && beta.hasName(); }));
    alpha.setTrack(track("/track/a1", "Alpha"));
    alpha.setStatus("Playing");
    beta.setTrack(track("/track/b1", "Beta"));
    beta.setStatus("Paused");

    auto tool = test::startTool(loop, { { "DBUS_SESSION_BUS_ADDRESS", bus.address() } });
    const auto& out = *tool;
    ASSERT_TRUE(loop.runUntil([&] { return !out.lines.empty(); }));
    EXPECT_EQ(json::parse(out.lines.back()).at("title"), "Alpha");
    EXPECT_EQ(json::parse(out.lines.back()).at("bundleID"), "alpha-player");
    EXPECT_EQ(json::parse(out.lines.back()).at("isPlaying"), true);

    tool->process.write(R"({"command":"togglePlayPause"})" "\n");
    ASSERT_TRUE(loop.runUntil([&] { return json::parse(out.lines.back()).at("isPlaying") == false; }));
    EXPECT_EQ(alpha.calls, (std::vector<std::string> { "PlayPause" }));
    EXPECT_TRUE(beta.calls.empty());

    tool->process.closeInput();
    ASSERT_TRUE(loop.runUntil([&] { return tool->exit.has_value(); }));
    EXPECT_TRUE(tool->exit->succeeded());
}

}
}
