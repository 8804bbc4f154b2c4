#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include <nlohmann/json.hpp>

#include <systemd/sd-bus.h>

#include "Foundation/Bytes.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/BusConnection.hpp"
#include "TarnwickNowPlaying/MprisNowPlayingSource.hpp"
#include "TarnwickNowPlaying/NowPlayingHelper.hpp"
#include "TarnwickNowPlaying/testsupport/FakeMprisPlayer.hpp"
#include "TarnwickNowPlaying/testsupport/TestSupport.hpp"
#include "Tests/Support/BuildFolder.hpp"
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

TEST_F(MprisFixture, APlayerWithoutTrackIdsIsSeekedRelativeToWhereItWas) {
    auto untracked = track("/track/u1", "Untracked");
    untracked.omitsTrackId = true;
    beta.setTrack(untracked);
    beta.setStatus("Paused");
    startHelper();
    beta.jumpTo(10, true);
    ASSERT_TRUE(waitForLine("elapsed", 10.0));

    helper->handleCommandLine(R"({"command":"seek","seconds":42})");
    ASSERT_TRUE(waitForLine("elapsed", 42.0));
    EXPECT_EQ(beta.calls, (std::vector<std::string> { "Seek 32.000000" })) << "SetPosition would name a track it has not got";
    helper->handleCommandLine(R"({"command":"seek","seconds":5})");
    ASSERT_TRUE(waitForLine("elapsed", 5.0));
    EXPECT_EQ(beta.calls.back(), "Seek -37.000000");
}

TEST_F(MprisFixture, ArtworkComesFromASmallLocalRegularFileADataImageOrAnHttpsLink) {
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
        std::optional<std::string> link {};
    };
    const std::string oversized = base64::encode(Bytes(std::size_t(MprisNowPlayingSource::maximumArtworkBytes) + 1, 'x'));
    const std::vector<Case> cases {
        { "data:image/png;base64,UE5HREFUQQ==", "UE5HREFUQQ==" },
        { "data:image/png;charset=x;BASE64,UE5HREFUQQ==", "UE5HREFUQQ==" },
        { "data:text/plain;base64,UE5HREFUQQ==", std::nullopt },
        { "data:;base64,UE5HREFUQQ==", std::nullopt },
        { "data:image/png,PNGDATA", std::nullopt },
        { "data:image/png;base64,UE5H REFUQQ==", std::nullopt },
        { "data:image/png;base64," + oversized, std::nullopt },
        { "https://covers.example/a%20b.png?size=600", std::nullopt, "https://covers.example/a%20b.png?size=600" },
        { "https:///cover.png", std::nullopt },
        { "https://" + std::string(MprisNowPlayingSource::maximumArtworkURLBytes, 'a') + ".png", std::nullopt },
        { "ftp://127.0.0.1/cover.png", std::nullopt },
        { "file://" + small.string(), "UE5HREFUQQ==" },
        { "file://" + large.string(), std::nullopt },
        { "file://" + fifo.string(), std::nullopt },
        { "file://" + small.string() + "%00.txt", std::nullopt },  // an encoded NUL does not cut the path
        { "file:///dev/zero", std::nullopt },
        { "file://" + home.string(), std::nullopt },
        { "file://" + (home / "missing.png").string(), std::nullopt },
        { "http://127.0.0.1:9/cover.png", std::nullopt },
        { "cover.png", std::nullopt },
    };
    // Anything but a regular file is refused before it is opened: opening a FIFO alone can wake its writer.
    const int opens = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(inotify_add_watch(opens, fifo.c_str(), IN_OPEN), 0);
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
        EXPECT_EQ(line.contains("artworkURL") ? std::optional<std::string>(line.at("artworkURL")) : std::nullopt, c.link);
    }
    char event[sizeof(inotify_event) + 256];
    EXPECT_LT(read(opens, event, sizeof event), 0) << "the FIFO was opened";
    close(opens);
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

// The benchmarks' scripted player, as the built tool reads it: its one track with its cover, stopped until
// told to play, and each command it takes seen as a player's change.
TEST(ScriptedPlayer, PlaysAndPausesItsTrackWithItsCoverOnCommand) {
    VirtualRunLoop loop;
    test::PrivateBus bus(loop);
    ASSERT_FALSE(bus.address().empty());
    const auto cover = test::TemporaryHome::current()->path() / "cover.png";
    std::ofstream(cover) << "PNGDATA";
    const std::map<std::string, std::string> environment { { "DBUS_SESSION_BUS_ADDRESS", bus.address() } };
    test::RunningChild player(test::buildFolder() / "TarnwickNowPlaying" / "tarnwick-scripted-player",
                              { cover.string(), "90" }, environment, loop);
    ASSERT_TRUE(player.started.ok());
    ASSERT_TRUE(loop.runUntil([&] { return !player.lines.empty() || player.exit; }));
    ASSERT_EQ(player.lines, (std::vector<std::string> { "ready" })) << testing::PrintToString(player.errorLines);

    auto tool = test::startTool(loop, environment);
    const auto& out = tool->lines;
    const auto last = [&] { return out.empty() ? json() : json::parse(out.back()); };
    ASSERT_TRUE(loop.runUntil([&] { return !out.empty() && last().contains("artwork"); }));
    EXPECT_EQ(last().at("title"), "Blue Train");
    EXPECT_EQ(last().at("artwork"), "UE5HREFUQQ==");
    EXPECT_EQ(last().at("duration"), 90);
    EXPECT_EQ(last().at("isPlaying"), false);
    EXPECT_EQ(last().at("bundleID"), "tarnwick-scripted-player");

    for (const auto& [command, playing] : { std::pair { "play", true }, std::pair { "pause", false } }) {
        player.process.write(std::string(command) + "\n");
        ASSERT_TRUE(loop.runUntil([&] { return last().at("isPlaying") == playing; })) << command;
    }
    EXPECT_EQ(player.lines, (std::vector<std::string> { "ready", "Playing", "Paused" }));

    player.process.closeInput();
    tool->process.closeInput();
    ASSERT_TRUE(loop.runUntil([&] { return player.exit && tool->exit; }));
    EXPECT_TRUE(player.exit->succeeded());
}

// Three million artists are read in one pass, and only the first of them kept.
TEST(MprisNowPlayingSource, ReadsAListOfMillionsElementByElement) {
    VirtualRunLoop loop;
    test::PrivateBus bus(loop);
    ASSERT_FALSE(bus.address().empty());
    auto connection = platform::desktop::BusConnection::open(loop, bus.address());
    ASSERT_TRUE(connection);
    sd_bus_message* m = nullptr;
    ASSERT_GE(sd_bus_message_new_signal(connection->bus(), &m, "/org/mpris/MediaPlayer2", "org.example.Test", "Artists"), 0);
    sd_bus_message_open_container(m, 'v', "as");
    sd_bus_message_open_container(m, 'a', "s");
    for (int i = 0; i < 3'000'000; ++i) sd_bus_message_append_basic(m, 's', i < 2 ? (i == 0 ? "First" : "Second") : "x");
    sd_bus_message_close_container(m);
    sd_bus_message_close_container(m);
    ASSERT_GE(sd_bus_message_seal(m, 1, 0), 0);
    ASSERT_GE(sd_bus_message_rewind(m, 1), 0);

    std::vector<std::string> artists;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(MprisNowPlayingSource::readStringList(m, artists));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    ASSERT_EQ(artists.size(), MprisNowPlayingSource::maximumArtists);
    EXPECT_EQ(artists[0], "First");
    EXPECT_EQ(artists[1], "Second");
    EXPECT_EQ(sd_bus_message_at_end(m, 1), 1);  // the rest was read past, not left behind
    sd_bus_message_unref(m);
}

// A hostile player: many artists and texts of a megabyte. The tool writes a line far under the application's
// 8 MiB limit, and ends at once when its input closes while it takes in another such flood.
TEST(NowPlayingTool, AHostilePlayerGetsAShortLine) {
    VirtualRunLoop loop;
    test::PrivateBus bus(loop);
    ASSERT_FALSE(bus.address().empty());
    auto realClock = [] {
        timespec ts {};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
    };
    // Each far over the cap; the in-process test above takes the three million artists.
    const std::string huge(1024 * 1024, 'x');
    FakeMprisPlayer hostile(loop, bus.address(), "hostile", huge, realClock);
    ASSERT_TRUE(loop.runUntil([&] { return hostile.hasName(); }));
    FakeMprisPlayer::Track flood { "/track/h", "\u00E9" + huge, { "A" }, huge, 100, "" };
    flood.artistRepeats = 10'000;
    hostile.setTrack(flood);
    hostile.setStatus("Playing");

    auto tool = test::startTool(loop, { { "DBUS_SESSION_BUS_ADDRESS", bus.address() } });
    const auto titled = [](const test::RunningChild& t) {
        return !t.lines.empty() && json::parse(t.lines.back()).at("title") != "";
    };
    ASSERT_TRUE(loop.runUntil([&] { return titled(*tool); }, 60));
    EXPECT_LT(tool->lines.back().size(), 256u * 1024);
    const json line = json::parse(tool->lines.back());
    std::string artists = "A";
    for (std::size_t i = 1; i < MprisNowPlayingSource::maximumArtists; ++i) artists += ", A";
    EXPECT_TRUE(line.at("artist") == artists) << line.at("artist").get<std::string>().size();
    // Cut at a character's end: the two-byte first character stays whole.
    const std::string title = line.at("title");
    EXPECT_EQ(title.size(), MprisNowPlayingSource::maximumFieldBytes);
    EXPECT_TRUE(title.starts_with("\u00E9xxx"));
    EXPECT_EQ(line.at("album").get<std::string>().size(), MprisNowPlayingSource::maximumFieldBytes);
    EXPECT_EQ(line.at("bundleID").get<std::string>().size(), MprisNowPlayingSource::maximumFieldBytes);

    // The input closes while the tool takes in the player's next flood: it ends within a second.
    flood.id = "/track/h2";
    hostile.setTrack(flood);
    hostile.flush();
    tool->process.closeInput();
    const auto closed = std::chrono::steady_clock::now();
    ASSERT_TRUE(loop.runUntil([&] { return tool->exit.has_value(); }, 10));
    EXPECT_LT(std::chrono::steady_clock::now() - closed, std::chrono::seconds(1));
    EXPECT_TRUE(tool->exit->succeeded());
}

}
}
