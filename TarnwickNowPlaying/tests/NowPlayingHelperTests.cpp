/*
 * Drives a NowPlayingHelper inside the test process, with a simulated source and a virtual run
 * loop standing in for a player and for time. Tests feed the helper in two ways: emit hands it an
 * info dictionary directly, while start followed by running the loop lets it read the source by
 * itself. What it writes lands in lines, counted to see what was suppressed and parsed as JSON to
 * see what was said. Commands travel the other way, through handleCommandLine into the source,
 * which records them.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimNowPlayingSource.hpp"
#include "TarnwickNowPlaying/NowPlayingHelper.hpp"

namespace tarnwick {
namespace {

using nlohmann::json;
using platform::NowPlayingCommand;
using platform::NowPlayingInfo;
using platform::sim::SimNowPlayingSource;
namespace Key = platform::NowPlayingInfoKey;

// The order of the members matters: source takes loop, and helper takes source and a callback that
// appends to lines, so helper is built last and destroyed first.
struct HelperFixture : testing::Test {
    VirtualRunLoop loop;
    SimNowPlayingSource source { loop };
    std::vector<std::string> lines;
    NowPlayingHelper helper { source, [this](std::string line) { lines.push_back(std::move(line)); } };

    // With no line written this is a null json, on which at() throws, so a test fails instead of
    // reading the back of an empty vector.
    json last() const { return lines.empty() ? json() : json::parse(lines.back()); }
    void emit(const std::optional<NowPlayingInfo>& info) { helper.emitNowPlaying(info); }
};

SimNowPlayingSource::Track track(std::string title, double duration, std::string artist = "", std::string album = "") {
    return { std::move(title), std::move(artist), std::move(album), duration, std::nullopt };
}

// Carries no duration, elapsed time or timestamp, so two songs with the same title differ in their
// artwork alone.
NowPlayingInfo song(std::string title = "Song", std::optional<Bytes> artwork = std::nullopt) {
    NowPlayingInfo info { { Key::title, title }, { Key::artist, std::string("Artist") },
                          { Key::album, std::string("Album") }, { Key::playbackRate, 1.0 } };
    if (artwork) info[Key::artworkData] = *artwork;
    return info;
}

TEST_F(HelperFixture, NothingPlayingWritesOneLineOfEmptyValuesAndLaterPollsWriteNothing) {
    helper.start();
    loop.runUntilIdle();
    ASSERT_EQ(lines.size(), 1u);
    // The whole object is compared, so a timestamp or artwork member would fail the test too.
    EXPECT_EQ(last(), json::parse(R"({"title":"","artist":"","album":"","duration":0,"elapsed":0,
                                       "isPlaying":false,"bundleID":""})"));
    loop.advance(10);
    EXPECT_EQ(lines.size(), 1u);
    // Ten seconds hold five polls, and the one at start makes six. Without this check, a helper
    // that had stopped polling would pass as well.
    EXPECT_GE(source.infoRequests, 6);  // once at start, then every two seconds
}

TEST_F(HelperFixture, ValuesOfTheWrongKindReadAsMissing) {
    struct Case {
        const char* name;
        NowPlayingInfo info;
        json expected;  // members compared; absent ones must be absent
    };
    const Date at { 1798761600.5 };
    // Text falls back to "", numbers to 0 and isPlaying to false, while timestamp and artwork drop
    // out of the line. Infinity has no form in JSON, so it has to become 0 before the line is
    // written.
    const std::vector<Case> cases {
        { "rate 0", { { Key::playbackRate, 0.0 } }, { { "isPlaying", false } } },
        { "negative rate", { { Key::playbackRate, -1.0 } }, { { "isPlaying", false } } },
        { "rate 2", { { Key::playbackRate, 2.0 } }, { { "isPlaying", true } } },
        { "rate as text", { { Key::playbackRate, std::string("1") } }, { { "isPlaying", false } } },
        { "duration as text", { { Key::duration, std::string("200") } }, { { "duration", 0 } } },
        { "title as a number", { { Key::title, 3.0 } }, { { "title", "" } } },
        { "timestamp", { { Key::timestamp, at } }, { { "timestamp", 1798761600.5 } } },
        { "timestamp as a number", { { Key::timestamp, 5.0 } }, { { "timestamp", nullptr } } },
        { "infinite elapsed", { { Key::elapsedTime, INFINITY } }, { { "elapsed", 0 } } },
        { "artwork as text", { { Key::artworkData, std::string("abc") } }, { { "artwork", nullptr } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        emit(song("between"));  // a different line in between, so none is suppressed
        emit(c.info);
        // Clearing lines does not reset what the helper remembers from the case before. Two lines
        // prove that last() is the case's own and not the one for "between".
        ASSERT_EQ(lines.size(), 2u);
        const json line = last();
        // A null in expected demands that the member be missing, not that it be present with the
        // value null.
        for (const auto& [member, value] : c.expected.items()) {
            if (value.is_null()) EXPECT_FALSE(line.contains(member)) << member;
            else EXPECT_EQ(line.at(member), value) << member;
        }
    }
}

TEST_F(HelperFixture, ArtworkIsSentOncePerTitleArtistAndAlbum) {
    const Bytes cover { 1, 2, 3 };
    emit(song());                                 // artwork not there yet
    emit(song("Song", cover));                    // arrives: sent
    emit(song("Song", Bytes { 9, 9 }));           // same key, other bytes: not sent, line equal: nothing
    // The third call leaves its artwork out, and what remains says nothing new, so three calls
    // give two lines.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_FALSE(json::parse(lines[0]).contains("artwork"));
    // The bytes 1, 2, 3 in base64.
    EXPECT_EQ(json::parse(lines[1]).at("artwork"), "AQID");

    emit(std::nullopt);                           // the title goes: written, the key forgotten
    emit(std::nullopt);                           // unchanged: nothing
    emit(song("Song", cover));                    // the same key again: artwork sent again
    // Two lines from before, one for the title going and one for the song coming back.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(json::parse(lines[3]).at("artwork"), "AQID");
}

TEST_F(HelperFixture, ALineWithArtworkIsNeverSuppressed) {
    emit(song("A", Bytes { 1 }));
    emit(song("B"));
    emit(song("A", Bytes { 1 }));
    EXPECT_EQ(lines.size(), 3u);
}

TEST_F(HelperFixture, CommandsReachTheSourceAndMalformedLinesAreIgnored) {
    source.setQueue({ track("One", 100, "", ""), track("Two", 100, "", "") });
    // Six of these fifteen lines are accepted: four plain commands and two seeks. The last one
    // ends in a carriage return, which JSON counts as white space, so it still works. Names are
    // matched by case, and seconds must be a number: neither "42" nor true will do.
    for (const char* line : { R"({"command":"togglePlayPause"})", R"({"command":"nextTrack"})",
                              R"({"command":"previousTrack"})", R"({"command":"seek","seconds":42})",
                              R"({"command":"seek","seconds":12.5})", R"({"command":"seek"})",
                              R"({"command":"seek","seconds":"42"})", R"({"command":"seek","seconds":true})",
                              R"({"command":"stop"})", R"({"command":"TogglePlayPause"})", R"({"command":2})",
                              "not json", "[1,2]", "", R"({"command":"nextTrack"})" "\r" })
        helper.handleCommandLine(line);
    EXPECT_EQ(source.commands, (std::vector<NowPlayingCommand> { NowPlayingCommand::togglePlayPause,
                                                                  NowPlayingCommand::nextTrack,
                                                                  NowPlayingCommand::previousTrack,
                                                                  NowPlayingCommand::nextTrack }));
    // Seeks are recorded here and not among the commands; the integer 42 arrives as 42.0.
    EXPECT_EQ(source.elapsedTimes, (std::vector<double> { 42.0, 12.5 }));
}

TEST_F(HelperFixture, TheSourceChangesWriteLinesOnTheirNoticesAndSteadyPlaybackWritesNone) {
    source.setBundleIdentifier("org.example.Player");
    source.setQueue({ track("One", 180, "Artist", "Album"), track("Two", 200, "Artist", "Album") });
    source.setPlaying(true);
    helper.start();
    loop.runUntilIdle();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(last().at("title"), "One");
    EXPECT_EQ(last().at("bundleID"), "org.example.Player");
    EXPECT_EQ(last().at("isPlaying"), true);
    // Exact equality holds only if the time comes from the virtual loop and not from the system
    // clock.
    EXPECT_EQ(last().at("timestamp"), loop.wallDate().secondsSince1970);

    // Polls at 2, 4 and 6 seconds fall in this stretch, and none may write although the position
    // moves on.
    loop.advance(7);
    EXPECT_EQ(lines.size(), 1u);

    helper.handleCommandLine(R"({"command":"togglePlayPause"})");
    // No time is advanced, so the line cannot come from the next poll; the source's notice must
    // bring it.
    loop.runUntilIdle();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(last().at("isPlaying"), false);
    // The seven seconds advanced above show up only now, with the pause.
    EXPECT_DOUBLE_EQ(last().at("elapsed").get<double>(), 7);

    helper.handleCommandLine(R"({"command":"nextTrack"})");
    loop.runUntilIdle();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(last().at("title"), "Two");
    EXPECT_EQ(last().at("duration"), 200);
}

TEST_F(HelperFixture, WithoutAClientLookupTheBundleIdentifierIsEmpty) {
    source.identifiesClient = false;
    source.setBundleIdentifier("org.example.Player");
    source.setQueue({ track("One", 1, "", "") });
    helper.start();
    loop.runUntilIdle();
    ASSERT_EQ(lines.size(), 1u);
    // The source does have an identifier but may not tell it; the member stays in the line, empty.
    EXPECT_EQ(last().at("bundleID"), "");
}

}
}
