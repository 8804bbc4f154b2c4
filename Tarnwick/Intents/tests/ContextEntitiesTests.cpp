// The now-playing, banner and vitals entities the island's views announce, and their lookups.
#include <gtest/gtest.h>

#include "Foundation/Bytes.hpp"
#include "Foundation/Crypto.hpp"
#include "Tarnwick/Intents/IslandSiriContext.hpp"
#include "Tarnwick/Intents/IslandVitalsEntity.hpp"
#include "Tarnwick/Model/tests/StartedModelFixture.hpp"
#include "Tarnwick/SystemServices/NowPlayingState.hpp"
#include "Tarnwick/SystemServices/SystemStatsService.hpp"

namespace tarnwick {
namespace {

using Strings = std::vector<std::string>;

// A paused track of 215 seconds without artist or album. Passing std::nullopt gives a track whose
// application is unknown, which is not the same as an empty identifier everywhere.
NowPlayingState song(std::optional<std::string> bundle = std::string("com.apple.Music")) {
    NowPlayingState s;
    s.title = "Song";
    s.duration = 215;
    s.bundleIdentifier = std::move(bundle);
    return s;
}

// The digest covers a JSON array of strings, so its exact form is part of the identifier: absent
// fields are written as "" and the duration 215 as "215.0". A change in order or number format
// would change every identifier.
TEST(NowPlayingEntity, IdentifierIsTheDigestOfTheTrackKeyAndIgnoresPlayback) {
    const IslandNowPlayingEntity plain(song());
    EXPECT_EQ(plain.id, hexString(crypto::sha256(std::string_view(R"(["com.apple.Music","Song","","","215.0"])"))));

    auto empties = song();
    empties.artist = "";
    empties.album = "";
    empties.isPlaying = true;
    EXPECT_EQ(IslandNowPlayingEntity(empties).id, plain.id) << "absent and empty fields alike; playing or paused";
    // These two tracks share an identifier even though their source is worded differently,
    // "Unknown application" against an empty name.
    EXPECT_EQ(IslandNowPlayingEntity(song(std::nullopt)).id, IslandNowPlayingEntity(song(std::string())).id);

    EXPECT_NE(IslandNowPlayingEntity(song(std::string("com.spotify.client"))).id, plain.id);
    auto longer = song();
    // Half a second is enough for another identifier, so the duration is not rounded to whole
    // seconds.
    longer.duration = 215.5;
    EXPECT_NE(IslandNowPlayingEntity(longer).id, plain.id);
}

// Known bundle identifiers get a short name, others are shown as they are. An empty one stays
// empty, which is why the last text ends in "Playing in " with a trailing space. Missing artist
// and album leave no blank lines.
TEST(NowPlayingEntity, SourceApplicationAndExportedText) {
    const std::pair<std::optional<std::string>, const char*> sources[] = {
        { std::string("com.apple.Music"), "Music" }, { std::string("com.spotify.client"), "Spotify" },
        { std::string("org.example.Player"), "org.example.Player" }, { std::string(""), "" },
        { std::nullopt, "Unknown application" },
    };
    for (const auto& [bundle, name] : sources) EXPECT_EQ(IslandNowPlayingEntity(song(bundle)).sourceApplication, name);
    EXPECT_EQ(IslandNowPlayingEntity(song()).exportedText(), "Song\nPaused in Music");
    auto full = song(std::string(""));
    full.artist = "Artist";
    full.album = "Album";
    full.isPlaying = true;
    EXPECT_EQ(IslandNowPlayingEntity(full).exportedText(), "Song\nArtist\nAlbum\nPlaying in ");
}

// The byte ff never occurs in UTF-8, and c3 starts a sequence that nothing completes. The
// constructor leaves the identifier empty in such a case, so two different tracks would look the
// same; make returns nothing instead.
TEST(NowPlayingEntity, AKeyThatCannotBeEncodedMakesNoEntityRatherThanAnIdentifierSharedByAll) {
    auto broken = song();
    broken.title = "Song \xff";
    auto other = broken;
    other.artist = "\xc3";
    EXPECT_FALSE(IslandNowPlayingEntity::make(broken));
    EXPECT_FALSE(IslandNowPlayingEntity::make(other));
    EXPECT_TRUE(IslandNowPlayingEntity(broken).id.empty());
    EXPECT_TRUE(IslandNowPlayingEntity::make(song()));
}

// Reduces the entities to their identifiers, so a lookup can be compared with a plain list.
struct ContextLookups : test::StartedModelFixture {
    template <class E> static Strings ids(const std::vector<E>& entities) {
        Strings out;
        for (const auto& e : entities) out.push_back(e.id);
        return out;
    }
};

TEST_F(ContextLookups, TheTrackIsFoundOnlyByItsOwnIdentifierWhileItHasATitle) {
    const std::string id = IslandNowPlayingEntity(song()).id;
    EXPECT_TRUE(IslandContextQueries::nowPlaying(*model, { id }).empty()) << "nothing playing";
    model->nowPlaying = song();
    // The lookup compares the current track with the request, so an identifier asked for twice
    // gives one entity and the unknown "x" gives none.
    EXPECT_EQ(ids(IslandContextQueries::nowPlaying(*model, { "x", id, id })), Strings { id });
    auto untitled = song();
    untitled.title = "";
    model->nowPlaying = untitled;
    // Asks with the untitled track's own identifier, so the missing title is the only reason for
    // finding nothing.
    EXPECT_TRUE(IslandContextQueries::nowPlaying(*model, { IslandNowPlayingEntity(untitled).id }).empty());
}

TEST_F(ContextLookups, TheBannerIsFoundInUpperCaseAndShowsTheBuildsTaskCount) {
    IslandEvent build;
    build.id = Uuid::random();
    build.title = "Building Shop";
    build.detail = "Compiling";
    build.progressStart = Date::now();
    build.progressEstimate = 60;
    model->activeEvent = build;
    std::string lower = build.id.uuidString();
    // The cast matters because std::tolower is undefined for negative values other than EOF, which
    // a signed char can hold.
    for (auto& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(IslandContextQueries::banners(*model, { lower }).empty());

    // Looks the banner up again at each call, so it sees later changes to the model. With no
    // banner found, at(0) throws and the test fails instead of reading past the end.
    auto detail = [&] { return IslandContextQueries::banners(*model, { build.id.uuidString() }).at(0).exportedText(); };
    EXPECT_EQ(detail(), "Building Shop\nCompiling");
    // The task count takes the place of "Compiling" only while the event has a progress estimate;
    // the steps below remove the estimate and leave the count set.
    model->buildTaskText = std::optional<std::string>("12 / 40");
    EXPECT_EQ(detail(), "Building Shop\n12 / 40");
    build.progressEstimate = std::nullopt;
    // `build` is a local value, so the changed event has to be assigned again for the model to
    // show it.
    model->activeEvent = build;
    EXPECT_EQ(detail(), "Building Shop\nCompiling") << "no estimate: its own detail";
    build.detail = std::nullopt;
    build.progressStart = std::nullopt;
    EXPECT_EQ(IslandBannerEntity(build).exportedText(), "Building Shop");
    EXPECT_EQ(IslandBannerEntity(build).detail, "");
}

// An empty CPU history stands for no sample yet, and then even the right identifier finds nothing.
TEST_F(ContextLookups, VitalsAnswerOnlyAfterTheFirstCpuSample) {
    auto& stats = *model->systemStats;
    stats.cpuHistory = std::vector<double> {};
    EXPECT_TRUE(islandVitalsLookup(*model, { "mac-vitals" }).empty());
    stats.cpuUsage = 0.234;
    stats.cpuHistory = std::vector<double> { 0.234 };
    stats.gpuUsage = std::nullopt;
    stats.memoryUsed = 1024;
    // The largest unsigned 64-bit number does not fit the entity's signed field; it must become
    // the signed maximum, not wrap round to -1.
    stats.memoryTotal = std::uint64_t(-1);
    EXPECT_TRUE(islandVitalsLookup(*model, { "vitals" }).empty());
    const auto found = islandVitalsLookup(*model, { "mac-vitals", "mac-vitals" });
    ASSERT_EQ(found.size(), 1u);
    // Usage is stored as a fraction, so 0.234 becomes 23.4 percent, compared with a tolerance for
    // floating point; the text below rounds it to 23%.
    EXPECT_NEAR(found[0].cpuPercent, 23.4, 1e-9);
    EXPECT_FALSE(found[0].gpuPercent);
    EXPECT_EQ(found[0].memoryTotal, std::numeric_limits<std::int64_t>::max()) << "clamped";
    const std::string text = found[0].exportedText();
    // Only the start and the end are compared, which leaves the wording of the huge memory total
    // open. The absent GPU value reads "Unavailable", not 0%.
    EXPECT_TRUE(text.starts_with("Latest computer vitals shown in Tarnwick:\nCPU: 23%\nGPU: Unavailable\nMemory: 1 KB of ")) << text;
    EXPECT_TRUE(text.ends_with(" used")) << text;
}

}
}
